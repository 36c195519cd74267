/*
 * Implements the kit's look-and-feel. apply installs the theme's typeface and maps its palette
 * onto JUCE and kit colour IDs; the draw overrides then read these back through findColour, so
 * re-running apply after changing the theme recolours every control drawn here. Font heights and
 * menu geometry are multiplied by uiScale, and menu geometry comes from metrics. Each control
 * painter here dims itself when disabled through ScopedDisabledDim. Tooltips share one layout and
 * placement path parameterised by a TooltipStyle. The zor subclass loads its palette from embedded
 * JSON, re-runs apply, then overrides tooltip and selection colours.
 */
#include "ui/kit/LookAndFeel.h"

#include "ui/kit/TextTrim.h"
#include "ui/kit/TextWidth.h"
#include "BinaryData.h"

namespace keldane
{
namespace
{
// Clamping width and height to zero keeps rectangles from inverting when a component is smaller
// than the insets; a 0 px wide button gives w = -1, clamped to 0.
juce::Rectangle<float> nonNegative (float x, float y, float w, float h)
{
    return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
}

// Popup menus store their background with alpha 0.99; this restores full opacity for the painted
// fill.
juce::Colour opaque (juce::Colour c) { return c.withAlpha (1.0f); }

// Returns null when the slider does not also derive from SliderDrawing; callers treat null as no
// hints.
const SliderDrawing* drawingOf (juce::Slider& s) { return dynamic_cast<const SliderDrawing*> (&s); }
} // namespace

// Bright colours are darkened and dark ones brightened so feedback stays visible on either; down
// is checked first, so a pressed button gets the stronger 0.28 step rather than the 0.12 hover
// step.
juce::Colour buttonStateColour (juce::Colour c, bool highlighted, bool down)
{
    if (down)
        return c.getPerceivedBrightness() > 0.5f ? c.darker (0.28f) : c.brighter (0.28f);
    if (highlighted)
        return c.getPerceivedBrightness() > 0.5f ? c.darker (0.12f) : c.brighter (0.12f);
    return c;
}

// Enabled state is read once at construction; a disabled component is painted into a 40% opacity
// layer, and the destructor ends the layer only if it began one, so it must be declared before the
// drawing it dims.
LookAndFeel::ScopedDisabledDim::ScopedDisabledDim (juce::Graphics& graphics, const juce::Component& c)
    : g (graphics), active (! c.isEnabled())
{
    if (active)
        g.beginTransparencyLayer (0.4f);
}

LookAndFeel::ScopedDisabledDim::~ScopedDisabledDim()
{
    if (active)
        g.endTransparencyLayer();
}

// The scale is clamped above zero so fonts and sizes derived from it never collapse or go
// negative.
LookAndFeel::LookAndFeel (float scale)
    : uiScale (juce::jmax (scale, 0.01f))
{
    apply();
}

LookAndFeel::~LookAndFeel()
{
    theme.strongTypeface = nullptr;
    theme.typeface = nullptr;
}

void LookAndFeel::apply()
{
    // Without a theme typeface the kit sans face is used; setting it on the default look-and-feel
    // too changes that global instance, so components using it get the same face.
    const auto face = theme.typeface != nullptr ? theme.typeface : fonts::sans();
    setDefaultSansSerifTypeface (face);
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypeface (face);

    const auto& p = theme.palette();
    // The base palette's border wins over the outline colour when a base palette is present.
    const auto border = theme.base ? theme.base->border : p.outline;

    // The nine entries follow JUCE's ColourScheme order: window background, widget background,
    // menu background, outline, default text, default fill, highlighted text, highlighted fill,
    // menu text.
    setColourScheme ({ p.background, p.menu, p.menu, p.outline, p.text, p.accent, p.background, p.accent, p.text });

    const auto [selectionFill, selectionText] = detail::selectionColours (
        detail::Rgb::of (p.menu), detail::Rgb::of (p.accent), detail::Rgb::of (p.text), detail::Rgb::of (p.background));

    // Applied after the colour scheme, so for any ID listed here these values replace what the
    // scheme set.
    const std::pair<int, juce::Colour> colours[] = {
        { juce::ResizableWindow::backgroundColourId, p.background },
        { juce::PopupMenu::backgroundColourId, p.menu.withAlpha (0.99f) },
        { juce::PopupMenu::textColourId, p.text },
        { juce::PopupMenu::highlightedBackgroundColourId, p.menu.overlaidWith (p.accent.withAlpha (0.43f)) },
        { juce::PopupMenu::highlightedTextColourId, p.onHighlight },
        { borderColourId, border },
        { separatorColourId, p.text.withAlpha (0.2f) },
        { accentAltColourId, p.accent },
        { faintTextColourId, p.textDim.withAlpha (0.4f) },
        { veilColourId, p.background.withAlpha (0.25f) },
        { openSubMenuColourId, p.text.withAlpha (0.16f) },
        { juce::Slider::rotarySliderFillColourId, p.accent },
        { juce::Slider::rotarySliderOutlineColourId, p.outline },
        { juce::Slider::thumbColourId, p.onHighlight },
        { juce::Slider::trackColourId, p.accent },
        { juce::Slider::backgroundColourId, p.outline },
        { juce::Slider::textBoxTextColourId, p.text },
        { juce::Slider::textBoxBackgroundColourId, p.menu },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::Label::textWhenEditingColourId, p.text },
        { juce::Label::backgroundWhenEditingColourId, p.menu },
        { juce::TextEditor::textColourId, p.text },
        { juce::TextEditor::backgroundColourId, p.menu },
        { juce::TextEditor::highlightColourId, selectionFill.colour() },
        { juce::TextEditor::highlightedTextColourId, selectionText.colour() },
        { juce::CaretComponent::caretColourId, p.text },
        { juce::Label::textColourId, p.text },
        { juce::HyperlinkButton::textColourId, p.accent },
        { juce::TextButton::buttonColourId, p.menu },
        { juce::TextButton::buttonOnColourId, p.accent },
        { juce::TextButton::textColourOffId, p.text },
        { juce::TextButton::textColourOnId, p.background },
        { juce::ToggleButton::textColourId, p.text },
        { juce::ToggleButton::tickColourId, p.accent },
        { juce::ToggleButton::tickDisabledColourId, p.outline },
        { juce::ComboBox::backgroundColourId, p.menu },
        { juce::ComboBox::textColourId, p.text },
        { juce::ComboBox::outlineColourId, p.outline },
        { juce::ComboBox::arrowColourId, p.textDim },
        { juce::TooltipWindow::backgroundColourId, p.menu },
        { juce::TooltipWindow::textColourId, p.text },
        { juce::TooltipWindow::outlineColourId, border },
        { juce::BubbleComponent::backgroundColourId, p.menu },
        { juce::BubbleComponent::outlineColourId, p.outline },
        { accentColourId, p.accent },
        { activateColourId, p.activate },
        { deactivateColourId, p.deactivate },
        { okColourId, p.ok },
        { reductionColourId, p.accent },
        { backgroundShadeColourId, p.background.darker (0.35f) },
        { warningColourId, p.warning },
        { errorColourId, p.error },
        { meterWarnColourId, p.meterWarn },
        { meterHotColourId, p.meterHot },
        { scopeTraceColourId, juce::Colours::limegreen },
        { scopeBackgroundColourId, juce::Colours::black },
        { scopeGraticuleColourId, juce::Colour (0xff5a5a5a) },
    };
    for (const auto& [id, colour] : colours)
        setColour (id, colour);
}

