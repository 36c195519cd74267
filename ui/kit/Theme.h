#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace keldane
{

namespace detail
{
/** One opaque colour as three channels 0..255. */
struct Rgb
{
    int r = 0, g = 0, b = 0;
    bool operator== (const Rgb&) const = default;
    juce::Colour colour() const { return juce::Colour ((juce::uint8) r, (juce::uint8) g, (juce::uint8) b); }
    static Rgb of (juce::Colour c) { return { c.getRed(), c.getGreen(), c.getBlue() }; }
};

/** "#rrggbb" (either case) to channels; anything else (other length, no hash, a non-hex
    digit) gives nothing. */
std::optional<Rgb> parseHex (std::string_view text);

/** Per-channel blend (b - a) * t + a in single precision, rounded half away from zero. */
Rgb mix (Rgb a, Rgb b, float t);

/** Text-selection colours {fill, text}: the text stays readable (contrast 4.6) on the fill
    and on the half-way blend of base and fill.
        auto [fill, text] = selectionColours (menu, accent, text, background); */
std::pair<Rgb, Rgb> selectionColours (Rgb base, Rgb highlight, Rgb preferredText, Rgb alternativeText);
} // namespace detail

/** The colours of "palette.json": four required, two optional role colours. The defaults
    are the built-in palette used when the resource cannot be read. */
struct BasePalette
{
    juce::Colour menu { 0xff272729 };
    juce::Colour text { 0xffbabbbe };
    juce::Colour border { 0xff4a4a4e };
    juce::Colour accent { 0xffd6d7da };
    std::optional<juce::Colour> activate;
    std::optional<juce::Colour> deactivate;

    /** Empty for anything but an object of exactly the known keys with "#rrggbb" values. */
    static std::optional<BasePalette> fromJson (const juce::String& text);
};

/** The fourteen UI colours derived from a BasePalette (Palette::from). */
struct Palette
{
    juce::Colour background, menu, accent, text, textDim, outline, onHighlight,
                 ok, warning, error, meterWarn, meterHot, activate, deactivate;

    static Palette from (const BasePalette& base);
    /** The fields in declaration order. */
    std::array<juce::Colour, 14> asArray() const;
};

/** Layout metrics carried by every theme (nothing reads them yet). */
struct ThemeMetrics
{
    std::array<int, 13> values { 64, 64, 28, 120, 120, 28, 72, 24, 88, 28, 56, 18, 8 };
};

/** Colours and typefaces of the kit. Copied by value. */
struct Theme
{
    ThemeMetrics metrics;
    Palette dark = Palette::from (BasePalette {});
    Palette light = lightDefault();
    int mode = 0;                            // 0: dark
    juce::Typeface::Ptr typeface;            // empty: fonts::sans
    juce::Typeface::Ptr strongTypeface;      // empty: derived from typeface
    std::optional<BasePalette> base;

    const Palette& palette() const { return mode == 0 ? dark : light; }

    static Palette lightDefault();
    static Theme forProduct (const BasePalette& base, juce::Typeface::Ptr bodyTypeface);

    juce::Font font (float height) const;
    juce::Font strongFont (float height) const;
    juce::Typeface::Ptr strongSans() const;
};

namespace fonts
{
/** Montserrat Regular, made once from the compiled-in data (DejaVu Sans if that fails). */
juce::Typeface::Ptr sans();
/** Montserrat Medium, likewise. */
juce::Typeface::Ptr sansMedium();
/** A new Antonio Medium typeface (the product's display face). */
juce::Typeface::Ptr makeDisplay();
/** A font of the typeface at the height (what FontOptions{typeface}.withHeight(h) gives). */
juce::Font withHeight (juce::Typeface::Ptr typeface, float height);
} // namespace fonts

namespace glyph
{
inline constexpr juce::uint32 warningColourArgb = 0xffe8c15a;
inline const juce::Colour warningColour { warningColourArgb };
} // namespace glyph

} // namespace keldane
