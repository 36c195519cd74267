/*
 * Helpers for end-to-end tests that load the built VST3 plug-in through JUCE's hosting classes,
 * run blocks through it, find its parameters and read or write its own state chunk. A global test
 * environment points HOME and XDG_CONFIG_HOME at a temporary folder and starts JUCE before any
 * test runs, then shuts JUCE down and deletes that folder after all tests.
 */
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace zr_e2e
{

// Three levels up from the binary is the bundle folder, which is the path the VST3 format scans.
juce::File bundle()
{
    // ZR_E2E_PLUGIN_BINARY is …/Zorelle Ririv.vst3/Contents/x86_64-linux/Zorelle Ririv.so
    return juce::File (ZR_E2E_PLUGIN_BINARY).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::PluginDescription describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle().getFullPathName());
    // An empty description makes createInstanceFromDescription fail, so loadPlugin reports the
    // error.
    if (found.isEmpty())
        return {};
    return *found.getFirst();
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (describe(), rate, block, error);
    // ADD_FAILURE marks the test failed but still returns, so callers get a null pointer back.
    if (instance == nullptr)
        ADD_FAILURE() << "could not load " << bundle().getFullPathName() << ": " << error;
    return instance;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void process (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer)
{
    // All calls share one buffer; clearing it first stops events left from the previous block
    // being fed back in.
    static juce::MidiBuffer midi;
    midi.clear();
    plugin.processBlock (buffer, midi);
}

juce::RangedAudioParameter* parameter (juce::AudioPluginInstance& plugin, int index)
{
    // Gives null when the index is out of range or the parameter is not ranged.
    return dynamic_cast<juce::RangedAudioParameter*> (plugin.getParameters()[index]);
}

juce::AudioProcessorParameter* parameterById (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    // Matches the parameter ID first; only if none matches does the second loop compare names,
    // ignoring case.
    for (auto* p : plugin.getParameters())
        if (auto* ranged = dynamic_cast<juce::AudioProcessorParameterWithID*> (p); ranged != nullptr && ranged->paramID == id)
            return p;
    for (auto* p : plugin.getParameters())
        if (p->getName (64).equalsIgnoreCase (id))
            return p;
    return nullptr;
}

juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    // The host state is XML in JUCE's binary wrapping, with the plug-in's own bytes Base64-encoded
    // under IComponent; either lookup failing yields an empty block.
    auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (xml == nullptr)
        return {};
    auto* component = xml->getChildByName ("IComponent");
    if (component == nullptr)
        return {};
    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding (component->getAllSubText());
    return chunk;
}

void setComponentState (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& chunk)
{
    // Builds the same wrapper as componentState reads, holding only the IComponent child.
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (state, hostState);
    plugin.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

} // namespace zr_e2e

namespace
{
    /** JUCE for the host, and a private home folder: the plug-in keeps its product folder
        (config.xml, notices.xml, User Presets) under the user's home, never the real one here. */
    struct JuceEnvironment : ::testing::Environment
    {
        void SetUp() override
        {
            home = juce::File::createTempFile ("zr-e2e-home");
            home.getChildFile (".config").createDirectory();
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
            // JUCE starts only after both variables are set, so anything reading them from then on
            // sees the temporary home.
            juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        }
        void TearDown() override
        {
            // JUCE is shut down before the folder is deleted.
            juce.reset();
            home.deleteRecursively();
        }
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
        juce::File home;
    };
    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment);
} // namespace