// --- Widgets ----------------------------------------------------------------

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                        bool highlighted, bool down)
{
    const ScopedDisabledDim dim (g, button);
    // Half-pixel inset puts the 1 px outline on pixel centres inside the bounds.
    const auto r = nonNegative (0.5f, 0.5f, (float) button.getWidth() - 1.0f, (float) button.getHeight() - 1.0f);
    g.setColour (buttonStateColour (background, highlighted, down));
    g.fillRoundedRectangle (r, 4.0f);
    // The outline borrows the combo box outline colour at 40% alpha, so buttons and combo boxes
    // share one outline setting.
    g.setColour (button.findColour (juce::ComboBox::outlineColourId).withMultipliedAlpha (0.4f));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return theme.font (13.0f * uiScale);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const ScopedDisabledDim dim (g, button);
    // Text is compared against the state-adjusted buttonColourId; if their perceived brightness
    // differs by less than 0.4 it is swapped for a contrasting colour. Example: text 0.5 on a 0.6
    // background differs by 0.1 and is replaced.
    const auto b = buttonStateColour (button.findColour (juce::TextButton::buttonColourId), highlighted, down);
    auto t = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if (std::abs (t.getPerceivedBrightness() - b.getPerceivedBrightness()) < 0.4f)
        t = b.contrasting (1.0f);

    const auto font = getTextButtonFont (button, button.getHeight());
    g.setColour (t);
    g.setFont (font);

    // Example: a 100x30 button with a 13 px font gives yIndent min(4, 9) = 4, cornerSize 15,
    // fontHeight 8, side indents min(8, 9) = 8, text width 84, up to two lines.
    const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
    const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // Connected edges use a quarter of cornerSize instead of half, so text can sit closer to a
    // joined neighbour.
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int width = button.getWidth() - leftIndent - rightIndent;
    // Nothing is drawn when the indents consume the whole width.
    if (width > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, width, button.getHeight() - 2 * yIndent,
                          juce::Justification::centred, 2);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool)
{
    const ScopedDisabledDim dim (g, button);
    // The box is at most 18 px square and vertically centred; the tick is a second square inset 3
    // px inside it.
    const float box = (float) juce::jmin (button.getHeight(), 18);
    const float top = ((float) button.getHeight() - box) / 2.0f;
    g.setColour (button.findColour (juce::ToggleButton::tickDisabledColourId));
    g.fillRoundedRectangle (0.0f, top, box, box, 3.0f);
    if (button.getToggleState())
    {
        g.setColour (button.findColour (juce::ToggleButton::tickColourId));
        g.fillRoundedRectangle (nonNegative (3.0f, top + 3.0f, box - 6.0f, box - 6.0f), 1.8f);
    }
    if (highlighted)
    {
        g.setColour (button.findColour (juce::ToggleButton::tickColourId).withMultipliedAlpha (0.3f));
        g.drawRoundedRectangle (0.0f, top, box, box, 3.0f, 1.0f);
    }
    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (theme.font (13.0f * uiScale));
    auto textArea = button.getLocalBounds();
    // Text starts 6 px right of the box, clamped to the right edge so a narrow button never gets a
    // negative-width text area.
    textArea.setLeft (juce::jmin (textArea.getRight(), (int) box + 6));
    g.drawFittedText (button.getButtonText(), textArea, juce::Justification::centredLeft, 1);
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const ScopedDisabledDim dim (g, box);
    // Same half-pixel inset and 4 px corners as text buttons.
    const auto r = nonNegative (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (r, 4.0f, 1.0f);

    juce::Path arrow;
    const float w = (float) width, h = (float) height;
    // An 8 px wide, 5.5 px tall downward triangle placed 8 to 16 px from the right edge, centred
    // vertically.
    arrow.addTriangle (w - 16.0f, h / 2 - 2.5f, w - 8.0f, h / 2 - 2.5f, w - 12.0f, h / 2 + 3.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow);
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&) { return theme.font (13.0f * uiScale); }
juce::Font LookAndFeel::getLabelFont (juce::Label&) { return theme.font (13.0f * uiScale); }

void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const ScopedDisabledDim dim (g, label);
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    // While editing, drawing falls back to the V2 label painter, after the background fill above.
    if (label.isBeingEdited())
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }
    auto font = theme.font (13.0f * uiScale);
    // lcHeading switches to the strong font 2 px larger; lcOwnFont is checked afterwards, so the
    // label's own font wins over both.
    if ((bool) label.getProperties().getWithDefault ("lcHeading", false))
        font = theme.strongFont (13.0f * uiScale + 2.0f);
    if ((bool) label.getProperties().getWithDefault ("lcOwnFont", false))
        font = label.getFont();
    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (font);
    // One line only, squeezed horizontally down to 10% before the text is truncated.
    g.drawFittedText (label.getText(), label.getLocalBounds(), label.getJustificationType(), 1, 0.1f);
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float pos, float, float,
                                    juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const ScopedDisabledDim dim (g, slider);
    const auto bg = slider.findColour (juce::Slider::backgroundColourId);
    const auto track = slider.findColour (juce::Slider::trackColourId);
    const auto thumb = slider.findColour (juce::Slider::thumbColourId);
    const bool vertical = style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical;
    const auto* hints = drawingOf (slider);
    const bool reversed = hints != nullptr && hints->invertDrag;
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    // invertDrag reflects the position about the track centre: with x 10 and width 100, pos 30
    // becomes 90.
    if (reversed)
        pos = vertical ? 2 * fy + fh - pos : 2 * fx + fw - pos;

    if (vertical)
    {
        const float cx = fx + fw / 2;
        g.setColour (bg);
        g.fillRoundedRectangle (cx - 2, fy, 4, fh, 2.0f);
        g.setColour (track);
        // Vertical fill normally runs from the thumb down to the bottom; reversed, it runs from
        // the top down to the thumb.
        g.fillRoundedRectangle (reversed ? nonNegative (cx - 2, fy, 4, pos - fy) : nonNegative (cx - 2, pos, 4, fy + fh - pos), 2.0f);
        g.setColour (thumb);
        g.fillEllipse (cx - 7, pos - 7, 14, 14);
    }
    else
    {
        const float cy = fy + fh / 2;
        g.setColour (bg);
        g.fillRoundedRectangle (fx, cy - 2, fw, 4, 2.0f);
        g.setColour (track);
        // Horizontal fill normally runs from the left to the thumb; reversed, from the thumb to
        // the right end.
        g.fillRoundedRectangle (reversed ? nonNegative (pos, cy - 2, fx + fw - pos, 4) : nonNegative (fx, cy - 2, pos - fx, 4), 2.0f);
        g.setColour (thumb);
        g.fillEllipse (pos - 7, cy - 7, 14, 14);
    }
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float q,
                                    float a0, float a1, juce::Slider& slider)
{
    const ScopedDisabledDim dim (g, slider);
    const auto* hints = drawingOf (slider);
    if (hints != nullptr && hints->invertDrag)
        q = 1.0f - q;

    // A 4 px margin on each side; R is the knob radius, the stroke is 12% of R (at least 2 px),
    // and the arc radius ar puts the stroke's outer edge at R.
    const float w = (float) juce::jmax (0, width - 8), h = (float) juce::jmax (0, height - 8);
    const float R = juce::jmin (w, h) / 2;
    const float lw = juce::jmax (0.12f * R, 2.0f);
    const float ar = R - lw / 2;
    const juce::Point<float> c ((float) x + 4 + w / 2, (float) y + 4 + h / 2);
    const juce::PathStrokeType stroke (lw, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    auto arc = [&] (float from, float to, juce::Colour colour)
    {
        juce::Path p;
        p.addCentredArc (c.x, c.y, ar, ar, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (p, stroke);
    };

    // d = 2ar - lw is the diameter at the stroke's inner edge, so the filled disc sits inside the
    // arc.
    const float d = 2 * ar - lw;
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.fillEllipse (c.x - d / 2, c.y - d / 2, juce::jmax (0.0f, d), juce::jmax (0.0f, d));
    arc (a0, a1, slider.findColour (juce::Slider::rotarySliderOutlineColourId));

    // Example: a0 -2.4, a1 2.4, q 0.75 gives av = 1.2 radians, measured clockwise from the top.
    const float av = a0 + q * (a1 - a0);
    float ao = av;
    bool bipolar = false;
    // A non-negative originProportion makes the knob bipolar: the origin angle is mirrored like
    // the value when drag is inverted.
    if (hints != nullptr && hints->originProportion >= 0.0)
    {
        const float o = (float) (hints->invertDrag ? 1.0 - hints->originProportion : hints->originProportion);
        ao = a0 + o * (a1 - a0);
        bipolar = true;
    }
    // Solid fill covers a0 up to the lower of origin and value; in the unipolar case ao equals av,
    // so this is the whole value arc.
    const float lo = juce::jmin (ao, av);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    if (lo > a0)
        arc (a0, lo, fill);
    const auto thumb = slider.findColour (juce::Slider::thumbColourId);
    if (bipolar)
    {
        // Between origin and value the fill is drawn at 45% alpha, skipped when they nearly
        // coincide.
        if (std::abs (ao - av) > 0.001f)
            arc (lo, juce::jmax (ao, av), fill.withMultipliedAlpha (0.45f));
        juce::Path mark;
        // The origin mark is a short bar centred on the arc at the top, rotated to the origin
        // angle about the centre.
        mark.addRoundedRectangle (-0.35f * lw, -lw / 2 - ar, 0.7f * lw, lw, 0.35f * lw);
        g.setColour (thumb);
        g.fillPath (mark, juce::AffineTransform::rotation (ao).translated (c));
    }
    const float pw = juce::jmax (0.1f * R, 2.0f);
    juce::Path pointer;
    // The pointer runs from just inside the stroke, lw - R, to half a radius toward the centre,
    // rotated to the value angle.
    pointer.addRoundedRectangle (-pw / 2, lw - R, pw, R / 2, pw / 2);
    g.setColour (thumb);
    g.fillPath (pointer, juce::AffineTransform::rotation (av).translated (c));
}

// --- Tooltips ---------------------------------------------------------------

juce::TextLayout LookAndFeel::tooltipLayout (const juce::String& text, const TooltipStyle& style) const
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.append (text, theme.font (style.fontHeight * uiScale), findColour (juce::TooltipWindow::textColourId));
    juce::TextLayout layout;
    // Tooltip text wraps at 280 units scaled by uiScale.
    layout.createLayout (s, 280.0f * uiScale);
    return layout;
}

juce::TextLayout LookAndFeel::tooltipLayout (const juce::String& text) const
{
    return tooltipLayout (text, kitTooltip);
}

juce::Rectangle<int> LookAndFeel::tooltipBounds (const juce::String& text, juce::Point<int> m, juce::Rectangle<int> A,
                                                  const TooltipStyle& style) const
{
    const auto layout = tooltipLayout (text, style);
    const float fw = layout.getWidth() + 2 * style.padX * uiScale;
    const float fh = layout.getHeight() + 2 * style.padY * uiScale;
    // roundUp chooses ceil, so a style can never cut off a fraction of a pixel of text; otherwise
    // the size is rounded.
    int w = style.roundUp ? (int) std::ceil (fw) : juce::roundToInt (fw);
    int h = style.roundUp ? (int) std::ceil (fh) : juce::roundToInt (fh);
    const int gap = juce::roundToInt (style.gap * uiScale);

    // The box goes on the side of the cursor facing the area's centre. Example: area 1000x800 at
    // the origin, cursor (900, 100), box 200x40, gap 8 gives x = 900 - 208 = 692 and y = 108.
    int x = A.getX() + A.getWidth() / 2 >= m.x ? m.x + gap : m.x - (w + gap);
    int y = A.getY() + A.getHeight() / 2 >= m.y ? m.y + gap : m.y - (h + gap);
    // Size is first capped to the area, then the position is clamped so the box stays inside it.
    w = juce::jmin (w, A.getWidth());
    h = juce::jmin (h, A.getHeight());
    x = x < A.getX() ? A.getX() : juce::jmin (x, A.getX() + juce::jmax (0, A.getWidth() - w));
    y = y < A.getY() ? A.getY() : juce::jmin (y, A.getY() + juce::jmax (0, A.getHeight() - h));
    return { x, y, w, h };
}

juce::Rectangle<int> LookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> m, juce::Rectangle<int> A)
{
    return tooltipBounds (text, m, A, kitTooltip);
}

