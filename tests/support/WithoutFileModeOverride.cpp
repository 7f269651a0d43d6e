/*
 * Repeats the running gtest in a child process started through setpriv, then turns the child's
 * exit code and output into expectations of the parent's test. An environment variable, set only
 * around the start, lets the child recognise itself.
 */
#include "support/WithoutFileModeOverride.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <unistd.h>

#include <cstdlib>

namespace kavex::test
{
namespace
{
constexpr auto kChildMarker = "KAVEX_TEST_WITHOUT_FILE_MODE_OVERRIDE";
constexpr auto kCapabilities = "-dac_override,-dac_read_search";
} // namespace

bool isRunningWithoutFileModeOverride()
{
    return std::getenv (kChildMarker) != nullptr;
}

bool rerunCurrentTestWithoutFileModeOverride()
{
    const auto setpriv = juce::File ("/usr/bin/setpriv");

    if (geteuid() != 0 || ! setpriv.existsAsFile())
        return false;

    const auto* const info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Resolved here because inside setpriv the link would name setpriv itself.
    const auto self = juce::File ("/proc/self/exe").getLinkedTarget();

    // The marker reaches the child through the environment, which setpriv passes on.
    setenv (kChildMarker, "1", 1);
    juce::ChildProcess child;
    const bool started = child.start (juce::StringArray{ setpriv.getFullPathName(), juce::String ("--inh-caps=") + kCapabilities,
        juce::String ("--bounding-set=") + kCapabilities, self.getFullPathName(),
        juce::String ("--gtest_filter=") + info->test_suite_name() + "." + info->name() });
    unsetenv (kChildMarker);

    if (! started)
    {
        ADD_FAILURE() << "could not start " << setpriv.getFullPathName();
        // True even so: the failure is recorded, and false would make the macro skip the test.
        return true;
    }

    const auto output = child.readAllProcessOutput();
    const auto exitCode = child.getExitCode();

    EXPECT_EQ (exitCode, 0u) << output;
    // Exit code 0 also comes from a skipped test, so one pass must be counted.
    EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test.")) << output;
    return true;
}
} // namespace kavex::test
