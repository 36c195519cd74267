/*
 * A settings card built from a SettingsSpec. Each section becomes a column of Row buttons, one per
 * switch, each drawn as a toggle switch or as a label with value text, optionally with a link
 * under the label. A footer corner holds an optional action button and text link beside a
 * hover-tip area. Rows and links call back into the card: hoverTip shows text after a delay, and
 * refresh re-reads every switch after a change. relayout sizes the card from its content and
 * centres it; resized places the children; showSettings launches it in a DialogOverlay and routes
 * every close through onClose.
 */
#include "ui/kit/SettingsCard.h"

#include "ui/kit/FocusRing.h"
#include "ui/kit/LookAndFeel.h"
#include "ui/kit/TestId.h"
#include "ui/kit/TextWidth.h"

#include <cmath>

namespace keldane
{
namespace
{
// Height of each footer button; relayout and resized both use it, so the footer they compute
// agrees.
constexpr float footerActionHeight = 34.0f;
const juce::Colour linkColour { 0xff8fb59a };
const juce::Colour switchOnColour { 0xff467450 };
const juce::Colour knobOnColour { 0xfff4f4f4 };

// Rounds each of x, y, w and h separately, so a right or bottom edge can land a pixel away from
// x+w rounded.
juce::Rectangle<int> roundRect (float x, float y, float w, float h)
{
    return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h) };
}
} // namespace

// --- Footer text link and make-default link -------------------------------------

class SettingsCard::TextAction : public juce::Button
{
public:
    // Built only when the spec has a textAction (see the card constructor), which every member
    // here dereferences.
    explicit TextAction (SettingsCard& c) : juce::Button (c.spec.textAction->label), card (c)
    {
        setTitle (c.spec.textAction->label);
        setMouseClickGrabsKeyboardFocus (false);
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        e2e::setTestId (*this, "settings." + e2e::slug (c.spec.textAction->label));
    }
    ~TextAction() override = default;

    void mouseEnter (const juce::MouseEvent& e) override
    {
        juce::Button::mouseEnter (e);
        card.hoverTip (card.tipOf (card.spec.textAction->tipKey));
    }
    void mouseExit (const juce::MouseEvent& e) override
    {
        juce::Button::mouseExit (e);
        card.hoverTip ({});
    }
    // Refreshes after running, since the action may change what the switches report.
    void clicked() override
    {
        if (card.spec.textAction->run)
            card.spec.textAction->run();
        card.refresh();
    }
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        const auto text = card.findColour (juce::Label::textColourId);
        if (highlighted || down)
        {
            // Draws a faint outline only while hovered, a little stronger while pressed.
            g.setColour (text.withAlpha (down ? 0.3f : 0.18f));
            g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, (float) getWidth() - 1), juce::jmax (0.0f, (float) getHeight() - 1), 6.0f, 1.0f);
        }
        g.setColour (linkColour);
        g.setFont (card.font (14, false));
        g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
    }

    SettingsCard& card;
};

class SettingsCard::Row::DefaultLink : public juce::Button
{
public:
    explicit DefaultLink (Row& r) : juce::Button ("Make default"), row (r)
    {
        setMouseClickGrabsKeyboardFocus (false);
        e2e::setTestId (*this, "settings." + e2e::slug (r.sw.label) + ".makeDefault");
    }
    ~DefaultLink() override = default;

    // False when the row gives no isDefault callback, so the link then stays clickable.
    bool atDefault() const { return row.sw.isDefault && row.sw.isDefault(); }

