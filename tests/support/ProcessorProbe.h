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
};