void LookAndFeel::paintTooltip (juce::Graphics& g, const juce::String& text, int width, int height, const TooltipStyle& style)
{
    const float W = (float) width, H = (float) height, cr = metrics.menuCornerRadius * uiScale;
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, W, H, cr);
    const float t = metrics.menuBorderWidth * uiScale;
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // The outline is inset by half its width so the whole stroke stays within the tooltip bounds.
    g.drawRoundedRectangle (nonNegative (t / 2, t / 2, W - t, H - t), cr, t);
    const float px = style.padX * uiScale, py = style.padY * uiScale;
    // The layout is rebuilt from the style on each paint, matching the size tooltipBounds
    // computed.
    tooltipLayout (text, style).draw (g, nonNegative (px, py, W - 2 * px, H - 2 * py));
}

void LookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    paintTooltip (g, text, width, height, kitTooltip);
}

// --- Popup menus ------------------------------------------------------------

juce::Font LookAndFeel::getPopupMenuFont()
{
    return theme.font (20.0f * uiScale);
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const float cr = metrics.menuCornerRadius * uiScale, t = metrics.menuBorderWidth * uiScale;
    g.setColour (opaque (findColour (juce::PopupMenu::backgroundColourId)));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, cr);
    g.setColour (findColour (borderColourId));
    // Border inset by half its width, so it sits fully inside the menu window.
    g.drawRoundedRectangle (nonNegative (t / 2, t / 2, (float) width - t, (float) height - t), cr, t);
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                     bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                     const juce::String&, const juce::Drawable*, const juce::Colour* textColour)
{
    const float s = uiScale;
    if (isSeparator)
    {
        const int inset = juce::roundToInt (metrics.separatorInset * s);
        const float t = metrics.menuBorderWidth * s;
        g.setColour (findColour (separatorColourId));
        // A separator is a line of border width, centred vertically and inset from both sides.
        g.fillRect ((float) (area.getX() + inset), (float) area.getY() + ((float) area.getHeight() - t) / 2,
                    (float) juce::jmax (0, area.getWidth() - 2 * inset), t);
        return;
    }

    const int dx = juce::roundToInt (metrics.highlightInsetX * s), dy = juce::roundToInt (metrics.highlightInsetY * s);
    // Insets are capped at half the row size so reduced never inverts the rectangle.
    auto r = area.reduced (juce::jmin (dx, area.getWidth() / 2), juce::jmin (dy, area.getHeight() / 2));

    juce::Colour tc;
    // subMenuOpen is set only inside drawPopupMenuItemWithSubMenuState; while it is set, the row
    // gets the open-submenu tint instead of the hover highlight.
    if (! metrics.subMenuOpen && isActive && isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRoundedRectangle (r.toFloat(), metrics.highlightCornerRadius * s);
        tc = findColour (juce::PopupMenu::highlightedTextColourId);
    }
    else if (metrics.subMenuOpen && isActive)
    {
        g.setColour (findColour (openSubMenuColourId));
        g.fillRoundedRectangle (r.toFloat(), metrics.highlightCornerRadius * s);
        tc = findColour (juce::PopupMenu::textColourId);
    }
    else
    {
        tc = findColour (juce::PopupMenu::textColourId);
        if (! isActive)
            tc = tc.withAlpha (0.4f);
    }
    // An explicit item colour overrides every state colour chosen above.
    if (textColour != nullptr)
        tc = *textColour;

    const auto glyphColour = tc.withMultipliedAlpha (metrics.glyphAlpha);
    if (hasSubMenu)
    {
        // A right-pointing triangle placed subMenuArrowMargin in from the highlight's right edge.
        const float x = (float) r.getRight() - metrics.subMenuArrowMargin * s;
        const float cy = (float) (r.getY() + r.getHeight() / 2);
        const float h = metrics.subMenuArrowHeight * s;
        juce::Path arrow;
        arrow.addTriangle (x, cy - h / 2, x, cy + h / 2, x + metrics.subMenuArrowWidth * s, cy);
        g.setColour (glyphColour);
        g.fillPath (arrow);
    }

    const int pad = juce::roundToInt (metrics.menuTextPadding * s);
    // Text starts after the padding and the tick column; the column is capped by the available
    // width so textW never goes negative.
    const int avail = juce::jmax (0, r.getWidth() - 2 * pad);
    const int tick = juce::jmin (avail, juce::roundToInt (metrics.tickColumnWidth * s));
    const int tx = r.getX() + pad + tick;
    const int textW = avail - tick;

    if (isTicked && ! hasSubMenu)
    {
        const float w = metrics.tickSize * s, h = 0.75f * w;
        // The tick is centred between the row's left edge and the start of the text.
        const float x0 = (float) (area.getX() + tx) / 2 - w / 2;
        const float y0 = (float) (r.getY() + r.getHeight() / 2) - h / 2;
        juce::Path mark;
        mark.startNewSubPath (x0, y0 + 0.55f * h);
        mark.lineTo (x0 + 0.35f * w, y0 + h);
        mark.lineTo (x0 + w, y0);
        g.setColour (glyphColour);
        g.strokePath (mark, juce::PathStrokeType (metrics.glyphStrokeWidth * s, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }

    const auto menuFont = getPopupMenuFont();
    // Ticked items use the strong font and are drawn a second time shifted by emphasisOffset for
    // extra weight; middleTrim shortens the text to fit textW.
    const auto font = isTicked ? theme.strongFont (menuFont.getHeight()) : menuFont;
    const auto trimmed = text::middleTrim (text, font, (float) textW);
    g.setColour (tc);
    g.setFont (font);
    g.drawText (trimmed, tx, r.getY(), textW, r.getHeight(), juce::Justification::centredLeft, false);
    if (isTicked)
        g.drawText (trimmed, juce::Rectangle<float> ((float) tx + metrics.emphasisOffset * s, (float) r.getY(), (float) textW,
                                                     (float) r.getHeight()),
                    juce::Justification::centredLeft, false);
}

void LookAndFeel::drawPopupMenuItemWithSubMenuState (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                                     bool isSubMenuOpen, const juce::PopupMenu::Item& item,
                                                     const juce::PopupMenu::Options& options)
{
    // The flag is set around the base call so drawPopupMenuItem can see it, then cleared so rows
    // drawn without this path are unaffected.
    metrics.subMenuOpen = isSubMenuOpen;
    drawPopupMenuItemWithOptions (g, area, isHighlighted, item, options);
    metrics.subMenuOpen = false;
}

int LookAndFeel::getPopupSubMenuOverlap()
{
    return juce::roundToInt (metrics.subMenuOverlap * uiScale);
}

void LookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool up)
{
    const float s = uiScale, W = (float) width, H = (float) height;
    const float t = metrics.menuBorderWidth * s, e = metrics.scrollFadeLength * s, cr = metrics.menuCornerRadius * s;
    const auto background = opaque (findColour (juce::PopupMenu::backgroundColourId));

    // The fade reaches scrollFadeLength past the arrow strip over the items, inset by the border
    // width so the border stays visible; only the corners on the menu's outer edge are rounded.
    auto fade = (up ? juce::Rectangle<float> (0, 0, W, H + e) : juce::Rectangle<float> (0, -e, W, H + e));
    fade = nonNegative (fade.getX() + t, fade.getY() + t, fade.getWidth() - 2 * t, fade.getHeight() - 2 * t);
    const float fcr = juce::jmax (0.0f, cr - t);
    juce::Path fadePath;
    fadePath.addRoundedRectangle (fade.getX(), fade.getY(), fade.getWidth(), fade.getHeight(), fcr, fcr, up, up, ! up, ! up);
    // Opaque at the strip's inner edge, fading to transparent over the items.
    g.setGradientFill (up ? juce::ColourGradient (background, 0, H, background.withAlpha (0.0f), 0, H + e, false)
                          : juce::ColourGradient (background, 0, 0, background.withAlpha (0.0f), 0, -e, false));
    g.fillPath (fadePath);

    {
        juce::Graphics::ScopedSaveState save (g);
        // Clipped to the strip, a rounded rectangle taller than it leaves only the outer corners
        // and sides of the menu border showing.
        g.reduceClipRegion (0, 0, width, height);
        g.setColour (findColour (borderColourId));
        if (up)
            g.drawRoundedRectangle (t / 2, t / 2, W - t, H + cr, cr, t);
        else
            g.drawRoundedRectangle (t / 2, -cr - t / 2, W - t, H + cr, cr, t);
    }

    const auto strip = up ? nonNegative (0, t, W, H - t) : nonNegative (0, 0, W, H - t);
    const auto c = strip.getCentre();
    const float w = metrics.scrollChevronWidth * s;
    // The sign of d flips so the chevron's apex points up for the top arrow and down for the
    // bottom one.
    const float d = 0.5f * metrics.scrollChevronHeight * s * (up ? -1.0f : 1.0f);
    juce::Path chevron;
    chevron.startNewSubPath (c.x - w / 2, c.y - d);
    chevron.lineTo (c.x, c.y + d);
    chevron.lineTo (c.x + w / 2, c.y - d);
    g.setColour (findColour (juce::PopupMenu::textColourId).withMultipliedAlpha (metrics.glyphAlpha));
    g.strokePath (chevron, juce::PathStrokeType (metrics.glyphStrokeWidth * s, juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));
}

void LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int, int& width, int& height)
{
    const auto font = getPopupMenuFont();
    // Separators get half a row and a fixed width of 50; other rows get the font height times
    // menuRowHeightFactor.
    const float rowH = font.getHeight() * metrics.menuRowHeightFactor;
    if (isSeparator)
    {
        width = 50;
        height = juce::roundToInt (rowH * 0.5f);
        return;
    }
    height = juce::roundToInt (rowH);
    const int w1 = (int) std::ceil (textWidth (font, text));
    // Width takes the wider of the regular and the strong-plus-offset text, so an item does not
    // change width when it becomes ticked.
    const int w2 = (int) std::ceil (textWidth (theme.strongFont (font.getHeight()), text))
                 + juce::roundToInt (std::ceil (metrics.emphasisOffset * uiScale));
    width = juce::jmax (w1, w2) + juce::roundToInt (3 * metrics.menuTextPadding * uiScale + metrics.tickColumnWidth * uiScale);
}