    void mouseEnter (const juce::MouseEvent& e) override
    {
        // The cursor is chosen on each enter, so it follows the current default state rather than
        // the state at construction.
        setMouseCursor (atDefault() ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
        juce::Button::mouseEnter (e);
        row.card.hoverTip (row.card.tipOf (row.card.spec.makeDefaultTipKey));
    }
    void mouseExit (const juce::MouseEvent& e) override
    {
        juce::Button::mouseExit (e);
        row.card.hoverTip ({});
    }
    void clicked() override
    {
        // A click while already at the default does nothing and does not refresh.
        if (atDefault())
            return;
        if (row.sw.makeDefault)
            row.sw.makeDefault();
        row.card.refresh();
    }
    void paintButton (juce::Graphics& g, bool highlighted, bool) override
    {
        const auto text = row.card.findColour (juce::Label::textColourId);
        g.setFont (row.card.font (13, false));
        // At the default the link shows dimmed "Default" text instead of "Make default".
        if (atDefault())
        {
            g.setColour (text.withAlpha (0.55f));
            g.drawText ("Default", getLocalBounds(), juce::Justification::centredLeft, false);
        }
        else
        {
            g.setColour (highlighted ? linkColour.withMultipliedBrightness (1.25f) : linkColour);
            g.drawText ("Make default", getLocalBounds(), juce::Justification::centredLeft, false);
        }
    }

    Row& row;
};

// --- Row --------------------------------------------------------------------------

SettingsCard::Row::Row (SettingsCard& c, SettingsSwitch s, bool next, int section, int index)
    : juce::Button (s.label), card (c), sw (std::move (s)), hasNext (next), sectionIndex (section), indexInSection (index)
{
    setTitle (sw.label);
    setDescription (card.tipOf (sw.tipKey));
    // The button never flips itself: clicked calls sw.set, and refresh reads the state back
    // through sw.get, so the drawn state follows the model.
    setClickingTogglesState (false);
    // Only rows with a setter are toggleable; this also decides the accessibility role below.
    setToggleable ((bool) sw.set);
    if (sw.makeDefault)
    {
        link = std::make_unique<DefaultLink> (*this);
        addAndMakeVisible (*link);
    }
    // Reachable by keyboard navigation, while a mouse click leaves focus where it was.
    setMouseClickGrabsKeyboardFocus (false);
    setWantsKeyboardFocus (true);
    e2e::setTestId (*this, "settings." + e2e::slug (sw.label));
}

SettingsCard::Row::~Row() = default;

juce::Button* SettingsCard::Row::getLink() const { return link.get(); }

void SettingsCard::Row::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    card.hoverTip (card.tipOf (sw.tipKey));
}

void SettingsCard::Row::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    card.hoverTip ({});
}

bool SettingsCard::Row::keyPressed (const juce::KeyPress& key)
{
    // Return or Space acts like a click on an enabled row; every other key is passed on.
    if (isEnabled() && (key.getKeyCode() == juce::KeyPress::returnKey || key.getKeyCode() == juce::KeyPress::spaceKey))
    {
        triggerClick();
        return true;
    }
    return false;
}

void SettingsCard::Row::focusGained (FocusChangeType cause) { FocusRing::sourced (*this, cause); }
// Repaints so the focus ring drawn in paintButton goes away.
void SettingsCard::Row::focusLost (FocusChangeType) { repaint(); }

float SettingsCard::Row::labelLine() const { return juce::jmax (0.0f, card.font (15, false).getHeight() * 1.2f); }
float SettingsCard::Row::linkLine() const { return card.font (13, false).getHeight() * 1.3f; }

void SettingsCard::Row::resized()
{
    if (link == nullptr)
        return;
    // Label and link form one block centred vertically, with the link on the second line. With h
    // 56, labelLine 18 and linkLine 16, the block starts at 11 and the link at 29. paintButton
    // uses the same block for the label.
    const float blockTop = (float) getHeight() / 2 - (labelLine() + linkLine()) / 2;
    link->setBounds (roundRect (0, blockTop + labelLine(), textWidth (card.font (13, false), "Make default") + 4, linkLine()));
}

namespace
{
// JUCE 7.0.5 keeps its button handler private and always gives it the role "button": rows that
// switch something are toggle buttons, with their on/off state.
struct RowAccessibility : juce::AccessibilityHandler
{
    // Press and toggle both go through triggerClick, so assistive actions reach clicked and sw.set
    // just as a mouse click does.
    RowAccessibility (juce::Button& b, juce::AccessibilityRole role)
        : juce::AccessibilityHandler (b, role,
                                      juce::AccessibilityActions()
                                          .addAction (juce::AccessibilityActionType::press, [&b] { b.triggerClick(); })
                                          .addAction (juce::AccessibilityActionType::toggle, [&b] { b.triggerClick(); })),
          button (b)
    {
    }

    juce::AccessibleState getCurrentState() const override
    {
        auto state = juce::AccessibilityHandler::getCurrentState();
        // Only toggleable rows report checkable and checked states; value rows report plain button
        // state.
        if (button.isToggleable())
        {
            state = state.withCheckable();
            if (button.getToggleState())
                state = state.withChecked();
        }
        return state;
    }

    juce::Button& button;
};
} // namespace

