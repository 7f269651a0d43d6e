/*
 * Turns the text of each settings option into changes on a live processor, and answers what it
 * cannot use with a message that lists usable values or names. A step goes through apply() to one
 * of three handlers, each of which finishes its checks before it writes, so a refused step changes
 * nothing. Steps build on each other: a later one overwrites what an earlier one set. The texts
 * shown in help and errors come from the same helpers that match the input, which keeps the two in
 * agreement.
 */
#include "RenderSettings.h"

#include "../presets/PresetMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kavex::render
{
namespace
{
// A saved state is a few hundred bytes; a file far larger is not one.
constexpr juce::int64 kMaxStateFileBytes = 1024 * 1024;

constexpr int kClosestNamesShown = 3;

// Levenshtein distance kept in two rows: previous[j] is the cost of turning the first i - 1
// characters of a into the first j of b. Swapped letters count as two edits, so "gian" to "gain"
// gives 2.
int editDistance (const juce::String& a, const juce::String& b)
{
    const int n = a.length(), m = b.length();
    std::vector<int> previous ((size_t) m + 1), current ((size_t) m + 1);

    for (int j = 0; j <= m; ++j)
        previous[(size_t) j] = j;

    for (int i = 1; i <= n; ++i)
    {
        current[0] = i;
        for (int j = 1; j <= m; ++j)
        {
            const int substitution = previous[(size_t) j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[(size_t) j] = std::min ({ previous[(size_t) j] + 1, current[(size_t) j - 1] + 1, substitution });
        }
        // The finished row moves into previous, which is why the result is read from there; with
        // an empty a the loop is skipped and the first row already gives m.
        std::swap (previous, current);
    }

    return previous[(size_t) m];
}

juce::String quotedList (const juce::StringArray& names)
{
    juce::StringArray quoted;
    for (const auto& name : names)
        quoted.add ("\"" + name + "\"");
    return quoted.joinIntoString (", ");
}

juce::String parameterIdOf (const juce::AudioProcessorParameter& parameter)
{
    if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter))
        return withId->paramID;
    return {};
}

// The unit the editor writes after a value: what is left of the parameter's own text of a
// value once the number is taken off (" dB", "%", or nothing).
juce::String unitOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.getText (parameter.getDefaultValue(), 0).trimCharactersAtStart ("+-0123456789.").trim();
}

juce::String plainNumberText (float value)
{
    return juce::String (value, juce::exactlyEqual (value, std::floor (value)) ? 0 : 1);
}

// Every value of a switch or a choice, as the editor shows it.
juce::StringArray discreteTexts (const juce::RangedAudioParameter& parameter)
{
    juce::StringArray texts;
    const int steps = parameter.getNumSteps();
    // Choices sit evenly over 0 to 1, so four of them are asked for at 0, 1/3, 2/3 and 1.
    // applyParameter() turns an index back into a value with the same formula; change both
    // together.
    for (int i = 0; i < steps; ++i)
        texts.add (parameter.getText ((float) i / (float) (steps - 1), 0));
    return texts;
}

// What a parameter takes: "0 to 100 %", "Auto, 2x, 4x or 8x".
juce::String valuesOf (const juce::RangedAudioParameter& parameter)
{
    if (parameter.isDiscrete())
    {
        auto texts = discreteTexts (parameter);
        const auto last = texts[texts.size() - 1];
        texts.remove (texts.size() - 1);
        return texts.joinIntoString (", ") + " or " + last;
    }

    const auto& range = parameter.getNormalisableRange();
    const auto unit = unitOf (parameter);
    return plainNumberText (range.start) + " to " + plainNumberText (range.end) + (unit.isEmpty() ? "" : " " + unit);
}

juce::String describeValues (const juce::String& id, const juce::RangedAudioParameter& parameter)
{
    return id + " takes " + valuesOf (parameter);
}

// A number, optionally followed by the parameter's unit ("-6", "-6dB", "-6 dB", "60%").
std::optional<float> parseNumber (juce::String text, const juce::String& unit)
{
    text = text.trim();
    if (unit.isNotEmpty() && text.endsWithIgnoreCase (unit))
        text = text.dropLastCharacters (unit.length()).trimEnd();

    const auto utf8 = text.toStdString();
    // Without this, strtod would stop at the start of an empty text, which is also its end, and
    // the check below would accept it as 0.
    if (utf8.empty())
        return std::nullopt;

    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    // The number has to use up the whole text, so "6 x" is refused when the unit is "dB". strtod
    // also reads "inf" and "nan", which the second test rejects.
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;
    return (float) value;
}
} // namespace

std::vector<std::pair<juce::String, juce::String>> describeParameters (const juce::AudioProcessor& processor)
{
    std::vector<std::pair<juce::String, juce::String>> described;
    for (const auto* each : processor.getParameters())
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (each))
            described.emplace_back (ranged->paramID, valuesOf (*ranged));
    return described;
}

juce::StringArray closestNames (const juce::String& query, const juce::StringArray& candidates, int count)
{
    struct Ranked
    {
        bool contains;
        int distance;
        int index;
    };

    const auto lowerQuery = query.toLowerCase();
    std::vector<Ranked> ranked;
    for (int i = 0; i < candidates.size(); ++i)
    {
        // Only the comparison is in lower case; the index leads back to the candidate's own
        // spelling. An empty query counts as contained in nothing, which leaves the shortest names
        // first.
        const auto lower = candidates[i].toLowerCase();
        ranked.push_back ({ lowerQuery.isNotEmpty() && lower.contains (lowerQuery), editDistance (lowerQuery, lower), i });
    }

    // Stable, so that names of equal rank keep the order of the candidates.
    std::stable_sort (ranked.begin(), ranked.end(), [] (const Ranked& a, const Ranked& b)
        { return a.contains != b.contains ? a.contains : a.distance < b.distance; });

    juce::StringArray closest;
    for (size_t i = 0; i < ranked.size() && closest.size() < count; ++i)
        closest.add (candidates[ranked[i].index]);
    return closest;
}