int LookAndFeel::getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options& options)
{
    // Menus shown inside a parent component use a scaled 6 unit border; others keep the base
    // border size.
    if (options.getParentComponent() != nullptr)
        return juce::roundToInt (6 * uiScale);
    return juce::LookAndFeel_V2::getPopupMenuBorderSizeWithOptions (options);
}

void LookAndFeel::drawPopupMenuExternalIcon (juce::Graphics& g, juce::Rectangle<int> area, bool isActive, bool isHighlighted)
{
    const float s = uiScale;
    const auto inner = area.reduced (juce::jmin (juce::roundToInt (metrics.highlightInsetX * s), area.getWidth() / 2),
                                     juce::jmin (juce::roundToInt (metrics.highlightInsetY * s), area.getHeight() / 2));
    const auto textArea = inner.reduced (juce::jmin (juce::roundToInt (metrics.menuTextPadding * s), inner.getWidth() / 2), 0);
    // The icon is a square sized from the row height, right-aligned to the same text area an item
    // row uses.
    const float size = (float) area.getHeight() * metrics.externalIconSize;
    const float x = (float) textArea.getRight() - size;
    const float y = (float) inner.getY() + (float) inner.getHeight() / 2 - size / 2;

    juce::Colour c;
    if (isActive && isHighlighted)
        c = findColour (juce::PopupMenu::highlightedTextColourId);
    else
    {
        c = findColour (juce::PopupMenu::textColourId);
        if (! isActive)
            c = c.withAlpha (0.4f);
    }
    g.setColour (c.withMultipliedAlpha (metrics.externalIconAlpha));
    // The glyph is in a unit square; scaling by 0.923 and shifting 0.0385 leaves a margin of
    // 0.0385 on each side (0.923 + 2 x 0.0385 = 1) for half the stroke, then the result is scaled
    // to size and moved into place.
    const auto transform = juce::AffineTransform::scale (0.923f).translated (0.0385f, 0.0385f).scaled (size).translated (x, y);
    g.strokePath (externalLinkGlyph(), juce::PathStrokeType (size * 0.077f * 0.923f, juce::PathStrokeType::curved,
                                                              juce::PathStrokeType::rounded), transform);
}

