#include "PluginProcessor.h"
#include "dsp/RowKernels.h"
#include "dsp/Silence.h"
#include "dsp/VectorMath.h"
#include "gui/PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

namespace
{
namespace params = kavex::params;
using kavex::dsp::OversamplingChoice;

// Far above any real signal, and low enough that every state of the chain stays finite
// at the highest input gain.
constexpr float kInputBound = 1000.0f;

// What the engine assumes until a host tells it the rate.
constexpr double kFallbackSampleRate = 44100.0;

float decibelsToGain (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}

// Raises a peak the editor takes away with an exchange: only ever upwards here.
void raisePeak (std::atomic<float>& peak, float value) noexcept
{
    auto current = peak.load();
    while (value > current && ! peak.compare_exchange_weak (current, value))
    {
    }
}

// Half a millisecond, whole samples.
int pathDelayFor (double sampleRate) noexcept
{
    return juce::jmax (1, (int) std::ceil (sampleRate * 0.0005));
}

// The gains of the input stage: one value each for a chunk whose controls are settled, or
// a row each.
struct InputGains
{
    float input, low, mid, high, tilt, inverseTilt;
    const float* inputRow() const noexcept { return nullptr; }
    float inputAt (int) const noexcept { return input; }
    kavex::dsp::BandShaper::Gains bandsAt (int) const noexcept { return { low, mid, high }; }
    float tiltAt (int) const noexcept { return tilt; }
    float inverseTiltAt (int) const noexcept { return inverseTilt; }
};

struct InputGainRows
{
    const float *input, *low, *mid, *high, *tilt, *inverseTilt;
    const float* inputRow() const noexcept { return input; }
    float inputAt (int n) const noexcept { return input[n]; }
    kavex::dsp::BandShaper::Gains bandsAt (int n) const noexcept { return { low[n], mid[n], high[n] }; }
    float tiltAt (int n) const noexcept { return tilt[n]; }
    float inverseTiltAt (int n) const noexcept { return inverseTilt[n]; }
};

// Rows with the tilt's gains one value each: a tone that stays while others move.
struct InputGainRowsSteadyTilt
{
    const float *input, *low, *mid, *high;
    float tilt, inverseTilt;
    const float* inputRow() const noexcept { return input; }
    float inputAt (int n) const noexcept { return input[n]; }
    kavex::dsp::BandShaper::Gains bandsAt (int n) const noexcept { return { low[n], mid[n], high[n] }; }
    float tiltAt (int) const noexcept { return tilt; }
    float inverseTiltAt (int) const noexcept { return inverseTilt; }
};

// The input stage: per channel the bound on the input, the input gain and the summed power
// for the auto gain, in one vector pass; then the bands and the tilt in
// one loop over the samples, both channels side by side in it, so that the band shaper's
// and the tilt's recursions overlap instead of running one after the other. host keeps the
// bounded input, dry gets a copy of it, work the tilted signal.
template <int kChannels, typename Gains>
void shapeInput (float* const* host, float* const* dry, float* const* workChannels, float* inputPower, int numSamples, const Gains& gains,
    kavex::dsp::BandShaper& bandShaper, kavex::dsp::TiltFilter& tiltFilter, kavex::dsp::LevelMeters& meters) noexcept
{
    // A non-finite sample would poison every filter state after it, and an absurd finite
    // one overflow them; no real signal comes near the bound.
    kavex::boundGainAndPower (host, dry, workChannels, kChannels, inputPower, numSamples, kInputBound, gains.inputRow(), gains.inputAt (0));
    for (int ch = 0; ch < kChannels; ++ch)
        meters.addInput (ch, workChannels[ch], numSamples);

    // The pointers in locals, which no store in the loop can change.
    float* work[2];
    for (int ch = 0; ch < kChannels; ++ch)
        work[ch] = workChannels[ch];

    const auto step = [&gains] (auto& bands, auto& tilt, auto x, int n)
    {
        const auto bandGains = gains.bandsAt (n);
        return tilt.next (bands.next (x, bandGains.low, bandGains.mid, bandGains.high), gains.tiltAt (n), gains.inverseTiltAt (n));
    };
    if constexpr (kChannels > 1)
    {
        auto bands = bandShaper.beginPair();
        auto tilt = tiltFilter.beginPair();
        for (int n = 0; n < numSamples; ++n)
            kavex::dsp::storePair (work, n, step (bands, tilt, kavex::dsp::loadPair (work, n), n));
        bandShaper.end (bands);
        tiltFilter.end (tilt);
    }
    else
    {
        auto bands = bandShaper.begin (0);
        auto tilt = tiltFilter.begin (0);
        for (int n = 0; n < numSamples; ++n)
            work[0][n] = step (bands, tilt, work[0][n], n);
        bandShaper.end (0, bands);
        tiltFilter.end (0, tilt);
    }
}

// The curve and the band gains per sample from the drive's row, and the tone's row
// (kToneRow, which takes its value within the tone's range) or its one value. The drive's
// row is also the curve's offset row, which takes the curve's bias in place of the drive
// for the tanh that follows. No two rows overlap, which lets the loop be vectorised.
template <bool kToneRow>
void curveAndBandsFor (float* __restrict driveThenOffset, float* __restrict slope, float* __restrict bias, float* __restrict low, float* __restrict mid,
    float* __restrict high, float* __restrict tone, float toneValue, int numSamples) noexcept
{
    for (int n = 0; n < numSamples; ++n)
    {
        const float d = driveThenOffset[n], t = kToneRow ? tone[n] : toneValue;
        const auto curve = kavex::dsp::SaturationCurve::forDrive (d);
        slope[n] = curve.k;
        bias[n] = curve.kBias;
        driveThenOffset[n] = curve.kBias;

        const auto gains = kavex::dsp::BandShaper::gainsFor (d, t);
        low[n] = gains.low;
        mid[n] = gains.mid;
        high[n] = gains.high;
        if constexpr (kToneRow)
            tone[n] = juce::jlimit (-1.0f, 1.0f, t);
    }
}

template <typename Gains>
void shapeInputChannels (int numChannels, float* const* host, float* const* dry, float* const* work, float* inputPower, int numSamples, const Gains& gains,
    kavex::dsp::BandShaper& bandShaper, kavex::dsp::TiltFilter& tiltFilter, kavex::dsp::LevelMeters& meters) noexcept
{
    if (numChannels > 1)
        shapeInput<2> (host, dry, work, inputPower, numSamples, gains, bandShaper, tiltFilter, meters);
    else
        shapeInput<1> (host, dry, work, inputPower, numSamples, gains, bandShaper, tiltFilter, meters);
}

// Blocks this short take the wet path's end as the plain steps.
constexpr int kShortWetBlock = 8;

// Rows of the chunk for finishWet.
struct WetRows
{
    const float* inputPower;
    float *wetPower, *meanInput, *meanClip, *gain;
};

// The wet path's end after the wet power: the auto gain, the DC blocker and the mix. The auto
// gain's recursion and the DC blocker's are each bound by their own latency: once the
// gain is primed, the factor's glide steps in the DC blocker's loop, where the two
// overlap, and the means and their ratios are taken before it, the mix after it, in loops
// of their own. work becomes the DC blocker's output, out the result. Not inlined: a short
// block, which does without it, then pays nothing for its registers in finish.
template <int kChannels, typename Controls>
[[gnu::noinline]] void finishWet (kavex::dsp::AutoGain& autoGain, kavex::dsp::OutputStage& stage, const WetRows& rows, float* const* workChannels, const float* const* dry,
    const float* const* blendDry, float* const* out, int numSamples, bool applyGain, const Controls& m) noexcept
{
    // The pointers in locals, which no store in the loop can change.
    float* work[2];
    for (int ch = 0; ch < kChannels; ++ch)
        work[ch] = workChannels[ch];

    const auto blockDc = [&] (auto gainAt)
    {
        if constexpr (kChannels > 1)
        {
            auto run = stage.beginPair();
            for (int n = 0; n < numSamples; ++n)
                kavex::dsp::storePair (work, n, run.block (kavex::dsp::loadPair (work, n), gainAt (n), m.trimAt (n)));
            stage.end (run);
        }
        else
        {
            auto run = stage.begin (0);
            for (int n = 0; n < numSamples; ++n)
                work[0][n] = run.block (work[0][n], gainAt (n), m.trimAt (n));
            stage.end (0, run);
        }
    };

    if (autoGain.isPrimed())
    {
        autoGain.measure (rows.inputPower, rows.wetPower, rows.meanInput, rows.meanClip, numSamples, kChannels);
        kavex::dsp::AutoGain::ratios (rows.inputPower, rows.meanInput, rows.meanClip, rows.gain, numSamples, kChannels);
        auto glide = autoGain.beginGlide();
        const float* const ratio = rows.gain;
        if (applyGain)
            blockDc ([&glide, ratio] (int n)
                { return glide.next (ratio[n]); });
        else
            blockDc ([&glide, ratio] (int n)
                { glide.next (ratio[n]); return 1.0f; });
        autoGain.end (glide);
    }
    else
    {
        autoGain.process (rows.inputPower, rows.wetPower, rows.gain, numSamples, kChannels);
        const float* const gain = rows.gain;
        if (applyGain)
            blockDc ([gain] (int n)
                { return gain[n]; });
        else
            blockDc ([] (int)
                { return 1.0f; });
    }

    for (int ch = 0; ch < kChannels; ++ch)
        kavex::dsp::OutputStage::mix (work[ch], dry[ch], blendDry[ch], out[ch], numSamples, m);
}
} // namespace

