/*
 * Implements modal card dialogs shown in an overlay that covers a parent. DialogOverlay::launch
 * adds the overlay to the parent, watches for the parent's deletion and makes it modal. On each
 * resize the overlay runs an onLayout hook and then centres its content. Dialog stacks a title,
 * message, optional text input and a button row from DialogMetrics. finish reports a Result
 * through onResult and then onFinished, which showOverlay wires to exit the overlay.
 */
#include "ui/kit/Dialog.h"

#include "ui/kit/TestId.h"
#include "ui/kit/TextWidth.h"

#include <cmath>

namespace keldane
{
void keepClicksFromTakingFocus (juce::Component& c)
{
    // Text editors keep click focus so they can be typed into. Every other descendant stops taking
    // focus away from the dialog.
    if (dynamic_cast<juce::TextEditor*> (&c) == nullptr)
        c.setMouseClickGrabsKeyboardFocus (false);
    for (auto* child : c.getChildren())
        keepClicksFromTakingFocus (*child);
}

// --- Card chrome and close cross ---------------------------------------------

void CardChrome::paint (juce::Graphics& g, const juce::Component& card, juce::Colour fill, juce::Colour edge)
{
    // The floor of 0.1 keeps the stroke width below finite.
    const float s = juce::jmax (0.1f, juce::Component::getApproximateScaleFactorForComponent (&card));
    const auto local = card.getLocalBounds().toFloat();
    // Rounds a corner to whole global coordinates so the border lands on the pixel grid.
    auto snap = [&] (juce::Point<float> p)
    {
        auto screen = card.localPointToGlobal (p);
        return card.getLocalPoint (nullptr, juce::Point<float> (std::round (screen.x), std::round (screen.y)));
    };
    const auto topLeft = snap (local.getTopLeft()), bottomRight = snap (local.getBottomRight());
    // Gives a 2 px stroke in physical pixels; at scale 2, L is 1.
    const float L = 2.0f / s;
    // Insets by half the stroke so the border stays inside the card.
    const juce::Rectangle<float> r (topLeft.x + L / 2, topLeft.y + L / 2,
                                    juce::jmax (0.0f, bottomRight.x - topLeft.x - L), juce::jmax (0.0f, bottomRight.y - topLeft.y - L));
    g.setColour (fill);
    g.fillRoundedRectangle (r, 14.0f);
    // The edge fades from 60 % alpha at the top right to 22 % at the bottom left.
    g.setGradientFill (juce::ColourGradient (edge.withAlpha (0.6f), r.getTopRight(), edge.withAlpha (0.22f), r.getBottomLeft(), false));
    g.drawRoundedRectangle (r, 14.0f, L);
}

void GlyphCloseButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    // Everything scales with the shorter side. At 24 px the halo diameter is 17.04, the arms reach
    // 3.12 px and the stroke is about 0.98 px.
    const float d = juce::jmin (b.getWidth(), b.getHeight());
    const auto c = b.getCentre();
    const float halo = down ? 0.16f : highlighted ? 0.10f : 0.0f;
    if (halo > 0)
    {
        g.setColour (glyphColour.withAlpha (halo));
        g.fillEllipse (c.x - 0.355f * d, c.y - 0.355f * d, 0.71f * d, 0.71f * d);
    }
    juce::Path cross;
    const float a = 0.13f * d;
    cross.startNewSubPath (c.x - a, c.y - a);
    cross.lineTo (c.x + a, c.y + a);
    cross.startNewSubPath (c.x - a, c.y + a);
    cross.lineTo (c.x + a, c.y - a);
    g.setColour (glyphColour.withAlpha (down ? 1.0f : highlighted ? 0.9f : 0.5f));
    g.strokePath (cross, juce::PathStrokeType (0.041f * d, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

void GlyphCloseButton::setGlyphColour (juce::Colour c)
{
    // Repaints only on a real change.
    if (c != glyphColour)
    {
        glyphColour = c;
        repaint();
    }
}

// --- Overlay -----------------------------------------------------------------

DialogOverlay::DialogOverlay (std::unique_ptr<juce::Component> c, DialogOverlayOptions o, std::function<void()> layout,
                              std::function<void()> dismiss)
    : content (std::move (c)), options (o), onLayout (std::move (layout)), onDismiss (std::move (dismiss))
{
    // Takes clicks on itself so that clicks outside the content reach mouseDown.
    setInterceptsMouseClicks (true, true);
    addAndMakeVisible (*content);
}

DialogOverlay* DialogOverlay::launch (juce::Component* parent, std::unique_ptr<juce::Component> content,
                                      DialogOverlayOptions options, std::function<void()> onLayout, std::function<void()> onDismiss)
{
    jassert (parent != nullptr);
    // The overlay is a raw, parent-held child. It is deleted either on modal dismissal
    // (deleteWhenDismissed is true below) or by componentBeingDeleted when the parent goes.
    auto* overlay = new DialogOverlay (std::move (content), options, std::move (onLayout), std::move (onDismiss));
    // Runs before the overlay is shown, on the content's whole subtree.
    keepClicksFromTakingFocus (*overlay);
    parent->addAndMakeVisible (overlay);
    overlay->watchedParent = parent;
    parent->addComponentListener (overlay);
    // Setting the bounds runs resized, so onLayout sizes the content once it is parented.
    overlay->setBounds (parent->getLocalBounds());
    overlay->enterModalState (true, nullptr, true);
    return overlay;
}

DialogOverlay::~DialogOverlay()
{
    if (watchedParent != nullptr)
        watchedParent->removeComponentListener (this);
    // The callbacks hold raw pointers into the content, so they are dropped before it is
    // destroyed.
    onLayout = nullptr;
    onDismiss = nullptr;
    content.reset();
}

void DialogOverlay::mouseDown (const juce::MouseEvent& e)
{
    // An outside click dismisses only when the option is on and a dismiss hook exists.
    if (options.dismissOnOutsideClick && content != nullptr
        && ! content->getBounds().contains (e.getEventRelativeTo (this).getPosition()) && onDismiss)
        onDismiss();
}

void DialogOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (options.dimAlpha));
}

void DialogOverlay::resized()
{
    // onLayout sizes the content first, so centring uses the new size.
    if (onLayout)
        onLayout();
    if (content != nullptr)
        content->setCentrePosition (getWidth() / 2, getHeight() / 2);
}

void DialogOverlay::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

bool DialogOverlay::canModalEventBeSentToComponent (const juce::Component* c)
{
    // While modal, only resize corners and borders in the same window receive events, so the
    // window stays resizable.
    return c != nullptr && c->getTopLevelComponent() == getTopLevelComponent()
           && (dynamic_cast<const juce::ResizableCornerComponent*> (c) != nullptr
               || dynamic_cast<const juce::ResizableBorderComponent*> (c) != nullptr);
}

void DialogOverlay::componentBeingDeleted (juce::Component& c)
{
    if (&c == watchedParent)
    {
        watchedParent->removeComponentListener (this);
        watchedParent = nullptr;
        // Nothing may touch members after this delete.
        delete this;
    }
}

// --- Dialog ------------------------------------------------------------------

Dialog::Dialog (juce::String t, juce::String m, std::vector<ButtonSpec> b, bool hasTextInput, juce::String initialText,
                int widthChars, DialogMetrics dm)
    : metrics (dm), title (std::move (t)), message (std::move (m)), buttons (std::move (b)), inputWidthChars (widthChars)
{
    closeButton.setWantsKeyboardFocus (false);
    closeButton.onClick = [this] { dismiss(); };
    e2e::setTestId (*this, "dialog");
    e2e::setTestId (closeButton, "dialog.close");
    setWantsKeyboardFocus (true);
    setTitle (title);
    addAndMakeVisible (closeButton);

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto button = std::make_unique<juce::TextButton> (buttons[i].label);
        // Each button finishes with its own index.
        button->onClick = [this, i] { finish ((int) i); };
        addAndMakeVisible (*button);
        buttonComponents.push_back (std::move (button));
    }

