/*
 * Builds product widgets from layout metadata, loading images through imageLoader. Whenever the
 * needed images do not load, it returns a PlaceholderComponent named after the metadata.
 */
#include "ui/panel/ProductFactories.h"

#include "ui/panel/ProductWidgets.h"

#include "kd_ui_loader/PlaceholderComponent.h"

namespace zor
{
using KeldaneDigital::UILoading::ComponentMetadata;
using KeldaneDigital::UILoading::PlaceholderComponent;

namespace
{
std::unique_ptr<juce::Component> placeholder (const ComponentMetadata& m)
{
    return std::make_unique<PlaceholderComponent> (m.name, m);
}
} // namespace

std::unique_ptr<juce::Component> KeldaneKnobFactory::createComponent (const ComponentMetadata& m)
{
    auto frames = imageLoader.loadImageSequence (m.fileNamePrefix, m.numberOfFrames, m.fileNameSuffix);
    // Only an empty sequence falls back to a placeholder; otherwise the frames are handed to the
    // knob.
    if (frames.isEmpty())
        return placeholder (m);
    return std::make_unique<KeldaneKnob> (m.name, frames);
}

std::unique_ptr<juce::Component> ZorVuFactory::createComponent (const ComponentMetadata& m)
{
    if (m.numberOfFrames == 2)
    {
        auto frames = imageLoader.loadImageSequence (m.fileNamePrefix, 2, m.fileNameSuffix);
        // Both images must load for a needle.
        if (frames.size() == 2)
            return std::make_unique<ZorNeedle> (m.name, *frames[0], *frames[1]);
    }
    else if (m.numberOfFrames == 1)
    {
        // A single frame uses the prefix up to its last underscore: prefix "meter_0" with suffix
        // ".png" loads "meter.png".
        const auto stem = m.fileNamePrefix.containsChar ('_') ? m.fileNamePrefix.upToLastOccurrenceOf ("_", false, false)
                                                              : m.fileNamePrefix;
        if (auto image = imageLoader.loadImageByFilename (stem + m.fileNameSuffix); image.isValid())
            return std::make_unique<ZorImage> (m.name, image);
    }
    return placeholder (m);
}

std::unique_ptr<juce::Component> ZorButtonsFactory::createComponent (const ComponentMetadata& m)
{
    // This exact name is delegated to the built-in radio group factory.
    if (m.name == "Buttons Buttons")
        return group.createComponent (m);
    auto frames = imageLoader.loadImageSequence (m.fileNamePrefix, m.numberOfFrames, m.fileNameSuffix);
    // Other buttons need exactly numberOfFrames frames.
    if (! frames.isEmpty() && frames.size() == m.numberOfFrames)
        return std::make_unique<ZorImageButton> (m.name, frames);
    return placeholder (m);
}
} // namespace zor
