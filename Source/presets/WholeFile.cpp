#include "WholeFile.h"

namespace kavex
{
bool writeWholeFile (const juce::File& file, const std::string& text)
{
    const auto numBytes = text.size();

    {
        juce::FileOutputStream out (file, 0);

        if (! out.openedOk() || ! out.write (text.data(), numBytes))
            return false;

        out.flush(); // syncs to disk before the rename makes the file current

        if (out.getStatus().failed())
            return false;
    }

    return file.getSize() == (juce::int64) numBytes;
}
} // namespace kavex