std::unique_ptr<juce::AccessibilityHandler> SettingsCard::Row::createAccessibilityHandler()
{
    const bool toggles = isToggleable() || getClickingTogglesState();
    return std::make_unique<RowAccessibility> (*this, toggles ? juce::AccessibilityRole::toggleButton : juce::AccessibilityRole::button);
}

void SettingsCard::Row::clicked()
{
    // Rows without a setter ignore clicks.
    if (! sw.set)
        return;
    // Asks for the opposite of the shown state. refresh then shows whatever sw.get returns, even
    // if the setter refused.
    sw.set (! getToggleState());
    card.refresh();
}

void SettingsCard::Row::paintButton (juce::Graphics& g, bool, bool)
{
    const auto text = findColour (juce::Label::textColourId);
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto& m = card.metrics;

    if (hasNext)
    {
        // Divider thickness is one physical pixel in logical units: 0.5 at scale 2. The 0.1 floor
        // keeps the divisor away from zero.
        const float p = 1.0f / juce::jmax (0.1f, juce::Component::getApproximateScaleFactorForComponent (this));
        g.setColour (text.withAlpha (0.075f));
        g.fillRect (0.0f, h - p, w, p);
    }

    // The switch track sits against the right edge; the label box ends 8 before it.
    const float trackX = w - m.switchWidth;
    float boxY = 0, boxH = h;
    if (link != nullptr)
    {
        boxY = h / 2 - (labelLine() + linkLine()) / 2;
        boxH = labelLine();
    }
    const float boxW = isSwitch() ? juce::jmax (0.0f, trackX - 8) : w;
    g.setColour (text);
    g.setFont (card.font (15, false));
    g.drawText (sw.label, juce::Rectangle<float> (0, boxY, boxW, boxH), juce::Justification::centredLeft, true);

    if (! isSwitch())
    {
        if (sw.valueText)
        {
            g.setColour (text.withAlpha (0.55f));
            g.setFont (card.font (14, false));
            g.drawText (sw.valueText(), juce::Rectangle<float> (0, 0, w, h), juce::Justification::centredRight, false);
        }
    }
    else
    {
        const bool on = getToggleState();
        const float trackY = h / 2 - m.switchHeight / 2;
        g.setColour (on ? switchOnColour : text.withAlpha (0.2f));
        g.fillRoundedRectangle (trackX, trackY, m.switchWidth, m.switchHeight, m.switchHeight / 2);
        // Knob diameter: with switchHeight 20 and knobInset 2, d is 16, and the knob sits inset at
        // the right end when on and the left end when off.
        const float d = m.switchHeight - 2 * m.knobInset;
        g.setColour (on ? knobOnColour : text.withAlpha (0.7f));
        g.fillEllipse (on ? trackX + m.switchWidth - m.knobInset - d : trackX + m.knobInset, trackY + m.knobInset, d, d);
    }

    if (FocusRing::isVisible (*this))
    {
        // Ring thickness is 3% of the row height but at least 1.
        const float t = juce::jmax (1.0f, 0.03f * h);
        g.setColour (text.withAlpha (0.6f));
        g.drawRoundedRectangle (t / 2, t / 2, juce::jmax (0.0f, w - t), juce::jmax (0.0f, h - t), 2 * t, t);
    }
}

// --- Card ---------------------------------------------------------------------------

