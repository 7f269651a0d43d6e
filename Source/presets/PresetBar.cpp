/*
 * Shows a preset name and turns clicks, steps and menu results into parameter writes or changes to
 * the user's bank. refresh matches the live parameters and updates the box; apply goes the other
 * way and writes a chosen preset. handleMenuResult puts dialog commands off to a later message,
 * and the dialog's callback then leads to saveUserPreset, renameUserPreset or deleteUserPreset.
 * These reload the bank before the change, so a flat index is good just until then and the
 * callbacks carry names instead. Callbacks that can run after the bar has gone hold a SafePointer.
 */
#include "PresetBar.h"

#include "PresetMenu.h"
#include "SavePresetDialog.h"
#include "../gui/ComponentIds.h"
#include "../gui/Palette.h"

namespace kavex
{
namespace
{
using Names = std::pair<juce::String, juce::String>;

juce::String quoted (const UserPresetBank::FlatPreset& entry)
{
    return "\"" + entry.groupName + " - " + entry.presetName + "\"";
}
} // namespace

PresetBar::PresetBar (juce::AudioProcessorValueTreeState& s, juce::LookAndFeel& lf)
    : state (s),
      lookAndFeel (lf),
      currentPresetId (kCustomPresetId)
{
    setComponentID (ids::kPresetBar);

    presetBox.setJustificationType (juce::Justification::centredLeft);
    presetBox.setComponentID (ids::kPresetBox);
    presetBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff13171c));
    presetBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xffd8c39a));
    presetBox.setColour (juce::ComboBox::outlineColourId, kPanelOutline.withAlpha ((juce::uint8) 0x8c));
    presetBox.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xe6d8c39a));
    presetBox.setTooltip ("Choose group, then preset");
    // Its clicks reach this bar, which opens the menu; the box's own list is never used.
    presetBox.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (presetBox);

    for (auto [button, id, tip, direction] : { std::tuple{ &previousButton, ids::kPresetPrevious, "Previous preset", -1 },
             std::tuple{ &nextButton, ids::kPresetNext, "Next preset", 1 } })
    {
        button->setComponentID (id);
        button->setTooltip (tip);
        // A raw this is enough, since the button holding the callback is a member of the bar. The
        // initialiser is there because C++17 lambdas cannot capture a structured binding by name.
        button->onClick = [this, direction = direction]
        { step (direction); };
        addAndMakeVisible (*button);
    }

    bank.loadFromDefaultFile();
    // The box says CUSTOM PRESET until a refresh recognises a preset.
    showPresetId (currentPresetId);
}

void PresetBar::resized()
{
    const auto h = getHeight();
    presetBox.setBounds (0, 0, juce::jmin (kBoxWidth, getWidth()), h);
    // 208 + 4 puts this button at 212 to 237 and the next one at 237 to 262, which is kBarWidth.
    previousButton.setBounds (kBoxWidth + 4, 0, 25, h);
    nextButton.setBounds (kBoxWidth + 29, 0, 25, h);
}

void PresetBar::mouseDown (const juce::MouseEvent& e)
{
    if (presetBox.getBounds().contains (e.getPosition()))
        showMenu();
}

//==============================================================================
void PresetBar::refresh()
{
    // Without this the next refresh would find the preset the parameters still match and undo the
    // user's choice.
    if (customPresetForced)
    {
        showPresetId (kCustomPresetId);
        return;
    }

    // Nothing comes back when a parameter is missing, and the box then stays as it is.
    if (const auto presetId = recognisePresetId (state, bank))
        showPresetId (*presetId);
}

void PresetBar::showPresetId (int presetId)
{
    // Set even when the text stays the same, since step and the menu's tick go by the id.
    currentPresetId = presetId;

    // Called on every 33 ms refresh: the box repaints only when its text really changes.
    if (const auto text = presetTextForId (presetId, bank); text.has_value() && presetBox.getText() != *text)
        presetBox.setText (*text, juce::dontSendNotification);
}

juce::PopupMenu PresetBar::createMenu() const
{
    return createPresetMenu (bank, currentPresetId, true);
}

