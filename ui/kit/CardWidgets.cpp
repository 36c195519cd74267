/*
 * Implements card widgets. A word wrapper ellipsizes the last line it may use. A push button is
 * painted by role, with colours and fonts taken from a source component. ContentPanel is a titled
 * card whose content scrolls vertically. showContentOverlay places a ContentPanel in a
 * DialogOverlay. The overlay's layout hook calls layoutToContent, and a click outside calls
 * onClose. onClose exits the overlay's modal state through a SafePointer, and onDone runs once,
 * from the panel's destructor.
 */
#include "ui/kit/CardWidgets.h"

#include "ui/kit/LookAndFeel.h"
#include "ui/kit/TestId.h"
#include "ui/kit/TextTrim.h"
#include "ui/kit/TextWidth.h"

namespace keldane
{
namespace detail
{
juce::StringArray wrapLines (const juce::String& text, const juce::Font& font, float width, int maxLines)
{
    juce::StringArray words;
    // Empty tokens are removed, so runs of spaces or newlines count as one separator.
    words.addTokens (text, " \n", {});
    words.removeEmptyStrings (false);

    juce::StringArray out;
    juce::String line;
    int next = 0;
    bool stopped = false;
    for (; next < words.size(); ++next)
    {
        const auto& word = words[next];
        // The first word on a line is taken even when it alone is wider than width.
        if (line.isEmpty())
        {
            line = word;
            continue;
        }
        const auto candidate = line + " " + word;
        // With maxLines 2 and "aa bb cc" where only two words fit, "aa bb" is pushed and "cc"
        // starts the second line. Once out holds maxLines - 1 lines, the loop stops instead, with
        // next still at the word that did not fit.
        if (textWidth (font, candidate) <= width)
            line = candidate;
        else if (out.size() >= maxLines - 1)
        {
            stopped = true;
            break;
        }
        else
        {
            out.add (line);
            line = word;
        }
    }

    // A maxLines below 1 returns an empty array, and so does text with no words.
    if (maxLines >= 1 && line.isNotEmpty())
    {
        // The last line is kept as is only if nothing was left over and it fits.
        if (! stopped && textWidth (font, line) <= width)
        {
            out.add (line);
            return out;
        }
        // Leftover words are appended and then characters are cut from the end until the trimmed
        // line plus the ellipsis fits. A single over-wide word also lands here and can shrink to
        // the ellipsis alone.
        for (; next < words.size(); ++next)
            line << " " << words[next];
        while (line.isNotEmpty() && textWidth (font, line.trim() + text::ellipsis()) > width)
            line = line.dropLastCharacters (1);
        out.add (line.trim() + text::ellipsis());
    }
    return out;
}
} // namespace detail

// --- RoleButton ----------------------------------------------------------------

RoleButton::RoleButton()
    : juce::Button ({}),
      font (juce::Font (14.0f)),
      strongFont (fonts::withHeight (fonts::sansMedium(), 14.0f))
{
}

void RoleButton::applyTheme (const juce::Component& source)
{
    textColour = source.findColour (juce::Label::textColourId);
    primaryFill = source.findColour (activateColourId);
    secondaryFill = source.findColour (deactivateColourId);
    // This contrast colour is derived from primaryFill only, yet role 1 also draws it over
    // secondaryFill.
    fillTextColour = primaryFill.contrasting (1.0f);
    // Fonts scale with uiScale only when the source uses this kit's LookAndFeel; otherwise they
    // are fixed at 14.
    if (auto* lf = dynamic_cast<LookAndFeel*> (&source.getLookAndFeel()))
    {
        font = lf->theme.font (14.0f * lf->uiScale);
        strongFont = lf->theme.strongFont (14.0f * lf->uiScale);
    }
    else
    {
        font = fonts::withHeight (fonts::sans(), 14.0f);
        strongFont = fonts::withHeight (fonts::sansMedium(), 14.0f);
    }
    repaint();
}

void RoleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto bounds = getLocalBounds().toFloat();
    const bool enabled = isEnabled();
    // Roles 0 and 1 are filled. For the state, disabled wins over down, and down wins over
    // highlighted.
    if (role == 0 || role == 1)
    {
        const auto base = role == 0 ? primaryFill : secondaryFill;
        const auto fill = ! enabled ? base.withMultipliedSaturation (0.4f).withMultipliedBrightness (0.75f)
                        : down      ? base.darker (0.14f)
                        : highlighted ? base.brighter (0.12f)
                                      : base;
        g.setColour (fill);
        g.fillRoundedRectangle (bounds, 6.0f);
        g.setColour (fillTextColour.withAlpha (enabled ? 1.0f : 0.6f));
        g.setFont (strongFont);
    }
    else if (role == 2)
    {
        // Role 2 is a translucent tint of the text colour, and its alpha rises from 0.15 to 0.20
        // on hover and 0.26 on press.
        g.setColour (textColour.withAlpha (! enabled ? 0.08f : down ? 0.26f : highlighted ? 0.20f : 0.15f));
        g.fillRoundedRectangle (bounds, 6.0f);
        g.setColour (textColour.withAlpha (enabled ? 0.95f : 0.5f));
        g.setFont (strongFont);
    }
    else
    {
        // Any other role value is painted as text only, like the default role 3.
        g.setColour (textColour.withAlpha (! enabled ? 0.35f : down ? 1.0f : highlighted ? 0.95f : 0.68f));
        g.setFont (font);
    }
    // The ellipsis flag is false, so text wider than the button is not shortened.
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

// --- ContentPanel ------------------------------------------------------------

ContentPanel::ContentPanel (juce::String t, std::unique_ptr<juce::Component> c)
    : title (std::move (t)), content (std::move (c))
{
    // The close button does not take focus, so the panel keeps it and receives Escape.
    closeButton.setWantsKeyboardFocus (false);
    e2e::setTestId (*this, "dialog");
    setTitle (title);
    closeButton.onClick = [this] { if (onClose) onClose(); };
    e2e::setTestId (closeButton, "dialog.close");
    addAndMakeVisible (closeButton);
    // The viewport does not own the content; the panel's unique_ptr does, which is why the
    // destructor detaches it first.
    viewport.setViewedComponent (content.get(), false);
    viewport.setScrollBarsShown (true, false);
    addAndMakeVisible (viewport);
    // Content resizes trigger layoutToContent through componentMovedOrResized.
    content->addComponentListener (this);
    doneButton.onClick = [this] { if (onClose) onClose(); };
    e2e::setTestId (doneButton, "dialog.done");
    addAndMakeVisible (doneButton);
    setWantsKeyboardFocus (true);
}

ContentPanel::~ContentPanel()
{
    // Detaches the listener and the viewport before the content is destroyed.
    content->removeComponentListener (this);
    viewport.setViewedComponent (nullptr, false);
    // onDone is moved out before the call, so it runs at most once.
    if (onDone)
    {
        auto done = std::move (onDone);
        done();
    }
}

// Uses a 22 px inset on every side, and the title leaves 72 px on the right for the close button.
// Each height is taken from A with jmin, so nothing goes negative on a tiny panel.
void ContentPanel::resized()
{
    const auto b = getLocalBounds();
    closeButton.setBounds (b.getWidth() - 34, 10, 24, 24);
    const int W = juce::jmax (0, b.getWidth() - 44);
    int A = juce::jmax (0, b.getHeight() - 44);
    int y = b.getY() + 22;
    const int titleH = juce::jmin (A, 26);
    titleArea = { b.getX() + 22, y, juce::jmax (0, b.getWidth() - 72), titleH };
    A -= titleH;
    y += titleH;
    const int space = juce::jmin (A, 12);
    A -= space;
    y += space;

    const int buttonH = juce::jmin (A, 28);
    // The Done button is at least 76 px wide but never wider than W.
    const int buttonW = juce::jmin (W, juce::jmax (76, doneButton.getBestWidthForHeight (28)));
    const int remaining = A - buttonH;
    doneButton.setBounds (b.getX() + 22 + W - buttonW, y + remaining, buttonW, buttonH);
    // The viewport fills the space above the button, less a 12 px gap.
    viewport.setBounds (b.getX() + 22, y, W, remaining - juce::jmin (remaining, 12));
    // The content width follows the viewport's visible width while its height is kept.
    content->setSize (viewport.getMaximumVisibleWidth(), content->getHeight());
}

void ContentPanel::layoutToContent()
{
    // 122 is the chrome around the content: 22 + 26 title + 12 + 12 + 28 button + 22.
    const int wanted = content->getHeight() + 122;
    auto* parent = getParentComponent();
    // Content 300 tall in a 400-tall parent wants 422, but the limit is 352. The panel becomes 352
    // tall and gains scroll bar width.
    const int limit = juce::jmax (182, parent != nullptr ? parent->getHeight() - 48 : wanted);
    const int h = juce::jmin (limit, wanted);
    const int w = 44 + juce::jmax (content->getWidth(), 200) + (wanted > limit ? viewport.getScrollBarThickness() : 0);
    // Resizing reruns resized, which resizes the content and calls back here. The equality check
    // ends that cycle once the size is stable.
    if (w != getWidth() || h != getHeight())
    {
        setSize (w, h);
        if (parent != nullptr)
            setCentrePosition (parent->getWidth() / 2, parent->getHeight() / 2);
    }
}

void ContentPanel::componentMovedOrResized (juce::Component& c, bool, bool wasResized)
{
    // Only content resizes matter, and only while the panel is attached.
    if (&c == content.get() && wasResized && getParentComponent() != nullptr)
        layoutToContent();
}

void ContentPanel::paint (juce::Graphics& g)
{
    const auto text = findColour (juce::Label::textColourId);
    CardChrome::paint (g, *this, findColour (juce::ResizableWindow::backgroundColourId), text);
    g.setColour (text);
    // fontProbe exists only to ask the look-and-feel for its label font.
    g.setFont (getLookAndFeel().getLabelFont (fontProbe).withHeight (20.0f));
    g.drawFittedText (title, titleArea, juce::Justification::centredLeft, 1, 0.8f);
}

bool ContentPanel::keyPressed (const juce::KeyPress& key)
{
    // Escape without modifiers is consumed even when onClose is unset.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        if (onClose)
            onClose();
        return true;
    }
    return false;
}

