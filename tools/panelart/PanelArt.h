#pragma once
// The product's panel art, drawn in code at the 2x design size (2430 × 950).
//
// Every function is deterministic: the same fonts give the same pixels. The
// layout document (resources/layout/metadata.xml) places these images; the
// geometry constants below are the ones it uses.

#include <juce_graphics/juce_graphics.h>

namespace panelart
{
/** Fonts the art is lettered with. */
struct Fonts
{
    juce::Typeface::Ptr bold;       // labels, logo
    juce::Typeface::Ptr regular;    // small print

    juce::Font boldAt (float height) const;
    juce::Font regularAt (float height) const;
};

// --- geometry in design pixels (mirrors metadata.xml) ----------------------
inline constexpr int kWidth = 2430, kHeight = 950;
inline constexpr int kHeaderHeight = 206;

inline const juce::Rectangle<int> kGlassVu { 90, 262, 620, 420 };
inline const juce::Rectangle<int> kNeedleVu { 134, 306, 532, 300 };
inline constexpr int kNeedleLeftStop = 40, kNeedleRightStop = 492;   // columns inside kNeedleVu

inline const juce::Rectangle<int> kTooltipArea { 776, 293, 590, 166 };
inline const juce::Rectangle<int> kPresetDisplay { 939, 114, 554, 69 };
inline const juce::Rectangle<int> kModeGroup { 776, 530, 590, 140 };

inline const juce::Rectangle<int> kDriveKnob { 1450, 300, 400, 400 };
inline const juce::Rectangle<int> kMixKnob { 1920, 262, 270, 270 };
inline const juce::Rectangle<int> kOutputKnob { 1920, 592, 270, 270 };
inline constexpr int kKnobFrames = 64;

/** Header buttons: element index 1…7, file prefix, bounds. */
struct HeaderButton
{
    int number;
    const char* prefix;
    juce::Rectangle<int> bounds;
};

inline const HeaderButton kHeaderButtons[] = {
    { 1, "btn_undo_", { 700, 114, 96, 69 } },
    { 2, "btn_redo_", { 806, 114, 96, 69 } },
    { 3, "btn_slot_a_", { 1540, 114, 96, 69 } },
    { 4, "btn_copy_ab_", { 1646, 114, 96, 69 } },
    { 5, "btn_copy_ba_", { 1646, 114, 96, 69 } },
    { 6, "btn_slot_b_", { 1752, 114, 96, 69 } },
    { 7, "btn_settings_", { 2265, 110, 96, 77 } },
};
inline constexpr int kButtonFrames = 4;   // idle, blink-lit, pressed, lit

// --- the images ------------------------------------------------------------
juce::Image drawBackground (const Fonts& fonts);
juce::Image drawKnobFrame (int size, int frame, int numFrames);
juce::Image drawNeedleFrame (int stopColumn);
juce::Image drawGlass (const Fonts& fonts);
juce::Image drawModeGroupFrame (const Fonts& fonts, int selected);
juce::Image drawHeaderButtonFrame (const Fonts& fonts, int number, juce::Rectangle<int> bounds, int frame);

/** Knob geometry shared by the static body (background) and the moving parts (frames). */
struct KnobGeometry
{
    explicit KnobGeometry (float size);
    float centre, capRadius, arcRadius, arcWidth, tickInner, tickOuter;
    static constexpr float kStartAngle = -2.35619449f;   // -135 degrees from 12 o'clock
    static constexpr float kEndAngle = 2.35619449f;
};

/** The needle's position (0…1) for a reference level in dB, as the meter maps it. */
float needleRatioForReferenceDb (float db);
} // namespace panelart