SettingsCard::SettingsCard (SettingsSpec s, SettingsCardMetrics m) : spec (std::move (s)), metrics (m)
{
    closeButton.setWantsKeyboardFocus (false);
    e2e::setTestId (*this, "dialog");
    setTitle (spec.title);
    setWantsKeyboardFocus (true);
    getProperties().set ("keldane.ownTooltips", true);
    // The close button only calls onClose; what closing means is set by whoever shows the card.
    closeButton.onClick = [this] { if (onClose) onClose(); };
    e2e::setTestId (closeButton, "dialog.close");
    addAndMakeVisible (closeButton);

    for (size_t si = 0; si < spec.sections.size(); ++si)
    {
        const auto& switches = spec.sections[si].switches;
        for (size_t i = 0; i < switches.size(); ++i)
        {
            // The last argument pair gives the grid position. hasNext is false only for a
            // section's last row, so dividers appear between rows but not under the last.
            auto row = std::make_unique<Row> (*this, switches[i], i + 1 < switches.size(), (int) si, (int) i);
            addAndMakeVisible (*row);
            rows.push_back (std::move (row));
        }
    }

    if (spec.action)
    {
        actionButton = std::make_unique<RoleButton>();
        actionButton->role = 2;
        actionButton->setButtonText (spec.action->label);
        actionButton->setTitle (spec.action->label);
        actionButton->onClick = [this]
        {
            // run is copied out of spec before onClose, and the deferred call owns the copy, so it
            // does not depend on the card after closing.
            auto run = spec.action->run;
            if (onClose)
                onClose();
            if (run)
                juce::MessageManager::callAsync (std::move (run));
        };
        actionButton->setMouseClickGrabsKeyboardFocus (false);
        e2e::setTestId (*actionButton, "settings." + e2e::slug (spec.action->label));
        // The card listens to the action button's mouse so that its own mouseEnter and mouseExit
        // can show that button's tip; the destructor removes the listener.
        actionButton->addMouseListener (this, false);
        addAndMakeVisible (*actionButton);
    }
    if (spec.textAction)
    {
        textLink = std::make_unique<TextAction> (*this);
        addAndMakeVisible (*textLink);
    }

    // Toggle states are read before the first layout, and the timer starts only once the children
    // exist.
    refresh();
    relayout();
    startTimer (200);
}

SettingsCard::~SettingsCard()
{
    stopTimer();
    if (actionButton != nullptr)
        actionButton->removeMouseListener (this);
}

juce::Button* SettingsCard::getTextLink() const { return textLink.get(); }

juce::String SettingsCard::tipOf (const juce::String& key) const
{
    // Empty when the key is empty or no tipText callback exists; hoverTip treats empty text as a
    // clear.
    return key.isNotEmpty() && spec.tipText ? spec.tipText (key) : juce::String();
}

juce::Font SettingsCard::font (float size, bool strong) const
{
    // Under the kit LookAndFeel sizes are scaled by its uiScale and use its theme; otherwise the
    // plain sans fonts are used at the unscaled size.
    if (auto* lf = dynamic_cast<LookAndFeel*> (&getLookAndFeel()))
        return strong ? lf->theme.strongFont (size * lf->uiScale) : lf->theme.font (size * lf->uiScale);
    return fonts::withHeight (strong ? fonts::sansMedium() : fonts::sans(), size);
}

void SettingsCard::refresh()
{
    for (auto& row : rows)
    {
        // A switch without a getter shows as off.
        row->setToggleState (row->sw.get ? row->sw.get() : false, juce::dontSendNotification);
        row->repaint();
    }
}

bool SettingsCard::anyLink() const
{
    for (auto& row : rows)
        if (row->sw.makeDefault)
            return true;
    return false;
}

// One height for every row: if any row has a link, all rows are taller so the columns line up.
float SettingsCard::rowHeight() const { return anyLink() ? metrics.rowHeightWithLink : metrics.rowHeight; }

float SettingsCard::cornerWidth() const
{
    float w = 0;
    if (actionButton != nullptr)
        w = textWidth (actionButton->strongFont, actionButton->getButtonText());
    if (textLink != nullptr)
        w = juce::jmax (w, textWidth (font (14, false), spec.textAction->label));
    // The wider of the two corner labels plus a margin on each side, or 0 when the card has
    // neither button.
    return w > 0 ? w + 2 * metrics.cornerTextMargin : 0.0f;
}

