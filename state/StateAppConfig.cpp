// The shared configuration file ("config.xml") of keldane::State.

#include "State.h"

#include "AtomicFileWrite.h"
#include "BoundedFileRead.h"
#include "KeepUnreadableFile.h"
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
    const auto read = BoundedFileRead::of (file, maxConfigBytes);
    if (read.status != BoundedFileRead::ok)
        return {};

    return parseUntrustedXml (read.bytes.getData(), read.bytes.getSize(),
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
    // so the poll does not parse the same broken file again, and the next save keeps it aside
    // (an empty file holds nothing to keep).
    appConfigUnreadable = appConfigFile.getSize() != 0;
    if (auto xml = readConfigXml (appConfigFile))
        if (auto tree = juce::ValueTree::fromXml (*xml); tree.isValid())
        {
            appConfigTree.copyPropertiesAndChildrenFrom (tree, nullptr);
            appConfigUnreadable = false;
        }

    appConfigStamp = FileStamp::of (appConfigFile);
    refreshAllObservers();
}

void State::saveAppConfig()
{
    const LockScope sl (*this);

    if (appConfigFile == juce::File())
        return;

    appConfigFile.getParentDirectory().createDirectory();

    const auto failed = [this] (const juce::String& reason) {
        if (onAppConfigWriteFailed)
            onAppConfigWriteFailed ("Couldn't write " + appConfigFile.getFullPathName() + ": " + reason);
    };

    // The user's settings in a file this instance could not read are kept before they are replaced.
    if (appConfigUnreadable)
    {
        if (const auto why = keepUnreadableBeforeSave (appConfigFile, onDiagnostic); why.isNotEmpty())
        {
            failed (why);
            return;
        }
    }
    appConfigUnreadable = false;

    // The framework's default XML text, as its own writeTo (File) produces it.
    juce::MemoryOutputStream text;
    if (const auto xml = appConfigTree.createXml())
    {
        xml->writeTo (text);
        if (const auto saved = AtomicFileWrite::replace (appConfigFile, text.getData(), text.getDataSize()); saved.failed())
            failed (saved.reason);
    }
    else
    {
        failed ("the settings could not be converted");
    }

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
