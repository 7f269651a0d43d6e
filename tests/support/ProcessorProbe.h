#pragma once

#include "PluginProcessor.h"

// What the tests read of the audio thread's state, between blocks only.
struct KavexTorvaProcessorProbe
{
    // 1, 2 or 3 for 2x, 4x or 8x: the "quality" choice index of the active factor.
    static int activeOversampling (const KavexTorvaAudioProcessor& processor) noexcept
    {
        return (int) processor.oversampling.getActiveFactor();
    }

    static float autoGainFactor (const KavexTorvaAudioProcessor& processor) noexcept
    {
        return processor.autoGain.getFactor();
    }

    // Whether the auto gain's start-up average has handed over to the plain glide.
    static bool autoGainPrimed (const KavexTorvaAudioProcessor& processor) noexcept
    {
        return processor.autoGain.isPrimed();
    }

    // Whether the last block skipped the chain's signal work on a silent track.
    static bool skippedLastBlock (const KavexTorvaAudioProcessor& processor) noexcept
    {
        return processor.chainResting;
    }

    // Makes the processor run its chain through every block, silent or not (after prepareToPlay).
    static void neverSkipSilence (KavexTorvaAudioProcessor& processor) noexcept
    {
        processor.silenceCanSkip = false;
    }
};
