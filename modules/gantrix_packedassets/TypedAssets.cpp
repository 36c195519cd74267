/*
 * Turns pack entries into JUCE objects. getBlock copies an entry's deciphered bytes into a
 * MemoryBlock, and each typed getter hands that block to the matching JUCE decoder. The result is
 * empty when the entry is missing or empty or the decoder fails.
 */
#include "TypedAssets.h"

namespace gx::packedassets
{
juce::MemoryBlock TypedAssets::getBlock (juce::StringRef name) const
{
    // StringRef holds null-terminated UTF-8, so the view spans the name up to its terminator.
    const auto bytes = source.getBytes (std::string_view (name.text.getAddress()));
    // An empty entry is treated the same as a missing one.
    if (! bytes || bytes->empty())
        return {};
    return juce::MemoryBlock (bytes->data(), bytes->size());
}

juce::String TypedAssets::getString (juce::StringRef name) const
{
    const auto block = getBlock (name);
    return textFromUtf8Bytes (block.getData(), block.getSize());
}

juce::Image TypedAssets::getImage (juce::StringRef name) const
{
    const auto block = getBlock (name);
    if (block.isEmpty())
        return {};
    return juce::ImageFileFormat::loadFrom (block.getData(), block.getSize());
}

std::unique_ptr<juce::Drawable> TypedAssets::getDrawable (juce::StringRef name) const
{
    const auto block = getBlock (name);
    if (block.isEmpty())
        return {};
    return juce::Drawable::createFromImageData (block.getData(), block.getSize());
}

juce::Typeface::Ptr TypedAssets::getTypeface (juce::StringRef name) const
{
    const auto block = getBlock (name);
    if (block.isEmpty())
        return {};
    return juce::Typeface::createSystemTypefaceFor (block.getData(), block.getSize());
}

DecodedAudio TypedAssets::getAudio (juce::StringRef name) const
{
    // An audio file in a pack is small, but its header is still outside input:
    // refuse lengths that do not fit a buffer rather than asking for gigabytes.
    constexpr juce::int64 maxSamplesPerChannel = 1 << 26;
    constexpr unsigned int maxChannels = 64;

    const auto block = getBlock (name);
    if (block.isEmpty())
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // The stream reads the block without copying it (the false argument); the reader is declared
    // after the block and so is destroyed first.
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (block, false)));
    if (reader == nullptr || reader->numChannels == 0 || reader->numChannels > maxChannels
        || reader->lengthInSamples < 0 || reader->lengthInSamples > maxSamplesPerChannel)
        return {};

    DecodedAudio audio;
    // Both bounds were checked above, so at most 64 channels and 67,108,864 (1 << 26) samples fit
    // the int arguments.
    audio.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&audio.buffer, 0, (int) reader->lengthInSamples, 0, true, true))
        return {};
    audio.sampleRate = reader->sampleRate;
    return audio;
}
} // namespace gx::packedassets
