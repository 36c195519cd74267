/*
 * Draws the panel's bitmap layers with juce::Graphics. drawBackground paints one opaque RGB image:
 * the grained panel, header, screws, lettering, the printed meter face, the help display, the mode
 * section and the static knob bodies. The other draw functions return transparent ARGB frames for
 * the parts that change: knob pointers and value arcs, the meter needle, the meter glass, the mode
 * buttons and the header buttons. KnobGeometry sizes every knob part from one edge length, so
 * knobBody and drawKnobFrame line up. needleRatioForReferenceDb places both the printed scale
 * ticks and needle positions on the same curve. The seeded Lcg keeps the grain identical on every
 * render.
 */
#include "PanelArt.h"

#include <cmath>

namespace panelart
{
namespace
{
using juce::Colour;

// Palette shared by the helpers. kIvory and kIvoryDim colour lettering and ticks, and kAmber lit
// arcs and lamps. kFaceLight and kFaceDark colour the lit faces, kInk the meter printing, and kRed
// the red zone, needle tip and first mode lamp.
const Colour kIvory (0xffe4dccb);
const Colour kIvoryDim (0xff8d887c);
const Colour kAmber (0xfff2a93b);
const Colour kFaceLight (0xfff3e8c9);
const Colour kFaceDark (0xffd6c498);
const Colour kInk (0xff2a241a);
const Colour kRed (0xffd8432f);

/** A small deterministic generator (no platform random numbers in the art). */
struct Lcg
{
    // Must be seeded by aggregate initialisation, as drawBackground does; the same seed always
    // yields the same sequence.
    uint32_t state;
    float next() noexcept
    {
        // Unsigned 32-bit arithmetic wraps modulo 2^32 by the language rules, which is the
        // generator's modulus.
        state = state * 1664525u + 1013904223u;
        // Keeps the top 24 bits and divides by 2^24, giving a float in [0, 1); 24 bits fit a float
        // mantissa exactly, so 1.0 is never returned.
        return (float) (state >> 8) / 16777216.0f;
    }
};

// Angles are radians measured clockwise from straight up, since screen y grows downward: polar
// ({0,0}, 10, pi/2) gives (10, 0), and angle 0 gives (0, -10).
juce::Point<float> polar (juce::Point<float> c, float radius, float angle)
{
    return { c.x + radius * std::sin (angle), c.y - radius * std::cos (angle) };
}

void text (juce::Graphics& g, const juce::Font& font, const juce::String& s, juce::Rectangle<float> r,
           juce::Justification j, Colour colour, float kerning = 0.0f)
{
    g.setFont (font.withExtraKerningFactor (kerning));
    g.setColour (colour);
    // The last argument turns off ellipsis shortening, so text wider than r is drawn unshortened.
    g.drawText (s, r, j, false);
}

/** Lettering pressed into the panel: a dark line below, then the text. */
void engraved (juce::Graphics& g, const juce::Font& font, const juce::String& s, juce::Rectangle<float> r,
               juce::Justification j, Colour colour, float kerning = 0.0f)
{
    // The dark copy goes first and 2 px lower, so the real lettering covers it and only a dark
    // lower edge shows.
    text (g, font, s, r.translated (0, 2), j, Colour (0x90000000), kerning);
    text (g, font, s, r, j, colour, kerning);
}

void screw (juce::Graphics& g, juce::Point<float> c, float radius, float angle)
{
    g.setColour (Colour (0x70000000));
    // Drop shadow: 2 px larger on every side and shifted 2 px down, drawn before the head so the
    // head covers most of it.
    g.fillEllipse (juce::Rectangle<float> (radius * 2 + 4, radius * 2 + 4).withCentre (c.translated (0, 2)));
    juce::ColourGradient body (Colour (0xff8e8f93), c.x - radius, c.y - radius, Colour (0xff3a3b3f), c.x + radius, c.y + radius, false);
    g.setGradientFill (body);
    g.fillEllipse (juce::Rectangle<float> (radius * 2, radius * 2).withCentre (c));
    g.setColour (Colour (0xff1c1c1e));
    // Two slots 90 degrees apart form a cross; each line passes through the centre, from angle a
    // out to a + pi.
    for (float a : { angle, angle + juce::MathConstants<float>::halfPi })
        g.drawLine ({ polar (c, radius * 0.7f, a), polar (c, radius * 0.7f, a + juce::MathConstants<float>::pi) }, radius * 0.28f);
}

/** A recessed well: darker fill, shadow on the upper edge, light on the lower. */
void well (juce::Graphics& g, juce::Rectangle<float> r, float corner, Colour fill)
{
    g.setColour (Colour (0xff0b0b0c));
    // Outer dark rim 3 px wide; the corner radius grows by the same 3 so the rounded corners stay
    // concentric.
    g.fillRoundedRectangle (r.expanded (3), corner + 3);
    g.setColour (Colour (0x33ffffff));
    // The faint light stroke is moved 1.5 px down, so past the dark rim it shows mainly along the
    // lower edge.
    g.drawRoundedRectangle (r.expanded (3).translated (0, 1.5f), corner + 3, 1.5f);
    g.setColour (fill);
    g.fillRoundedRectangle (r, corner);
    // Vertical fade over the top 18 px only, giving the inner shadow under the upper lip.
    juce::ColourGradient shade (Colour (0x80000000), r.getX(), r.getY(), Colour (0x00000000), r.getX(), r.getY() + 18, false);
    g.setGradientFill (shade);
    g.fillRoundedRectangle (r, corner);
}

/** A backlit ivory display behind glass. */
void backlitDisplay (juce::Graphics& g, juce::Rectangle<float> screen, float corner)
{
    // The metal bezel extends 16 px around the screen; its corner radius is the screen's plus 10,
    // so the curves stay roughly concentric.
    auto bezel = screen.expanded (16);
    juce::ColourGradient metal (Colour (0xff3a3b40), bezel.getX(), bezel.getY(), Colour (0xff111214), bezel.getX(), bezel.getBottom(), false);
    g.setColour (Colour (0x80000000));
    g.fillRoundedRectangle (bezel.translated (0, 5).expanded (2), corner + 12);
    g.setGradientFill (metal);
    g.fillRoundedRectangle (bezel, corner + 10);
    g.setColour (Colour (0x40ffffff));
    g.drawRoundedRectangle (bezel.reduced (1), corner + 10, 1.5f);

    // Radial gradient (last argument true): brightest at the horizontal centre, 35% down,
    // darkening out to the distance of the bottom-left corner.
    juce::ColourGradient glow (kFaceLight, screen.getCentreX(), screen.getY() + screen.getHeight() * 0.35f,
                               kFaceDark, screen.getX(), screen.getBottom(), true);
    g.setGradientFill (glow);
    g.fillRoundedRectangle (screen, corner);

    // Inner shadow over the top 22 px of the screen, then a dark 2-px outline.
    juce::ColourGradient inner (Colour (0x70000000), screen.getX(), screen.getY(), Colour (0x00000000), screen.getX(), screen.getY() + 22, false);
    g.setGradientFill (inner);
    g.fillRoundedRectangle (screen, corner);
    g.setColour (Colour (0xff0a0a0a));
    g.drawRoundedRectangle (screen, corner, 2.0f);
}

/** The needle meter's printed face: a linear scale from -30 to +6 (reference dB). */
void meterFace (juce::Graphics& g, const Fonts& fonts)
{
    // The face is painted at kNeedleVu's own position, so the needle and glass layers drawn in
    // that rectangle's coordinates line up with it.
    const auto face = kNeedleVu.toFloat();
    juce::ColourGradient glow (kFaceLight, face.getCentreX(), face.getY() + 120, kFaceDark, face.getX(), face.getBottom(), true);
    g.setGradientFill (glow);
    g.fillRect (face);

    // The extra 1.5 is half the 3-px column drawNeedleFrame draws, so a tick lines up with the
    // middle of a needle drawn at the same stop column.
    const float left = face.getX() + kNeedleLeftStop + 1.5f;
    const float right = face.getX() + kNeedleRightStop + 1.5f;
    const float baseline = face.getY() + 168;
    // Maps a level to an x between the stops; for example, 0 dB gives a ratio of about 0.721, so
    // its tick sits 72% of the way from left to right.
    auto xFor = [&] (float db) { return left + (right - left) * needleRatioForReferenceDb (db); };

    // Red zone from 0 to +6.
    g.setColour (kRed);
    // Red band 9 px tall, resting on the baseline, from the 0 dB position to 2 px past the right
    // stop.
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (xFor (0.0f), baseline - 9, right + 2, baseline));
    g.setColour (kInk);
    // The ink baseline is 3 px thick and runs 2 px beyond both stops.
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (left - 2, baseline, right + 2, baseline + 3));

