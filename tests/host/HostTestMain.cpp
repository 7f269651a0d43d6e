#include "HostedPlugin.h"

#include <gtest/gtest.h>

// The framework runs for the whole program, as in a host; its message thread is this one.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
        kavex::host_test::releaseFormats();
    }
    return result;
}