    if (hasTextInput)
    {
        input = std::make_unique<juce::TextEditor>();
        input->setText (initialText, true);
        input->setReturnKeyStartsNewLine (false);
        input->setSelectAllWhenFocused (true);
        input->onReturnKey = [this]
        {
            // Return in the input does nothing when no button has role 0.
            if (const int i = firstWithRole (0); i >= 0)
                finish (i);
        };
        addAndMakeVisible (*input);
    }
}

Dialog::~Dialog() = default;

std::unique_ptr<Dialog> Dialog::alert (const juce::String& t, const juce::String& m, const juce::String& button)
{
    // Role 0 makes the single button answer Return and get focus.
    return std::make_unique<Dialog> (t, m, std::vector<ButtonSpec> { { button, 0 } });
}

std::unique_ptr<Dialog> Dialog::confirm (const juce::String& t, const juce::String& m, const juce::String& ok, const juce::String& cancel)
{
    // Cancel goes first, so on the right-aligned row OK lands at the right edge.
    return std::make_unique<Dialog> (t, m, std::vector<ButtonSpec> { { cancel, 1 }, { ok, 0 } });
}

std::unique_ptr<Dialog> Dialog::destructive (const juce::String& t, const juce::String& m, const juce::String& action,
                                             const juce::String& cancel)
{
    // Role 2 counts as accepted, but with no role-0 button, Return does nothing and no button gets
    // focus on show.
    return std::make_unique<Dialog> (t, m, std::vector<ButtonSpec> { { cancel, 1 }, { action, 2 } });
}