//==============================================================================
//==============================================================================
KavexTorvaAudioProcessor::KavexTorvaAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    for (int slot = 0; slot < kNumLearnSlots; ++slot)
    {
        midiCcForSlot[slot].store (-1);
        midiCcValue[slot].store (0.0f);
        midiCcValueValid[slot].store (false);
    }

    inputParam = valueTreeState.getRawParameterValue (params::kInput);
    driveParam = valueTreeState.getRawParameterValue (params::kDrive);
    toneParam = valueTreeState.getRawParameterValue (params::kTone);
    clipParam = valueTreeState.getRawParameterValue (params::kClip);
    outputParam = valueTreeState.getRawParameterValue (params::kOutput);
    mixParam = valueTreeState.getRawParameterValue (params::kMix);
    qualityParam = valueTreeState.getRawParameterValue (params::kQuality);
    autoGainParam = valueTreeState.getRawParameterValue (params::kAutoGain);
    bypassParam = valueTreeState.getRawParameterValue (params::kBypass);
    bypassParameter = valueTreeState.getParameter (params::kBypass);

    for (int slot = 0; slot < kNumLearnSlots; ++slot)
        learnableParams[slot] = valueTreeState.getParameter (params::kLearnSlots[(size_t) slot].parameterId);

    inputGainSmoothed.reset (1.0f);
    driveSmoothed.reset (0.2f);
    mixSmoothed.reset (1.0f);
    outputGainSmoothed.reset (1.0f);

    // A host may ask for the latency before it prepares: report the fallback rate's
    // figure. The stage is prepared again, for the host's rate, in prepareToPlay.
    oversampling.prepare (kFallbackSampleRate, 32);
    setLatencySamples (pathDelayFor (kFallbackSampleRate) + oversampling.getLatencySamples());
}

