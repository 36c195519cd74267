#pragma once
// Typed getters over one pack source.
//
//   gx::packedassets::TypedAssets assets (*source);
//   auto text  = assets.getString ("metadata.xml");
//   auto image = assets.getImage ("background.jpg");
//   auto sound = assets.getAudio ("click.wav");   // sound.buffer, sound.sampleRate

#include "PackedAssetSource.h"
#include "Utf8Text.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace gx::packedassets
{
/** Audio decoded from a pack entry: empty buffer and rate 0 when absent or unreadable. */
struct DecodedAudio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
};

class TypedAssets
{
public:
    explicit TypedAssets (const PackedAssetSource& source) : source (source) {}

    juce::MemoryBlock getBlock (juce::StringRef name) const;
    juce::String getString (juce::StringRef name) const;
    juce::Image getImage (juce::StringRef name) const;
    std::unique_ptr<juce::Drawable> getDrawable (juce::StringRef name) const;
    juce::Typeface::Ptr getTypeface (juce::StringRef name) const;
    DecodedAudio getAudio (juce::StringRef name) const;

private:
    const PackedAssetSource& source;
};
} // namespace gx::packedassets
