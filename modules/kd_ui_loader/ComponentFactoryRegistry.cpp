/*
 * Looks up, and on first use builds, the widget factory for a layout element. getFactory first
 * tries factories already made, under the full key and then under the bare tag. Otherwise it
 * builds one from the full key's creator or the bare tag's, or falls back to a placeholder
 * factory. Whatever it builds is cached under the full key, so later calls with that key return
 * the same instance.
 */
#include "ComponentFactoryRegistry.h"

#include "BuiltInFactories.h"
#include "UILoader.h"

namespace KeldaneDigital::UILoading
{
ComponentFactoryRegistry::~ComponentFactoryRegistry()
{
    clear();
}

void ComponentFactoryRegistry::clear()
{
    factories.clear();
    creators.clear();
}

const ImageLoader& ComponentFactoryRegistry::imageLoaderOf (UILoader& loader)
{
    return loader.getImageLoader();
}

juce::String ComponentFactoryRegistry::getKey (const juce::String& type, const juce::String& imageType)
{
    // Example: tag KNOB with imageType raster gives "KNOB:raster"; an empty imageType gives plain
    // "KNOB".
    return imageType.isEmpty() ? type : type + ":" + imageType;
}

void ComponentFactoryRegistry::registerCreator (const juce::String& key, Creator creator)
{
    creators[key] = std::move (creator);
}

ComponentFactory* ComponentFactoryRegistry::getFactory (const juce::XmlElement* element, UILoader* loader)
{
    if (element == nullptr || loader == nullptr)
        return nullptr;

    const auto tag = element->getTagName();
    const auto key = getKey (tag, element->getStringAttribute ("imageType"));

    if (auto it = factories.find (key); it != factories.end())
        return it->second.get();
    if (auto it = factories.find (tag); it != factories.end())
        return it->second.get();

    const Creator* creator = nullptr;
    if (auto it = creators.find (key); it != creators.end())
        creator = &it->second;
    else if (auto bare = creators.find (tag); bare != creators.end())
        creator = &bare->second;

    auto& slot = factories[key];
    slot = creator != nullptr ? (*creator) (loader) : std::make_unique<PlaceholderComponentFactory> (loader->getImageLoader());
    return slot.get();
}
} // namespace KeldaneDigital::UILoading
