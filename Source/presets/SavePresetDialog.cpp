/*
 * Builds the modal windows for saving, renaming and confirming preset changes, and carries out a
 * save. Each window is styled, handed over to JUCE's modal manager and shown without blocking, so
 * its outcome arrives later through a callback: 1 for the confirming button, 0 for anything else.
 * A confirmed save then runs in one pass: names are trimmed, the bank is reloaded, changed and
 * written, and the outcome is turned into text for a further message box if something went wrong.
 * An owner whose look and feel is going away must first dismiss the windows still using it.
 */
#include "SavePresetDialog.h"

#include "PresetMenu.h"
#include "../gui/Palette.h"

namespace kavex
{
namespace
{
const juce::Colour kDialogBackground{ 0xff13171c };
const juce::Colour kDialogText{ 0xffd8c39a };

// Colours of the dialog's text fields. A field looks its colours up on itself and then
// in the look and feel, never in its parent window, so they are set on every field.
void applyFieldColours (juce::TextEditor& field)
{
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xf512161b));
    field.setColour (juce::TextEditor::outlineColourId, kPanelOutline.withAlpha ((juce::uint8) 0x8c));
    field.setColour (juce::TextEditor::textColourId, kDialogText);
    field.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xf21b2027));
    field.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffefe8da));
    // Setting textColourId affects only text inserted later. The field already holds its starting
    // text, which keeps its old colour until it is recoloured here.
    field.applyColourToAllText (kDialogText, true);
}

// Marks the windows dismissSavePresetWindows closes.
const juce::Identifier kPresetWindowProperty{ "kavexPresetWindow" };

// Both the property and the look and feel set here are what dismissSavePresetWindows matches on,
// so a window built another way would not be closed by it.
std::unique_ptr<juce::AlertWindow> createStyledAlertWindow (juce::LookAndFeel& lookAndFeel, const juce::String& message,
    const juce::String& title = kSavePresetDialogTitle)
{
    auto window = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon, nullptr);
    window->getProperties().set (kPresetWindowProperty, true);
    window->setLookAndFeel (&lookAndFeel);
    window->setColour (juce::AlertWindow::backgroundColourId, kDialogBackground);
    window->setColour (juce::AlertWindow::textColourId, kDialogText);
    return window;
}

// The window is deleted by the modal manager right after the callback; the look and feel
// belongs to the editor, so the window lets go of it first.
void enterModalStateOwned (std::unique_ptr<juce::AlertWindow> window, std::function<void (juce::AlertWindow&, int)> onClose)
{
    // Ownership passes to the modal manager through the final true argument, which deletes the
    // window on dismissal. The raw pointer captured below stays valid for the callback because
    // deletion comes after it.
    auto* const shown = window.release();
    shown->enterModalState (true,
        juce::ModalCallbackFunction::create ([shown, onClose = std::move (onClose)] (int result)
            {
                shown->setLookAndFeel (nullptr);

                // Empty for a plain message box, which has nothing to report.
                if (onClose)
                    onClose (*shown, result); }),
        true);
}

juce::String fieldText (const juce::AlertWindow& window, const char* name)
{
    if (const auto* field = window.getTextEditor (name))
        return field->getText();

    return {};
}

// A window asking for a group and a preset name, its fields starting at these texts; OK
// on Return, Cancel on Escape.
std::unique_ptr<juce::AlertWindow> createNamesDialog (juce::LookAndFeel& lookAndFeel, const juce::String& message,
    const juce::String& title, const juce::String& groupName, const juce::String& presetName)
{
    auto dialog = createStyledAlertWindow (lookAndFeel, message, title);
    dialog->addTextEditor (kGroupFieldName, groupName, "Group:");
    dialog->addTextEditor (kNameFieldName, presetName, "Preset name:");
    dialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The fields must have been added by now, since the lookup result is dereferenced unchecked.
    for (const auto* name : { kGroupFieldName, kNameFieldName })
        applyFieldColours (*dialog->getTextEditor (name));

    return dialog;
}

void showNamesDialog (std::unique_ptr<juce::AlertWindow> dialog, SavePresetDialogCallback onResult)
{
    // Fetched before the move below, which leaves dialog null. The field itself lives on in the
    // window.
    auto* const nameField = dialog->getTextEditor (kNameFieldName);

    enterModalStateOwned (std::move (dialog),
        [onResult = std::move (onResult)] (juce::AlertWindow& window, int result)
        {
            // Runs for Cancel as well, so the receiver has to check result. The texts are read
            // here because the window and its fields are deleted right afterwards.
            if (onResult)
                onResult (result, fieldText (window, kGroupFieldName), fieldText (window, kNameFieldName));
        });

    // The window would hand its focus to its first button; the name is what is typed. A
    // display that gives the window its focus only later hands it to the window's first
    // component in focus order: the name too.
    nameField->setExplicitFocusOrder (1);
    // Comes after entering the modal state, because a component can take the focus only while it
    // is showing.
    nameField->grabKeyboardFocus();
}
} // namespace

