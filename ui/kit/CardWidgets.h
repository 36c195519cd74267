#pragma once

#include "ui/kit/Dialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldane
{
namespace detail
{
/** At most maxLines lines of the text that fit width in the font; the last line ends in an
    ellipsis when the rest does not fit. Only a word on the last line is ever cut. */
juce::StringArray wrapLines (const juce::String& text, const juce::Font& font, float width, int maxLines);
} // namespace detail

/** A card's push button, painted by role: 0 filled (activate colour), 1 filled (deactivate
    colour), 2 tinted, 3 text only. applyTheme takes colours and fonts from the card. */
class RoleButton : public juce::Button
{
public:
    RoleButton();
    ~RoleButton() override = default;

    void applyTheme (const juce::Component& source);
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    int role = 3;
    juce::Colour primaryFill { juce::Colours::transparentBlack };
    juce::Colour secondaryFill { juce::Colours::transparentBlack };
    juce::Colour textColour { juce::Colours::transparentBlack };
    juce::Colour fillTextColour { juce::Colours::white };
    juce::Font font;
    juce::Font strongFont;
};

/** A titled card showing a component in a vertically scrolling viewport, with a close cross
    and "Done". Shown through Dialog::showContentOverlay. */
class ContentPanel : public juce::Component, private juce::ComponentListener
{
public:
    ContentPanel (juce::String title, std::unique_ptr<juce::Component> content);
    ~ContentPanel() override;

    /** Sizes the panel around its content (within the parent's height less 48) and centres it. */
    void layoutToContent();

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    std::function<void()> onClose;
    std::function<void()> onDone;

    juce::Viewport& getViewport() { return viewport; }
    juce::TextButton& getDoneButton() { return doneButton; }

private:
    void componentMovedOrResized (juce::Component&, bool moved, bool resized) override;

    juce::String title;
    juce::Label fontProbe;
    GlyphCloseButton closeButton;
    std::unique_ptr<juce::Component> content;
    juce::Viewport viewport;
    juce::Rectangle<int> titleArea;
    juce::TextButton doneButton { "Done" };
};
} // namespace keldane