void PresetBar::showMenu()
{
    // A menu without a look and feel of its own draws with the global default one.
    auto menu = createMenu();
    menu.setLookAndFeel (&lookAndFeel);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetBox),
        [safeThis = juce::Component::SafePointer<PresetBar> (this)] (int result)
        {
            if (safeThis != nullptr)
                safeThis->handleMenuResult (result);
        });
}

void PresetBar::handleMenuResult (int result)
{
    if (result == 0)
        return;

    if (result == kCustomPresetId)
    {
        customPresetForced = true;
        showPresetId (kCustomPresetId);
        return;
    }

    // The dialogs open after the menu has gone, so that they take the focus it leaves.
    const auto later = [this] (std::function<void (PresetBar&)> action)
    {
        juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<PresetBar> (this), action = std::move (action)]
            {
                if (safeThis != nullptr)
                    action (*safeThis); });
    };

    if (result == kSaveCurrentPresetCommandId)
    {
        later ([] (PresetBar& bar)
            { bar.showSaveDialog(); });
        return;
    }

    // The higher base goes first: 2000003 is delete index 3, but the rename test below would
    // accept it too and read index 1000003. A result below both bases falls through to apply.
    if (result >= kDeleteUserPresetCommandBase)
    {
        later ([index = (std::size_t) (result - kDeleteUserPresetCommandBase)] (PresetBar& bar)
            { bar.askToDelete (index); });
        return;
    }

    if (result >= kRenameUserPresetCommandBase)
    {
        later ([index = (std::size_t) (result - kRenameUserPresetCommandBase)] (PresetBar& bar)
            { bar.askToRename (index); });
        return;
    }

    apply (result);
}

// Ends a forced custom choice and makes the id current before writing. An id without a snapshot
// changes no parameter yet still becomes the current one.
void PresetBar::apply (int presetId)
{
    customPresetForced = false;
    currentPresetId = presetId;

    if (const auto snapshot = findPresetSnapshot (presetId, bank))
        applyPresetSnapshot (state, *snapshot);

    showPresetId (presetId);
}

//==============================================================================
std::vector<int> PresetBar::menuOrder() const
{
    return presetIdsInMenuOrder (bank);
}

void PresetBar::step (int direction)
{
    const auto order = menuOrder();

    // Also keeps the modulo below from dividing by zero.
    if (order.empty())
        return;

    const auto size = (int) order.size();
    const auto found = std::find (order.begin(), order.end(), currentPresetId);
    // An id outside the order, such as the custom one, starts at the first or last entry.
    // Otherwise adding size keeps the remainder from going negative: with 5 presets, back from 0
    // gives (-1 % 5 + 5) % 5 = 4, and on from 4 gives 0.
    const auto index = found == order.end() ? (direction > 0 ? 0 : size - 1)
                                            : (((int) std::distance (order.begin(), found) + (direction > 0 ? 1 : -1)) % size + size) % size;
    apply (order[(std::size_t) index]);
}

//==============================================================================
void PresetBar::showSaveDialog()
{
    showSavePresetDialog (lookAndFeel,
        [safeThis = juce::Component::SafePointer<PresetBar> (this)] (int result, const juce::String& groupText, const juce::String& nameText)
        {
            if (safeThis != nullptr && result != 0)
                safeThis->saveUserPreset (groupText, nameText);
        });
}

void PresetBar::saveUserPreset (const juce::String& groupText, const juce::String& nameText)
{
    const auto names = presetNamesFromDialog (groupText, nameText);

    if (! names.has_value())
        return;

    // What another instance saved counts: it may hold the name by now.
    bank.loadFromDefaultFile();

    // The index is used just for the question's text. The callback keeps the names, as the list
    // may change while the window is open.
    if (const auto existing = bank.findFlatIndex (names->first, names->second))
    {
        askToConfirmPresetChange (lookAndFeel, "Replace preset", "A preset " + quoted (bank.flat[*existing]) + " exists already. Replace it with the current settings?", "Replace",
            [safeThis = juce::Component::SafePointer<PresetBar> (this), names = *names]
            {
                if (safeThis != nullptr)
                    safeThis->storeSaved (names.first, names.second);
            });
        return;
    }

    storeSaved (names->first, names->second);
}

