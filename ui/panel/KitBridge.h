/*
 * Supplies text measuring, typefaces, test ids and parameter attachments under the kit's names.
 * Each inline block compiles only in the #else branch of its __has_include check.
 */
#pragma once
// What the panel uses of the UI kit: test ids, control attachments, the kit's
// typefaces and text measuring. While a kit header is not in the tree yet, a
// minimal equivalent stands in here under the kit's own name.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

#if __has_include("ui/kit/TextWidth.h")
 #include "ui/kit/TextWidth.h"
#else
namespace keldane
{
inline float textWidth (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The width is the right edge of the glyphs laid out from x 0 with whitespace excluded, so
    // trailing spaces add nothing.
    return glyphs.getBoundingBox (0, -1, false).getRight();
}
} // namespace keldane
#endif

#if __has_include("ui/kit/Theme.h")
 #include "ui/kit/Theme.h"
#else
namespace keldane::fonts
{
inline juce::Typeface::Ptr sans() { return juce::Font().getTypefacePtr(); }
inline juce::Typeface::Ptr sansMedium() { return juce::Font().getTypefacePtr(); }
inline juce::Font withHeight (juce::Typeface::Ptr typeface, float height)
{
    // A null typeface yields a default font of the given height.
    return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height);
}
} // namespace keldane::fonts
#endif

#if __has_include("ui/kit/TestId.h")
 #include "ui/kit/TestId.h"
#else
namespace keldane::e2e
{
inline void setTestId (juce::Component& c, juce::StringRef id)
{
    c.getProperties().set ("test-id", juce::String (id));
    // An existing component ID is kept; only an empty one takes the test id.
    if (c.getComponentID().isEmpty())
        c.setComponentID (id);
}
// A component without the property yields an empty string.
inline juce::String testId (const juce::Component& c) { return c.getProperties()["test-id"].toString(); }
} // namespace keldane::e2e
#endif

#if __has_include("ui/kit/ControlAttachments.h")
 #include "ui/kit/ControlAttachments.h"
#else
namespace keldane
{
struct ControlAttachments
{
    explicit ControlAttachments (juce::AudioProcessorValueTreeState& s) : state (s) {}

    void attach (juce::Slider& slider, juce::StringRef id)
    {
        // The attachment is owned here; state is held by reference and must outlive this object.
        sliders.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, juce::String (id), slider));
        mapComponent (slider, id);
    }

    void mapComponent (juce::Component& c, juce::StringRef id)
    {
        auto* p = state.getParameter (id);
        // Unknown ids leave the component unmapped. Otherwise its parameter index is recorded, and
        // title and test id are filled only where empty, the title from the parameter name capped
        // at 256 characters.
        if (p == nullptr)
            return;
        parameterIndex[&c] = p->getParameterIndex();
        if (c.getTitle().isEmpty())
            c.setTitle (p->getName (256));
        if (e2e::testId (c).isEmpty())
            e2e::setTestId (c, id);
    }

    juce::AudioProcessorValueTreeState& state;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliders;
    std::map<juce::Component*, int> parameterIndex;
};
} // namespace keldane
#endif