    // Whole-number steps are exact in float, so the equality tests below match -30, -10 and the
    // other labelled levels.
    for (float db = -30.0f; db <= 6.0f; db += 1.0f)
    {
        const bool major = db == -30 || db == -10 || db == -6 || db == -3 || db == 0 || db == 3 || db == 6;
        // Ticks are drawn at -30, -25, -20 and -15, and at every dB from -10 to +6; all other
        // levels are skipped.
        const bool minor = major || db >= -10 || db == -20 || db == -25 || db == -15;
        if (! minor)
            continue;
        const float x = xFor (db);
        g.setColour (db > 0 ? kRed.darker (0.2f) : kInk);
        // Major ticks are 30 px tall and minor ones 16, both 3 px wide, centred on x and rising
        // from the baseline.
        g.fillRect (juce::Rectangle<float> (x - 1.5f, baseline - (major ? 30.0f : 16.0f), 3.0f, major ? 30.0f : 16.0f));
        if (major)
        {
            // Positive levels get an explicit plus: 3 becomes "+3", -10 stays "-10", and 0 has no
            // sign because the test is db > 0.
            const auto label = db > 0 ? "+" + juce::String ((int) db) : juce::String ((int) db);
            text (g, fonts.boldAt (30.0f), label, { x - 40, baseline - 72, 80, 36 }, juce::Justification::centred,
                  db > 0 ? kRed.darker (0.25f) : kInk);
        }
    }

    text (g, fonts.boldAt (58.0f), "VU", { face.getCentreX() - 100, face.getY() + 196, 200, 60 }, juce::Justification::centred, kInk, 0.08f);
    text (g, fonts.regularAt (20.0f), "KELDANE", { face.getCentreX() - 100, face.getY() + 252, 200, 24 }, juce::Justification::centred,
          kInk.withAlpha (0.7f), 0.3f);