void ContentPanel::parentHierarchyChanged()
{
    closeButton.setGlyphColour (findColour (juce::Label::textColourId));
    // Grabs focus when shown so that Escape reaches keyPressed.
    if (isShowing())
        grabKeyboardFocus();
}

void ContentPanel::lookAndFeelChanged()
{
    closeButton.setGlyphColour (findColour (juce::Label::textColourId));
}

void Dialog::showContentOverlay (juce::Component* parent, const juce::String& title, std::unique_ptr<juce::Component> content,
                                 std::function<void()> onDone, DialogOverlayOptions options)
{
    // Null input does nothing, and onDone is then dropped uncalled.
    if (parent == nullptr || content == nullptr)
        return;
    auto panel = std::make_unique<ContentPanel> (title, std::move (content));
    auto* p = panel.get();
    p->onDone = std::move (onDone);
    // The overlay owns the panel, so p lives as long as the overlay. The dismiss lambda reads
    // onClose at click time, after it is assigned below.
    auto* overlay = DialogOverlay::launch (parent, std::move (panel), options, [p] { p->layoutToContent(); },
                                           [p] { if (p->onClose) p->onClose(); });
    juce::Component::SafePointer<DialogOverlay> safeOverlay (overlay);
    // Exiting the modal state lets the overlay be deleted with the panel, which fires onDone. The
    // SafePointer makes a late close a no-op.
    p->onClose = [safeOverlay]
    {
        if (safeOverlay != nullptr)
            safeOverlay->exitModalState (0);
    };
}
} // namespace keldane