RenderSettings::RenderSettings (juce::AudioProcessor& processorToSet, juce::AudioProcessorValueTreeState& parametersToSet, juce::File userPresetFileToRead)
    : processor (processorToSet), parameters (parametersToSet), userPresetFile (std::move (userPresetFileToRead))
{
}

std::optional<juce::String> RenderSettings::apply (const SettingStep& step)
{
    switch (step.kind)
    {
        case SettingStep::Kind::preset:
            return applyPreset (step.text);
        case SettingStep::Kind::state:
            // A relative path is taken from the working directory; an absolute one is used as it
            // is.
            return applyState (juce::File::getCurrentWorkingDirectory().getChildFile (step.text));
        case SettingStep::Kind::set:
            return applyParameter (step.text);
    }
    return {};
}

// The optional doubles as the "already loaded" mark: the first call reads the file and later calls
// return the same bank, so changes made to the file in between are not seen.
const UserPresetBank& RenderSettings::userPresets()
{
    if (! bank)
    {
        if (userPresetFile == juce::File())
            bank.emplace();
        else
            bank.emplace (userPresetFile);
        bank->loadFromDefaultFile();
    }
    return *bank;
}

juce::StringArray RenderSettings::presetNames()
{
    juce::StringArray names;
    for (const auto& row : kTorvaFactoryPresets)
        names.add (row.name);

    const auto& user = userPresets();
    // A user preset's menu id is its position in flat plus kFirstUserPresetId; applyPreset()
    // counts the same way, so a name listed here leads to the same entry there.
    for (size_t i = 0; i < user.flat.size(); ++i)
        if (const auto text = presetTextForId (kFirstUserPresetId + (int) i, user))
            names.add (*text);
    return names;
}

std::optional<juce::String> RenderSettings::applyPreset (const juce::String& name)
{
    // A factory name wins over a user preset of the same text.
    for (const auto& row : kTorvaFactoryPresets)
    {
        if (name == row.name)
        {
            applyPresetSnapshot (parameters, row.snapshot);
            return {};
        }
    }

    const auto& user = userPresets();
    for (size_t i = 0; i < user.flat.size(); ++i)
    {
        const int id = kFirstUserPresetId + (int) i;
        // Compared as optionals, so an id without a text matches no name, not even an empty one.
        if (presetTextForId (id, user) == std::optional<juce::String> (name))
        {
            applyPresetSnapshot (parameters, *findPresetSnapshot (id, user));
            return {};
        }
    }

    // Names match exactly, case included, but the suggestions ignore case: a name typed with the
    // wrong capitals has distance 0 and comes first in the list.
    return "unknown preset \"" + name + "\"; the closest names are " + quotedList (closestNames (name, presetNames(), kClosestNamesShown)) + " (see --list-presets)";
}

std::optional<juce::String> RenderSettings::applyState (const juce::File& file)
{
    const auto prefix = "--state " + file.getFullPathName() + ": ";
    juce::MemoryBlock data;

    if (! file.existsAsFile())
        return prefix + "no such file";
    // The size is tested before loading, so a huge file is not pulled into memory; the limit also
    // keeps the casts to int below in range.
    if (file.getSize() > kMaxStateFileBytes || ! file.loadFileAsData (data))
        return prefix + "cannot read it";

    // setStateInformation() returns nothing, so a wrong file has to be recognised beforehand: the
    // data must decode to XML whose root tag is the type of the parameter tree.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType().toString()))
        return prefix + "not a state saved by " + processor.getName();

    processor.setStateInformation (data.getData(), (int) data.getSize());
    return {};
}

std::optional<juce::String> RenderSettings::applyParameter (const juce::String& assignment)
{
    // Split at the first "=". Without one the whole text is the id and the value is empty, so a
    // bare id of a numeric parameter is answered with the range it takes.
    const auto id = assignment.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = assignment.fromFirstOccurrenceOf ("=", false, false).trim();
    const auto prefix = "--set " + assignment + ": ";
    auto* const parameter = parameters.getParameter (id);

    if (parameter == nullptr)
    {
        juce::StringArray ids;
        for (const auto* each : processor.getParameters())
            ids.add (parameterIdOf (*each));
        return prefix + "unknown parameter \"" + id + "\"; the ids are " + ids.joinIntoString (", ");
    }

    if (parameter->isDiscrete())
    {
        const auto texts = discreteTexts (*parameter);
        for (int i = 0; i < texts.size(); ++i)
        {
            // Case is ignored: with the choices Auto, 2x, 4x and 8x, "4X" matches index 2 and sets
            // 2/3.
            if (valueText.equalsIgnoreCase (texts[i]))
            {
                parameter->setValueNotifyingHost ((float) i / (float) (texts.size() - 1));
                return {};
            }
        }
        return prefix + describeValues (id, *parameter);
    }

    const auto value = parseNumber (valueText, unitOf (*parameter));
    if (! value)
        return prefix + "not a number; " + describeValues (id, *parameter);

    // Compared in the parameter's own units with both ends allowed, and before the conversion, so
    // a value outside is reported and not quietly moved to the nearest limit. On a linear range of
    // 0 to 100, "60%" is read as 60 and set as 0.6.
    const auto& range = parameter->getNormalisableRange();
    if (*value < range.start || *value > range.end)
        return prefix + "out of range; " + describeValues (id, *parameter);

    parameter->setValueNotifyingHost (range.convertTo0to1 (*value));
    return {};
}
} // namespace kavex::render
