#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace keldane
{
/** How popups are presented: inside the editor (as a child of a container) or in a window. */
enum class MenuStyle : int { desktopWindow = 0, inEditor = 1 };

/** Implemented by an editor; menus and dialogs look for it among the ancestors of the
    component that opens them. */
class MenuPresentation
{
public:
    virtual ~MenuPresentation() = default;
    virtual MenuStyle menuStyle() = 0;
    /** Parent of in-editor popup menus (the editor's scaled canvas). */
    virtual juce::Component* menuContainer() = 0;
    /** Parent of dialogs and cards (the editor's dialog layer). */
    virtual juce::Component* dialogContainer() = 0;

    /** The first MenuPresentation at or above c, or null. */
    static MenuPresentation* findFor (juce::Component* c)
    {
        for (; c != nullptr; c = c->getParentComponent())
            if (auto* p = dynamic_cast<MenuPresentation*> (c))
                return p;
        return nullptr;
    }
};
} // namespace keldane