juce::Path LookAndFeel::externalLinkGlyph()
{
    // A rounded square at the top right, an open frame with rounded corners at the lower left, and
    // a diagonal arrow whose head points to the top-right corner.
    juce::Path p;
    p.addRoundedRectangle (0.27f, 0.038f, 0.69f, 0.69f, 0.08f);
    p.startNewSubPath (0.27f, 0.27f);
    p.lineTo (0.119f, 0.27f);
    p.quadraticTo (0.039f, 0.27f, 0.039f, 0.35f);
    p.lineTo (0.039f, 0.88f);
    p.quadraticTo (0.039f, 0.96f, 0.119f, 0.96f);
    p.lineTo (0.65f, 0.96f);
    p.quadraticTo (0.73f, 0.96f, 0.73f, 0.88f);
    p.lineTo (0.73f, 0.728f);
    p.startNewSubPath (0.49f, 0.51f);
    p.lineTo (0.808f, 0.193f);
    p.startNewSubPath (0.577f, 0.193f);
    p.lineTo (0.808f, 0.193f);
    p.lineTo (0.808f, 0.424f);
    return p;
}

// --- Meters -----------------------------------------------------------------

namespace
{
juce::Rectangle<float> levelSegment (juce::Rectangle<float> R, float a, float b, bool vertical)
{
    // Horizontal segments grow from the left; vertical ones grow from the bottom. Example: height
    // 100 with bottom at 100, a 0.2 and b 0.5 give y 50, height 30.
    if (! vertical)
        return { R.getX() + a * R.getWidth(), R.getY(), juce::jmax (0.0f, (b - a) * R.getWidth()), R.getHeight() };
    const float yb = R.getBottom() - a * R.getHeight(), yt = R.getBottom() - b * R.getHeight();
    return { R.getX(), juce::jmin (yb, yt), R.getWidth(), juce::jmax (0.0f, yb - yt) };
}

juce::Rectangle<float> reductionSegment (juce::Rectangle<float> R, float a, float b, bool vertical)
{
    if (! vertical)
        return levelSegment (R, a, b, false);
    // Vertical reduction segments grow down from the top; b below a gives zero height.
    return { R.getX(), R.getY() + a * R.getHeight(), R.getWidth(), juce::jmax (0.0f, (b - a) * R.getHeight()) };
}
} // namespace