UserPresetSaveResult saveCurrentAsUserPreset (UserPresetBank& bank,
    const juce::AudioProcessorValueTreeState& state,
    const juce::String& groupText,
    const juce::String& nameText)
{
    UserPresetSaveResult result;
    result.presetName = nameText.trim();
    result.groupName = groupText.trim();

    if (result.presetName.isEmpty())
        return result;

    if (result.groupName.isEmpty())
        result.groupName = kDefaultUserGroupName;

    result.reachedBank = true;
    // Reloading has to come before the change: a usable file replaces the groups in memory, so
    // loading afterwards would drop the new preset. A missing or unreadable file leaves the groups
    // in memory as they are.
    bank.loadFromDefaultFile();
    bank.addOrReplace (result.groupName, result.presetName, captureCurrentSnapshot (state));
    result.written = bank.saveToDefaultFile();

    // addOrReplace reports nothing, so the outcome is found by looking the names up; a refused
    // preset is not there and leaves the id empty. Ids follow the position in flat: with two
    // presets in group A and one in B, a new one in A gets kFirstUserPresetId + 2 and B's moves to
    // + 3.
    for (std::size_t i = 0; i < bank.flat.size(); ++i)
    {
        if (bank.flat[i].groupName == result.groupName && bank.flat[i].presetName == result.presetName)
        {
            result.savedPresetId = kFirstUserPresetId + (int) i;
            break;
        }
    }

    return result;
}

// Applies the same trimming and default group as saveCurrentAsUserPreset and must stay in step
// with it. For example, a blank group and " Lead " give "General" and "Lead".
std::optional<std::pair<juce::String, juce::String>> presetNamesFromDialog (const juce::String& groupText, const juce::String& nameText)
{
    const auto name = nameText.trim();
    const auto group = groupText.trim();

    if (name.isEmpty())
        return std::nullopt;

    return std::pair (group.isEmpty() ? juce::String (kDefaultUserGroupName) : group, name);
}

juce::String describeSaveProblem (const UserPresetSaveResult& result, const juce::File& bankFile)
{
    if (! result.reachedBank)
        return {};

    juce::StringArray lines;

    // The + 1 is there because addOrReplace refuses only above the constant: if it were 9, a bank
    // of nine would still take a tenth, and ten would be the full size. This line and the next are
    // independent, so both can appear.
    if (! result.savedPresetId.has_value())
        lines.add ("The preset bank is full (" + juce::String ((int) UserPresetBank::kMaxFlatSizeAcceptingNewPresets + 1) + " presets). Save over an existing preset instead.");

    if (! result.written)
        lines.add ("The preset could not be written to " + bankFile.getFullPathName() + ".");

    return lines.joinIntoString ("\n");
}

UserPresetSaveResult saveFromDialogResult (int dialogResult,
    const juce::String& groupText,
    const juce::String& nameText,
    UserPresetBank& bank,
    const juce::AudioProcessorValueTreeState& state,
    juce::LookAndFeel& lookAndFeel)
{
    if (dialogResult == 0)
        return {};

    const auto result = saveCurrentAsUserPreset (bank, state, groupText, nameText);
    const auto problem = describeSaveProblem (result, bank.getFile());

    // The message box opens without blocking, so the result is returned while it is still on
    // screen.
    if (problem.isNotEmpty())
        showSavePresetProblem (lookAndFeel, problem);

    return result;
}

std::unique_ptr<juce::AlertWindow> createSavePresetDialog (juce::LookAndFeel& lookAndFeel)
{
    return createNamesDialog (lookAndFeel, kSavePresetDialogMessage, kSavePresetDialogTitle, kDefaultUserGroupName, {});
}

void showSavePresetDialog (juce::LookAndFeel& lookAndFeel, SavePresetDialogCallback onResult)
{
    showNamesDialog (createSavePresetDialog (lookAndFeel), std::move (onResult));
}

void showSavePresetProblem (juce::LookAndFeel& lookAndFeel, const juce::String& message)
{
    auto window = createStyledAlertWindow (lookAndFeel, message);
    // Both keys trigger the one button, and its result goes unused.
    window->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
    enterModalStateOwned (std::move (window), {});
}

void askToConfirmPresetChange (juce::LookAndFeel& lookAndFeel, const juce::String& title, const juce::String& message,
    const juce::String& confirmText, std::function<void()> onConfirm)
{
    auto window = createStyledAlertWindow (lookAndFeel, message, title);
    window->addButton (confirmText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    enterModalStateOwned (std::move (window), [onConfirm = std::move (onConfirm)] (juce::AlertWindow&, int result)
        {
            if (result == 1 && onConfirm)
                onConfirm(); });
}

void showRenamePresetDialog (juce::LookAndFeel& lookAndFeel, const juce::String& groupName, const juce::String& presetName,
    SavePresetDialogCallback onResult)
{
    showNamesDialog (createNamesDialog (lookAndFeel, "Choose the preset's new group and name.", kRenamePresetDialogTitle, groupName, presetName),
        std::move (onResult));
}

void dismissSavePresetWindows (juce::LookAndFeel& lookAndFeel)
{
    // Collected first: letting go of the look and feel may re-create a window's peer,
    // which reorders the desktop's list.
    auto& desktop = juce::Desktop::getInstance();
    std::vector<juce::Component::SafePointer<juce::AlertWindow>> windows;

    // The look and feel alone is not enough, as other alert windows may share it; the property
    // narrows the match to windows made here.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (&window->getLookAndFeel() == &lookAndFeel && window->getProperties().contains (kPresetWindowProperty))
                windows.emplace_back (window);

    for (auto& window : windows)
    {
        if (window != nullptr)
        {
            // Done now rather than left to the modal callback, which JUCE runs asynchronously,
            // possibly after lookAndFeel is gone. That callback still reaches the owner's handler
            // with result 0, so whatever the handler captured has to cope with a late call.
            window->setLookAndFeel (nullptr);
            window->exitModalState (0);
        }
    }
}
} // namespace kavex