KavexTorvaAudioProcessor::~KavexTorvaAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout KavexTorvaAudioProcessor::createParameterLayout()
{
    return params::createParameterLayout();
}

bool KavexTorvaAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    // A mono input into a stereo output as well: JUCE's JACK device offers only the
    // connected inputs, so one input left connected must still be heard on both sides.
    const auto in = layouts.getMainInputChannelSet();
    return in.isDisabled() || in == out || in == juce::AudioChannelSet::mono();
}

juce::AudioProcessorEditor* KavexTorvaAudioProcessor::createEditor()
{
    return new KavexTorvaAudioProcessorEditor (*this);
}

//==============================================================================
void KavexTorvaAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate > 1.0 ? sampleRate : kFallbackSampleRate;
    const auto sr = currentSampleRate;
    const auto fs = (float) sr;
    const int workSize = juce::jmax (32, maximumExpectedSamplesPerBlock);

    oversampling.prepare (sr, workSize);
    const int latency = oversampling.getLatencySamples();

    for (auto [buffer, channels, samples] : { std::tuple{ &workBuffer, 2, workSize }, std::tuple{ &dryBuffer, 2, workSize }, std::tuple{ &blendDryBuffer, 2, workSize },
             std::tuple{ &controlScratch, (int) kNumControlRows, workSize } })
    {
        if (buffer->getNumChannels() != channels || buffer->getNumSamples() != samples)
            buffer->setSize (channels, samples);
        buffer->clear();
    }

    pathDelaySamples = pathDelayFor (sr);
    wetDelay.prepare (pathDelaySamples, workSize);
    blendDryDelay.prepare (pathDelaySamples, workSize);
    dryDelay.prepare (pathDelaySamples + latency, workSize);

    bandShaper.prepare (fs);
    preTilt.prepare (fs);
    outputStage.prepare (fs);
    autoGain.prepare (fs, pathDelaySamples + latency);
    meters.reset();

    for (auto* smoother : { &inputGainSmoothed, &driveSmoothed, &toneSmoothed, &clipSmoothed, &outputGainSmoothed, &mixSmoothed, &bypassSmoothed })
        smoother->prepare (juce::jmax (1.0f, fs));

    auto& f = lastFinite;
    inputGainSmoothed.reset (decibelsToGain (finiteValue (*inputParam, f.input)));
    driveSmoothed.reset (finiteValue (*driveParam, f.drive) / 100.0f);
    toneSmoothed.reset (finiteValue (*toneParam, f.tone) / 100.0f);
    clipSmoothed.reset (finiteValue (*clipParam, f.clip) / 100.0f);
    outputGainSmoothed.reset (decibelsToGain (finiteValue (*outputParam, f.output)));
    mixSmoothed.reset (finiteValue (*mixParam, f.mix) / 100.0f);
    bypassSmoothed.reset (finiteValue (*bypassParam, f.bypass) >= 0.5f ? 1.0f : 0.0f);

    setLatencySamples (pathDelaySamples + latency);
    firstBlockAfterPrepare = true;
    chainResting = false;
    // The vector kernels a cached result came from may have changed since.
    inputGainOf = outputGainOf = stageTiltOf = settledTiltOf = {};
    lastRawControls = {};
    silenceCanSkip = kavex::dsp::LevelMeters::heatOfSilenceIsZero();
}

void KavexTorvaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processAudio (buffer, midi, false);
}

void KavexTorvaAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A wrapper that still bypasses by itself gets the product's bypass, not an
    // undelayed copy of the input.
    processAudio (buffer, midi, true);
}

juce::AudioProcessorParameter* KavexTorvaAudioProcessor::getBypassParameter() const
{
    // JUCE's LV2 client would write this parameter from the host's `enabled` port at every
    // run, undoing the editor's button, automation and a restored state. Named none, it
    // calls processBlockBypassed while the host disables the plug-in instead.
    return wrapperType == wrapperType_LV2 ? nullptr : bypassParameter;
}

float KavexTorvaAudioProcessor::finiteValue (const std::atomic<float>& parameter, float& lastFiniteValue) noexcept
{
    return finiteValue (parameter.load(), lastFiniteValue);
}

float KavexTorvaAudioProcessor::finiteValue (float value, float& lastFiniteValue) noexcept
{
    if (std::isfinite (value))
        lastFiniteValue = value;

    return lastFiniteValue;
}

KavexTorvaAudioProcessor::BlockTargets KavexTorvaAudioProcessor::readBlockTargets (const bool bypassedByHost) noexcept
{
    // Each raw value read once. Block after block a host mostly sends the same ones: with
    // them and the host's bypass unchanged, and no controller bound, the targets are the
    // last block's, without their conversions. A bound controller moves on its own.
    const float raw[RawControls::kNumValues] = { inputParam->load(), driveParam->load(), toneParam->load(), clipParam->load(), outputParam->load(),
        mixParam->load(), bypassParam->load(), autoGainParam->load(), qualityParam->load() };
    std::uint32_t bits[RawControls::kNumValues];
    std::memcpy (bits, raw, sizeof (raw));
    std::uint32_t changed = lastRawControls.valid && lastRawControls.hostBypass == bypassedByHost ? 0u : 1u;
#pragma GCC unroll 9
    for (int i = 0; i < RawControls::kNumValues; ++i)
        changed |= bits[i] ^ lastRawControls.bits[i];
    bool anyBound = false;
    for (const auto& cc : midiCcForSlot)
        anyBound |= cc.load() >= 0;

    if (changed == 0 && ! anyBound)
        return lastTargets;

    auto& f = lastFinite;
    BlockTargets t;
    t.inputGain = inputGainOf.get (learnedOrParameterValue (params::kInputSlot, finiteValue (raw[0], f.input)), decibelsToGain);
    t.drive = juce::jlimit (0.0f, 1.0f, learnedOrParameterValue (params::kDriveSlot, finiteValue (raw[1], f.drive)) / 100.0f);
    t.tone = juce::jlimit (-1.0f, 1.0f, learnedOrParameterValue (params::kToneSlot, finiteValue (raw[2], f.tone)) / 100.0f);
    t.clip = juce::jlimit (0.0f, 1.0f, learnedOrParameterValue (params::kClipSlot, finiteValue (raw[3], f.clip)) / 100.0f);
    t.outputGain = outputGainOf.get (learnedOrParameterValue (params::kOutputSlot, finiteValue (raw[4], f.output)), decibelsToGain);
    t.mix = juce::jlimit (0.0f, 1.0f, learnedOrParameterValue (params::kMixSlot, finiteValue (raw[5], f.mix)) / 100.0f);
    t.bypass = bypassedByHost || finiteValue (raw[6], f.bypass) >= 0.5f ? 1.0f : 0.0f;
    t.autoGainOn = finiteValue (raw[7], f.autoGain) >= 0.5f;
    t.quality = (OversamplingChoice) juce::jlimit (0, 3, juce::roundToInt (finiteValue (raw[8], f.quality)));

    std::memcpy (lastRawControls.bits, bits, sizeof (bits));
    lastRawControls.hostBypass = bypassedByHost;
    // Targets that took a controller's value are not kept: the next block reads it again.
    lastRawControls.valid = ! anyBound;
    lastTargets = t;
    return t;
}

