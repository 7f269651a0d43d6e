#pragma once

#include <juce_core/juce_core.h>

namespace kavex::test
{
// A fresh folder under the system's temporary folder, deleted with everything in it.
// ctest runs tests as parallel processes, so its name is random rather than fixed.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    const juce::File& getFolder() const noexcept { return folder; }
    juce::File getChildFile (const juce::String& name) const { return folder.getChildFile (name); }

private:
    juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};
} // namespace kavex::test