void LookAndFeel::drawMeterClip (juce::Graphics& g, juce::Rectangle<float> R, bool clipped)
{
    // The clip cell is filled with the error colour when clipped, else the slider background.
    g.setColour (findColour (clipped ? (int) errorColourId : (int) juce::Slider::backgroundColourId));
    g.fillRect (R);
}

void LookAndFeel::drawMeterTick (juce::Graphics& g, juce::Rectangle<float> R, float p, bool vertical)
{
    g.setColour (findColour (juce::Label::textColourId).withAlpha (0.25f));
    if (vertical)
        g.drawLine (R.getX(), R.getBottom() - p * R.getHeight(), R.getRight(), R.getBottom() - p * R.getHeight(), 1.0f);
    else
        g.drawLine (R.getX() + p * R.getWidth(), R.getY(), R.getX() + p * R.getWidth(), R.getBottom(), 1.0f);
}

static void drawZones (juce::Graphics& g, juce::LookAndFeel& lf, juce::Rectangle<float> R, float level, MeterFill fill,
                       bool vertical, int baseColourId, bool fromTop)
{
    auto segment = [&] (float a, float b) { return fromTop ? reductionSegment (R, a, b, vertical) : levelSegment (R, a, b, vertical); };
    // fillMode 0 draws one base-colour segment up to the level; levels at or below zero draw
    // nothing.
    if (fill.fillMode == 0)
    {
        if (level > 0)
        {
            g.setColour (lf.findColour (baseColourId));
            g.fillRect (segment (0, level));
        }
        return;
    }
    // Otherwise the zones split at warnFrom and hotFrom. Example: warnFrom 0.7, hotFrom 0.9, level
    // 0.95 gives base 0 to 0.7, warn 0.7 to 0.9, hot 0.9 to 0.95; level 0.8 gives only base and
    // warn.
    if (const float end = juce::jmin (fill.warnFrom, level); end > 0)
    {
        g.setColour (lf.findColour (baseColourId));
        g.fillRect (segment (0, end));
    }
    if (level > fill.warnFrom)
        if (auto seg = segment (fill.warnFrom, juce::jmin (fill.hotFrom, level)); ! seg.isEmpty())
        {
            g.setColour (lf.findColour (meterWarnColourId));
            g.fillRect (seg);
        }
    if (level > fill.hotFrom)
    {
        g.setColour (lf.findColour (meterHotColourId));
        g.fillRect (segment (fill.hotFrom, level));
    }
}

