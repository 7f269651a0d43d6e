#include "AutoGain.h"

#include "ControlSmoother.h"
#include "Silence.h"

#include <juce_core/juce_core.h>

#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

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
    writePos = 0;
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
    const float silentPower = kSilentPower * (float) numChannels;
    int n = 0;
#if defined(__SSE2__) || defined(_M_X64)
    const auto silent = _mm_set1_ps (silentPower), lower = _mm_set1_ps (kMinRatio), upper = _mm_set1_ps (kMaxRatio);
    for (; n + 4 <= numSamples; n += 4)
    {
        const auto mc = _mm_loadu_ps (meanClips + n);
        const auto steps = _mm_and_ps (_mm_cmpgt_ps (_mm_loadu_ps (inputPower + n), silent), _mm_cmpgt_ps (mc, silent));
        // jlimit's comparisons, which these give for every ratio but NaN; a NaN comes only
        // of means the factor does not step towards.
        const auto r = _mm_min_ps (_mm_max_ps (_mm_sqrt_ps (_mm_div_ps (_mm_loadu_ps (meanInputs + n), mc)), lower), upper);
        _mm_storeu_ps (ratio + n, _mm_and_ps (steps, r));
    }
#endif
    for (; n < numSamples; ++n)
        ratio[n] = inputPower[n] > silentPower && meanClips[n] > silentPower ? ratioOf (meanInputs[n], meanClips[n]) : 0.0f;
}
} // namespace kavex::dsp
