#pragma once
// Builds a panel from a layout document instead of code.
//
//   UILoader loader (panel, imageLoader);
//   loader.registry.registerFactory<MyKnobFactory> ("KNOBS", "raster");
//   loader.loadUI ("metadata.xml");          // builds, adds and places every element
//   …
//   void Panel::resized() { loader.applyLayout(); }
//   auto* drive = loader.componentsByName["Drive Knobs"];
//
// The document's root carries the design size ("width", "height"); each direct
// child is one component: its tag is the type, its attributes the metadata. The
// loader scales the design space onto the target's current size and keeps the
// target at the document's aspect ratio. Every attribute is copied into the
// component's properties; after each layout pass the exact float placement is
// stored as "floatX", "floatY", "floatW" and "floatH" so widgets can draw with
// sub-pixel precision.
//
// Factory lookup for an element with tag T and image type I (key "T:I", or "T"
// when I is empty): a factory made under the key, else one made under "T"; else
// a creator under the key, else a creator under "T" (the factory it makes is
// stored under the key); else a placeholder factory, stored under the key.

#include "AspectRatioListener.h"
#include "ComponentFactoryRegistry.h"
#include "ComponentMetadata.h"
#include "ImageLoader.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_map>

namespace KeldaneDigital::UILoading
{
class UILoader
{
public:
    using ComponentMetadata = KeldaneDigital::UILoading::ComponentMetadata;

    UILoader (juce::Component& target, const ImageLoader& imageLoader);
    UILoader (juce::Component& target, const juce::File& folder);
    ~UILoader();

    UILoader (const UILoader&) = delete;
    UILoader& operator= (const UILoader&) = delete;

    /** Reads the named text asset and builds its components; resizes the target to the
        document size and keeps its aspect ratio when the document has a size. */
    void loadUI (const juce::String& assetName);

    /** Replaces every loaded component with those of the document text.
        Text that is not XML, or a document larger than LayoutLimits allows, changes
        nothing; an element whose numbers pass the limits becomes a placeholder.
        Both are logged. */
    void parseXML (const juce::String& documentText);

    /** The document's root element, or null when the text is refused: not well-formed
        UTF-8 XML, a document type declaration, over 1 MB, nested deeper than 32 levels,
        more than 4096 elements or 256 attributes on one element. */
    static std::unique_ptr<juce::XmlElement> readLayoutDocument (const juce::String& documentText);

    static ComponentMetadata parseElement (const juce::XmlElement* element);
    static void applyMetadataToProperties (juce::Component* component, const ComponentMetadata& metadata);

    /** Places one component for the current target size from its "x", "y", "width"
        and "height" properties. */
    void applyLayoutToComponent (juce::Component* component);

    /** Places every component for the target's present size. */
    void applyLayout();

    void applyProportionalResize();
    static juce::Rectangle<float> calculateTransformedBounds (juce::Rectangle<float> from, juce::Rectangle<float> to, juce::Rectangle<float> rect);

    const ImageLoader& getImageLoader() const noexcept { return imageLoader; }
    int getDocumentWidth() const noexcept { return documentWidth; }
    int getDocumentHeight() const noexcept { return documentHeight; }
    const juce::OwnedArray<juce::Component>& getComponents() const noexcept { return components; }

    /** Element name → component (not owning). */
    std::unordered_map<juce::String, juce::Component*> componentsByName;

    ComponentFactoryRegistry registry;

private:
    void registerComponentFactories();
    void clearComponents();
    void installAspectRatioListener();

    juce::Component& target;
    std::unique_ptr<ImageLoader> ownedImageLoader;
    const ImageLoader& imageLoader;
    juce::OwnedArray<juce::Component> components;
    std::unique_ptr<AspectRatioListener> aspectRatioListener;
    int documentWidth = 0;
    int documentHeight = 0;
    juce::Rectangle<float> documentBounds;
    juce::Rectangle<float> targetBounds;
};
} // namespace KeldaneDigital::UILoading
