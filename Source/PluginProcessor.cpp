#include "PluginProcessor.h"
#include "gui/PluginEditor.h"
#include "VectorMath.h"

#include <cmath>

namespace
{
constexpr float kTwoPi = juce::MathConstants<float>::twoPi;
constexpr float kSilentRms = 1.0e-5f;
constexpr double kCrossfadeSeconds = 0.005;
// The path that joins a crossfade starts from reset filters; it stays silent in the blend
// until they have settled.
constexpr int kCrossfadeWarmupSamples = 32;

using Oversampling = juce::dsp::Oversampling<float>;

float onePoleCoefficient (float cutoffHz, float fs) noexcept
{
    return std::exp (-kTwoPi * cutoffHz / fs);
}

float decibelsToGain (float db) noexcept
{
    return std::pow (10.0f, db / 20.0f);
}

juce::String decibelText (float value, int)
{
    return juce::String (value, 1) + " dB";
}

juce::String percentText (float value, int)
{
    return juce::String (juce::roundToInt (value)) + "%";
}

juce::String signedText (float value, int)
{
    return (value >= 0.0f ? "+" : "") + juce::String (juce::roundToInt (value));
}
} // namespace

//==============================================================================
struct KavexTorvaAudioProcessor::BlockTargets
{
    float inputGain, drive, tone, clip, outputGain, mix, bypass;
    bool autoGainOn;
    float smoothing, b190, b320, b2300, dcR;
};

struct KavexTorvaAudioProcessor::BlockStats
{
    float inMax = -1.0f, inMin = 1.0f, outMax = -1.0f, outMin = 1.0f;
    float heatSumSquares = 0.0f, heatMax = 0.0f;
    float inSumSquares = 0.0f, clipSumSquares = 0.0f;
};

//==============================================================================
KavexTorvaAudioProcessor::KavexTorvaAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, nullptr, "PARAMETERS", createParameterLayout()),
      oversampler2x (2, 1, Oversampling::filterHalfBandPolyphaseIIR, false, true),
      oversampler4x (2, 2, Oversampling::filterHalfBandPolyphaseIIR, false, true),
      oversampler8x (2, 3, Oversampling::filterHalfBandPolyphaseIIR, false, true)
{
    for (int slot = 0; slot < kNumLearnSlots; ++slot)
    {
        midiCcForSlot[slot].store (-1);
        midiCcValue[slot].store (0.0f);
        midiCcValueValid[slot].store (false);
    }

    inputParam = valueTreeState.getRawParameterValue ("input");
    driveParam = valueTreeState.getRawParameterValue ("drive");
    toneParam = valueTreeState.getRawParameterValue ("tone");
    clipParam = valueTreeState.getRawParameterValue ("clip");
    outputParam = valueTreeState.getRawParameterValue ("output");
    mixParam = valueTreeState.getRawParameterValue ("mix");
    qualityParam = valueTreeState.getRawParameterValue ("quality");
    autoGainParam = valueTreeState.getRawParameterValue ("autoGain");
    bypassParam = valueTreeState.getRawParameterValue ("bypass");

    const char* learnableIds[kNumLearnSlots] = { "input", "drive", "tone", "clip", "output", "mix" };
    for (int slot = 0; slot < kNumLearnSlots; ++slot)
        learnableParams[slot] = valueTreeState.getParameter (learnableIds[slot]);
}

KavexTorvaAudioProcessor::~KavexTorvaAudioProcessor() = default;