void SettingsCard::relayout()
{
    float needed = 0;
    for (auto& row : rows)
    {
        float trailing = 0;
        if (row->isSwitch())
            trailing = metrics.switchWidth;
        else if (row->sw.valueText)
            trailing = textWidth (font (14, false), row->sw.valueText());
        // A column must fit label, gap and trailing part. A 120-wide label, gap 16 and switch 36
        // need 172, then ceil and the minColumnWidth floor apply.
        needed = juce::jmax (needed, textWidth (font (15, false), row->sw.label) + metrics.labelGap + trailing);
    }
    columnWidth = rows.empty() ? metrics.minColumnWidth : juce::jmax (metrics.minColumnWidth, std::ceil (needed));

    size_t maxRows = 0;
    for (auto& section : spec.sections)
        maxRows = juce::jmax (maxRows, section.switches.size());
    // At least one column, so a spec with no sections still gets a width.
    const int columns = juce::jmax (1, (int) spec.sections.size());

    const float footerStack = (actionButton ? footerActionHeight : 0) + (textLink ? footerActionHeight : 0)
                            + (actionButton && textLink ? metrics.actionGap : 0);
    const float lineH = std::ceil (font (14, false).getHeight() * metrics.tipLineSpacing);
    // The footer is as tall as the stacked buttons or the maximum tip lines, whichever is more.
    const float footer = juce::jmax (footerStack, (float) metrics.tipMaxLines * lineH);

    // Two columns of 200 with gap 24 and side margin 20 give 40 + 400 + 24 = 464.
    const float width = 2 * metrics.sideMargin + (float) columns * columnWidth + (float) (columns - 1) * metrics.columnGap;
    const float height = metrics.topMargin + metrics.titleHeight + metrics.titleGap + metrics.sectionHeaderHeight
                       + metrics.sectionHeaderGap + (float) maxRows * rowHeight() + metrics.footerGap + footer + metrics.bottomMargin;
    setSize (juce::roundToInt (width), juce::roundToInt (height));
    // Called directly because setSize only triggers resized when the size changes, while a font
    // change can move children inside an unchanged size.
    resized();
    if (auto* parent = getParentComponent())
    {
        const auto b = parent->getLocalBounds();
        setCentrePosition (b.getX() + b.getWidth() / 2, b.getY() + b.getHeight() / 2);
    }
}

void SettingsCard::resized()
{
    const float W = (float) getWidth(), H = (float) getHeight();
    // Fixed 24-pixel close button, 10 in from the top-right corner.
    closeButton.setBounds (getWidth() - 34, 10, 24, 24);
    titleArea = { metrics.sideMargin, metrics.topMargin, W - 2 * metrics.sideMargin, metrics.titleHeight };

    const float rowH = rowHeight();
    const float rowsTop = metrics.topMargin + metrics.titleHeight + metrics.titleGap + metrics.sectionHeaderHeight + metrics.sectionHeaderGap;
    for (auto& row : rows)
        row->setBounds (roundRect (metrics.sideMargin + (float) row->sectionIndex * (columnWidth + metrics.columnGap),
                                   rowsTop + (float) row->indexInSection * rowH, columnWidth, rowH));

    const float footerStack = (actionButton ? footerActionHeight : 0) + (textLink ? footerActionHeight : 0)
                            + (actionButton && textLink ? metrics.actionGap : 0);
    const float lineH = std::ceil (font (14, false).getHeight() * metrics.tipLineSpacing);
    const float tipHeight = (float) metrics.tipMaxLines * lineH;
    const float footer = juce::jmax (footerStack, tipHeight);
    const float footerTop = H - metrics.bottomMargin - footer;
    const float contentWidth = W - 2 * metrics.sideMargin;
    float corner = cornerWidth();
    float tipWidth = contentWidth;
    if (corner > 0)
    {
        corner = juce::jmin (corner, contentWidth);
        const float cornerX = metrics.sideMargin + contentWidth - corner;
        // Buttons stack up from the footer's bottom: the text link lowest, then the gap, then the
        // action button. Each height is clipped to the space left, so a short footer squeezes
        // rather than overflows.
        float left = footer;
        if (textLink != nullptr)
        {
            const float h = juce::jmin (left, footerActionHeight);
            textLink->setBounds (roundRect (cornerX, footerTop + left - h, corner, h));
            left -= h;
        }
        if (actionButton != nullptr)
        {
            if (textLink != nullptr)
                left -= juce::jmin (metrics.actionGap, left);
            const float h = juce::jmin (left, footerActionHeight);
            actionButton->setBounds (roundRect (cornerX, footerTop + left - h, corner, h));
        }
        tipWidth = contentWidth - corner;
        // The tip keeps a gap from the corner, never going below zero width.
        tipWidth -= juce::jmin (tipWidth, metrics.tipCornerGap);
    }
    // Bottom-aligned within the footer, so extra footer height from tall buttons goes above the
    // tip.
    tipArea = { metrics.sideMargin, footerTop + footer - tipHeight, tipWidth, tipHeight };
}

