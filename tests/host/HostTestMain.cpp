#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <cstdio>

// The framework runs for the whole program, as in a host; its message thread is this one.
// Besides GoogleTest's own flags, `--vst3=BUNDLE` and `--lv2=BUNDLE` load those bundle
// folders instead of the build's.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    using kavex::host_test::Format;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument (argv[i]);
        const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argument.fromFirstOccurrenceOf ("=", false, false));
        if (argument.startsWith ("--vst3="))
            kavex::host_test::useBundle (Format::vst3, bundle);
        else if (argument.startsWith ("--lv2="))
            kavex::host_test::useBundle (Format::lv2, bundle);
        else
        {
            std::fprintf (stderr, "unknown argument %s (besides GoogleTest's flags: --vst3=BUNDLE --lv2=BUNDLE)\n", argv[i]);
            return 2;
        }
    }

    for (const auto format : { Format::vst3, Format::lv2 })
        std::printf ("%s bundle: %s\n", kavex::host_test::nameOf (format), kavex::host_test::bundleOf (format).getFullPathName().toRawUTF8());

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        result = RUN_ALL_TESTS();
        kavex::host_test::releaseFormats();
    }
    return result;
}
