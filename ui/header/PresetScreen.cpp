/*
 * Implements the preset display's input, state sync and drawing. attach() points the left, right
 * and open actions at a PresetBarController. update() runs after each action and from the owner's
 * refresh; it pulls the label, the missing-file state and the tooltip from that controller, and it
 * notices when the opened menu has closed. Mouse releases and key presses pick an action by zone
 * or by key. paint() draws the arrows at both ends, with the optional warning glyph and the
 * middle-trimmed name centred between them, dimming everything while the menu is open.
 */
#include "ui/header/PresetScreen.h"

#include "ui/header/PresetBarController.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/TextTrim.h"
#include "ui/kit/TextWidth.h"
#include "ui/kit/Theme.h"

namespace keldane
{
namespace
{
/** Read-only value: the shown preset name. */
class ScreenValue : public juce::AccessibilityTextValueInterface
{
public:
    explicit ScreenValue (PresetScreen& s) : screen (s) {}
    bool isReadOnly() const override { return true; }
    juce::String getCurrentValueAsString() const override { return screen.shownText(); }
    // Ignores any value, since isReadOnly is true; the name changes only through stepping or the
    // menu.
    void setValueAsString (const juce::String&) override {}

private:
    PresetScreen& screen;
};
} // namespace

PresetScreen::PresetScreen (const juce::String& name)
{
    setName (name);
    setTitle ("Preset");
    setDescription ("Current preset. Left and right step, Return opens the list.");
    setOpaque (false);
    setWantsKeyboardFocus (true);
    // Keyboard focus comes from tabbing, not from clicks, so a mouse press on the display does not
    // take focus.
    setMouseClickGrabsKeyboardFocus (false);
}

void PresetScreen::attach (PresetBarController& c)
{
    controller = &c;
    // Each step refreshes the label straight away rather than waiting for the owner's next
    // update().
    onLeft = [this] { controller->stepPreset (-1); update(); };
    onRight = [this] { controller->stepPreset (1); update(); };
    onOpen = [this]
    {
        // Dims the display and marks the menu as pending before openMenu runs, so that a later
        // update() can clear the dim once the menu has gone.
        menuShown = true;
        awaitingMenuClose = true;
        repaint();
        controller->openMenu (*this);
        if (onMenuShown)
            onMenuShown();
    };
    update();
}

void PresetScreen::update()
{
    if (controller == nullptr)
        return;

    // Only a changed label notifies accessibility and repaints, which keeps repeated timer-driven
    // update() calls cheap.
    if (auto t = controller->labelText(); t != text)
    {
        text = t;
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
        repaint();
    }

    // An orphan origin means the loaded user preset's file is gone; this flag makes paint() draw
    // the warning glyph.
    if (const bool nowMissing = controller->currentOrigin() == PresetManager::orphan; nowMissing != missing)
    {
        missing = nowMissing;
        repaint();
    }

    controller->applyMissingTooltip (*this);

    // Treats the menu as closed once no component is modal; until then the display stays dimmed.
    if (awaitingMenuClose && juce::Component::getCurrentlyModalComponent() == nullptr)
    {
        menuShown = false;
        awaitingMenuClose = false;
        repaint();
    }
}

int PresetScreen::zoneFor (int x) const
{
    const auto fx = (float) x, h = (float) getHeight(), w = (float) getWidth();
    // With H = 69 and W = 554, x below 69 is zone 1 and x above 485 is zone 3; everything else is
    // zone 2.
    if (fx < h)
        return 1;
    if (fx > w - h)
        return 3;
    return 2;
}

void PresetScreen::setHoverZone (int zone)
{
    if (zone != hoverZone)
    {
        hoverZone = zone;
        repaint();
    }
}

void PresetScreen::mouseMove (const juce::MouseEvent& e) { setHoverZone (zoneFor (e.x)); }
void PresetScreen::mouseEnter (const juce::MouseEvent& e) { setHoverZone (zoneFor (e.x)); }
void PresetScreen::mouseExit (const juce::MouseEvent&) { setHoverZone (0); }
void PresetScreen::mouseDown (const juce::MouseEvent&) { pressed = true; }

void PresetScreen::mouseUp (const juce::MouseEvent& e)
{
    // A click counts only if the press began here and the release lands inside the bounds; the
    // zone comes from the release position.
    const bool wasPressed = std::exchange (pressed, false);
    if (! wasPressed || ! getLocalBounds().contains (e.getPosition()))
        return;
    const auto& action = zoneFor (e.x) == 1 ? onLeft : zoneFor (e.x) == 3 ? onRight : onOpen;
    if (action)
        action();
}

bool PresetScreen::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();
    const auto& action = code == juce::KeyPress::leftKey    ? onLeft
                         : code == juce::KeyPress::rightKey ? onRight
                         : code == juce::KeyPress::returnKey ? onOpen
                                                             : nullptr;
    // Keys other than left, right and Return return false so a parent can handle them.
    if (code != juce::KeyPress::leftKey && code != juce::KeyPress::rightKey && code != juce::KeyPress::returnKey)
        return false;
    if (action)
        action();
    return true;
}

