#pragma once

// Root reads and writes whatever the file modes say, so a test of what happens when the
// modes forbid something cannot assert anything as root. These helpers run the current
// test once more in a child process of the same binary that has lost the capabilities
// that let root ignore file modes (CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH), by setpriv.
namespace kavex::test
{
// True inside such a child.
bool isRunningWithoutFileModeOverride();

// Runs the current test in the child and reports its outcome as a failure of this test
// if it did not pass. Returns false only when there is nothing to run it with.
bool rerunCurrentTestWithoutFileModeOverride();
} // namespace kavex::test

// Use where a test finds that the modes it just set do not stop this process: as root,
// the test is decided by the child; otherwise it is skipped with the reason given.
#define KAVEX_RERUN_WITHOUT_FILE_MODE_OVERRIDE_OR_SKIP(reason)         \
    do                                                                 \
    {                                                                  \
        if (::kavex::test::isRunningWithoutFileModeOverride())         \
            FAIL() << "the capabilities were dropped, yet " << reason; \
        if (::kavex::test::rerunCurrentTestWithoutFileModeOverride())  \
            return;                                                    \
        GTEST_SKIP() << reason;                                        \
    } while (false)
