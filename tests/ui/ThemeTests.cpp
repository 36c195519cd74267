// Palette reading, the derived colours, selection colours and the kit typefaces.

#include "ui/kit/Theme.h"
#include "ui/kit/TextWidth.h"
#include "BinaryData.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

using namespace keldane;
using detail::Rgb;

// parseHex takes exactly a '#' and six hex digits in either case. A trailing space, a missing '#',
// three digits, a non-hex digit, an empty string and a doubled '#' each give nullopt. Streaming
// c.text names the failing case.
TEST (ParseHex, AcceptsOnlyHashAndSixHexDigits)
{
    struct Case { const char* text; std::optional<Rgb> expected; };
    const Case cases[] = {
        { "#272729", Rgb { 0x27, 0x27, 0x29 } },
        { "#ABCDEF", Rgb { 0xab, 0xcd, 0xef } },
        { "#abcdef", Rgb { 0xab, 0xcd, 0xef } },
        { "#000000", Rgb { 0, 0, 0 } },
        { "#272729 ", std::nullopt },
        { "272729", std::nullopt },
        { "#fff", std::nullopt },
        { "#abcdeg", std::nullopt },
        { "", std::nullopt },
        { "##12345", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (detail::parseHex (c.text), c.expected) << c.text;
}

TEST (BasePaletteFromJson, ReadsTheShippedResource)
{
    const juce::String text (BinaryData::palette_json, (size_t) BinaryData::palette_jsonSize);
    // The size check catches any edit to the shipped resource, so the colours below must be
    // updated along with it.
    EXPECT_EQ (BinaryData::palette_jsonSize, 131);
    auto base = BasePalette::fromJson (text);
    ASSERT_TRUE (base.has_value());
    EXPECT_EQ (base->menu, juce::Colour (0xff272729));
    EXPECT_EQ (base->text, juce::Colour (0xffbabbbe));
    EXPECT_EQ (base->border, juce::Colour (0xff4a4a4e));
    EXPECT_EQ (base->accent, juce::Colour (0xffd6d7da));
    EXPECT_EQ (base->activate, juce::Colour (0xff467450));
    EXPECT_EQ (base->deactivate, juce::Colour (0xffa83b34));
}

// menu, text, border and accent are required, while activate and deactivate are optional. Each of
// these rejects the whole document: an unknown key, a bad hex value, a non-string value, a missing
// role, a non-object root or unparsable text.
TEST (BasePaletteFromJson, RefusesTheWholeDocumentOnAnyDefect)
{
    const juce::String four = R"("menu":"#272729","text":"#babbbe","border":"#4a4a4e","accent":"#d6d7da")";
    struct Case { juce::String json; bool valid; };
    const Case cases[] = {
        { "{" + four + "}", true },
        { "{" + four + R"(,"activate":"#010203"})", true },
        { "{" + four + R"(,"comment":"#010203"})", false },
        { "{" + four + R"(,"activate":"#01020"})", false },
        { "{" + four + R"(,"deactivate":7})", false },
        { R"({"menu":"#272729","text":"#babbbe","border":"#4a4a4e"})", false },
        { R"({"menu":272729,"text":"#babbbe","border":"#4a4a4e","accent":"#d6d7da"})", false },
        { "[1,2]", false },
        { "not json", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (BasePalette::fromJson (c.json).has_value(), c.valid) << c.json;

    auto noRoles = BasePalette::fromJson ("{" + four + "}");
    // With no activate or deactivate given, Palette::from falls back to the same two colours the
    // shipped resource holds. A given activate is taken as it stands.
    auto p = Palette::from (*noRoles);
    EXPECT_EQ (p.activate, juce::Colour (0xff467450));
    EXPECT_EQ (p.deactivate, juce::Colour (0xffa83b34));
    EXPECT_EQ (BasePalette::fromJson ("{" + four + R"(,"activate":"#010203"})")->activate, juce::Colour (0xff010203));
}

TEST (PaletteFrom, DerivesTheFourteenColours)
{
    const juce::uint32 expected[14] = { 0xff1b1b1d, 0xff272729, 0xffd6d7da, 0xffbabbbe, 0xff858688, 0xff3c3c3f,
                                        0xffffffff, 0xff5fd35f, 0xfff2c14e, 0xffe0544a, 0xfff2c14e, 0xffe05545,
                                        0xff467450, 0xffa83b34 };
    const auto shipped = BasePalette::fromJson (juce::String (BinaryData::palette_json, (size_t) BinaryData::palette_jsonSize));
    // The shipped resource and a default BasePalette must derive the same fourteen colours, in
    // asArray's fixed order, so the defaults match the resource.
    for (const auto& palette : { Palette::from (*shipped), Palette::from (BasePalette {}) })
    {
        const auto colours = palette.asArray();
        for (size_t i = 0; i < 14; ++i)
            EXPECT_EQ (colours[i].getARGB(), expected[i]) << "index " << i;
    }

    // A light accent turns the text on the highlight black.
    BasePalette light;
    // A white accent gives white highlights, so the text drawn on them turns black.
    light.menu = juce::Colour (0xffffffff);
    light.accent = juce::Colour (0xffffffff);
    EXPECT_EQ (Palette::from (light).onHighlight, juce::Colour (0xff000000));
}

TEST (SelectionColours, PicksReadableTextOrBlendsTheFill)
{
    const Rgb menu { 0x27, 0x27, 0x29 }, accent { 0xd6, 0xd7, 0xda }, text { 0xba, 0xbb, 0xbe }, background { 0x1b, 0x1b, 0x1d };
    // Arguments are menu, accent, preferred text and background. With the shipped colours the
    // accent stays the fill, and black ink is chosen over the light preferred text.
    auto [fill, ink] = detail::selectionColours (menu, accent, text, background);
    EXPECT_EQ (fill, accent);
    EXPECT_EQ (ink, (Rgb { 0, 0, 0 }));

    // Preferred text passes at once on a dark fill.
    auto [fill2, ink2] = detail::selectionColours (Rgb { 0, 0, 0 }, Rgb { 10, 10, 10 }, Rgb { 255, 255, 255 }, Rgb { 0, 0, 0 });
    EXPECT_EQ (fill2, (Rgb { 10, 10, 10 }));
    EXPECT_EQ (ink2, (Rgb { 255, 255, 255 }));

    // Grey on grey: nothing passes at full strength, so the fill is blended towards the base.
    const Rgb grey { 128, 128, 128 };
    // Neither ink passes on grey at full strength. The ink stays white, and the fill's red channel
    // must land strictly between the base's 0 and the accent's 128.
    auto [fill3, ink3] = detail::selectionColours (Rgb { 0, 0, 0 }, grey, Rgb { 255, 255, 255 }, grey);
    EXPECT_EQ (ink3, (Rgb { 255, 255, 255 }));
    EXPECT_LT (fill3.r, 128);
    EXPECT_GT (fill3.r, 0);
}

TEST (ThemeFonts, StrongFaceFollowsTheBodyFace)
{
    // A default Theme uses the medium sans as its strong face. forProduct swaps in the display
    // face and gives identical light and dark palettes.
    Theme theme;
    EXPECT_EQ (theme.strongSans().get(), fonts::sansMedium().get());
    EXPECT_EQ (theme.font (12.0f).getTypefacePtr().get(), fonts::sans().get());
    EXPECT_NE (fonts::sans().get(), fonts::sansMedium().get());
    EXPECT_EQ (fonts::sans()->getName(), "Montserrat");

    auto display = fonts::makeDisplay();
    auto product = Theme::forProduct (BasePalette {}, display);
    EXPECT_EQ (product.strongSans().get(), display.get());
    EXPECT_EQ (product.strongFont (10.0f).getTypefacePtr().get(), display.get());
    EXPECT_TRUE (product.base.has_value());
    EXPECT_EQ (product.light.asArray(), product.dark.asArray());
}

TEST (TextWidth, GrowsWithTextAndCountsTrailingSpaces)
{
    // The width of the empty string is exactly 0, and a trailing space adds width.
    const auto font = fonts::withHeight (fonts::sans(), 20.0f);
    EXPECT_EQ (textWidth (font, ""), 0.0f);
    EXPECT_GT (textWidth (font, "ab"), textWidth (font, "a"));
    EXPECT_GT (textWidth (font, "a "), textWidth (font, "a"));
}
