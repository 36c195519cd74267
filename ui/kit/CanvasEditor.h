/*
 * Hosts a fixed-size design surface inside a resizable editor, scaling it by a single transform,
 * with a separately laid-out dialog layer above it. The derived constructor adds children to
 * getSurface() and calls openCanvas() last. openCanvas() takes the maximum width from the largest
 * display and the start width from CanvasSizeMemory or the primary display, then installs the
 * Constrainer and sizes the window. From then on every resize goes through
 * CanvasSizing::constrain. resized() derives canvasScale from the window minus the optional band,
 * transforms the surface, lays out the dialog layer and reports the width to the size memory.
 */
#pragma once

#include "ui/kit/CanvasLayout.h"
#include "ui/kit/DialogLayer.h"
#include "ui/kit/Menu.h"
#include "ui/kit/MenuPresentation.h"
#include "ui/kit/ParameterMappedEditor.h"
#include "ui/kit/ScaledSheet.h"
#include "CanvasSizeMemory.h"

namespace keldane
{
/** An editor window showing one design canvas scaled as a whole, aspect ratio locked.
    L is the look-and-feel class, constructed from a UI scale.

        class MyEditor : public keldane::CanvasEditor<zor::ZorMenuLookAndFeel>
        {
            MyEditor (Proc& p) : CanvasEditor (p, attachments, CanvasLayout {}, &p.state.windowSize)
            {
                getSurface().addAndMakeVisible (panel);   // laid out in design pixels
                openCanvas();                             // last: sizes the window
            }
        };

    Dialogs and cards go on getDialogLayer() (dialogContainer()), which zooms on its own. */
template <typename L>
class CanvasEditor : public ParameterMappedEditor, public MenuPresentation
{
public:
    CanvasEditor (juce::AudioProcessor& processor, ControlAttachments& attachments, CanvasLayout canvasLayout,
                  CanvasSizeMemory* memory)
        : ParameterMappedEditor (processor, attachments),
          layout (canvasLayout),
          sizeMemory (memory),
          surfaceLookAndFeel ((float) layout.totalWidth() / (float) layout.defaultWidth() * 0.8f),
          editorLookAndFeel (1.0f),
          surface (*this),
          constrainer (*this),
          menuDismiss (*this)
    {
        setLookAndFeel (&editorLookAndFeel);
        surface.setLookAndFeel (&surfaceLookAndFeel);
        surface.setSize (layout.designWidth, layout.designHeight);
        addAndMakeVisible (surface);
        addAndMakeVisible (dialogLayer);
    }

    ~CanvasEditor() override
    {
        // Clears both look-and-feel pointers while the L members still exist; those members are
        // destroyed before the base component that points at one of them.
        surface.setLookAndFeel (nullptr);
        setLookAndFeel (nullptr);
    }

    /** Sizes the window; call once at the end of the derived constructor. */
    void openCanvas()
    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        const juce::Displays::Display* largest = nullptr;
        // Picks the display with the largest user area, multiplying in 64 bits so large screens
        // cannot overflow an int.
        for (const auto& d : displays.displays)
            if (largest == nullptr || (juce::int64) d.userArea.getWidth() * d.userArea.getHeight()
                                          > (juce::int64) largest->userArea.getWidth() * largest->userArea.getHeight())
                largest = &d;
        maxWidth = largest != nullptr ? CanvasSizing::maxWidthForDisplay (layout, largest->userArea) : layout.maxWidthByScale();
        updateHostLimits();

        // The start width comes from the size memory when there is one, else from the primary
        // display, else from the sizing defaults.
        int start;
        if (sizeMemory != nullptr)
            start = sizeMemory->startWidth (layout.defaultWidth(), layout.minWidth(), maxWidth, layout.aspect());
        else if (auto* primary = displays.getPrimaryDisplay())
            start = sizing().startWidthWithoutMemory (&primary->userArea);
        else
            start = sizing().startWidthWithoutMemory (nullptr);

        setConstrainer (&constrainer);
        setResizable (true, true);
        // canvasOpen is set before setSize so the resized() it triggers already records the width
        // in the size memory.
        canvasOpen = true;
        // Lets the constrainer tell this first setSize apart from user drags, for as long as the
        // call runs.
        const juce::ScopedValueSetter<bool> applying (applyingStartSize, true);
        // The window is the canvas width plus the right band, with a height derived from that
        // width.
        setSize (start + sizing().rightBand(), sizing().windowHeightFor (start));
    }