juce::AudioProcessorValueTreeState::ParameterLayout KavexTorvaAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto addFloat = [&layout] (const char* id, const char* name, float min, float max, float defaultValue, juce::String (*text) (float, int))
    {
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{ id },
            name,
            juce::NormalisableRange<float> (min, max, 0.1f, 1.0f),
            defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (text)));
    };

    addFloat ("input", "Input", -24.0f, 24.0f, 0.0f, decibelText);
    addFloat ("drive", "Drive", 0.0f, 100.0f, 30.0f, percentText);
    addFloat ("tone", "Tone", -100.0f, 100.0f, 0.0f, signedText);
    addFloat ("clip", "Clip", 0.0f, 100.0f, 20.0f, percentText);
    addFloat ("output", "Output", -24.0f, 24.0f, 0.0f, decibelText);
    addFloat ("mix", "Mix", 0.0f, 100.0f, 100.0f, percentText);
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID{ "quality" }, "Quality", juce::StringArray{ "Auto", "2x", "4x", "8x" }, 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ "autoGain" }, "Auto Gain", true));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID{ "bypass" }, "Bypass", false));
    return layout;
}

bool KavexTorvaAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    const auto in = layouts.getMainInputChannelSet();
    return in.isDisabled() || in == out;
}

juce::AudioProcessorEditor* KavexTorvaAudioProcessor::createEditor()
{
    return new KavexTorvaAudioProcessorEditor (*this);
}

//==============================================================================
Oversampling& KavexTorvaAudioProcessor::oversamplerFor (int index) noexcept
{
    return index <= 1 ? oversampler2x : (index == 2 ? oversampler4x : oversampler8x);
}

void KavexTorvaAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate > 1.0 ? sampleRate : 44100.0;
    const auto sr = currentSampleRate;
    const int workSize = juce::jmax (32, maximumExpectedSamplesPerBlock);

    maxOversamplerLatency = 0;
    for (int index = 1; index <= 3; ++index)
    {
        auto& os = oversamplerFor (index);
        os.reset();
        os.initProcessing ((size_t) workSize);
        oversamplerLatency[index] = juce::roundToInt (os.getLatencyInSamples());
        maxOversamplerLatency = juce::jmax (maxOversamplerLatency, oversamplerLatency[index]);
    }

    for (auto [buffer, channels] : { std::pair{ &workBuffer, 2 }, std::pair{ &fadeWorkBuffer, 2 }, std::pair{ &controlScratch, (int) kNumControlRows } })
    {
        if (buffer->getNumChannels() != channels || buffer->getNumSamples() != workSize)
            buffer->setSize (channels, workSize);
        buffer->clear();
    }

    pathDelaySamples = juce::jmax (1, (int) std::ceil (sr * 0.0005));
    // Room for the dry path's extra delay, which matches the oversamplers' latency.
    pathDelayLength = pathDelaySamples + maxOversamplerLatency + juce::jmax (64, maximumExpectedSamplesPerBlock) + 8;

    oversamplingSwitchHoldSamples = juce::jmax (1, (int) std::ceil (sr * 0.2));
    activeOversampling = 3;
    oversamplingSwitchHold = 0;
    fadingOversampling = 0;
    crossfadePosition = 0;
    crossfadeLengthSamples = juce::jmax (1, (int) std::lround (sr * kCrossfadeSeconds));

    for (int ch = 0; ch < 2; ++ch)
    {
        preTiltState[ch] = postTiltState[ch] = lowSplitState[ch] = highSplitState[ch] = 0.0f;
        dcBlockInState[ch] = dcBlockOutState[ch] = 0.0f;
        dryDelayLine[ch].assign ((size_t) pathDelayLength, 0.0f);
        wetDelayLine[ch].assign ((size_t) pathDelayLength, 0.0f);
        delayWritePos[ch] = 0;

        for (int index = 1; index <= 3; ++index)
            latencyPadLine[index][ch].assign ((size_t) maxOversamplerLatency + 1, 0.0f);
    }
    for (auto& pos : latencyPadWritePos)
        pos = 0;

    inputMeter = outputMeter = heatMeter = 0.0f;
    autoGainFactor = 1.0f;
    autoGainPrimed = false;

    inputGainSmoothed = decibelsToGain (inputParam->load());
    driveSmoothed = driveParam->load() / 100.0f;
    toneSmoothed = toneParam->load() / 100.0f;
    clipSmoothed = clipParam->load() / 100.0f;
    outputGainSmoothed = decibelsToGain (outputParam->load());
    mixSmoothed = mixParam->load() / 100.0f;
    bypassSmoothed = bypassParam->load() >= 0.5f ? 1.0f : 0.0f;

    setLatencySamples (pathDelaySamples + maxOversamplerLatency);
}

