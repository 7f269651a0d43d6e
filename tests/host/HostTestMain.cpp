#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstdio>

// The framework runs for the whole program, as in a host; its message thread is this one.
// Besides GoogleTest's own flags, `--vst3=BUNDLE` and `--lv2=BUNDLE` load those bundle
// folders instead of the build's.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        if (argument.startsWith ("--vst3="))
            kavex::host_test::useBundle (kavex::host_test::Format::vst3, juce::File::getCurrentWorkingDirectory().getChildFile (argument.fromFirstOccurrenceOf ("=", false, false)));
        else if (argument.startsWith ("--lv2="))
            kavex::host_test::useBundle (kavex::host_test::Format::lv2, juce::File::getCurrentWorkingDirectory().getChildFile (argument.fromFirstOccurrenceOf ("=", false, false)));
        else
        {
            std::fprintf (stderr, "unknown argument %s (besides GoogleTest's flags: --vst3=BUNDLE --lv2=BUNDLE)\n", argv[i]);
            return 2;
        }
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
        kavex::host_test::releaseFormats();
    }
    return result;
}
