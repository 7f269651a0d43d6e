/*
 * Constructs a processor without preparing it and checks its name.
 */
#include <gtest/gtest.h>
#include "PluginProcessor.h"
TEST (Smoke, Constructs) { KavexTorvaAudioProcessor p; EXPECT_EQ (p.getName(), "Kavex Torva"); }
