/*
 * Builds the kit's colours and typefaces. BasePalette::fromJson parses a palette JSON object into
 * four required and two optional colours. Palette::from derives the fourteen UI colours from it by
 * blending toward the menu colour, and Theme::forProduct puts that result into both the dark and
 * light slots. The detail helpers do the channel arithmetic: hex parsing, rounded linear blends
 * and contrast ratios for picking readable selection colours. The font helpers load embedded
 * typefaces once and fall back to a system font when loading fails.
 */
#include "ui/kit/Theme.h"

#include "KeldaneKitFonts.h"
#include "BinaryData.h"

#include <cmath>

namespace keldane
{
namespace detail
{
namespace
{
// -1 marks any non-hex character, so parseHex can reject the whole string.
int hexDigit (char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Clamping keeps blends with t outside 0..1 inside the channel range.
int roundChannel (float v)
{
    return juce::jlimit (0, 255, (int) std::round (v));
}

// Converts an sRGB channel to linear light with the standard piecewise curve used for relative
// luminance.
double linear (int channel)
{
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
}

double luminance (Rgb c)
{
    return 0.2126 * linear (c.r) + 0.7152 * linear (c.g) + 0.0722 * linear (c.b);
}

double contrast (Rgb a, Rgb b)
{
    const double la = luminance (a), lb = luminance (b);
    // The ratio runs from 1 for equal colours to 21 for black against white, whichever argument is
    // lighter.
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}
} // namespace

std::optional<Rgb> parseHex (std::string_view text)
{
    if (text.size() != 7 || text[0] != '#')
        return std::nullopt;
    int v[6];
    for (size_t i = 0; i < 6; ++i)
        if ((v[i] = hexDigit (text[i + 1])) < 0)
            return std::nullopt;
    // Digits pair up per channel: "#1A2b3C" gives 26, 43, 60.
    return Rgb { v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5] };
}

Rgb mix (Rgb a, Rgb b, float t)
{
    // Halfway between 0 and 255 is 127.5, which rounds to 128.
    auto m = [t] (int x, int y) { return roundChannel ((float) (y - x) * t + (float) x); };
    return { m (a.r, b.r), m (a.g, b.g), m (a.b, b.b) };
}

std::pair<Rgb, Rgb> selectionColours (Rgb base, Rgb highlight, Rgb preferredText, Rgb alternativeText)
{
    auto passes = [&] (Rgb text, float t)
    {
        const auto fill = mix (base, highlight, t);
        // The midpoint check keeps the text readable while the fill is only partly drawn over
        // base.
        return contrast (text, fill) >= 4.6 && contrast (text, mix (base, fill, 0.5f)) >= 4.6;
    };

    // First the full highlight is tried as fill, with each text colour in turn, ending with black
    // and white.
    for (auto candidate : { preferredText, base, alternativeText, Rgb { 0, 0, 0 }, Rgb { 255, 255, 255 } })
        if (passes (candidate, 1.0f))
            return { highlight, candidate };

    // Otherwise the fill fades toward base in 1% steps from 50% down, and the strongest fill that
    // passes with preferredText wins.
    for (int n = 50; n >= 1; --n)
        if (passes (preferredText, (float) n / 100.0f))
            return { mix (base, highlight, (float) n / 100.0f), preferredText };

    // Nothing passed: the fill is base itself.
    return { base, preferredText };
}
} // namespace detail

std::optional<BasePalette> BasePalette::fromJson (const juce::String& text)
{
    const auto parsed = juce::JSON::parse (text);
    auto* object = parsed.getDynamicObject();
    if (object == nullptr)
        return std::nullopt;

    // Values that are not exactly "#rrggbb", including non-string values, give nothing and so
    // reject the palette.
    auto colourOf = [object] (const char* key) -> std::optional<juce::Colour>
    {
        const auto value = object->getProperty (key).toString().toStdString();
        if (auto rgb = detail::parseHex (value))
            return rgb->colour();
        return std::nullopt;
    };

    BasePalette result;
    juce::Colour* required[] = { &result.menu, &result.text, &result.border, &result.accent };
    const char* requiredKeys[] = { "menu", "text", "border", "accent" };
    for (int i = 0; i < 4; ++i)
    {
        if (! object->hasProperty (requiredKeys[i]))
            return std::nullopt;
        auto c = colourOf (requiredKeys[i]);
        if (! c)
            return std::nullopt;
        *required[i] = *c;
    }

    // Counts each accepted key; since the total must match the object's property count, any
    // unknown key rejects the whole file.
    int expectedKeys = 4;
    for (auto [key, field] : { std::pair { "activate", &result.activate }, std::pair { "deactivate", &result.deactivate } })
    {
        if (! object->hasProperty (key))
            continue;
        auto c = colourOf (key);
        if (! c)
            return std::nullopt;
        *field = *c;
        ++expectedKeys;
    }

    if (object->getProperties().size() != expectedKeys)
        return std::nullopt;
    return result;
}

Palette Palette::from (const BasePalette& base)
{
    using detail::Rgb;
    const auto menu = Rgb::of (base.menu);
    // Keeps 70% of each channel: 200 becomes 140.
    auto darken = [] (int c) { return detail::roundChannel ((float) c - 0.3f * (float) c); };
    // This blend is used only to choose onHighlight.
    const auto highlight = detail::mix (menu, Rgb::of (base.accent), 0.43f);
    // Rec. 601 luma weights; a highlight brighter than half gets black text, otherwise white.
    const double lum = 0.299 * highlight.r + 0.587 * highlight.g + 0.114 * highlight.b;

    Palette p;
    p.background = Rgb { darken (menu.r), darken (menu.g), darken (menu.b) }.colour();
    // Alpha is forced opaque, so translucent input colours never reach the palette.
    p.menu = base.menu.withAlpha ((juce::uint8) 0xff);
    p.accent = base.accent.withAlpha ((juce::uint8) 0xff);
    p.text = base.text.withAlpha ((juce::uint8) 0xff);
    p.textDim = detail::mix (menu, Rgb::of (base.text), 0.64f).colour();
    p.outline = detail::mix (menu, Rgb::of (base.border), 0.6f).colour();
    p.onHighlight = lum / 255.0 > 0.5 ? juce::Colour (0xff000000) : juce::Colour (0xffffffff);
    p.ok = juce::Colour (0xff5fd35f);
    p.warning = juce::Colour (0xfff2c14e);
    p.error = juce::Colour (0xffe0544a);
    p.meterWarn = juce::Colour (0xfff2c14e);
    p.meterHot = juce::Colour (0xffe05545);
    p.activate = base.activate.value_or (juce::Colour (0xff467450));
    p.deactivate = base.deactivate.value_or (juce::Colour (0xffa83b34));
    return p;
}

std::array<juce::Colour, 14> Palette::asArray() const
{
    return { background, menu, accent, text, textDim, outline, onHighlight,
             ok, warning, error, meterWarn, meterHot, activate, deactivate };
}

Palette Theme::lightDefault()
{
    Palette p;
    p.background = juce::Colour (0xfff2f2f4);
    p.menu = juce::Colour (0xffffffff);
    p.accent = juce::Colour (0xff6a6a70);
    p.text = juce::Colour (0xff1d1d1f);
    p.textDim = juce::Colour (0xff6a6a70);
    p.outline = juce::Colour (0xffd0d0d6);
    p.onHighlight = juce::Colour (0xff1d1d1f);
    p.ok = juce::Colour (0xff37a637);
    p.warning = juce::Colour (0xffc89a2e);
    p.error = juce::Colour (0xffd23b2c);
    p.meterWarn = juce::Colour (0xffc89a2e);
    p.meterHot = juce::Colour (0xffd23b2c);
    p.activate = juce::Colour (0xff467450);
    p.deactivate = juce::Colour (0xffa83b34);
    return p;
}

Theme Theme::forProduct (const BasePalette& base, juce::Typeface::Ptr bodyTypeface)
{
    Theme theme;
    // Both modes get the same derived palette, so switching mode does not change these colours.
    theme.dark = theme.light = Palette::from (base);
    theme.mode = 0;
    theme.typeface = std::move (bodyTypeface);
    theme.base = base;
    return theme;
}

juce::Font Theme::font (float height) const
{
    return fonts::withHeight (typeface != nullptr ? typeface : fonts::sans(), height);
}

juce::Font Theme::strongFont (float height) const
{
    return fonts::withHeight (strongSans(), height);
}

juce::Typeface::Ptr Theme::strongSans() const
{
    // An explicit strong face wins; the built-in sans body gets its medium weight, and any other
    // body face is reused unchanged.
    if (strongTypeface != nullptr)
        return strongTypeface;
    auto body = typeface != nullptr ? typeface : fonts::sans();
    if (body.get() == fonts::sans().get())
        return fonts::sansMedium();
    return body;
}

namespace fonts
{
namespace
{
juce::Typeface::Ptr fromData (const void* data, int size)
{
    if (auto face = juce::Typeface::createSystemTypefaceFor (data, (size_t) size))
        return face;
    // When the embedded data cannot be loaded, a named system font's typeface stands in.
    return juce::Font ("DejaVu Sans", 12.0f, juce::Font::plain).getTypefacePtr();
}
} // namespace

juce::Typeface::Ptr sans()
{
    // The function-local static creates the typeface once, on the first call.
    static const juce::Typeface::Ptr face = fromData (KeldaneKitFonts::MontserratRegular_ttf,
                                                      KeldaneKitFonts::MontserratRegular_ttfSize);
    return face;
}

juce::Typeface::Ptr sansMedium()
{
    static const juce::Typeface::Ptr face = fromData (KeldaneKitFonts::MontserratMedium_ttf,
                                                      KeldaneKitFonts::MontserratMedium_ttfSize);
    return face;
}

juce::Typeface::Ptr makeDisplay()
{
    // Not cached: every call creates a new typeface.
    return fromData (BinaryData::AntonioMedium_ttf, BinaryData::AntonioMedium_ttfSize);
}

juce::Font withHeight (juce::Typeface::Ptr typeface, float height)
{
    return juce::Font (typeface).withHeight (height);
}
} // namespace fonts
} // namespace keldane
