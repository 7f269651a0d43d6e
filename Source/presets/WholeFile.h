#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace kavex
{
// Writes the whole text or reports failure. Unbuffered, so that a short write (full disk,
// file size limit) is seen here rather than lost in the stream's final flush.
bool writeWholeFile (const juce::File& file, const std::string& text);
} // namespace kavex