void KavexTorvaAudioProcessor::processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, const bool bypassedByHost) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    handleMidiLearn (midi);
    hostBypassActive.store (bypassedByHost, std::memory_order_relaxed);

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || numSamples == 0)
        return;

    // Output channels without an input of their own are cleared, except that a mono input
    // feeds both channels of the chain.
    const int numInputs = getTotalNumInputChannels();
    for (int ch = numInputs; ch < getTotalNumOutputChannels() && ch < buffer.getNumChannels(); ++ch)
    {
        if (numInputs == 1)
            buffer.copyFrom (ch, 0, buffer, 0, 0, numSamples);
        else
            buffer.clear (ch, 0, numSamples);
    }

    if (workBuffer.getNumSamples() == 0)
        return;

    const int numChannels = juce::jmin (2, buffer.getNumChannels());
    const auto targets = readBlockTargets (bypassedByHost);
    // Nothing has played since prepareToPlay, so there is nothing to fade from: a bypass
    // asked for before playback holds from the first sample.
    if (std::exchange (firstBlockAfterPrepare, false))
        bypassSmoothed.reset (targets.bypass);
    oversampling.choose (targets.quality, targets.drive);
    meters.beginBlock();

    chainResting = canSkipSilence (buffer, numSamples, numChannels);
    if (chainResting)
    {
        skipSilence (numSamples, targets);
    }
    else
    {
        const int chunkSize = workBuffer.getNumSamples();
        for (int start = 0; start < numSamples; start += chunkSize)
            processChunk (buffer, start, juce::jmin (chunkSize, numSamples - start), numChannels, targets);
    }

    oversampling.advanceHold (numSamples);

    const auto& levels = meters.endBlock (juce::jmax (1.0f, (float) currentSampleRate), numSamples, numChannels);
    // Each level stands on its own for the editor, which orders nothing by them: plain
    // stores, not the fences of sequentially consistent ones, which cost more than the
    // rest of a short block's bookkeeping.
    constexpr auto relaxed = std::memory_order_relaxed;
    inputLevel.store (levels.input, relaxed);
    outputLevel.store (levels.output, relaxed);
    heatLevel.store (levels.heat, relaxed);
    inputLevelLeft.store (levels.inputLeft, relaxed);
    inputLevelRight.store (levels.inputRight, relaxed);
    outputLevelLeft.store (levels.outputLeft, relaxed);
    outputLevelRight.store (levels.outputRight, relaxed);
    raisePeak (inputPeakLeft, levels.inputPeakLeft);
    raisePeak (inputPeakRight, levels.inputPeakRight);
    raisePeak (outputPeakLeft, levels.outputPeakLeft);
    raisePeak (outputPeakRight, levels.outputPeakRight);
}

bool KavexTorvaAudioProcessor::isBypassEngaged() const noexcept
{
    return hostBypassActive.load() || bypassParam->load() >= 0.5f;
}

