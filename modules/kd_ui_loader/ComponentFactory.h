#pragma once
// Base of the widget factories the UI loader asks for one component per layout element.

#include "ComponentMetadata.h"
#include "ImageLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace KeldaneDigital::UILoading
{
class ComponentFactory
{
public:
    explicit ComponentFactory (const ImageLoader& loader) : imageLoader (loader) {}
    virtual ~ComponentFactory() = default;

    /** Parses the element, then builds from its metadata. The caller owns the result. */
    virtual std::unique_ptr<juce::Component> createComponent (const juce::XmlElement* element);

    /** The base builds a placeholder named after the element. */
    virtual std::unique_ptr<juce::Component> createComponent (const ComponentMetadata& metadata);

protected:
    const ImageLoader& imageLoader;
};
} // namespace KeldaneDigital::UILoading
