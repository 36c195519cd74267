#pragma once

#include "ui/kit/CardWidgets.h"
#include "ui/kit/DelayedCall.h"
#include "ui/kit/Dialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace keldane
{
/** One settings row: a switch when set is given, else a text row (valueText at its right). */
struct SettingsSwitch
{
    juce::String label;
    std::function<bool()> get;
    std::function<void (bool)> set;
    juce::String tipKey;
    std::function<juce::String()> valueText;
    std::function<bool()> isDefault;
    std::function<void()> makeDefault;   // set: the row offers "Make default"
};

struct SettingsAction
{
    juce::String label;
    std::function<void()> run;
    juce::String tipKey;
};

struct SettingsSection
{
    juce::String title;
    std::vector<SettingsSwitch> switches;
};

/** A settings card described by value: the card never touches the state itself. */
struct SettingsSpec
{
    juce::String title;
    std::vector<SettingsSection> sections;
    std::optional<SettingsAction> action;       // footer button: closes the card, then runs
    std::optional<SettingsAction> textAction;   // footer link: runs with the card open
    std::function<juce::String (const juce::String&)> tipText;
    juce::String makeDefaultTipKey;
};

struct SettingsCardMetrics
{
    float minColumnWidth = 228, columnGap = 30, labelGap = 14, sideMargin = 26, topMargin = 20, bottomMargin = 20,
          titleHeight = 30, titleGap = 14, sectionHeaderHeight = 18, sectionHeaderGap = 2, sectionHeaderKerning = 0.1f,
          rowHeight = 40, rowHeightWithLink = 50, switchWidth = 32, switchHeight = 17, knobInset = 2, footerGap = 22,
          tipLineSpacing = 1.4f;
    int tipMaxLines = 2;
    float cornerTextMargin = 22, tipCornerGap = 16, actionGap = 4;
};

/** The modal settings card: sections as columns of rows, refreshed from their getters every
    200 ms, with a hover tip at the bottom 200 ms after the pointer arrived. */
class SettingsCard : public juce::Component, private juce::Timer
{
public:
    class Row;
    class TextAction;

    SettingsCard (SettingsSpec spec, SettingsCardMetrics metrics);
    ~SettingsCard() override;

    void relayout();
    /** Asks for a tip text (shown after 200 ms if nothing else was asked meanwhile); "" clears. */
    void hoverTip (const juce::String& text);
    juce::Font font (float size, bool strong) const;
    float cornerWidth() const;
    /** Every row takes its getter's value again. */
    void refresh();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    std::function<void()> onClose;
    /** How a delayed tip is scheduled (tests replace it to fire the delay themselves). */
    std::function<void (int ms, std::function<void()>)> schedule = [this] (int ms, std::function<void()> f)
    { delayedTip.callAfter (ms, std::move (f)); };

    const juce::String& shownTip() const { return tipShown; }
    Row* rowAt (size_t index) const { return rows[index].get(); }
    size_t rowCount() const { return rows.size(); }
    RoleButton* getActionButton() const { return actionButton.get(); }
    juce::Button* getTextLink() const;
    GlyphCloseButton& getCloseButton() { return closeButton; }
    juce::Rectangle<float> getTipArea() const { return tipArea; }
    float getColumnWidth() const { return columnWidth; }

private:
    DelayedCall delayedTip;

    void timerCallback() override { refresh(); }
    void themeChanged();
    juce::String tipOf (const juce::String& key) const;
    float rowHeight() const;
    bool anyLink() const;

    SettingsSpec spec;
    SettingsCardMetrics metrics;
    GlyphCloseButton closeButton;
    std::vector<std::unique_ptr<Row>> rows;
    std::unique_ptr<RoleButton> actionButton;
    std::unique_ptr<TextAction> textLink;
    float columnWidth = 0;
    juce::Rectangle<float> titleArea, tipArea;
    juce::String tipShown;
    int tipGeneration = 0;

    friend class Row;
    friend class TextAction;
};

/** One row of the card. */
class SettingsCard::Row : public juce::Button
{
public:
    class DefaultLink;

    Row (SettingsCard& card, SettingsSwitch sw, bool hasNext, int sectionIndex, int indexInSection);
    ~Row() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void clicked() override;
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    bool isSwitch() const { return (bool) sw.set; }
    juce::Button* getLink() const;

    SettingsCard& card;
    SettingsSwitch sw;
    bool hasNext;
    int sectionIndex, indexInSection;

private:
    float labelLine() const;
    float linkLine() const;
    std::unique_ptr<juce::Button> link;
};

/** Shows the card modally over parent (dim 0.65, closing on an outside click); null parent:
    nothing, null result. */
SettingsCard* showSettings (juce::Component* parent, SettingsSpec spec, SettingsCardMetrics metrics);
} // namespace keldane