bool KavexTorvaAudioProcessor::canSkipSilence (const juce::AudioBuffer<float>& buffer, int numSamples, int numChannels) const noexcept
{
    if (! silenceCanSkip)
        return false;

    for (int ch = 0; ch < numChannels; ++ch)
        if (! kavex::dsp::isPositiveZero (buffer.getReadPointer (ch), numSamples))
            return false;

    // Skipping leaves every state as it was, so after a skipped block only a quality
    // change can have moved one.
    return chainResting ? oversampling.isAtRest() : chainIsAtRest (numChannels);
}

bool KavexTorvaAudioProcessor::chainIsAtRest (int numChannels) const noexcept
{
    // The slow recursions first: they are the last to come to rest.
    if (! (outputStage.isAtRest() && bandShaper.isAtRest() && preTilt.isAtRest() && oversampling.isAtRest() && autoGain.isAtRest()))
        return false;

    if (! (wetDelay.isSilent() && blendDryDelay.isSilent() && dryDelay.isSilent()))
        return false;

    // A mono block leaves the stage's second channel to what it returned last time, which
    // goes in again with the next chunk.
    if (numChannels < 2)
        for (const auto* spare : { &workBuffer, &blendDryBuffer })
            if (! kavex::dsp::isPositiveZero (spare->getReadPointer (1), spare->getNumSamples()))
                return false;

    return true;
}

void KavexTorvaAudioProcessor::skipSilence (int numSamples, const BlockTargets& t) noexcept
{
    // The output is the +0 already in the buffer. A knob moved meanwhile glides on as in
    // the chain; the auto gain holds its factor through silence; the meters, given nothing,
    // read the block as the zeros it is and release.
    const std::pair<kavex::dsp::ControlSmoother*, float> controls[] = { { &inputGainSmoothed, t.inputGain }, { &driveSmoothed, t.drive },
        { &toneSmoothed, t.tone }, { &clipSmoothed, t.clip }, { &outputGainSmoothed, t.outputGain }, { &mixSmoothed, t.mix }, { &bypassSmoothed, t.bypass } };

    for (auto [smoother, target] : controls)
        if (! smoother->isSettledAt (target))
            smoother->glide (target, nullptr, numSamples);
}

void KavexTorvaAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels, const BlockTargets& t) noexcept
{
    float* const host[2] = { buffer.getWritePointer (0) + start, numChannels > 1 ? buffer.getWritePointer (1) + start : nullptr };

    const auto shaped = shape (host, numSamples, numChannels, t);
    const bool settled = shaped.settled != 0;

    // Settled controls are one value for the chunk; moving ones go in as rows, each value
    // held for its base-rate sample's oversampled ones.
    // The stage undoes the tilt before the curve: it is handed that tilt's gains.
    const float tilt = stageTiltOf.get (juce::jlimit (-1.0f, 1.0f, toneSmoothed.getCurrentValue()), kavex::dsp::TiltFilter::gainFor);
    const kavex::dsp::OversampledShaper::ControlRows rows{ controlScratch.getReadPointer (kCurveSlopeRow), controlScratch.getReadPointer (kCurveBiasRow),
        controlScratch.getReadPointer (kCurveOffsetRow), controlScratch.getReadPointer (kTiltRow), controlScratch.getReadPointer (kInverseTiltRow),
        controlScratch.getReadPointer (kClipRow), shaped.toneStays != 0, shaped.clipStays != 0 };
    const kavex::dsp::OversampledShaper::Controls controls{ kavex::dsp::SaturationCurve::forDrive (driveSmoothed.getCurrentValue()),
        tilt, 1.0f / tilt, clipSmoothed.getCurrentValue(), settled ? nullptr : &rows };
    oversampling.process (workBuffer, blendDryBuffer, numSamples, controls);
    finish (host, numSamples, numChannels, t, settled);
}