void PresetScreen::focusGained (FocusChangeType cause) { FocusRing::sourced (*this, cause); }
// Repaints so the focus ring drawn by paint() disappears.
void PresetScreen::focusLost (FocusChangeType) { repaint(); }

std::unique_ptr<juce::AccessibilityHandler> PresetScreen::createAccessibilityHandler()
{
    // Both press and show-menu run onOpen, matching a click on the name or the Return key.
    auto open = [this] { if (onOpen) onOpen(); };
    return std::make_unique<juce::AccessibilityHandler> (
        *this, juce::AccessibilityRole::comboBox,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, open).addAction (juce::AccessibilityActionType::showMenu, open),
        juce::AccessibilityHandler::Interfaces { std::make_unique<ScreenValue> (*this) });
}

juce::Colour PresetScreen::colourFor (int zone) const
{
    // While the menu is shown, every zone uses dimColour regardless of hover.
    if (menuShown)
        return dimColour;
    return hoverZone == zone ? hoverColour : normalColour;
}

void PresetScreen::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float H = (float) getHeight(), W = (float) getWidth();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    const auto font = fonts::withHeight (fonts::sansMedium(), fontScale * H);
    g.setFont (font);

    // aw is the width between the two arrow zones; with W = 554 and H = 69 it is 416.
    const float aw = juce::jmax (0.0f, w - 2.0f * H), ah = juce::jmax (0.0f, h);
    // With a missing file the glyph takes 0.4H and the gap 0.14H (27.6 and 9.66 at H = 69), so the
    // name is trimmed to the remaining 378.74.
    const float s = missing ? 0.4f * H : 0.0f, gap = missing ? 0.14f * H : 0.0f;
    const auto shown = keldane::text::middleTrim (text, font, aw - s - gap);
    const float tw = keldane::textWidth (font, shown);

    float gw = juce::jmin (aw, s + gap + tw);
    // Centres glyph, gap and name as one group inside the middle zone.
    float left = x + H + (aw - gw) / 2.0f;

    if (missing)
    {
        // The glyph width is capped by the group width so a very narrow display never draws past
        // it.
        const float iw = juce::jmin (gw, s);
        glyph::drawWarning (g, { left + (iw - s) / 2.0f, y + (ah - s) / 2.0f - 0.01f * H, s, s }, juce::Colour (glyph::warningColourArgb));
        left += iw;
        gw -= iw;
    }

    g.setColour (colourFor (2));
    const float textGap = juce::jmin (gw, gap);
    g.drawText (shown, juce::Rectangle<float> (left + textGap, y, gw - textGap, ah), juce::Justification::centredLeft, false);

    // The arrow half-height a is 0.17H; each arrow's tip sits a/2 outward from its inset x.
    const float a = 0.17f * H, cy = 0.5f * H, lx = leftArrowInset * H, rx = W - rightArrowInset * H;
    const juce::PathStrokeType stroke (strokeScale * H, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path leftArrow, rightArrow;
    leftArrow.startNewSubPath (lx + a / 2, cy - a);
    leftArrow.lineTo (lx - a / 2, cy);
    leftArrow.lineTo (lx + a / 2, cy + a);
    rightArrow.startNewSubPath (rx - a / 2, cy - a);
    rightArrow.lineTo (rx + a / 2, cy);
    rightArrow.lineTo (rx - a / 2, cy + a);
    g.setColour (colourFor (1));
    g.strokePath (leftArrow, stroke);
    g.setColour (colourFor (3));
    g.strokePath (rightArrow, stroke);

    if (FocusRing::isVisible (*this))
    {
        // The ring is at least 2 px thick. Reducing the bounds by half the thickness keeps the
        // stroke inside, and the size clamp avoids a negative rectangle on tiny components.
        const float t = juce::jmax (2.0f, 0.03f * H);
        auto ring = bounds.reduced (t / 2.0f);
        ring.setSize (juce::jmax (0.0f, ring.getWidth()), juce::jmax (0.0f, ring.getHeight()));
        g.setColour (focusColour);
        g.drawRoundedRectangle (ring, 2.0f * t, t);
    }
}
} // namespace keldane
