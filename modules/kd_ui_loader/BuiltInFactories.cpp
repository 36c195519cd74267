/*
 * Builds UI components from parsed metadata. Each factory loads its art through an ImageLoader and
 * constructs the matching component. The FactoryArt helpers cover frame sequences, masks, hit
 * boxes and optional 1x/2x sets. Factories that need frames fall back to a PlaceholderComponent
 * when none load, so a missing asset still yields a component. The base ComponentFactory makes a
 * non-opaque placeholder for any metadata.
 */
#include "BuiltInFactories.h"

#include "ComboBox.h"
#include "HooverableSwitchComponent.h"
#include "ImageComponent.h"
#include "KnobComponent.h"
#include "PlaceholderComponent.h"
#include "RadioButtonGroup.h"
#include "SwitchComponent.h"
#include "TweenableComponent.h"
#include "UILoader.h"

namespace KeldaneDigital::UILoading
{
// ---------------------------------------------------------------------------
std::unique_ptr<juce::Component> ComponentFactory::createComponent (const juce::XmlElement* element)
{
    // Parses the XML element into metadata and delegates to the metadata overload.
    return createComponent (UILoader::parseElement (element));
}

std::unique_ptr<juce::Component> ComponentFactory::createComponent (const ComponentMetadata& metadata)
{
    auto placeholder = std::make_unique<PlaceholderComponent> (metadata.name, metadata);
    placeholder->setOpaque (false);
    return placeholder;
}

// ---------------------------------------------------------------------------
juce::OwnedArray<juce::Image> FactoryArt::frames (const ImageLoader& loader, const ComponentMetadata& m, const juce::String& suffix)
{
    // Loads numberOfFrames images by count; framesByIndex passes the explicit indices 0 to
    // numberOfFrames - 1 instead, for example {0, 1, 2} for three frames.
    return loader.loadImageSequence (m.fileNamePrefix, m.numberOfFrames, suffix);
}

juce::OwnedArray<juce::Image> FactoryArt::framesByIndex (const ImageLoader& loader, const ComponentMetadata& m, const juce::String& suffix)
{
    juce::Array<int> indices;
    for (int i = 0; i < m.numberOfFrames; ++i)
        indices.add (i);
    return loader.loadImageSequence (m.fileNamePrefix, indices, suffix);
}

std::unique_ptr<ScaledImageSet> FactoryArt::scaledFrames (const ImageLoader& loader, const ComponentMetadata& m, FrameLoader load)
{
    // No 2x suffix means no scaled set; callers then keep only the frames they already loaded.
    if (m.fileNameSuffix2x.isEmpty())
        return {};

    auto frames1x = load (loader, m, m.fileNameSuffix);
    auto frames2x = load (loader, m, m.fileNameSuffix2x);
    return std::make_unique<ScaledImageSet> (std::move (frames1x), std::move (frames2x));
}

juce::Image FactoryArt::sequenceMask (const ImageLoader& loader, const ComponentMetadata& m)
{
    // With prefix "knob_" and suffix ".png" this loads "knob_mask.png".
    return loader.loadImageByFilename (m.fileNamePrefix + "mask" + m.fileNameSuffix);
}

juce::Image FactoryArt::singleImageMask (const ImageLoader& loader, const juce::String& file)
{
    // "button.png" splits into stem "button" and extension ".png" (dot kept), giving
    // "button_mask.png".
    const auto stem = file.upToLastOccurrenceOf (".", false, false);
    const auto extension = file.fromLastOccurrenceOf (".", true, false);
    return loader.loadImageByFilename (stem + "_mask" + extension);
}

juce::Image FactoryArt::hitBox (const ImageLoader& loader, const ComponentMetadata& m)
{
    // An empty hitboxMask gives a null image instead of a load attempt.
    return m.hitboxMask.isNotEmpty() ? loader.loadImageByFilename (m.hitboxMask) : juce::Image();
}

// ---------------------------------------------------------------------------
std::unique_ptr<juce::Component> PlaceholderComponentFactory::createComponent (const ComponentMetadata& m)
{
    return std::make_unique<PlaceholderComponent> (m.name, m);
}

std::unique_ptr<juce::Component> ImageComponentFactory::createComponent (const ComponentMetadata& m)
{
    const auto image = imageLoader.loadImageByFilename (m.file);
    const auto mask = FactoryArt::singleImageMask (imageLoader, m.file);
    const auto hitBox = FactoryArt::hitBox (imageLoader, m);
    auto component = std::make_unique<ImageComponent> (m.name, image, m, mask, hitBox);
    // A 2x file adds a ScaledImageSet pairing the 1x and 2x images.
    if (m.file2x.isNotEmpty())
    {
        const auto image1x = imageLoader.loadImageByFilename (m.file);
        const auto image2x = imageLoader.loadImageByFilename (m.file2x);
        component->scaledImageSet = std::make_unique<ScaledImageSet> (image1x, image2x);
    }
    return component;
}

std::unique_ptr<juce::Component> TweenableComponentFactory::createComponent (const ComponentMetadata& m)
{
    const auto image = imageLoader.loadImageByFilename (m.file);
    const auto mask = FactoryArt::singleImageMask (imageLoader, m.file);
    const auto hitBox = FactoryArt::hitBox (imageLoader, m);
    auto component = std::make_unique<TweenableComponent> (m.name, image, m, mask, hitBox);
    auto* raw = component.get();
    auto* loader = &uiLoader;
    // The float argument is ignored; each call re-applies the loader's layout to this component.
    component->onNewPositionNeeded = [loader, raw] (float)
    {
        if (loader != nullptr && raw != nullptr)
            loader->applyLayoutToComponent (raw);
    };
    return component;
}

std::unique_ptr<juce::Component> ComboBoxFactory::createComponent (const ComponentMetadata& m)
{
    return std::make_unique<ComboBox> (m);
}

std::unique_ptr<juce::Component> KnobComponentFactory::createComponent (const ComponentMetadata& m)
{
    auto frames = FactoryArt::frames (imageLoader, m, m.fileNameSuffix);
    // No frames means no knob art, so a placeholder stands in.
    if (frames.isEmpty())
        return std::make_unique<PlaceholderComponent> (m.name, m);

    const auto mask = FactoryArt::sequenceMask (imageLoader, m);
    const auto hitBox = FactoryArt::hitBox (imageLoader, m);
    auto knob = std::make_unique<KnobComponent> (m.name, frames, m, mask, hitBox);
    // The knob runs from 0 to 1 with a continuous step and starts centred at 0.5 without notifying
    // listeners.
    knob->setRange (0.0, 1.0, 0.0);
    knob->setValue (0.5, juce::dontSendNotification);

    if (auto set = FactoryArt::scaledFrames (imageLoader, m, FactoryArt::frames))
        knob->scaledImageSet = std::move (set);
    return knob;
}

std::unique_ptr<juce::Component> SwitchFactory::createComponent (const ComponentMetadata& m)
{
    auto frames = FactoryArt::frames (imageLoader, m, m.fileNameSuffix);
    if (frames.isEmpty())
        return std::make_unique<PlaceholderComponent> (m.name, m);

    const auto mask = FactoryArt::sequenceMask (imageLoader, m);
    const auto hitBox = FactoryArt::hitBox (imageLoader, m);
    auto button = std::make_unique<SwitchComponent<SwitchLookAndFeel>> (m.name, frames, m, mask, hitBox);
    // The switch receives its scaled set through a setter, while the knob and the group have it
    // assigned to a member.
    if (auto set = FactoryArt::scaledFrames (imageLoader, m, FactoryArt::frames))
        button->setScaledImageSet (std::move (set));
    return button;
}

std::unique_ptr<juce::Component> HooverableFactory::createComponent (const ComponentMetadata& m)
{
    juce::OwnedArray<juce::Image> frames;
    // With fewer than two frames, a single image named name plus suffix is loaded, and it is added
    // even if it failed to load.
    if (m.numberOfFrames < 2)
    {
        frames.add (new juce::Image (imageLoader.loadImageByFilename (m.name + m.fileNameSuffix)));
    }
    else
    {
        // Multi-frame art is loaded by explicit index, and only this branch falls back to a
        // placeholder when nothing loads.
        frames = FactoryArt::framesByIndex (imageLoader, m, m.fileNameSuffix);
        if (frames.isEmpty())
            return std::make_unique<PlaceholderComponent> (m.name, m);
    }
    return std::make_unique<HooverableSwitchComponent> (m.name, frames, m, FactoryArt::hitBox (imageLoader, m));
}

std::unique_ptr<juce::Component> RadioButtonGroupFactory::createComponent (const ComponentMetadata& m)
{
    auto frames = FactoryArt::framesByIndex (imageLoader, m, m.fileNameSuffix);
    if (frames.isEmpty())
        return std::make_unique<PlaceholderComponent> (m.name, m);

    const auto mask = FactoryArt::sequenceMask (imageLoader, m);
    const auto hitBox = FactoryArt::hitBox (imageLoader, m);
    auto group = std::make_unique<RadioButtonGroup> (m.name, frames, m, mask, hitBox);
    // The group's scaled set is loaded by index too, matching its 1x frames.
    if (auto set = FactoryArt::scaledFrames (imageLoader, m, FactoryArt::framesByIndex))
        group->scaledImageSet = std::move (set);
    return group;
}
} // namespace KeldaneDigital::UILoading
