/*
 * Feeds chosen samples through a freshly prepared stage and compares the output with values worked
 * out in closed form: the decay of a constant, the blend of processed, dry and delayed signals,
 * and the replacement of a non-finite result. Each case prepares its own stage, because the DC
 * blocker carries state from one sample to the next.
 */
#include "dsp/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using kavex::dsp::OutputStage;

TEST (OutputStage, DcBlockerRemovesAConstantWithAFiftyMillisecondTimeConstant)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        OutputStage stage;
        stage.prepare ((float) rate);
        const int length = (int) std::lround (0.2 * rate);
        std::vector<float> z ((size_t) length, 0.5f), dry ((size_t) length, 0.0f), out ((size_t) length);
        float* const zs[] = { z.data() };
        const float* const drys[] = { dry.data() };
        float* const outs[] = { out.data() };
        stage.process (zs, 1, nullptr, OutputStage::Settled{ 1.0f, 1.0f, 0.0f }, drys, drys, outs, length);

        for (const double t : { 0.05, 0.1, 0.15 })
        {
            // At 48 kHz, 0.05 s is sample 2400, where 0.5 has fallen to 0.5 / e = 0.184. Checking
            // the same instants at each rate catches a coefficient that ignores the sample rate.
            const auto n = (size_t) std::lround (t * rate);
            EXPECT_NEAR (out[n], 0.5 * std::exp (-t / 0.05), 0.005) << rate << " Hz, " << t << " s";
        }
    }
}

TEST (OutputStage, MixBlendsTheFilteredDryCopyAndBypassTheDelayedInput)
{
    struct Case
    {
        float mix, bypass, expected; // processed 0.8 (after the DC blocker's first sample), blend copy 0.2, delayed input 0.1
    };
    // Mix is applied first, then bypass: the last row gives 0.5 * 0.8 + 0.5 * 0.2 = 0.5, then 0.5
    // * 0.5 + 0.5 * 0.1 = 0.3.
    const Case table[] = { { 1.0f, 0.0f, 0.8f }, { 0.0f, 0.0f, 0.2f }, { 0.5f, 0.0f, 0.5f }, { 1.0f, 1.0f, 0.1f }, { 0.0f, 1.0f, 0.1f }, { 0.5f, 0.5f, 0.3f } };

    for (const auto& c : table)
    {
        OutputStage stage;
        stage.prepare (48000.0f);
        // Both channels, the left one silent, so that each keeps to its own rows.
        float z[] = { 0.0f, 0.4f }, out[] = { 1.0f, 0.0f };
        const float gain = 2.0f, dry[] = { 0.0f, 0.1f }, blendDry[] = { 0.0f, 0.2f };
        float* const zs[] = { &z[0], &z[1] };
        const float* const drys[] = { &dry[0], &dry[1] };
        const float* const blendDrys[] = { &blendDry[0], &blendDry[1] };
        float* const outs[] = { &out[0], &out[1] };
        stage.process (zs, 2, &gain, OutputStage::Settled{ 1.0f, c.mix, c.bypass }, drys, blendDrys, outs, 1);
        EXPECT_NEAR (out[1], c.expected, 1.0e-6f) << "mix " << c.mix << ", bypass " << c.bypass;
        EXPECT_EQ (out[0], 0.0f);
    }
}

TEST (OutputStage, NonFiniteResultIsWrittenAsZero)
{
    OutputStage stage;
    stage.prepare (48000.0f);
    // The output starts at 1, so a stage that skipped the write would fail as well.
    float z = INFINITY, dry = 0.0f, out = 1.0f;
    float* const zs[] = { &z };
    const float* const drys[] = { &dry };
    float* const outs[] = { &out };
    stage.process (zs, 1, nullptr, OutputStage::Settled{ 1.0f, 1.0f, 0.0f }, drys, drys, outs, 1);
    EXPECT_EQ (out, 0.0f);
}