void KavexTorvaAudioProcessor::startUsingOversampler (int index) noexcept
{
    // The outgoing path keeps running for the crossfade; the new one starts clean.
    fadingOversampling = activeOversampling;
    activeOversampling = index;
    crossfadePosition = 0;

    oversamplerFor (index).reset();
    for (auto& line : latencyPadLine[index])
        std::fill (line.begin(), line.end(), 0.0f);
    latencyPadWritePos[index] = 0;
}

void KavexTorvaAudioProcessor::saturate (int index, juce::AudioBuffer<float>& destination, int numSamples, float drive) noexcept
{
    auto& os = oversamplerFor (index);
    const juce::dsp::AudioBlock<const float> input (workBuffer.getArrayOfReadPointers(), 2, 0, (size_t) numSamples);
    auto up = os.processSamplesUp (input);

    const float k = 17.0f * drive + 1.5f;
    const float kBias = k * 0.18f * (drive - 0.5f);
    const auto upSamples = (int) up.getNumSamples();

    for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
        kavex::applySaturationCurve (up.getChannelPointer (ch), upSamples, k, kBias);

    juce::dsp::AudioBlock<float> output (destination.getArrayOfWritePointers(), 2, 0, (size_t) numSamples);
    os.processSamplesDown (output);

    // Pad this path to the slowest oversampler's latency.
    const int pad = maxOversamplerLatency - oversamplerLatency[index];
    if (pad > 0)
    {
        const int length = maxOversamplerLatency + 1;
        int pos = latencyPadWritePos[index];
        auto* lineL = latencyPadLine[index][0].data();
        auto* lineR = latencyPadLine[index][1].data();
        auto* dataL = destination.getWritePointer (0);
        auto* dataR = destination.getWritePointer (1);

        for (int n = 0; n < numSamples; ++n)
        {
            lineL[pos] = dataL[n];
            lineR[pos] = dataR[n];
            int read = pos - pad;
            if (read < 0)
                read += length;
            dataL[n] = lineL[read];
            dataR[n] = lineR[read];
            if (++pos == length)
                pos = 0;
        }
        latencyPadWritePos[index] = pos;
    }
}

void KavexTorvaAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples, int numChannels, const BlockTargets& t, BlockStats& stats) noexcept
{
    const float a = t.smoothing;
    const float oneMinusA = 1.0f - a;
    float* work[2] = { workBuffer.getWritePointer (0), workBuffer.getWritePointer (1) };
    float* host[2] = { buffer.getWritePointer (0) + start, numChannels > 1 ? buffer.getWritePointer (1) + start : nullptr };

    // Pass 1: shaping. The controls are smoothed first, sample by sample, so that the
    // tilt gains can be computed for the whole chunk at once and each channel's filters
    // run in a loop of their own.
    float* const inGain = controlScratch.getWritePointer (kInputGainRow);
    float* const lowGain = controlScratch.getWritePointer (kLowGainRow);
    float* const midGain = controlScratch.getWritePointer (kMidGainRow);
    float* const highGain = controlScratch.getWritePointer (kHighGainRow);
    float* const tilt = controlScratch.getWritePointer (kTiltRow);
    float* const inverseTilt = controlScratch.getWritePointer (kInverseTiltRow);

    float toneClamped = juce::jlimit (-1.0f, 1.0f, toneSmoothed);
    for (int n = 0; n < numSamples; ++n)
    {
        inputGainSmoothed = a * inputGainSmoothed + oneMinusA * t.inputGain;
        driveSmoothed = a * driveSmoothed + oneMinusA * t.drive;
        toneSmoothed = a * toneSmoothed + oneMinusA * t.tone;
        clipSmoothed = a * clipSmoothed + oneMinusA * t.clip;
        outputGainSmoothed = a * outputGainSmoothed + oneMinusA * t.outputGain;
        mixSmoothed = a * mixSmoothed + oneMinusA * t.mix;
        bypassSmoothed = a * bypassSmoothed + oneMinusA * t.bypass;

        const float d = driveSmoothed;
        toneClamped = juce::jlimit (-1.0f, 1.0f, toneSmoothed);
        inGain[n] = inputGainSmoothed;
        lowGain[n] = 1.0f + 0.95f * d;
        midGain[n] = 1.0f + 1.8f * d;
        highGain[n] = 1.0f + 2.65f * d + 0.65f * juce::jmax (toneSmoothed, 0.0f);
        tilt[n] = 1.4f * 0.693147181f * toneClamped; // 2^(1.4 t) as e^(1.4 t ln 2)
    }
    kavex::vectorExp (tilt, numSamples);
    for (int n = 0; n < numSamples; ++n)
        inverseTilt[n] = 1.0f / tilt[n];

    const float b190 = t.b190, b320 = t.b320, b2300 = t.b2300;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float low = lowSplitState[ch], highSplit = highSplitState[ch], pre = preTiltState[ch];
        float inMax = stats.inMax, inMin = stats.inMin, inSum = 0.0f;
        auto* const in = host[ch];
        auto* const out = work[ch];

        for (int n = 0; n < numSamples; ++n)
        {
            float s = in[n];
            // A non-finite sample would poison every filter state after it.
            if (! std::isfinite (s))
                in[n] = s = 0.0f;

            const float x = s * inGain[n];
            low = (1.0f - b190) * x + b190 * low;
            highSplit = (1.0f - b2300) * x + b2300 * highSplit;
            const float y = low * lowGain[n] + (highSplit - low) * midGain[n] + (x - highSplit) * highGain[n];
            pre = (1.0f - b320) * y + b320 * pre;
            out[n] = tilt[n] * (y - pre) + pre * inverseTilt[n];

            inMax = juce::jmax (inMax, x);
            inMin = juce::jmin (inMin, x);
            inSum += x * x;
        }

        lowSplitState[ch] = low;
        highSplitState[ch] = highSplit;
        preTiltState[ch] = pre;
        stats.inMax = inMax;
        stats.inMin = inMin;
        stats.inSumSquares += inSum;
    }

    // Saturator, with the outgoing path still running while a crossfade lasts.
    const float drive = driveSmoothed;
    if (fadingOversampling != 0)
        saturate (fadingOversampling, fadeWorkBuffer, numSamples, drive);
    saturate (activeOversampling, workBuffer, numSamples, drive);

    if (fadingOversampling != 0)
    {
        const float* fade[2] = { fadeWorkBuffer.getReadPointer (0), fadeWorkBuffer.getReadPointer (1) };
        for (int n = 0; n < numSamples; ++n, ++crossfadePosition)
        {
            const int ramp = crossfadePosition - kCrossfadeWarmupSamples;
            const float r = ramp <= 0                        ? 0.0f
                            : ramp >= crossfadeLengthSamples ? 1.0f
                                                             : 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * (float) ramp / (float) crossfadeLengthSamples);
            for (int ch = 0; ch < 2; ++ch)
                work[ch][n] = fade[ch][n] + r * (work[ch][n] - fade[ch][n]);
        }
        if (crossfadePosition >= kCrossfadeWarmupSamples + crossfadeLengthSamples)
            fadingOversampling = 0;
    }

    // Pass 2: finishing. The control values are those reached at the end of pass 1.
    const float g2 = std::exp2 (-1.4f * toneClamped);
    const float invG2 = 1.0f / g2;
    const float q = juce::jlimit (0.0f, 1.0f, clipSmoothed);
    const float threshold = 1.0f - 0.68f * clipSmoothed;
    const float gain = (t.autoGainOn ? autoGainFactor : 1.0f) * outputGainSmoothed;
    const float bypass = bypassSmoothed;
    const float mix = mixSmoothed;
    const float heatSlope = 1.7f + 4.6f * driveSmoothed;
    const int length = pathDelayLength;
    const int wetDelay = pathDelaySamples;
    const int dryDelay = pathDelaySamples + maxOversamplerLatency;
    float* const heat = controlScratch.getWritePointer (kHeatRow);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        float post = postTiltState[ch];
        float dcIn = dcBlockInState[ch];
        float dcOut = dcBlockOutState[ch];
        int p = delayWritePos[ch];
        auto* dryLine = dryDelayLine[ch].data();
        auto* wetLine = wetDelayLine[ch].data();
        const auto* w = work[ch];
        auto* out = host[ch];

        for (int n = 0; n < numSamples; ++n)
        {
            post = (1.0f - t.b320) * w[n] + t.b320 * post;
            const float wet = g2 * (w[n] - post) + post * invG2;

            dryLine[p] = out[n];
            wetLine[p] = wet;
            int rWet = p - wetDelay;
            if (rWet < 0)
                rWet += length;
            int rDry = p - dryDelay;
            if (rDry < 0)
                rDry += length;
            const float dryD = dryLine[rDry];
            const float wetD = wetLine[rWet];

            const float z = q * juce::jlimit (-threshold, threshold, wetD) + (1.0f - q) * wetD;
            stats.clipSumSquares += z * z;

            const float o = z * gain;
            const float h = o - dcIn + t.dcR * dcOut;
            dcOut = h;
            dcIn = o;

            float result = bypass * dryD + (1.0f - bypass) * (mix * h + (1.0f - mix) * dryD);
            if (! std::isfinite (result))
                result = 0.0f;
            out[n] = result;

            stats.outMax = juce::jmax (stats.outMax, result);
            stats.outMin = juce::jmin (stats.outMin, result);
            heat[n] = -std::abs (h - dryD) * heatSlope;

            if (++p == length)
                p = 0;
        }

        postTiltState[ch] = post;
        dcBlockInState[ch] = dcIn;
        dcBlockOutState[ch] = dcOut;
        delayWritePos[ch] = p;

        kavex::vectorExp (heat, numSamples);
        float heatSum = 0.0f, heatMax = stats.heatMax;
        for (int n = 0; n < numSamples; ++n)
        {
            const float e = 1.0f - heat[n];
            heatSum += e * e;
            heatMax = juce::jmax (heatMax, e);
        }
        stats.heatSumSquares += heatSum;
        stats.heatMax = heatMax;
    }
}

void KavexTorvaAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    handleMidiLearn (midi);

    const int numSamples = buffer.getNumSamples();
    if (buffer.getNumChannels() == 0 || numSamples == 0)
        return;

    for (int ch = getTotalNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        if (ch < buffer.getNumChannels())
            buffer.clear (ch, 0, numSamples);

    if (workBuffer.getNumSamples() == 0)
        return;

    const float fs = juce::jmax (1.0f, (float) currentSampleRate);
    const int numChannels = juce::jmin (2, buffer.getNumChannels());

    BlockTargets t;
    t.inputGain = decibelsToGain (learnedOrParameterValue (0, inputParam->load()));
    t.drive = juce::jlimit (0.0f, 1.0f, learnedOrParameterValue (1, driveParam->load()) / 100.0f);
    t.tone = juce::jlimit (-1.0f, 1.0f, learnedOrParameterValue (2, toneParam->load()) / 100.0f);
    t.clip = juce::jlimit (0.0f, 1.0f, learnedOrParameterValue (3, clipParam->load()) / 100.0f);
    t.outputGain = decibelsToGain (learnedOrParameterValue (4, outputParam->load()));
    t.mix = juce::jlimit (0.0f, 1.0f, learnedOrParameterValue (5, mixParam->load()) / 100.0f);
    t.bypass = bypassParam->load() >= 0.5f ? 1.0f : 0.0f;
    t.autoGainOn = autoGainParam->load() >= 0.5f;
    t.smoothing = std::exp (-1.0f / (0.015f * fs));
    t.b190 = onePoleCoefficient (190.0f, fs);
    t.b320 = onePoleCoefficient (320.0f, fs);
    t.b2300 = onePoleCoefficient (2300.0f, fs);
    t.dcR = 1.0f - 20.0f / fs;

    // Oversampler choice: automatic moves go one step at a time, and every change,
    // automatic or chosen, waits for the hold after the previous one.
    const int quality = juce::jlimit (0, 3, juce::roundToInt (qualityParam->load()));
    int wanted = quality;
    if (quality == 0)
    {
        const float d = t.drive;
        if (activeOversampling <= 1)
            wanted = d > 0.38f ? 2 : 1;
        else if (activeOversampling == 2)
            wanted = d < 0.22f ? 1 : (d > 0.72f ? 3 : 2);
        else
            wanted = d < 0.58f ? 2 : 3;
    }
    if (wanted != activeOversampling && oversamplingSwitchHold <= 0)
    {
        startUsingOversampler (wanted);
        oversamplingSwitchHold = oversamplingSwitchHoldSamples;
    }

    BlockStats stats;
    const int chunkSize = workBuffer.getNumSamples();
    for (int start = 0; start < numSamples; start += chunkSize)
        processChunk (buffer, start, juce::jmin (chunkSize, numSamples - start), numChannels, t, stats);

    if (oversamplingSwitchHold >= 1)
        oversamplingSwitchHold = juce::jmax (0, oversamplingSwitchHold - numSamples);

    // Automatic gain: silence keeps the compensation reached so far, and the first block
    // with signal sets it outright rather than gliding up from unity. A block of silent
    // input that only carries the wet path's delayed tail has no meaningful ratio either.
    const float count = (float) juce::jmax (numSamples * numChannels, 1);
    const float rmsIn = std::sqrt (stats.inSumSquares / count);
    const float rmsClip = std::sqrt (stats.clipSumSquares / count);
    if (rmsClip > kSilentRms && rmsIn > kSilentRms)
    {
        const float ratio = juce::jlimit (0.35f, 2.8f, rmsIn / rmsClip);
        if (autoGainPrimed)
        {
            const float c250 = std::exp (-(float) numSamples / (0.25f * fs));
            autoGainFactor = (1.0f - c250) * ratio + c250 * autoGainFactor;
        }
        else
        {
            autoGainFactor = ratio;
            autoGainPrimed = true;
        }
    }

    // Meters.
    const auto swing = [] (float max, float min)
    {
        const float diff = juce::jmin (max - min, 2.0f);
        return diff < 0.0f ? 0.0f : juce::jlimit (0.0f, 1.0f, diff * 0.5f);
    };
    const auto ballistics = [fs, numSamples] (float& meter, float raw, float attackSeconds, float releaseSeconds)
    {
        const float k = std::exp (-(float) numSamples / ((raw > meter ? attackSeconds : releaseSeconds) * fs));
        meter = (1.0f - k) * raw + k * meter;
    };

    const float rawHeat = juce::jlimit (0.0f, 1.0f, juce::jmax (0.85f * stats.heatMax, 1.05f * std::sqrt (stats.heatSumSquares / count)));
    ballistics (inputMeter, swing (stats.inMax, stats.inMin), 0.003f, 0.3f);
    ballistics (outputMeter, swing (stats.outMax, stats.outMin), 0.003f, 0.3f);
    ballistics (heatMeter, rawHeat, 0.006f, 0.085f);

    inputLevel.store (inputMeter);
    outputLevel.store (outputMeter);
    heatLevel.store (heatMeter);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KavexTorvaAudioProcessor();
}
