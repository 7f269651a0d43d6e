/*
 * Turns per-sample input and clip powers into a make-up factor. A ring line delays the input
 * power, two running means smooth both powers, and the factor follows the root of their ratio.
 * Each pass works on a Run that begin fills and end hands back, so a pass without end loses its
 * progress. prepare has to come first, as it sizes the line.
 */
#include "AutoGain.h"

#include "ControlSmoother.h"
#include "RowKernels.h"
#include "Silence.h"

#include <juce_core/juce_core.h>

#include <cmath>


namespace kavex::dsp
{
void AutoGain::prepare (float sampleRate, int latencySamples)
{
    measureCoefficient = timeConstantCoefficient (kMeasureSeconds, sampleRate);
    factorCoefficient = timeConstantCoefficient (kTimeConstantSeconds, sampleRate);
    // One longer than the latency: the oldest entry lines up with the clip output.
    inputPowerLine.assign ((size_t) latencySamples + 1, 0.0f);
    reset();
}

void AutoGain::reset() noexcept
{
    std::fill (inputPowerLine.begin(), inputPowerLine.end(), 0.0f);
    // With latency 3 the line has 4 slots: slot 0 is read again after slots 1 to 3 are written, 3
    // samples later.
    writePos = 0;
    // From a weightSum of 0 the first counted ratio gets weight / weights = 1, so the factor jumps
    // straight to it.
    meanInput = meanClip = measureWeight = weightSum = 0.0f;
    measureDeficit = weightDeficit = 1.0f;
    primed = false;
    factor = 1.0f;
}

bool AutoGain::isAtRest() const noexcept
{
    return isPositiveZero (inputPowerLine.data(), (int) inputPowerLine.size());
}

AutoGain::Run AutoGain::begin (int numChannels) noexcept
{
    // Run's fields have no initial values: a new one must be set here and, if it changes, saved in
    // end.
    Run run;
    run.line = inputPowerLine.data();
    run.lineLength = (int) inputPowerLine.size();
    run.pos = writePos;
    run.cm = measureCoefficient;
    run.cf = factorCoefficient;
    run.silentPower = kSilentPower * (float) numChannels;
    run.mi = meanInput;
    run.mc = meanClip;
    run.f = factor;
    run.measured = measureWeight;
    run.measureLeft = measureDeficit;
    run.weights = weightSum;
    run.weightLeft = weightDeficit;
    run.primedNow = primed;
    return run;
}

void AutoGain::end (const Run& run) noexcept
{
    writePos = run.pos;
    meanInput = run.mi;
    meanClip = run.mc;
    measureWeight = run.measured;
    measureDeficit = run.measureLeft;
    weightSum = run.weights;
    weightDeficit = run.weightLeft;
    primed = run.primedNow;
    factor = run.f;
}

void AutoGain::process (const float* inputPower, const float* clipPower, float* gain, int numSamples, int numChannels) noexcept
{
    auto run = begin (numChannels);
    for (int n = 0; n < numSamples; ++n)
        gain[n] = run.next (inputPower[n], clipPower[n]);
    end (run);
}

void AutoGain::measure (const float* inputPower, const float* clipPower, float* meanInputs, float* meanClips, int numSamples, int numChannels) noexcept
{
    auto run = begin (numChannels);
    for (int n = 0; n < numSamples; ++n)
    {
        // The result is ignored on purpose: through silence the rows repeat the held means.
        run.measure (inputPower[n], clipPower[n]);
        meanInputs[n] = run.mi;
        meanClips[n] = run.mc;
    }
    end (run);
}

void AutoGain::ratios (const float* inputPower, const float* meanInputs, const float* meanClips, float* ratio, int numSamples, int numChannels) noexcept
{
    // The factor steps where the input moved the means and the clip's is above silence:
    // the same test as next's, on the means it left.
    kavex::autoGainRatios (inputPower, meanInputs, meanClips, ratio, numSamples, kSilentPower * (float) numChannels, kMinRatio, kMaxRatio);
}
} // namespace kavex::dsp