void PresetBar::storeSaved (const juce::String& groupName, const juce::String& presetName)
{
    // Passes 1 as the dialog result, because by here the user has agreed; the dialog handlers in
    // this class treat 0 as a cancel.
    const auto saved = saveFromDialogResult (1, groupName, presetName, bank, state, lookAndFeel);

    if (! saved.reachedBank)
        return;

    // Cleared before refresh, which would otherwise show CUSTOM PRESET again.
    customPresetForced = false;

    if (saved.savedPresetId.has_value())
        showPresetId (*saved.savedPresetId);
    else
        refresh();
}

void PresetBar::askToRename (std::size_t flatIndex)
{
    // The command waited for a later message, and the list may have become shorter meanwhile.
    if (flatIndex >= bank.flat.size())
        return;

    const auto& entry = bank.flat[flatIndex];
    // entry refers into bank.flat, which a reload can replace, so the names are copied into the
    // callback.
    showRenamePresetDialog (lookAndFeel, entry.groupName, entry.presetName,
        [safeThis = juce::Component::SafePointer<PresetBar> (this), names = Names{ entry.groupName, entry.presetName }] (int result, const juce::String& groupText, const juce::String& nameText)
        {
            if (safeThis == nullptr || result == 0)
                return;

            // Names that presetNamesFromDialog rejects and names left as they were pass without a
            // message, as neither is a clash the user needs to hear about.
            if (! safeThis->renameUserPreset (names.first, names.second, groupText, nameText))
                if (const auto wanted = presetNamesFromDialog (groupText, nameText); wanted.has_value() && *wanted != names)
                    showSavePresetProblem (safeThis->lookAndFeel, "The preset could not be renamed: \"" + wanted->first + " - " + wanted->second + "\" exists already, or the preset is gone.");
        });
}

bool PresetBar::renameUserPreset (const juce::String& groupName, const juce::String& presetName, const juce::String& newGroupText, const juce::String& newNameText)
{
    const auto wanted = presetNamesFromDialog (newGroupText, newNameText);

    if (! wanted.has_value())
        return false;

    bank.loadFromDefaultFile();
    const auto renamed = bank.rename (groupName, presetName, wanted->first, wanted->second);
    // With nothing renamed there is nothing to write, and written is then true.
    const auto written = ! renamed || bank.saveToDefaultFile();
    // User ids are positions in the flat list, which the change may have moved: the box
    // follows its preset by recognising it again.
    refresh();

    // Returns after refresh, since the reload alone may have moved the ids.
    if (! renamed)
        return false;

    // A failed write is reported here and the method still returns true, which keeps askToRename
    // from adding its message about a taken name.
    if (! written)
        showSavePresetProblem (lookAndFeel, "The preset could not be written to " + bank.getFile().getFullPathName() + ".");

    return true;
}

void PresetBar::askToDelete (std::size_t flatIndex)
{
    if (flatIndex >= bank.flat.size())
        return;

    const auto& entry = bank.flat[flatIndex];
    // The question can stay open while the bank is reloaded, so the answer deletes by name rather
    // than by this index.
    askToConfirmPresetChange (lookAndFeel, "Delete preset", "Delete the preset " + quoted (entry) + "? This cannot be undone.", "Delete",
        [safeThis = juce::Component::SafePointer<PresetBar> (this), names = Names{ entry.groupName, entry.presetName }]
        {
            if (safeThis != nullptr)
                safeThis->deleteUserPreset (names.first, names.second);
        });
}

bool PresetBar::deleteUserPreset (const juce::String& groupName, const juce::String& presetName)
{
    bank.loadFromDefaultFile();
    const auto removed = bank.remove (groupName, presetName);
    const auto written = ! removed || bank.saveToDefaultFile();
    refresh(); // the ids after it have moved up one, and the box follows its preset

    // The result tells whether the preset was removed from the bank, not whether the file was
    // written.
    if (! removed)
        return false;

    if (! written)
        showSavePresetProblem (lookAndFeel, "The preset could not be written to " + bank.getFile().getFullPathName() + ".");

    return true;
}
} // namespace kavex
