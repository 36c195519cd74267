// The shared configuration file ("config.xml") of keldane::State.

#include "State.h"

#include "xml/UntrustedXml.h"

namespace keldane
{
namespace
{
// A settings file is a handful of attributes; anything far larger is not one.
constexpr juce::int64 maxConfigBytes = 1 << 20;
constexpr int maxConfigNesting = 16;

// The file's root element, or nothing when it is unreadable, too large, too deep or not XML.
std::unique_ptr<juce::XmlElement> readConfigXml (const juce::File& file)
{
    if (file.getSize() > maxConfigBytes)
        return {};

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || static_cast<juce::int64> (bytes.getSize()) > maxConfigBytes)
        return {};

    return parseUntrustedXml (bytes.getData(), bytes.getSize(),
                              { .maxBytes = static_cast<std::size_t> (maxConfigBytes), .maxDepth = maxConfigNesting });
}
} // namespace

void State::setAppConfigFile (const juce::File& file, int pollHz)
{
    const LockScope sl (*this);

    appConfigFile = file;
    loadAppConfig();
    appConfigPoll.reset();

    if (pollHz < 1 || file == juce::File())
        return;

    appConfigPoll = std::make_unique<TimedCallback> (whileAlive ([this]
    {
        if (reloadAppConfigIfChanged() && onAppConfigReloaded)
            onAppConfigReloaded();
    }));
    appConfigPoll->startTimerHz (pollHz);
}

juce::File State::getAppConfigFile() const
{
    const LockScope sl (*this);
    return appConfigFile;
}

void State::loadAppConfig()
{
    const LockScope sl (*this);

    if (appConfigFile == juce::File() || ! appConfigFile.existsAsFile())
        return;

    // A file that does not parse leaves the settings as they are; its stamp is still recorded
    // so the poll does not parse the same broken file again.
    if (auto xml = readConfigXml (appConfigFile))
        if (auto tree = juce::ValueTree::fromXml (*xml); tree.isValid())
            appConfigTree.copyPropertiesAndChildrenFrom (tree, nullptr);

    appConfigStamp = FileStamp::of (appConfigFile);
    refreshAllObservers();
}

void State::saveAppConfig()
{
    const LockScope sl (*this);

    if (appConfigFile == juce::File())
        return;

    appConfigFile.getParentDirectory().createDirectory();

    const auto xml = appConfigTree.createXml();
    const bool written = xml != nullptr && xml->writeTo (appConfigFile);

    if (! written && onAppConfigWriteFailed)
        onAppConfigWriteFailed ("Couldn't write " + appConfigFile.getFullPathName() + " (no write access?)");

    appConfigStamp = FileStamp::of (appConfigFile);
}

bool State::reloadAppConfigIfChanged()
{
    const LockScope sl (*this);

    if (appConfigFile == juce::File())
        return false;

    const auto now = FileStamp::of (appConfigFile);
    if (! now.exists || now == appConfigStamp)
        return false;

    loadAppConfig();
    return true;
}

} // namespace keldane