void SettingsCard::paint (juce::Graphics& g)
{
    const auto text = findColour (juce::Label::textColourId);
    CardChrome::paint (g, *this, findColour (juce::ResizableWindow::backgroundColourId), text);

    g.setColour (text);
    g.setFont (font (22, true));
    g.drawText (spec.title, titleArea, juce::Justification::centred, false);

    g.setColour (text.withAlpha (0.55f));
    g.setFont (font (13, true).withExtraKerningFactor (metrics.sectionHeaderKerning));
    for (size_t i = 0; i < spec.sections.size(); ++i)
        g.drawText (spec.sections[i].title.toUpperCase(),
                    juce::Rectangle<float> (metrics.sideMargin + (float) i * (columnWidth + metrics.columnGap),
                                            titleArea.getBottom() + metrics.titleGap, columnWidth, metrics.sectionHeaderHeight),
                    juce::Justification::centredLeft, false);

    const auto tipFont = font (14, false);
    const auto lines = detail::wrapLines (tipShown, tipFont, tipArea.getWidth(), metrics.tipMaxLines);
    const float lineH = juce::jmax (0.0f, std::ceil (tipFont.getHeight() * metrics.tipLineSpacing));
    g.setColour (text.withAlpha (0.8f));
    g.setFont (tipFont);
    for (int k = 0; k < lines.size(); ++k)
        g.drawText (lines[k], juce::Rectangle<float> (tipArea.getX(), tipArea.getY() + (float) k * lineH, tipArea.getWidth(), lineH),
                    juce::Justification::centredLeft, false);
}

void SettingsCard::hoverTip (const juce::String& text)
{
    // Every call bumps the generation, so a delayed show from an earlier hover is dropped once a
    // newer call arrives. Hovering row A and then row B within 200 ms shows only B's tip. Clearing
    // happens at once.
    const int generation = ++tipGeneration;
    if (text.isEmpty())
    {
        if (tipShown.isNotEmpty())
        {
            tipShown = {};
            repaint (tipArea.getSmallestIntegerContainer());
        }
        return;
    }
    // The delayed callback holds only a weak reference: a card closed meanwhile is left alone.
    juce::Component::SafePointer<SettingsCard> self (this);
    schedule (200, [self, generation, text]
    {
        // Also skips the repaint when the same text is already shown.
        if (self == nullptr || self->tipGeneration != generation || self->tipShown == text)
            return;
        self->tipShown = text;
        self->repaint (self->tipArea.getSmallestIntegerContainer());
    });
}

void SettingsCard::mouseEnter (const juce::MouseEvent& e)
{
    // Reaches here through the mouse listener on the action button; the card's own enters and
    // exits are ignored.
    if (actionButton != nullptr && e.eventComponent == actionButton.get())
        hoverTip (tipOf (spec.action->tipKey));
}

void SettingsCard::mouseExit (const juce::MouseEvent& e)
{
    if (actionButton != nullptr && e.eventComponent == actionButton.get())
        hoverTip ({});
}

bool SettingsCard::keyPressed (const juce::KeyPress& key)
{
    // Escape closes through onClose and is consumed even when no onClose is set.
    if (key == juce::KeyPress (juce::KeyPress::escapeKey))
    {
        if (onClose)
            onClose();
        return true;
    }
    return false;
}

void SettingsCard::themeChanged()
{
    closeButton.setGlyphColour (findColour (juce::Label::textColourId));
    if (actionButton != nullptr)
        actionButton->applyTheme (*this);
    // Relayout because a theme or scale change changes font sizes and with them the column and
    // footer sizes.
    relayout();
    repaint();
}

void SettingsCard::parentHierarchyChanged()
{
    themeChanged();
    // Takes focus once shown so that Escape and navigation keys reach the card.
    if (isShowing())
        grabKeyboardFocus();
}

void SettingsCard::lookAndFeelChanged()
{
    themeChanged();
}

SettingsCard* showSettings (juce::Component* parent, SettingsSpec spec, SettingsCardMetrics metrics)
{
    // Null when there is no parent to show over.
    if (parent == nullptr)
        return nullptr;
    auto card = std::make_unique<SettingsCard> (std::move (spec), metrics);
    auto* c = card.get();
    // The overlay's own dismissal also goes through the card's onClose, so every way of closing
    // takes one path.
    auto* overlay = DialogOverlay::launch (parent, std::move (card), { 0.65f, true }, [] {},
                                           [c] { if (c->onClose) c->onClose(); });
    juce::Component::SafePointer<DialogOverlay> safeOverlay (overlay);
    // Assigned after launch because it needs the overlay. The SafePointer makes a late call
    // harmless once the overlay is gone.
    c->onClose = [safeOverlay]
    {
        if (safeOverlay != nullptr)
            safeOverlay->exitModalState (0);
    };
    return c;
}
} // namespace keldane