std::unique_ptr<Dialog> Dialog::prompt (const juce::String& t, const juce::String& m, const juce::String& initialText,
                                        const juce::String& ok, const juce::String& cancel, int widthChars)
{
    return std::make_unique<Dialog> (t, m, std::vector<ButtonSpec> { { cancel, 1 }, { ok, 0 } }, true, initialText, widthChars);
}

int Dialog::firstWithRole (int role) const
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].role == role)
            return (int) i;
    // -1 still reaches finish, giving a Result with no label that is not accepted.
    return -1;
}

juce::Font Dialog::bodyFont() { return getLookAndFeel().getLabelFont (fontProbe).withHeight (15.0f); }
juce::Font Dialog::titleFont() { return getLookAndFeel().getLabelFont (fontProbe).withHeight (20.0f); }

int Dialog::textWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (keldane::textWidth (font, text));
}

int Dialog::bodyHeightFor (int width) const
{
    if (message.isEmpty())
        return 0;
    juce::AttributedString s;
    // const_cast is needed because bodyFont is non-const.
    s.append (message, const_cast<Dialog*> (this)->bodyFont());
    juce::TextLayout layout;
    layout.createLayout (s, (float) width);
    // Wraps the message at width and rounds its height up; an empty message gives 0.
    return (int) std::ceil (layout.getHeight());
}

int Dialog::buttonWidth (size_t index) const
{
    return juce::jmax (76, buttonComponents[index]->getBestWidthForHeight (metrics.buttonHeight));
}

int Dialog::contentWidth()
{
    int w = 0;
    if (title.isNotEmpty())
        w = textWidth (titleFont(), title) + 56;
    if (message.isNotEmpty())
        w = juce::jmax (w, juce::jmin (textWidth (bodyFont(), message), metrics.maxWidth));
    if (input != nullptr && inputWidthChars > 0)
        w = juce::jmax (w, textWidth (bodyFont(), juce::String::repeatedString ("0", inputWidthChars)) + 16);
    if (! buttons.empty())
    {
        int row = 0;
        for (size_t i = 0; i < buttons.size(); ++i)
            row += buttonWidth (i) + (i > 0 ? metrics.buttonGap : 0);
        w = juce::jmax (w, row);
    }
    // minWidth wins even when it exceeds maxWidth.
    return w < metrics.minWidth ? metrics.minWidth : juce::jmin (w, metrics.maxWidth);
}

juce::Point<int> Dialog::preferredSize()
{
    const int w = contentWidth();
    const int body = bodyHeightFor (w);
    int h = metrics.inset;
    if (title.isNotEmpty())
        h += metrics.titleHeight + metrics.gap;
    // Uses inputGap when an input follows, matching the spacing in place.
    if (body > 0)
        h += body + (input != nullptr ? metrics.inputGap : metrics.gap);
    if (input != nullptr)
        h += metrics.inputHeight + metrics.gap;
    h += metrics.buttonHeight + metrics.inset;
    return { w + 2 * metrics.inset, h };
}

void Dialog::place (juce::Rectangle<int> b)
{
    closeButton.setBounds (b.getWidth() - 34, 10, 24, 24);
    const int x0 = b.getX() + metrics.inset;
    const int W = juce::jmax (0, b.getWidth() - 2 * metrics.inset);
    int y0 = b.getY() + metrics.inset;
    int A = juce::jmax (0, b.getHeight() - 2 * metrics.inset);
    // take never returns more than is left, so parts shrink to zero in short bounds.
    auto take = [&A] (int size) { const int t = juce::jmin (A, size); A -= t; return t; };

    if (title.isNotEmpty())
    {
        const int h = take (metrics.titleHeight);
        // Keeps the title 38 px from the card's right edge, past the close button. Centred titles
        // trim both sides for symmetry.
        const int c = juce::jmax (0, 38 - metrics.inset);
        titleArea = metrics.alignment == 1 ? juce::Rectangle<int> (x0 + c, y0, juce::jmax (0, W - 2 * c), h)
                                           : juce::Rectangle<int> (x0, y0, W - juce::jmin (W, c), h);
        y0 += h;
        y0 += take (metrics.gap);
    }
    if (message.isNotEmpty())
    {
        const int h = take (bodyHeightFor (W));
        bodyArea = { x0, y0, W, h };
        y0 += h;
        y0 += take (input != nullptr ? metrics.inputGap : metrics.gap);
    }
    if (input != nullptr)
    {
        const int h = take (metrics.inputHeight);
        input->setBounds (x0, y0, W, h);
        const auto font = bodyFont();
        input->applyFontToAllText (font);
        // The vertical indent centres the font height within inputHeight.
        input->setIndents (8, juce::jmax (0, (metrics.inputHeight - (int) std::ceil (font.getHeight())) / 2));
        y0 += h;
        y0 += take (metrics.gap);
    }

    if (metrics.alignment == 1)
    {
        int T = 0;
        for (size_t i = 0; i < buttons.size(); ++i)
            T += buttonWidth (i) + (i > 0 ? metrics.buttonGap : 0);
        // The centred row uses the total width of the buttons and their gaps.
        int x = x0 + W / 2 - T / 2;
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            const int w = buttonWidth (i);
            buttonComponents[i]->setBounds (x, y0, w, metrics.buttonHeight);
            x += w + metrics.buttonGap;
        }
    }
    else
    {
        int R = W;
        // Lays buttons out from the last one leftwards. Widths shrink to the space left, so none
        // starts left of x0.
        for (size_t i = buttons.size(); i-- > 0;)
        {
            const int w = juce::jmin (R, buttonWidth (i));
            buttonComponents[i]->setBounds (x0 + R - w, y0, w, juce::jmin (A, metrics.buttonHeight));
            R -= w;
            R -= juce::jmin (R, metrics.buttonGap);
        }
    }
}

