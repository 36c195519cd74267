#pragma once
// The widget factories the UI loader registers for itself. Each loads its art
// through the loader's ImageLoader and never returns null; where the art a widget
// needs does not load, the factory returns a PlaceholderComponent instead.
//
//   key             factory                      placeholder when
//   IMAGE:raster    ImageComponentFactory        never
//   TWEENABLE       TweenableComponentFactory    never
//   DROPDOWN        ComboBoxFactory              never
//   KNOB:raster     KnobComponentFactory         no frame loads
//   DIAL:raster     KnobComponentFactory         no frame loads
//   BUTTONS:raster  RadioButtonGroupFactory      no frame loads
//   SWITCH:raster   SwitchFactory                no frame loads
//   HOOVERABLE:raster, LED:raster  HooverableFactory  2+ frames declared and none loads
//   PLACEHOLDER     PlaceholderComponentFactory  always
//
// Art names: a sequence is prefix + index + suffix; its alpha mask prefix + "mask"
// + suffix; a single image's mask is its name with "_mask" before the last dot.

#include "ComponentFactory.h"
#include "ScaledImageSet.h"

#include <memory>

namespace KeldaneDigital::UILoading
{
class UILoader;

/** The masks and frames the factories share. */
struct FactoryArt
{
    using FrameLoader = juce::OwnedArray<juce::Image> (*) (const ImageLoader&, const ComponentMetadata&, const juce::String& suffix);

    static juce::OwnedArray<juce::Image> frames (const ImageLoader&, const ComponentMetadata&, const juce::String& suffix);
    static juce::OwnedArray<juce::Image> framesByIndex (const ImageLoader&, const ComponentMetadata&, const juce::String& suffix);

    /** The 1x and 2x frame lists loaded with load, or nothing when the layout names no 2x suffix:
            if (auto set = FactoryArt::scaledFrames (loader, m, FactoryArt::frames)) ... */
    static std::unique_ptr<ScaledImageSet> scaledFrames (const ImageLoader&, const ComponentMetadata&, FrameLoader load);
    static juce::Image sequenceMask (const ImageLoader&, const ComponentMetadata&);
    static juce::Image singleImageMask (const ImageLoader&, const juce::String& file);
    static juce::Image hitBox (const ImageLoader&, const ComponentMetadata&);
};

class PlaceholderComponentFactory : public ComponentFactory
{
public:
    using ComponentFactory::ComponentFactory;
    using ComponentFactory::createComponent;
    std::unique_ptr<juce::Component> createComponent (const ComponentMetadata& metadata) override;
};

class ImageComponentFactory : public ComponentFactory
{
public:
    using ComponentFactory::ComponentFactory;
    using ComponentFactory::createComponent;
    std::unique_ptr<juce::Component> createComponent (const ComponentMetadata& metadata) override;
};

class TweenableComponentFactory : public ComponentFactory
{
public:
    TweenableComponentFactory (const ImageLoader& loader, UILoader& uiLoader) : ComponentFactory (loader), uiLoader (uiLoader) {}
    using ComponentFactory::createComponent;
    std::unique_ptr<juce::Component> createComponent (const ComponentMetadata& metadata) override;

private:
    UILoader& uiLoader;
};

class ComboBoxFactory : public ComponentFactory
{
public:
    using ComponentFactory::ComponentFactory;
    using ComponentFactory::createComponent;
    std::unique_ptr<juce::Component> createComponent (const ComponentMetadata& metadata) override;
};

class KnobComponentFactory : public ComponentFactory
{
public:
    using ComponentFactory::ComponentFactory;
    using ComponentFactory::createComponent;
    std::unique_ptr<juce::Component> createComponent (const ComponentMetadata& metadata) override;
};

class SwitchFactory : public ComponentFactory
{
public:
    using ComponentFactory::ComponentFactory;
    using ComponentFactory::createComponent;
    std::unique_ptr<juce::Component> createComponent (const ComponentMetadata& metadata) override;
};

class HooverableFactory : public ComponentFactory
{
public:
    using ComponentFactory::ComponentFactory;
    using ComponentFactory::createComponent;
    std::unique_ptr<juce::Component> createComponent (const ComponentMetadata& metadata) override;
};

class RadioButtonGroupFactory : public ComponentFactory
{
public:
    using ComponentFactory::ComponentFactory;
    using ComponentFactory::createComponent;
    std::unique_ptr<juce::Component> createComponent (const ComponentMetadata& metadata) override;
};
} // namespace KeldaneDigital::UILoading
