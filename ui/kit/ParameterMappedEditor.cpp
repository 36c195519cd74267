/*
 * Base editor that puts a tooltip window over itself and tells the host which parameter a control
 * stands for, by looking up the control or one of its ancestors in the attachments map.
 */
#include "ui/kit/ParameterMappedEditor.h"

namespace keldane
{
ParameterMappedEditor::ParameterMappedEditor (juce::AudioProcessor& processor, ControlAttachments& a)
    : juce::AudioProcessorEditor (processor), attachments (a)
{
    tooltipWindow = std::make_unique<ThemedTooltipWindow> (this, 700);
    tooltipWindow->setOpaque (false);
}

ParameterMappedEditor::~ParameterMappedEditor()
{
    // The tooltip window is destroyed explicitly, before the editor's base parts.
    tooltipWindow.reset();
}

void ParameterMappedEditor::parentHierarchyChanged()
{
    keepClicksFromTakingFocus (*this);
    // Only in standalone, and only when the top-level window is not the editor itself, the window
    // stops wanting keyboard focus.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        if (auto* window = dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent()); window != nullptr && (juce::Component*) window != (juce::Component*) this)
            window->setWantsKeyboardFocus (false);
}

int ParameterMappedEditor::getControlParameterIndex (juce::Component& c)
{
    // Walks from c up to the root. A slider inside a mapped group component gets the group's
    // index; -1 means nothing on the path is mapped.
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (auto it = attachments.parameterIndex.find (p); it != attachments.parameterIndex.end())
            return it->second;
    return -1;
}
} // namespace keldane