void Dialog::paint (juce::Graphics& g)
{
    const auto text = textColour();
    CardChrome::paint (g, *this, findColour (juce::ResizableWindow::backgroundColourId), text);
    if (title.isNotEmpty())
    {
        g.setColour (text);
        g.setFont (titleFont());
        g.drawFittedText (title, titleArea, metrics.alignment == 1 ? juce::Justification::centred : juce::Justification::centredLeft,
                          1, 0.8f);
    }
    if (message.isNotEmpty())
    {
        juce::AttributedString s;
        s.setJustification (metrics.alignment == 1 ? juce::Justification::centredTop : juce::Justification::topLeft);
        s.append (message, bodyFont(), text);
        juce::TextLayout layout;
        // Relays the message at bodyArea's width, the same width place measured.
        layout.createLayout (s, (float) bodyArea.getWidth());
        layout.draw (g, bodyArea.toFloat());
    }
}

bool Dialog::keyPressed (const juce::KeyPress& key)
{
    const bool plain = ! key.getModifiers().isAnyModifierKeyDown();
    if (plain && key.getKeyCode() == juce::KeyPress::returnKey)
    {
        if (const int i = firstWithRole (0); i >= 0)
            finish (i);
        // Return is consumed even with no role-0 button.
        return true;
    }
    if (plain && key.getKeyCode() == juce::KeyPress::escapeKey)
    {
        // Escape finishes with the first role-1 button, or -1 if there is none.
        finish (firstWithRole (1));
        return true;
    }
    return false;
}

void Dialog::finish (int index)
{
    Result r;
    r.index = index;
    if (index >= 0 && index < (int) buttons.size())
    {
        r.label = buttons[(size_t) index].label;
        r.role = buttons[(size_t) index].role;
        // Roles 0 and 2 are accepted; a missing index leaves the Result's defaults.
        r.accepted = r.role == 0 || r.role == 2;
    }
    if (input != nullptr)
        r.text = input->getText();
    // The callbacks may end the overlay that owns this dialog: keep copies.
    auto finished = onFinished;
    if (onResult)
    {
        auto callback = onResult;
        // onResult runs before onFinished, so the result is handled before the overlay exits.
        callback (r);
    }
    if (finished)
        finished();
}

void Dialog::dismiss()
{
    finish (firstWithRole (1));
}

void Dialog::updateColours()
{
    closeButton.setGlyphColour (textColour());
}

void Dialog::parentHierarchyChanged()
{
    updateColours();
    if (isShowing())
    {
        // Focus goes to the input if present, else to the first role-0 button.
        if (input != nullptr)
            input->grabKeyboardFocus();
        else if (const int i = firstWithRole (0); i >= 0)
            buttonComponents[(size_t) i]->grabKeyboardFocus();
    }
}

void Dialog::lookAndFeelChanged()
{
    updateColours();
}

void Dialog::showOverlay (juce::Component* parent, std::unique_ptr<Dialog> dialog, std::function<void (Result)> onResult,
                          DialogOverlayOptions options)
{
    // Null input does nothing, and onResult is never called.
    if (parent == nullptr || dialog == nullptr)
        return;
    auto* d = dialog.get();
    d->onResult = std::move (onResult);
    auto* overlay = DialogOverlay::launch (
        parent, std::move (dialog), options,
        [d] { const auto size = d->preferredSize(); d->setSize (size.x, size.y); },
        [d] { d->dismiss(); });
    juce::Component::SafePointer<DialogOverlay> safeOverlay (overlay);
    // Exiting the modal state lets the overlay be deleted along with the dialog; the SafePointer
    // makes a second exit harmless.
    d->onFinished = [safeOverlay]
    {
        if (safeOverlay != nullptr)
            safeOverlay->exitModalState (0);
    };
}
} // namespace keldane