void LookAndFeel::drawMeterBar (juce::Graphics& g, juce::Rectangle<float> R, float level, MeterFill fill, bool vertical)
{
    // Level bars use the ok colour and grow from the bottom or left.
    drawZones (g, *this, R, level, fill, vertical, okColourId, false);
}

void LookAndFeel::drawReductionBar (juce::Graphics& g, juce::Rectangle<float> R, float amount, MeterFill fill, bool vertical)
{
    // Reduction bars use the reduction colour and grow from the top when vertical.
    drawZones (g, *this, R, amount, fill, vertical, reductionColourId, true);
}

void LookAndFeel::drawStereoScopeGraticule (juce::Graphics& g, juce::Rectangle<float> R)
{
    const auto c = R.getCentre();
    // The circle is inset 1 px from the smaller side; the diagonals end on the circle because
    // 0.70710677 is 1 over the square root of 2.
    const float rad = juce::jmin (R.getWidth(), R.getHeight()) / 2 - 1;
    const auto colour = findColour (scopeGraticuleColourId);
    g.setColour (colour.withAlpha (0.35f));
    g.drawEllipse (c.x - rad, c.y - rad, 2 * rad, 2 * rad, 1.0f);
    g.drawLine (c.x, c.y - rad, c.x, c.y + rad, 1.0f);
    g.drawLine (c.x - rad, c.y, c.x + rad, c.y, 1.0f);
    const float d = rad * 0.70710677f;
    g.setColour (colour.withAlpha (0.2f));
    g.drawLine (c.x - d, c.y - d, c.x + d, c.y + d, 1.0f);
    g.drawLine (c.x - d, c.y + d, c.x + d, c.y - d, 1.0f);
}
} // namespace keldane

