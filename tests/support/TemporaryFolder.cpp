/*
 * Creates a randomly named folder on construction and removes it on destruction.
 */
#include "TemporaryFolder.h"

namespace kavex::test
{
TemporaryFolder::TemporaryFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("kavex-torva-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())))
{
    jassert (! folder.exists());
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    // Clears write protection throughout the folder first, as read-only content could block the
    // deletion.
    folder.setReadOnly (false, true);
    folder.deleteRecursively();
}
} // namespace kavex::test