    void updateHostLimits()
    {
        const auto limits = sizing().hostLimits();
        constrainer.setSizeLimits (limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
        constrainer.setFixedAspectRatio (limits.aspect);
    }

    void paint (juce::Graphics& g) override { g.fillAll (layout.background); }

    void resized() override
    {
        auto area = getLocalBounds();
        // Placement 1 takes the band off the bottom and any other value takes it off the right;
        // jmin keeps the area from going negative. With a 1000×700 window and a 40 band below, the
        // area is 1000×660.
        if (bandPlacement == 1)
            area.setHeight (area.getHeight() - juce::jmin (bandSize, area.getHeight()));
        else
            area.setWidth (area.getWidth() - juce::jmin (bandSize, area.getWidth()));

        // The scale is whichever of width or height fits the whole canvas, floored at 0.01 so the
        // transform never collapses. E.g. an area 600 wide for a totalWidth of 1200 gives 0.5 when
        // width is the tighter fit.
        canvasScale = juce::jmax (0.01f, juce::jmin ((float) area.getWidth() / (float) layout.totalWidth(),
                                                     (float) area.getHeight() / (float) layout.totalHeight()));
        // The margin offset is rounded to whole pixels.
        const float offset = (float) juce::roundToInt ((float) layout.margin * canvasScale);
        // The surface keeps design-pixel bounds; only its transform changes with the window.
        surface.setBounds (0, 0, layout.designWidth, layout.designHeight);
        surface.setTransform (juce::AffineTransform::scale (canvasScale).translated (offset, offset));

        const auto dialogArea = dialogsOverWholeWindow ? getLocalBounds() : area;
        // Dialog scale is canvasScale × totalWidth / defaultWidth, so when width sets the scale,
        // the default width gives dialogs a scale of 1.
        dialogLayer.layout (canvasScale * (float) layout.totalWidth() / (float) layout.defaultWidth(),
                            dialogArea.getWidth(), dialogArea.getHeight());
        // Keeps dialogs above the surface and above any children added later.
        dialogLayer.toFront (false);

        // Widths are remembered only after openCanvas, so layouts during construction are not
        // saved.
        if (canvasOpen && sizeMemory != nullptr)
            sizeMemory->noteResize (area.getWidth());
        canvasResized();
    }

    /** Called at the end of every resized(). */
    virtual void canvasResized() {}

    MenuStyle menuStyle() override { return MenuStyle::inEditor; }
    // Menus go on the surface so they scale with the canvas.
    juce::Component* menuContainer() override { return &surface; }
    juce::Component* dialogContainer() override { return &dialogLayer; }

    void setDialogsOverWholeWindow (bool whole)
    {
        dialogsOverWholeWindow = whole;
        // Before openCanvas, the next layout picks up this setting.
        if (canvasOpen)
            resized();
    }

    /** An optional film strip painted under the surface's children (nothing by default). */
    void setBackgroundSheet (ScaledSheet sheet, juce::Rectangle<int> area)
    {
        backgroundSheet = std::move (sheet);
        backgroundArea = area;
        surface.repaint();
    }

    /** An extra strip of window pixels below (placement 1) or right of (0) the canvas. */
    void setBand (int placement, int size, int minHeight)
    {
        bandPlacement = placement;
        // Negative sizes become 0, meaning no band.
        bandSize = juce::jmax (0, size);
        bandMinHeight = minHeight;
        // Before openCanvas the limits wait, since openCanvas calls updateHostLimits itself.
        if (canvasOpen)
            updateHostLimits();
    }

    juce::Component& getSurface() { return surface; }
    DialogLayer& getDialogLayer() { return dialogLayer; }
    float getCanvasScale() const { return canvasScale; }
    const CanvasLayout& getLayout() const { return layout; }
    int getMaxWidth() const { return maxWidth; }
    juce::ComponentBoundsConstrainer& getCanvasConstrainer() { return constrainer; }
    L& getSurfaceLookAndFeel() { return surfaceLookAndFeel; }
    L& getEditorLookAndFeel() { return editorLookAndFeel; }
    MenuAutoDismiss& getMenuDismiss() { return menuDismiss; }

protected:
    CanvasSizing sizing() const { return { layout, bandPlacement, bandSize, bandMinHeight, maxWidth }; }

    struct Surface : public juce::Component
    {
        explicit Surface (CanvasEditor& e) : editor (e) {}
        void paint (juce::Graphics& g) override
        {
            // Draws only once a non-empty background area has been set.
            if (editor.backgroundArea.getWidth() > 0 && editor.backgroundArea.getHeight() > 0)
                editor.backgroundSheet.draw (g, 0, editor.backgroundArea.toFloat(), 1.0f, 0.0f);
        }
        CanvasEditor& editor;
    };

    struct Constrainer : public juce::ComponentBoundsConstrainer
    {
        explicit Constrainer (CanvasEditor& e) : editor (e) {}
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>&, const juce::Rectangle<int>&,
                          bool top, bool left, bool bottom, bool right) override
        {
            // Ignores JUCE's own limits and replaces the bounds with CanvasSizing's result, which
            // also sees which edges are being dragged.
            bounds = editor.sizing().constrain (bounds, top, left, bottom, right, editor.applyingStartSize);
        }
        CanvasEditor& editor;
    };

    CanvasLayout layout;
    CanvasSizeMemory* sizeMemory;
    L surfaceLookAndFeel;
    L editorLookAndFeel;
    Surface surface;
    DialogLayer dialogLayer;
    Constrainer constrainer;
    ScaledSheet backgroundSheet;
    juce::Rectangle<int> backgroundArea;
    MenuAutoDismiss menuDismiss;
    // By default the band sits below the canvas with size 0, so the whole window is canvas.
    int bandPlacement = 1;
    int bandSize = 0;
    int bandMinHeight = 0;
    int maxWidth = 0;
    float canvasScale = 1.0f;
    bool canvasOpen = false;
    bool applyingStartSize = false;
    bool dialogsOverWholeWindow = true;
};
} // namespace keldane
