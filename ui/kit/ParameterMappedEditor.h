#pragma once

#include "ui/kit/ControlAttachments.h"
#include "ui/kit/Dialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldane
{
/** The framework tooltip window the editor base starts with (a derived editor may drop it
    in favour of its own tooltip presentation). */
class ThemedTooltipWindow : public juce::TooltipWindow
{
public:
    using juce::TooltipWindow::TooltipWindow;
    ~ThemedTooltipWindow() override = default;
};


/** An editor that tells the host which parameter a control stands for. */
class ParameterMappedEditor : public juce::AudioProcessorEditor
{
public:
    ParameterMappedEditor (juce::AudioProcessor& processor, ControlAttachments& attachments);
    ~ParameterMappedEditor() override;

    void parentHierarchyChanged() override;
    /** The parameter index of c or of its nearest mapped ancestor; -1 for none. */
    int getControlParameterIndex (juce::Component& c) override;

    ControlAttachments& attachments;
    std::unique_ptr<ThemedTooltipWindow> tooltipWindow;
};
} // namespace keldane
