#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace keldane
{
/** Dim level behind a card and whether a click outside it dismisses it. */
struct DialogOverlayOptions
{
    float dimAlpha = 0.65f;
    bool dismissOnOutsideClick = false;
};

/** Sizes of a dialog, in its own units. */
struct DialogMetrics
{
    int inset = 22, gap = 12, inputGap = 6, titleHeight = 26, buttonHeight = 30, buttonGap = 8,
        inputHeight = 30, minWidth = 280, maxWidth = 460;
    int alignment = 0;   // 0: left, buttons right-aligned; 1: everything centred
};

/** Paints a card's rounded body and its gradient edge over the card's local bounds. */
struct CardChrome
{
    static void paint (juce::Graphics& g, const juce::Component& card, juce::Colour fill, juce::Colour edge);
};

/** The close cross of cards. */
class GlyphCloseButton : public juce::Button
{
public:
    GlyphCloseButton() : juce::Button ("Close") {}
    ~GlyphCloseButton() override = default;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    /** Takes the colour, repainting only when it changed. */
    void setGlyphColour (juce::Colour c);

    juce::Colour glyphColour { juce::Colours::white };
};

/** The modal backdrop of a card: fills its parent, dims it, centres the card, follows the
    parent's size and deletes itself (with the card) when its modal state ends or the parent
    goes. */
class DialogOverlay : public juce::Component, private juce::ComponentListener
{
public:
    /** Shows content modally over parent (which must not be null). */
    static DialogOverlay* launch (juce::Component* parent, std::unique_ptr<juce::Component> content,
                                  DialogOverlayOptions options, std::function<void()> onLayout,
                                  std::function<void()> onDismiss);
    ~DialogOverlay() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void parentSizeChanged() override;
    bool canModalEventBeSentToComponent (const juce::Component*) override;

    juce::Component* getContent() const { return content.get(); }

private:
    DialogOverlay (std::unique_ptr<juce::Component>, DialogOverlayOptions, std::function<void()>, std::function<void()>);
    void componentBeingDeleted (juce::Component&) override;

    std::unique_ptr<juce::Component> content;
    DialogOverlayOptions options;
    std::function<void()> onLayout, onDismiss;
    juce::Component* watchedParent = nullptr;
};

/** A themed question or message card: title, wrapped message, optional text field and a row of
    buttons whose roles decide Return (first role 0), Escape (first role 1) and acceptance.

        auto d = keldane::Dialog::confirm ("Delete preset", "Delete \"Lead\"?", "Delete", "Cancel");
        keldane::Dialog::showOverlay (editor.dialogContainer(), std::move (d),
                                      [] (keldane::Dialog::Result r) { if (r.accepted) ...; }, { 0.65f, false }); */
class Dialog : public juce::Component
{
public:
    struct ButtonSpec
    {
        juce::String label;
        int role = 0;   // 0 default, 1 cancel, 2 destructive
    };

    struct Result
    {
        int index = -1;
        juce::String label;
        juce::String text;
        int role = 3;
        bool accepted = false;
    };

    Dialog (juce::String title, juce::String message, std::vector<ButtonSpec> buttons, bool hasTextInput = false,
            juce::String initialText = {}, int inputWidthChars = 0, DialogMetrics metrics = {});
    ~Dialog() override;

    static std::unique_ptr<Dialog> alert (const juce::String& title, const juce::String& message, const juce::String& button);
    static std::unique_ptr<Dialog> confirm (const juce::String& title, const juce::String& message,
                                            const juce::String& confirmLabel, const juce::String& cancelLabel);
    static std::unique_ptr<Dialog> destructive (const juce::String& title, const juce::String& message,
                                                const juce::String& actionLabel, const juce::String& cancelLabel);
    static std::unique_ptr<Dialog> prompt (const juce::String& title, const juce::String& message, const juce::String& initialText,
                                           const juce::String& okLabel, const juce::String& cancelLabel, int widthChars);

    /** Shows the dialog modally over parent; a null parent shows nothing and drops it. */
    static void showOverlay (juce::Component* parent, std::unique_ptr<Dialog> dialog,
                             std::function<void (Result)> onResult, DialogOverlayOptions options);

    /** Shows any component in a titled card with a scrolling viewport and "Done". */
    static void showContentOverlay (juce::Component* parent, const juce::String& title, std::unique_ptr<juce::Component> content,
                                    std::function<void()> onDone, DialogOverlayOptions options);

    /** Ends the dialog with the button at index (-1: none). */
    void finish (int index);
    /** The close cross and outside click: the first cancel button, else none. */
    void dismiss();

    int contentWidth();
    int bodyHeightFor (int width) const;
    static int textWidth (const juce::Font& font, const juce::String& text);
    void place (juce::Rectangle<int> bounds);
    /** The card size the overlay gives the dialog. */
    juce::Point<int> preferredSize();

    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override { place (getLocalBounds()); }

    juce::TextEditor* getInput() const { return input.get(); }
    juce::TextButton* getButton (int index) const { return buttonComponents[(size_t) index].get(); }
    GlyphCloseButton& getCloseButton() { return closeButton; }
    juce::Rectangle<int> getTitleArea() const { return titleArea; }
    juce::Rectangle<int> getBodyArea() const { return bodyArea; }

    DialogMetrics metrics;
    std::function<void (Result)> onResult;
    std::function<void()> onFinished;

private:
    juce::Font bodyFont();
    juce::Font titleFont();
    juce::Colour textColour() const { return findColour (juce::Label::textColourId); }
    int firstWithRole (int role) const;
    int buttonWidth (size_t index) const;
    void updateColours();

    juce::String title, message;
    std::vector<ButtonSpec> buttons;
    int inputWidthChars = 0;
    juce::Label fontProbe;
    GlyphCloseButton closeButton;
    std::vector<std::unique_ptr<juce::TextButton>> buttonComponents;
    std::unique_ptr<juce::TextEditor> input;
    juce::Rectangle<int> titleArea, bodyArea;
};

/** Clicks on the component and on all its present descendants no longer take keyboard focus,
    except on text editors. */
void keepClicksFromTakingFocus (juce::Component& c);
} // namespace keldane
