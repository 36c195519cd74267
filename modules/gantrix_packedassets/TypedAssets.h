#pragma once
// Typed getters over one pack source.
//
//   gx::packedassets::TypedAssets assets (*source);
//   auto text  = assets.getString ("metadata.xml");
//   auto image = assets.getImage ("background.jpg");

#include "PackedAssetSource.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace gx::packedassets
{
class TypedAssets
{
public:
    explicit TypedAssets (const PackedAssetSource& source) : source (source) {}

    juce::MemoryBlock getBlock (juce::StringRef name) const;
    juce::String getString (juce::StringRef name) const;
    juce::Image getImage (juce::StringRef name) const;
    std::unique_ptr<juce::Drawable> getDrawable (juce::StringRef name) const;
    juce::Typeface::Ptr getTypeface (juce::StringRef name) const;

private:
    const PackedAssetSource& source;
};
} // namespace gx::packedassets