KavexTorvaAudioProcessor::ChunkControls KavexTorvaAudioProcessor::shape (float* const* host, int numSamples, int numChannels, const BlockTargets& t) noexcept
{
    // The controls are smoothed first, sample by sample, so that the tilt gains can be
    // computed for the whole chunk at once and the filters run in one loop of their own.
    float* const inGain = controlScratch.getWritePointer (kInputGainRow);
    float* const lowGain = controlScratch.getWritePointer (kLowGainRow);
    float* const midGain = controlScratch.getWritePointer (kMidGainRow);
    float* const highGain = controlScratch.getWritePointer (kHighGainRow);
    float* const tone = controlScratch.getWritePointer (kToneRow);
    float* const tilt = controlScratch.getWritePointer (kTiltRow);
    float* const inverseTilt = controlScratch.getWritePointer (kInverseTiltRow);
    float* const curveSlope = controlScratch.getWritePointer (kCurveSlopeRow);
    float* const curveBias = controlScratch.getWritePointer (kCurveBiasRow);
    float* const curveOffset = controlScratch.getWritePointer (kCurveOffsetRow);
    float* const clip = controlScratch.getWritePointer (kClipRow);
    float* const outputGain = controlScratch.getWritePointer (kOutputGainRow);
    float* const mixRow = controlScratch.getWritePointer (kMixRow);
    float* const bypassRow = controlScratch.getWritePointer (kBypassRow);
    float* const inputPower = controlScratch.getWritePointer (kInputPowerRow);

    const bool toneSettled = toneSmoothed.isSettledAt (t.tone), clipSettled = clipSmoothed.isSettledAt (t.clip);
    const bool settled = inputGainSmoothed.isSettledAt (t.inputGain) && driveSmoothed.isSettledAt (t.drive) && toneSettled && clipSettled && outputGainSmoothed.isSettledAt (t.outputGain) && mixSmoothed.isSettledAt (t.mix) && bypassSmoothed.isSettledAt (t.bypass);
    // Most of the time no control moves: every row is then one value, worked out once.
    // The later steps then take the smoothers' values, and the rows are not filled.
    const int smoothedSamples = settled ? 1 : numSamples;
    kavex::dsp::BandShaper::Gains settledGains{};
    if (settled)
    {
        const float toneValue = toneSmoothed.getCurrentValue();
        settledGains = kavex::dsp::BandShaper::gainsFor (driveSmoothed.getCurrentValue(), toneValue);
        tone[0] = juce::jlimit (-1.0f, 1.0f, toneValue);
    }
    else
    {
        // Each control glides in a loop of its own, and one that is settled fills its row
        // with its value: its steps would all return it. A settled tone or clip is one
        // value, read as such from the row's first. The curve's offset row holds the drive
        // until its own turn comes.
        float* const driveRow = curveOffset;
        const auto glide = [numSamples] (kavex::dsp::ControlSmoother& smoother, float target, float* row)
        {
            if (smoother.isSettledAt (target))
            {
                juce::FloatVectorOperations::fill (row, smoother.getCurrentValue(), numSamples);
                return;
            }
            smoother.glide (target, row, numSamples);
        };
        glide (inputGainSmoothed, t.inputGain, inGain);
        glide (driveSmoothed, t.drive, driveRow);
        if (! toneSettled)
            toneSmoothed.glide (t.tone, tone, numSamples);
        if (clipSettled)
            clip[0] = clipSmoothed.getCurrentValue();
        else
            clipSmoothed.glide (t.clip, clip, numSamples);
        glide (outputGainSmoothed, t.outputGain, outputGain);
        glide (mixSmoothed, t.mix, mixRow);
        glide (bypassSmoothed, t.bypass, bypassRow);

        if (toneSettled)
        {
            const float toneValue = toneSmoothed.getCurrentValue();
            curveAndBandsFor<false> (driveRow, curveSlope, curveBias, lowGain, midGain, highGain, tone, toneValue, numSamples);
            tone[0] = juce::jlimit (-1.0f, 1.0f, toneValue);
        }
        else
        {
            curveAndBandsFor<true> (driveRow, curveSlope, curveBias, lowGain, midGain, highGain, tone, 0.0f, numSamples);
        }
    }
    // A tone that stays while other controls move is one value too.
    const bool toneStays = settled || toneSettled || std::all_of (tone + 1, tone + smoothedSamples, [&tone] (float value)
                                                         { return juce::exactlyEqual (value, tone[0]); });
    if (toneStays)
    {
        // One value, the one of the chunks before while the tone stays.
        settledTiltOf.get (tone[0], [this, &tone] (float)
            {
                kavex::dsp::TiltFilter::computeGains (tone, &settledTiltOf.result, &settledTiltOf.inverse, 1);
                return settledTiltOf.result; });
        // The stage reads only the first of rows known to stay.
        tilt[0] = settledTiltOf.result;
        inverseTilt[0] = settledTiltOf.inverse;
    }
    else
    {
        kavex::dsp::TiltFilter::computeGains (tone, tilt, inverseTilt, smoothedSamples);
    }
    // The offset that keeps silence at zero comes from the same tanh as the curve's.
    if (! settled)
        kavex::vectorTanh (curveOffset, numSamples);

    float* const* dry = blendDryBuffer.getArrayOfWritePointers();
    float* const* work = workBuffer.getArrayOfWritePointers();
    if (settled)
        shapeInputChannels (numChannels, host, dry, work, inputPower, numSamples,
            InputGains{ inputGainSmoothed.getCurrentValue(), settledGains.low, settledGains.mid, settledGains.high, settledTiltOf.result, settledTiltOf.inverse },
            bandShaper, preTilt, meters);
    else if (toneStays)
        shapeInputChannels (numChannels, host, dry, work, inputPower, numSamples,
            InputGainRowsSteadyTilt{ inGain, lowGain, midGain, highGain, settledTiltOf.result, settledTiltOf.inverse }, bandShaper, preTilt, meters);
    else
        shapeInputChannels (numChannels, host, dry, work, inputPower, numSamples, InputGainRows{ inGain, lowGain, midGain, highGain, tilt, inverseTilt },
            bandShaper, preTilt, meters);
    return { settled, toneStays, settled || clipSettled };
}

