#include "TypedAssets.h"

namespace gx::packedassets
{
juce::MemoryBlock TypedAssets::getBlock (juce::StringRef name) const
{
    const auto bytes = source.getBytes (std::string_view (name.text.getAddress()));
    if (! bytes || bytes->empty())
        return {};
    return juce::MemoryBlock (bytes->data(), bytes->size());
}

juce::String TypedAssets::getString (juce::StringRef name) const
{
    const auto block = getBlock (name);
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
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
} // namespace gx::packedassets