namespace zor
{
ZorMenuLookAndFeel::ZorMenuLookAndFeel (float scale) : keldane::LookAndFeel (scale)
{
    // The kit sans face is installed before the theme is built; the display typeface is kept for
    // readoutFont.
    if (auto sans = keldane::fonts::sans())
        setDefaultSansSerifTypeface (sans);
    displayTypeface = keldane::fonts::makeDisplay();

    const auto text = juce::String::createStringFromData (BinaryData::palette_json, BinaryData::palette_jsonSize);
    // If the embedded palette does not parse, a default BasePalette is used.
    const auto base = keldane::BasePalette::fromJson (text).value_or (keldane::BasePalette {});
    theme = keldane::Theme::forProduct (base, keldane::fonts::sans());
    // apply resets every mapped colour, so the overrides below must follow it; calling apply again
    // would undo them.
    apply();

    const auto& p = theme.palette();
    const auto border = theme.base ? theme.base->border : p.outline;
    setColour (juce::TooltipWindow::backgroundColourId, p.menu.darker (0.28f).withAlpha (0.93f));
    setColour (juce::TooltipWindow::textColourId, p.text);
    setColour (juce::TooltipWindow::outlineColourId, border);
    setColour (juce::TextEditor::highlightedTextColourId, p.menu);
}

ZorMenuLookAndFeel::~ZorMenuLookAndFeel()
{
    displayTypeface = nullptr;
}

juce::TextLayout ZorMenuLookAndFeel::tooltipLayout (const juce::String& text) const
{
    // Same tooltip path as the kit, with the product tooltip style for layout, placement and
    // painting alike.
    return keldane::LookAndFeel::tooltipLayout (text, productTooltip);
}

juce::Rectangle<int> ZorMenuLookAndFeel::getTooltipBounds (const juce::String& text, juce::Point<int> m, juce::Rectangle<int> A)
{
    return tooltipBounds (text, m, A, productTooltip);
}

void ZorMenuLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    paintTooltip (g, text, width, height, productTooltip);
}

juce::Font ZorMenuLookAndFeel::readoutFont() const
{
    // Readouts use the display typeface at 24 units scaled by uiScale.
    return keldane::fonts::withHeight (displayTypeface, 24.0f * uiScale);
}
} // namespace zor
