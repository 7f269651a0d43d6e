// Loads a plug-in bundle from where it is installed, as a host does, and shows its editor
// in an undecorated window at the top left of the screen until it is killed, so that a
// screenshot shows what the plug-in drew there.
//
//     KavexTorvaPluginEditorProbe <VST3 | LV2> <bundle folder>
//
// Prints "shown WIDTHxHEIGHT" once the editor is on the screen; exits 1 when the bundle
// does not load or has no editor.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <memory>

namespace kavex::test
{
bool primeWindowManagerAtoms(); // support/XServerAtoms.cpp
}

namespace
{
std::unique_ptr<juce::AudioPluginFormat> makeFormat (const juce::String& name)
{
    if (name == "VST3")
        return std::make_unique<juce::VST3PluginFormat>();
    if (name == "LV2")
        return std::make_unique<juce::LV2PluginFormat>();
    return {};
}

int fail (const juce::String& message)
{
    std::fprintf (stderr, "%s\n", message.toRawUTF8());
    return 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
        return fail ("usage: KavexTorvaPluginEditorProbe <VST3 | LV2> <bundle folder>");

    // On a bare virtual display the framework's windows need these first.
    kavex::test::primeWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI gui;
    const auto format = makeFormat (argv[1]);
    if (format == nullptr)
        return fail ("unknown format " + juce::String (argv[1]));

    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]).getFullPathName();
    juce::OwnedArray<juce::PluginDescription> types;
    format->findAllTypesForFile (types, bundle);
    if (types.isEmpty())
        return fail ("no plug-in in " + bundle);

    juce::String error;
    auto instance = format->createInstanceFromDescription (*types[0], 48000.0, 512, error);
    if (instance == nullptr)
        return fail ("cannot load " + bundle + ": " + error);

    instance->enableAllBuses();
    instance->prepareToPlay (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    if (editor == nullptr)
        return fail ("no editor");

    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // Mapped afresh every second: a plug-in's own window embedded in the host's can miss
    // its first expose while its framework is still starting, and a settled editor draws
    // nothing more of its own accord.
    struct Remapper : juce::Timer
    {
        explicit Remapper (juce::Component& c)
            : component (c) { startTimer (1000); }
        void timerCallback() override
        {
            component.setVisible (false);
            component.setVisible (true);
        }
        juce::Component& component;
    } remapper (*editor);

    juce::Timer::callAfterDelay (1500, [&editor]
        {
            std::printf ("shown %dx%d\n", editor->getWidth(), editor->getHeight());
            std::fflush (stdout); });

    // Until the test, having its screenshot, ends the process.
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