    // The meter lamp's warm fall-off towards the corners.
    juce::ColourGradient vignette (Colour (0x00000000), face.getCentreX(), face.getCentreY(), Colour (0x38301800), face.getX(), face.getY(), true);
    // Radial fill from transparent at the centre to a warm translucent tint at the corner
    // distance, laid over everything printed so far.
    g.setGradientFill (vignette);
    g.fillRect (face);
}

/** The static part of a knob: shadow, skirt, cap, knurl, scale ticks and track. */
void knobBody (juce::Graphics& g, const Fonts& fonts, juce::Rectangle<int> bounds, const juce::String& minLabel, const juce::String& maxLabel)
{
    // Only the width is used: the knob is laid out as a square from the top-left of bounds.
    const KnobGeometry k ((float) bounds.getWidth());
    const juce::Point<float> c ((float) bounds.getX() + k.centre, (float) bounds.getY() + k.centre);

    // Scale ticks, printed on the panel.
    for (int i = 0; i <= 10; ++i)
    {
        // i / 10 spreads 11 ticks evenly over the sweep, from kStartAngle at i = 0 to kEndAngle at
        // i = 10.
        const float a = KnobGeometry::kStartAngle + (KnobGeometry::kEndAngle - KnobGeometry::kStartAngle) * (float) i / 10.0f;
        g.setColour (i % 5 == 0 ? kIvory : kIvoryDim);
        // Ticks 0, 5 and 10 (start, middle and end) are brighter, 4 px longer and 1 px thicker
        // than the rest.
        g.drawLine ({ polar (c, k.tickInner, a), polar (c, k.tickOuter + (i % 5 == 0 ? 4.0f : 0.0f), a) }, i % 5 == 0 ? 4.0f : 3.0f);
    }
    const float labelRadius = k.tickOuter + 4;
    const auto minAt = polar (c, labelRadius, KnobGeometry::kStartAngle);
    const auto maxAt = polar (c, labelRadius, KnobGeometry::kEndAngle);
    // Label height follows the cap size but never drops below 18 px.
    const float small = std::max (18.0f, k.capRadius * 0.19f);
    // The min label is right-aligned in an 80-px box ending 10 px left of the start tick's outer
    // point. The max label is left-aligned 10 px right of the end tick's.
    text (g, fonts.regularAt (small), minLabel, { minAt.x - 90, minAt.y + 4, 80, small + 4 }, juce::Justification::centredRight, kIvoryDim);
    text (g, fonts.regularAt (small), maxLabel, { maxAt.x + 10, maxAt.y + 4, 80, small + 4 }, juce::Justification::centredLeft, kIvoryDim);

    // Track groove for the value arc.
    juce::Path track;
    // The groove shares arcRadius and the sweep with drawKnobFrame's lit arc. The dark stroke is
    // arcWidth + 4 and the brown one arcWidth - 2, leaving a 3-px dark border on each side.
    track.addCentredArc (c.x, c.y, k.arcRadius, k.arcRadius, 0.0f, KnobGeometry::kStartAngle, KnobGeometry::kEndAngle, true);
    g.setColour (Colour (0xff0d0d0e));
    g.strokePath (track, juce::PathStrokeType (k.arcWidth + 4, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (Colour (0xff2a2116));
    g.strokePath (track, juce::PathStrokeType (k.arcWidth - 2, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Shadow and skirt.
    const float r = k.capRadius;
    // Ten translucent discs, 10 px below centre, with radii from r + 14 down to r + 5. Overlap
    // stacks the alpha, so the shadow darkens towards the middle and fades at its edge.
    for (int i = 0; i < 10; ++i)
    {
        g.setColour (Colour (0x0c000000));
        g.fillEllipse (juce::Rectangle<float> ((r + 14 - (float) i) * 2, (r + 14 - (float) i) * 2).withCentre (c.translated (0, 10)));
    }
    juce::ColourGradient skirt (Colour (0xff4a4b50), c.x - r, c.y - r, Colour (0xff101113), c.x + r * 0.6f, c.y + r, false);
    g.setGradientFill (skirt);
    // The skirt reaches 6 px beyond the cap radius r.
    g.fillEllipse (juce::Rectangle<float> (r * 2 + 12, r * 2 + 12).withCentre (c));

    // Knurled edge.
    g.setColour (Colour (0xff151618));
    g.fillEllipse (juce::Rectangle<float> (r * 2, r * 2).withCentre (c));
    // 72 radial strokes, one every 5 degrees, from 0.86 r out to 1.5 px inside the rim.
    for (int i = 0; i < 72; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * (float) i / 72.0f;
        // Brightest where a + 0.8 is a multiple of 2 pi, about 46 degrees counter-clockwise from
        // the top (upper left), and darkest opposite. At a = 0 the value is about 0.85.
        const float light = 0.5f + 0.5f * std::cos (a + 0.8f);
        g.setColour (Colour (0xff2c2d31).interpolatedWith (Colour (0xff5d5e63), light));
        g.drawLine ({ polar (c, r * 0.86f, a), polar (c, r - 1.5f, a) }, std::max (2.0f, r * 0.025f));
    }

    // Cap: brushed dark aluminium with a soft top-left highlight.
    const float capR = r * 0.84f;
    juce::ColourGradient cap (Colour (0xff55575c), c.x - capR * 0.6f, c.y - capR * 0.8f, Colour (0xff1d1e21), c.x + capR * 0.5f, c.y + capR, false);
    g.setGradientFill (cap);
    g.fillEllipse (juce::Rectangle<float> (capR * 2, capR * 2).withCentre (c));
    juce::ColourGradient sheen (Colour (0x30ffffff), c.x, c.y - capR, Colour (0x00ffffff), c.x, c.y, false);
    g.setGradientFill (sheen);
    // The highlight ellipse is shifted up by 0.42 of the cap radius, so the sheen sits on the
    // upper part of the cap.
    g.fillEllipse (juce::Rectangle<float> (capR * 1.7f, capR * 1.1f).withCentre (c.translated (0, -capR * 0.42f)));
    g.setColour (Colour (0x55000000));
    g.drawEllipse (juce::Rectangle<float> (capR * 2, capR * 2).withCentre (c), 2.0f);
}

/** The ivory window under a knob in which its value appears while it is touched. */
void valueWindow (juce::Graphics& g, juce::Rectangle<int> knob, int offsetX)
{
    // Integer division of the width, then a per-knob horizontal shift of offsetX pixels.
    const float cx = (float) (knob.getX() + knob.getWidth() / 2 + offsetX);
    // A 208 x 60 window centred on cx; its top is 20 px above the knob's bottom edge, so it
    // overlaps the knob bounds.
    const auto r = juce::Rectangle<float> (cx - 104, (float) knob.getBottom() - 20, 208, 60);
    // A recessed well first; the glow and top inner shadow are then drawn 3 px inside it, so the
    // well's edge stays visible.
    well (g, r, 10.0f, Colour (0xffcdbf99));
    juce::ColourGradient glow (Colour (0xffe6d9b6), r.getCentreX(), r.getY() + 10, Colour (0xffb9aa82), r.getX(), r.getBottom(), true);
    g.setGradientFill (glow);
    g.fillRoundedRectangle (r.reduced (3), 8.0f);
    juce::ColourGradient inner (Colour (0x60000000), r.getX(), r.getY(), Colour (0x00000000), r.getX(), r.getY() + 14, false);
    g.setGradientFill (inner);
    g.fillRoundedRectangle (r.reduced (3), 8.0f);
}

void plateButton (juce::Graphics& g, juce::Rectangle<float> r, float corner, bool pressed, bool lit)
{
    g.setColour (Colour (0xff060607));
    g.fillRoundedRectangle (r, corner);
    // A pressed face drops 1.5 px; callers shift icons, LEDs and labels by the same amount to stay
    // on the face.
    const auto face = r.reduced (2.5f).translated (0, pressed ? 1.5f : 0.0f);
    juce::ColourGradient body (pressed ? Colour (0xff222327) : Colour (0xff3a3b41), face.getX(), face.getY(),
                               pressed ? Colour (0xff18191b) : Colour (0xff1e1f22), face.getX(), face.getBottom(), false);
    // lit replaces the body gradient whether or not the button is pressed.
    if (lit)
        body = juce::ColourGradient (Colour (0xff45454a), face.getX(), face.getY(), Colour (0xff26262a), face.getX(), face.getBottom(), false);
    g.setGradientFill (body);
    g.fillRoundedRectangle (face, corner - 2);
    g.setColour (Colour (pressed ? 0x18ffffff : 0x38ffffff));
    // Top highlight line, inset by the corner radius at each end and dimmer when pressed.
    g.drawLine (face.getX() + corner, face.getY() + 1.5f, face.getRight() - corner, face.getY() + 1.5f, 1.5f);
}
} // namespace

juce::Font Fonts::boldAt (float height) const
{
    // With no bold typeface loaded, this falls back to the default font in bold at the same
    // height.
    return bold != nullptr ? juce::Font (bold).withHeight (height) : juce::Font (height, juce::Font::bold);
}

juce::Font Fonts::regularAt (float height) const
{
    return regular != nullptr ? juce::Font (regular).withHeight (height) : juce::Font (height);
}

// Every part scales with size. For size 200: centre 100, capRadius 65, arcRadius 79, arcWidth 6
// (its minimum), tickInner 85 and tickOuter 92.4.
KnobGeometry::KnobGeometry (float size)
    : centre (size * 0.5f),
      capRadius (size * 0.325f),
      arcRadius (size * 0.395f),
      arcWidth (std::max (6.0f, size * 0.025f)),
      tickInner (size * 0.425f),
      tickOuter (size * 0.462f)
{
}

float needleRatioForReferenceDb (float db)
{
    // The meter shows published levels 9 dB below the reference scale, over -39…-3 dB,
    // then bends that value onto the printed scale through five marks.
    const float v = juce::jlimit (0.0f, 1.0f, (db - 9.0f + 39.0f) / 36.0f);
    // Piecewise-linear curve through five points (xs to ys). v is clamped to [0, 1], so -30 dB
    // maps to 0, +6 dB to 1, and -12 dB (v = 0.5) to 0.235.
    const float xs[] = { 0.0f, 0.5f, 2.0f / 3.0f, 5.0f / 6.0f, 1.0f };
    const float ys[] = { 0.0f, 0.235f, 0.5f, 0.721f, 1.0f };
    // Finds the first segment whose right end reaches v and interpolates within it. For 0 dB, v =
    // 30 / 36 is about 5/6, so the result is 0.5 + 0.221 * 1, about 0.721.
    for (int i = 1; i < 5; ++i)
        if (xs[i] >= v)
            return ys[i - 1] + (ys[i] - ys[i - 1]) * (v - xs[i - 1]) / (xs[i] - xs[i - 1]);
    return 1.0f;
}

juce::Image drawBackground (const Fonts& fonts)
{
    // The image is opaque RGB and cleared at creation; every overlay frame is ARGB, to be drawn on
    // top.
    juce::Image image (juce::Image::RGB, kWidth, kHeight, true);
    juce::Graphics g (image);

    // Panel: charcoal with a faint horizontal grain.
    juce::ColourGradient panel (Colour (0xff2a2b2f), 0, (float) kHeaderHeight, Colour (0xff19191c), 0, (float) kHeight, false);
    g.setGradientFill (panel);
    g.fillAll();
    // The fixed seed gives the same grain pattern on every render.
    Lcg grain { 0x5eed1234u };
    // Every second row below the header gets a 1-px line; the generator picks a faint light or a
    // faint dark line for each row.
    for (int y = kHeaderHeight; y < kHeight; y += 2)
    {
        g.setColour (Colour (grain.next() < 0.5f ? 0x06ffffff : 0x08000000));
        g.fillRect (0, y, kWidth, 1);
    }

    // Header band and its seam.
    juce::ColourGradient header (Colour (0xff18191b), 0, 0, Colour (0xff121214), 0, (float) kHeaderHeight, false);
    g.setGradientFill (header);
    // The header band is painted over the panel gradient's top area, then the seam: 3 dark px
    // inside its bottom edge and 2 lighter px just below.
    g.fillRect (0, 0, kWidth, kHeaderHeight);
    g.setColour (Colour (0xff070708));
    g.fillRect (0, kHeaderHeight - 3, kWidth, 3);
    g.setColour (Colour (0xff3b3c41));
    g.fillRect (0, kHeaderHeight, kWidth, 2);

    // One screw near each corner; the slot angle grows with x, so the left and right screws are
    // turned differently.
    for (auto p : { juce::Point<float> (34, 34), juce::Point<float> (2396, 34), juce::Point<float> (34, 916), juce::Point<float> (2396, 916) })
        screw (g, p, 13.0f, 0.35f + p.x * 0.001f);

    // Maker and product lettering.
    engraved (g, fonts.boldAt (62.0f), "ZORELLE RIRIV", { 78, 92, 600, 70 }, juce::Justification::centredLeft, kIvory, 0.06f);
    text (g, fonts.regularAt (22.0f), "KELDANE", { 82, 56, 300, 28 }, juce::Justification::centredLeft, kAmber, 0.42f);
    text (g, fonts.regularAt (20.0f), "NEURAL SHEEN PROCESSOR", { 82, 160, 520, 26 }, juce::Justification::centredLeft, kIvoryDim, 0.28f);

    // Header furniture: the preset display's well and small captions.
    well (g, kPresetDisplay.toFloat().expanded (8, 8), 12.0f, Colour (0xff0f1011));
    // Caption at y 70, sharing the preset display's x and width so it sits centred above it.
    text (g, fonts.regularAt (18.0f), "PRESET", kPresetDisplay.toFloat().withY (70).withHeight (24), juce::Justification::centred, kIvoryDim, 0.3f);
    text (g, fonts.regularAt (18.0f), "HISTORY", { 700, 70, 202, 24 }, juce::Justification::centred, kIvoryDim, 0.3f);
    text (g, fonts.regularAt (18.0f), "SNAPSHOT", { 1540, 70, 308, 24 }, juce::Justification::centred, kIvoryDim, 0.3f);

    // Meter face (the needle and glass are separate layers above it).
    g.setColour (Colour (0xff0a0a0b));
    // A dark frame 6 px wide around the meter face; meterFace then fills the inner rectangle.
    g.fillRect (kNeedleVu.expanded (6));
    meterFace (g, fonts);

    // Help display behind the tooltip text.
    backlitDisplay (g, kTooltipArea.toFloat(), 10.0f);

    // Mode section.
    const auto mode = kModeGroup.toFloat();
    // Section title 52 px above the group, with a 2-px rule 220 px long at each end, 37 px above
    // the group.
    engraved (g, fonts.boldAt (26.0f), "MODE", { mode.getX(), mode.getY() - 52, mode.getWidth(), 30 }, juce::Justification::centred, kIvory, 0.3f);
    g.setColour (kIvoryDim.withAlpha (0.5f));
    g.fillRect (mode.getX(), mode.getY() - 37, 220.0f, 2.0f);
    g.fillRect (mode.getRight() - 220, mode.getY() - 37, 220.0f, 2.0f);
    well (g, mode.expanded (6), 14.0f, Colour (0xff0c0c0d));
    // The width is divided as an integer first, as drawModeGroupFrame does, so the three captions
    // sit under its three button slots.
    const float third = (float) (kModeGroup.getWidth() / 3);
    text (g, fonts.regularAt (19.0f), "BYPASS", { mode.getX(), mode.getBottom() + 14, third, 24 }, juce::Justification::centred, kIvoryDim, 0.25f);
    text (g, fonts.regularAt (19.0f), "SHEEN", { mode.getX() + third, mode.getBottom() + 14, third, 24 }, juce::Justification::centred, kIvoryDim, 0.25f);
    text (g, fonts.regularAt (19.0f), "PUSH", { mode.getX() + 2 * third, mode.getBottom() + 14, third, 24 }, juce::Justification::centred, kIvoryDim, 0.25f);

    // A quiet badge in the lower centre.
    engraved (g, fonts.regularAt (22.0f), juce::String (juce::CharPointer_UTF8 ("96 kHz  \xc2\xb7  LSTM")), { mode.getX(), 850, mode.getWidth(), 30 },
              juce::Justification::centred, Colour (0xff5f5b52), 0.3f);

    // Knobs: bodies, scales, captions and value windows.
    knobBody (g, fonts, kDriveKnob, "-12", "+12");
    // All three knob bodies are drawn on the background; only the pointer and lit arc change, in
    // drawKnobFrame.
    knobBody (g, fonts, kMixKnob, "DRY", "WET");
    knobBody (g, fonts, kOutputKnob, "-", "+");
    // DRIVE sits above its knob at y 236; MIX and OUTPUT are left-aligned at x 2206, centred
    // vertically on their knobs.
    engraved (g, fonts.boldAt (34.0f), "DRIVE", { (float) kDriveKnob.getX(), 236, (float) kDriveKnob.getWidth(), 40 }, juce::Justification::centred, kIvory, 0.25f);
    engraved (g, fonts.boldAt (30.0f), "MIX", { 2206, (float) kMixKnob.getCentreY() - 20, 200, 40 }, juce::Justification::centredLeft, kIvory, 0.25f);
    engraved (g, fonts.boldAt (30.0f), "OUTPUT", { 2206, (float) kOutputKnob.getCentreY() - 20, 200, 40 }, juce::Justification::centredLeft, kIvory, 0.25f);
    // Each window is shifted from its knob's centre by the given number of pixels.
    valueWindow (g, kDriveKnob, 1);
    valueWindow (g, kMixKnob, 8);
    valueWindow (g, kOutputKnob, 13);

    return image;
}

juce::Image drawKnobFrame (int size, int frame, int numFrames)
{
    // The frame is transparent except for the arc and pointer, so it sits over the knob body; the
    // same KnobGeometry places both.
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    const KnobGeometry k ((float) size);
    const juce::Point<float> c (k.centre, k.centre);
    // Fraction of the sweep: with 5 frames, frame 2 gives p 0.5. A single frame gives 0 instead of
    // dividing by zero.
    const float p = numFrames > 1 ? (float) frame / (float) (numFrames - 1) : 0.0f;
    const float angle = KnobGeometry::kStartAngle + (KnobGeometry::kEndAngle - KnobGeometry::kStartAngle) * p;

    // Lit value arc with a soft glow.
    if (p > 0.0f)
    {
        juce::Path arc;
        // The arc runs from kStartAngle to this frame's angle, so frame 0 draws none.
        arc.addCentredArc (c.x, c.y, k.arcRadius, k.arcRadius, 0.0f, KnobGeometry::kStartAngle, angle, true);
        g.setColour (kAmber.withAlpha (0.22f));
        // A wide translucent stroke (arcWidth + 8) under the solid one (arcWidth - 2) makes the
        // glow; the solid stroke matches the groove's inner stroke.
        g.strokePath (arc, juce::PathStrokeType (k.arcWidth + 8, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (kAmber);
        g.strokePath (arc, juce::PathStrokeType (k.arcWidth - 2, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Pointer line on the cap.
    const float capR = k.capRadius * 0.84f;
    // Shadow copy 2 px lower and slightly thicker, drawn before the ivory line.
    g.setColour (Colour (0x80000000));
    g.drawLine ({ polar (c, capR * 0.35f, angle).translated (0, 2), polar (c, capR * 0.93f, angle).translated (0, 2) }, std::max (5.0f, capR * 0.06f));
    g.setColour (kIvory);
    g.drawLine ({ polar (c, capR * 0.35f, angle), polar (c, capR * 0.93f, angle) }, std::max (4.0f, capR * 0.05f));
    return image;
}

juce::Image drawNeedleFrame (int stopColumn)
{
    juce::Image image (juce::Image::ARGB, kNeedleVu.getWidth(), kNeedleVu.getHeight(), true);
    juce::Graphics g (image);
    // stopColumn is in the needle image's own coordinates, the same space as kNeedleVu's face.
    const float x = (float) stopColumn;
    // Integer-aligned columns keep the needle's opaque span identical at both stops.
    g.setColour (Colour (0xff151515));
    // Dark column 3 px wide from y 22 down to the image bottom, with the red tip then painted over
    // its top 40 px.
    g.fillRect (x, 22.0f, 3.0f, (float) kNeedleVu.getHeight() - 22.0f);
    g.setColour (kRed);
    g.fillRect (x, 22.0f, 3.0f, 40.0f);
    return image;
}

juce::Image drawGlass (const Fonts& fonts)
{
    juce::Image image (juce::Image::ARGB, kGlassVu.getWidth(), kGlassVu.getHeight(), true);
    juce::Graphics g (image);
    const auto outer = juce::Rectangle<float> (0, 0, (float) kGlassVu.getWidth(), (float) kGlassVu.getHeight()).reduced (4);
    // The needle window moved into the glass image's coordinates, by subtracting kGlassVu's
    // origin.
    const auto window = kNeedleVu.toFloat().translated ((float) -kGlassVu.getX(), (float) -kGlassVu.getY());

    // Bezel: a ring of dark metal around the window.
    juce::Path ring;
    ring.addRoundedRectangle (outer, 22.0f);
    // Even-odd filling makes the inner rectangle a hole, so only the ring between outer and window
    // is painted. The flag applies to the whole path when filled.
    ring.setUsingNonZeroWinding (false);
    ring.addRoundedRectangle (window, 6.0f);
    juce::ColourGradient metal (Colour (0xff47484e), 0, outer.getY(), Colour (0xff121315), 0, outer.getBottom(), false);
    g.setGradientFill (metal);
    g.fillPath (ring);
    g.setColour (Colour (0x50ffffff));
    g.drawRoundedRectangle (outer.reduced (1.5f), 21.0f, 2.0f);
    g.setColour (Colour (0xff050505));
    // A dark 4-px border just outside the window, at the inner edge of the bezel.
    g.drawRoundedRectangle (window.expanded (2), 7.0f, 4.0f);

    // Screws inset near the four corners of the bezel, all turned the same way.
    for (auto p : { juce::Point<float> (22, 22), juce::Point<float> (outer.getRight() - 18, 22),
                    juce::Point<float> (22, outer.getBottom() - 18), juce::Point<float> (outer.getRight() - 18, outer.getBottom() - 18) })
        screw (g, p, 8.0f, 0.6f);

    text (g, fonts.boldAt (24.0f), "INPUT", { window.getX(), window.getBottom() + 18, window.getWidth(), 30 }, juce::Justification::centred, kIvory, 0.4f);

    // Glass: shade under the top edge and one diagonal reflection.
    g.saveState();
    // The clip keeps the shade and glare inside the window; restoreState below removes it before
    // returning.
    g.reduceClipRegion (window.toNearestInt());
    juce::ColourGradient shade (Colour (0x66000000), 0, window.getY(), Colour (0x00000000), 0, window.getY() + 40, false);
    g.setGradientFill (shade);
    g.fillRect (window);
    juce::Path glare;
    // A slanted quadrilateral: 190 px wide along the top, leaning left towards the bottom. Its
    // part left of the window is cut off by the clip.
    glare.startNewSubPath (window.getX() + 40, window.getY());
    glare.lineTo (window.getX() + 230, window.getY());
    glare.lineTo (window.getX() + 80, window.getBottom());
    glare.lineTo (window.getX() - 110, window.getBottom());
    glare.closeSubPath();
    juce::ColourGradient sheen (Colour (0x24ffffff), window.getX(), window.getY(), Colour (0x04ffffff), window.getX() + 160, window.getBottom(), false);
    g.setGradientFill (sheen);
    g.fillPath (glare);
    g.restoreState();
    return image;
}

juce::Image drawModeGroupFrame (const Fonts& fonts, int selected)
{
    juce::Image image (juce::Image::ARGB, kModeGroup.getWidth(), kModeGroup.getHeight(), true);
    juce::Graphics g (image);
    // Integer third of the group width; each button slot is one third, inset by 6 px.
    const int third = kModeGroup.getWidth() / 3;
    const char* labels[] = { "IN/OUT", "REC", "MOD" };

    for (int i = 0; i < 3; ++i)
    {
        const bool lit = i == selected;
        const auto r = juce::Rectangle<float> ((float) (i * third), 0, (float) third, (float) kModeGroup.getHeight()).reduced (6, 6);
        // The selected button is drawn both pressed and lit; a selected value outside 0 to 2
        // leaves all three unlit.
        plateButton (g, r, 12.0f, lit, lit);

        // The LED follows the pressed face's 1.5-px drop so it stays in place on the button.
        const juce::Point<float> led (r.getCentreX(), r.getY() + 34 + (lit ? 1.5f : 0.0f));
        const Colour lamp = i == 0 ? kRed : kAmber;
        if (lit)
        {
            // Four translucent discs, 48 px down to 21 px wide, drawn largest first. Their alpha
            // stacks, so the halo is brightest near the lamp.
            for (int k = 4; k >= 1; --k)
            {
                g.setColour (lamp.withAlpha (0.09f));
                g.fillEllipse (juce::Rectangle<float> (12.0f + 9.0f * (float) k, 12.0f + 9.0f * (float) k).withCentre (led));
            }
        }
        g.setColour (Colour (0xff070707));
        g.fillEllipse (juce::Rectangle<float> (22, 22).withCentre (led));
        // The radial bulb gradient is bright on a lit lamp and much darker on an unlit one.
        juce::ColourGradient bulb (lit ? lamp.brighter (0.6f) : lamp.darker (2.2f), led.x - 4, led.y - 5,
                                   lit ? lamp : lamp.darker (3.0f), led.x + 6, led.y + 8, true);
        g.setGradientFill (bulb);
        g.fillEllipse (juce::Rectangle<float> (17, 17).withCentre (led));

        // The label sits 56 px below the slot top, 48 px tall, and drops with the face when lit.
        engraved (g, fonts.boldAt (34.0f), labels[i], r.withTrimmedTop (56).withHeight (48).translated (0, lit ? 1.5f : 0.0f),
                  juce::Justification::centred, lit ? Colour (0xfff6efe0) : kIvoryDim, 0.12f);
    }
    return image;
}

namespace
{
// Numbers 1 to 7 each have an icon; any other number draws nothing.
void buttonIcon (juce::Graphics& g, const Fonts& fonts, int number, juce::Rectangle<float> r, Colour colour)
{
    const auto c = r.getCentre();
    g.setColour (colour);
    switch (number)
    {
        case 1:
        case 2:
        {
            // A curved arrow: counter-clockwise for undo, clockwise for redo.
            const float dir = number == 1 ? 1.0f : -1.0f;
            juce::Path arc;
            // dir mirrors the sweep: number 1 runs from -1.25 to 1.55 rad, and number 2 from 1.25
            // to -1.55.
            arc.addCentredArc (c.x, c.y + 4, 15, 13, 0.0f, dir * -1.25f, dir * 1.55f, true);
            g.strokePath (arc, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            // The arrowhead goes at the arc's starting end; multiplying its x offsets by dir
            // mirrors it for redo.
            const auto tip = polar ({ c.x, c.y + 4 }, 15.0f, dir * -1.25f);
            juce::Path head;
            head.addTriangle (tip.x - dir * 9, tip.y - 2, tip.x + dir * 5, tip.y - 9, tip.x + dir * 4, tip.y + 7);
            g.fillPath (head);
            break;
        }
        case 3: text (g, fonts.boldAt (34.0f), "A", r, juce::Justification::centred, colour); break;
        case 6: text (g, fonts.boldAt (34.0f), "B", r, juce::Justification::centred, colour); break;
        case 4:
        case 5:
        {
            // Two letters: the first in the left 36% of the rect, the second in the right 36%,
            // each pulled 6 px inward. Icon 4 reads A to B and icon 5 reads B to A; the arrow
            // points right in both.
            text (g, fonts.boldAt (22.0f), number == 4 ? "A" : "B", r.withWidth (r.getWidth() * 0.36f).translated (6, 0), juce::Justification::centred, colour);
            text (g, fonts.boldAt (22.0f), number == 4 ? "B" : "A", r.withTrimmedLeft (r.getWidth() * 0.64f).translated (-6, 0), juce::Justification::centred, colour);
            juce::Path arrow;
            arrow.addArrow ({ c.x - 9, c.y, c.x + 11, c.y }, 3.0f, 11.0f, 8.0f);
            g.fillPath (arrow);
            break;
        }
        case 7:
        {
            // A gear.
            juce::Path gear;
            // 16 segments alternate between radius 17 and 12.5. Each is a chord at one radius, and
            // the jumps between radii form the tooth flanks.
            const int teeth = 8;
            for (int i = 0; i < teeth * 2; ++i)
            {
                const float a0 = juce::MathConstants<float>::twoPi * (float) i / (float) (teeth * 2);
                const float a1 = juce::MathConstants<float>::twoPi * (float) (i + 1) / (float) (teeth * 2);
                const float radius = i % 2 == 0 ? 17.0f : 12.5f;
                const auto p0 = polar (c, radius, a0), p1 = polar (c, radius, a1);
                // The first point starts the path; later points extend it, so the outline is one
                // closed loop.
                if (i == 0)
                    gear.startNewSubPath (p0);
                else
                    gear.lineTo (p0);
                gear.lineTo (p1);
            }
            gear.closeSubPath();
            gear.addEllipse (juce::Rectangle<float> (11, 11).withCentre (c));
            // Even-odd filling turns the centre ellipse into a hole.
            gear.setUsingNonZeroWinding (false);
            g.fillPath (gear);
            break;
        }
        default: break;
    }
}
} // namespace

juce::Image drawHeaderButtonFrame (const Fonts& fonts, int number, juce::Rectangle<int> bounds, int frame)
{
    juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
    juce::Graphics g (image);
    // Frames: 0 is plain, 1 is partly lit with a faint glow, 2 is pressed, and 3 is fully lit in
    // amber with a stronger glow; plateButton's lit body is used only for frame 3.
    const bool pressed = frame == 2;
    const bool lit = frame == 3 || frame == 1;
    const auto r = juce::Rectangle<float> (0, 0, (float) bounds.getWidth(), (float) bounds.getHeight()).reduced (3);
    plateButton (g, r, 10.0f, pressed, frame == 3);

    // Frame 1's icon colour is halfway between amber and ivory.
    const Colour colour = frame == 3 ? kAmber : frame == 1 ? kAmber.interpolatedWith (kIvory, 0.5f) : kIvory;
    if (lit)
    {
        g.setColour (kAmber.withAlpha (frame == 3 ? 0.16f : 0.08f));
        g.fillRoundedRectangle (r.reduced (6), 8.0f);
    }
    // A pressed icon drops 1.5 px with the button face.
    buttonIcon (g, fonts, number, r.translated (0, pressed ? 1.5f : 0.0f), colour);
    return image;
}
} // namespace panelart
