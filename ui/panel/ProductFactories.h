#pragma once
// The product's widget factories, registered on the UI loader before the layout
// loads (each under image type "raster"):
//
//   loader.registry.registerFactory<zor::KeldaneKnobFactory> ("KNOBS", "raster");
//   loader.registry.registerFactory<zor::ZorVuFactory> ("VU", "raster");
//   loader.registry.registerFactory<zor::ZorButtonsFactory> ("BUTTONS", "raster");
//
//   KNOBS    a KeldaneKnob over the frames that load; none: placeholder
//   VU       2 frames: a ZorNeedle (both must load); 1 frame: a ZorImage of the
//            prefix up to its last "_" plus the suffix; else placeholder
//   BUTTONS  "Buttons Buttons": the built-in radio group; else a ZorImageButton when
//            exactly numberOfFrames frames load; else placeholder

#include "kd_ui_loader/BuiltInFactories.h"

namespace zor
{
class KeldaneKnobFactory : public KeldaneDigital::UILoading::ComponentFactory
{
public:
    using ComponentFactory::ComponentFactory;
    using ComponentFactory::createComponent;
    std::unique_ptr<juce::Component> createComponent (const KeldaneDigital::UILoading::ComponentMetadata& m) override;
};

class ZorVuFactory : public KeldaneDigital::UILoading::ComponentFactory
{
public:
    using ComponentFactory::ComponentFactory;
    using ComponentFactory::createComponent;
    std::unique_ptr<juce::Component> createComponent (const KeldaneDigital::UILoading::ComponentMetadata& m) override;
};

class ZorButtonsFactory : public KeldaneDigital::UILoading::ComponentFactory
{
public:
    explicit ZorButtonsFactory (const KeldaneDigital::UILoading::ImageLoader& loader) : ComponentFactory (loader), group (loader) {}
    using ComponentFactory::createComponent;
    std::unique_ptr<juce::Component> createComponent (const KeldaneDigital::UILoading::ComponentMetadata& m) override;

private:
    KeldaneDigital::UILoading::RadioButtonGroupFactory group;
};
} // namespace zor
