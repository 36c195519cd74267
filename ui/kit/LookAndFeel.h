#pragma once

#include "ui/kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldane
{
/** Colour ids of the kit, above the framework's. */
enum KitColourIds
{
    accentColourId = 0x2000001,
    okColourId = 0x2000002,
    warningColourId = 0x2000003,
    errorColourId = 0x2000004,
    meterWarnColourId = 0x2000005,
    meterHotColourId = 0x2000006,
    scopeTraceColourId = 0x2000007,
    scopeBackgroundColourId = 0x2000008,
    scopeGraticuleColourId = 0x2000009,
    reductionColourId = 0x200000a,
    backgroundShadeColourId = 0x200000b,
    borderColourId = 0x200000c,
    separatorColourId = 0x200000d,
    accentAltColourId = 0x200000e,
    faintTextColourId = 0x200000f,
    veilColourId = 0x2000010,
    openSubMenuColourId = 0x2000011,
    activateColourId = 0x2000012,
    deactivateColourId = 0x2000013,
};

/** Fill of a level or reduction bar: one colour (fillMode 0) or three zones. */
struct MeterFill
{
    int fillMode = 0;
    float warnFrom = 0.0f;
    float hotFrom = 0.0f;
};

/** What a slider tells the look-and-feel about its drawing: the kit's slider derives from it. */
struct SliderDrawing
{
    virtual ~SliderDrawing() = default;
    bool invertDrag = false;
    /** Proportion of the bipolar origin, below 0 for none. */
    double originProportion = -1.0;
};

/** The kit's flat look-and-feel, driven by a Theme and a UI scale. Components that need the
    theme read it through dynamic_cast<keldane::LookAndFeel*> (&getLookAndFeel()). */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Sizes of the popup-menu and tooltip drawing, in design pixels (times uiScale). */
    struct MenuMetrics
    {
        float menuCornerRadius = 6, menuBorderWidth = 1, menuRowHeightFactor = 1.6f, menuTextPadding = 8,
              highlightInsetX = 2, highlightInsetY = 1, highlightCornerRadius = 4,
              subMenuArrowWidth = 5, subMenuArrowHeight = 8, subMenuArrowMargin = 12, separatorInset = 8,
              tickColumnWidth = 10, tickSize = 6, glyphStrokeWidth = 1.5f, glyphAlpha = 0.7f, emphasisOffset = 0.6f,
              subMenuOverlap = 4, scrollChevronWidth = 12, scrollChevronHeight = 5, scrollFadeLength = 28,
              externalIconSize = 0.52f, externalIconGap = 16, externalIconAlpha = 0.5f;
        bool subMenuOpen = false;
    };

    explicit LookAndFeel (float uiScale);
    ~LookAndFeel() override;

    /** Publishes the theme's colours and body face (to this and to the default look-and-feel). */
    void apply();

    MenuMetrics metrics;
    float uiScale = 1.0f;
    Theme theme;

    /** Draws a widget's content at 40 % opacity while the widget is disabled. */
    struct ScopedDisabledDim
    {
        ScopedDisabledDim (juce::Graphics& g, const juce::Component& c);
        ~ScopedDisabledDim();
        juce::Graphics& g;
        bool active;
    };

    // Widgets
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int height) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool down, int bx, int by, int bw, int bh, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float pos, float minPos, float maxPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float proportion,
                           float startAngle, float endAngle, juce::Slider&) override;
    void drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) override {}

    // Tooltips
    juce::TextLayout tooltipLayout (const juce::String& text) const;
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> mouse, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // Popup menus
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight, int& width, int& height) override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options&) override;
    /** Draws an item whose sub-menu may be open (faint background instead of the highlight).
        JUCE 7.0.5 never calls it: its popups draw every item through drawPopupMenuItemWithOptions. */
    virtual void drawPopupMenuItemWithSubMenuState (juce::Graphics&, const juce::Rectangle<int>& area, bool isHighlighted,
                                                    bool isSubMenuOpen, const juce::PopupMenu::Item&, const juce::PopupMenu::Options&);
    /** Overlap of a sub-menu window with its parent. JUCE 7.0.5 places sub-menus without asking. */
    virtual int getPopupSubMenuOverlap();
    void drawPopupMenuExternalIcon (juce::Graphics&, juce::Rectangle<int> area, bool isActive, bool isHighlighted);
    static juce::Path externalLinkGlyph();

    // Meters (part of the kit's drawing interface)
    virtual void drawMeterClip (juce::Graphics&, juce::Rectangle<float>, bool clipped);
    virtual void drawMeterTick (juce::Graphics&, juce::Rectangle<float>, float proportion, bool vertical);
    virtual void drawMeterBar (juce::Graphics&, juce::Rectangle<float>, float level, MeterFill, bool vertical);
    virtual void drawReductionBar (juce::Graphics&, juce::Rectangle<float>, float amount, MeterFill, bool vertical);
    virtual void drawStereoScopeGraticule (juce::Graphics&, juce::Rectangle<float>);

protected:
    struct TooltipStyle { float fontHeight, padX, padY, gap; bool roundUp; };
    juce::TextLayout tooltipLayout (const juce::String& text, const TooltipStyle&) const;
    juce::Rectangle<int> tooltipBounds (const juce::String& text, juce::Point<int> mouse, juce::Rectangle<int> area, const TooltipStyle&) const;
    void paintTooltip (juce::Graphics&, const juce::String& text, int width, int height, const TooltipStyle&);

private:
    static constexpr TooltipStyle kitTooltip { 13.0f, 8.0f, 4.0f, 12.0f, true };
};

/** Adjusts a button colour for the pressed (0.28) or hovered (0.12) state. */
juce::Colour buttonStateColour (juce::Colour c, bool highlighted, bool down);
} // namespace keldane

namespace zor
{
/** The product's look-and-feel: palette from "palette.json", the display face for the knob
    readouts, larger tooltips on a dark translucent ground. */
class ZorMenuLookAndFeel : public keldane::LookAndFeel
{
public:
    explicit ZorMenuLookAndFeel (float uiScale);
    ~ZorMenuLookAndFeel() override;

    juce::TextLayout tooltipLayout (const juce::String& text) const;
    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> mouse, juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    /** The knob value readout font: the display face at 24 x uiScale. */
    juce::Font readoutFont() const;

    juce::Typeface::Ptr displayTypeface;

private:
    static constexpr TooltipStyle productTooltip { 20.0f, 10.0f, 5.0f, 14.0f, false };
};
} // namespace zor
