#pragma once
// Widget factories by key: the element's tag, or tag + ":" + imageType when the
// element names an image type. Creators are registered up front; a factory is made
// from its creator the first time its key is asked for and lives with the registry.
//
//   loader.registry.registerFactory<MyKnobFactory> ("KNOBS", "raster");

#include "ComponentFactory.h"

#include <functional>
#include <memory>
#include <unordered_map>

namespace KeldaneDigital::UILoading
{
class UILoader;

class ComponentFactoryRegistry
{
public:
    using Creator = std::function<std::unique_ptr<ComponentFactory> (UILoader*)>;

    ~ComponentFactoryRegistry();

    /** Destroys every factory, then every creator. */
    void clear();

    static juce::String getKey (const juce::String& type, const juce::String& imageType);

    /** Stores a creator that makes a T from the loader's image loader and args.
        Replaces an earlier creator of the key; a factory already made is kept. */
    template <typename T, typename... Args>
    void registerFactory (const juce::String& type, const juce::String& imageType, Args... args)
    {
        registerCreator (getKey (type, imageType), [args...] (UILoader* loader) -> std::unique_ptr<ComponentFactory>
        {
            return std::make_unique<T> (imageLoaderOf (*loader), args...);
        });
    }

    void registerCreator (const juce::String& key, Creator creator);

    /** The factory for an element (see the lookup order in UILoader's documentation);
        null only when a creator returned null. */
    ComponentFactory* getFactory (const juce::XmlElement* element, UILoader* loader);

private:
    static const ImageLoader& imageLoaderOf (UILoader& loader);

    std::unordered_map<juce::String, Creator> creators;
    std::unordered_map<juce::String, std::unique_ptr<ComponentFactory>> factories;
};
} // namespace KeldaneDigital::UILoading