void KavexTorvaAudioProcessor::finish (float* const* host, int numSamples, int numChannels, const BlockTargets& t, const bool settled) noexcept
{
    float* const wetPower = controlScratch.getWritePointer (kWetPowerRow);
    float* const gain = controlScratch.getWritePointer (kAutoGainRow);

    // Path delays; the auto gain measures the wet signal as it leaves them.
    auto* const* work = workBuffer.getArrayOfWritePointers();

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* const w = work[ch];
        wetDelay.process (ch, w, w, numSamples, pathDelaySamples);
        dryDelay.process (ch, host[ch], dryBuffer.getWritePointer (ch), numSamples, pathDelaySamples + oversampling.getLatencySamples());
        blendDryDelay.process (ch, blendDryBuffer.getReadPointer (ch), blendDryBuffer.getWritePointer (ch), numSamples, pathDelaySamples);
    }
    kavex::sumOfSquares (work, numChannels, wetPower, numSamples);

    const float* const inputPower = controlScratch.getReadPointer (kInputPowerRow);
    const auto* const* dry = dryBuffer.getArrayOfReadPointers();
    const auto* const* blendDry = blendDryBuffer.getArrayOfReadPointers();
    const float* const autoGainRow = t.autoGainOn ? gain : nullptr;
    const auto finishWith = [&] (const auto& controls)
    {
        if (numSamples <= kShortWetBlock)
        {
            // A short block through the gain's and the output stage's own loops: the passes
            // cost more in their set-up than they save over a few samples.
            autoGain.process (inputPower, wetPower, gain, numSamples, numChannels);
            outputStage.process (work, numChannels, autoGainRow, controls, dry, blendDry, host, numSamples);
            return;
        }
        const WetRows rows{ inputPower, wetPower, controlScratch.getWritePointer (kMeanInputRow), controlScratch.getWritePointer (kMeanClipRow), gain };
        if (numChannels > 1)
            finishWet<2> (autoGain, outputStage, rows, work, dry, blendDry, host, numSamples, t.autoGainOn, controls);
        else
            finishWet<1> (autoGain, outputStage, rows, work, dry, blendDry, host, numSamples, t.autoGainOn, controls);
    };
    if (settled)
        finishWith (kavex::dsp::OutputStage::Settled{ outputGainSmoothed.getCurrentValue(), mixSmoothed.getCurrentValue(), bypassSmoothed.getCurrentValue() });
    else
        finishWith (kavex::dsp::OutputStage::Moving{ { controlScratch.getReadPointer (kOutputGainRow), controlScratch.getReadPointer (kMixRow),
            controlScratch.getReadPointer (kBypassRow) } });

    for (int ch = 0; ch < numChannels; ++ch)
        meters.addOutput (ch, host[ch], numSamples);
    meters.addHeat (work, dryBuffer.getArrayOfReadPointers(), numChannels, driveSmoothed.getCurrentValue(), numSamples);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KavexTorvaAudioProcessor();
}
