/*
 * Turns a layout document into child components of a target. The text is parsed under size limits,
 * and each child element is checked, then built by a factory from the registry or replaced by a
 * placeholder, then added to the target and indexed by name. Every attribute is mirrored into
 * component properties, and each layout pass maps the design rectangle onto the target's current
 * bounds. Components are placed at whole pixels while the exact float rectangle is kept for
 * drawing. An aspect-ratio listener on the target holds it to the document's proportions.
 */
#include "UILoader.h"

#include "FileAssetImageLoader.h"
#include "BuiltInFactories.h"
#include "LayoutLimits.h"
#include "PlaceholderComponent.h"
#include "gantrix_smoothresizing/ComponentResizer.h"
#include "xml/UntrustedXml.h"

#include <cmath>

namespace KeldaneDigital::UILoading
{
UILoader::UILoader (juce::Component& t, const ImageLoader& loader) : target (t), imageLoader (loader)
{
    registerComponentFactories();
}

UILoader::UILoader (juce::Component& t, const juce::File& folder)
    : target (t), ownedImageLoader (std::make_unique<FileAssetImageLoader> (folder)), imageLoader (*ownedImageLoader)
{
    registerComponentFactories();
}

UILoader::~UILoader()
{
    // The listener is unhooked from the target before it is deleted, so the target never holds a
    // dangling listener; the registry is emptied before the components are deleted.
    if (aspectRatioListener != nullptr)
        target.removeComponentListener (aspectRatioListener.get());
    registry.clear();
    aspectRatioListener.reset();
    clearComponents();
}

void UILoader::clearComponents()
{
    // The name map is emptied first so it never holds pointers to deleted components; removal runs
    // from the end, so each removal leaves the lower indices unmoved.
    componentsByName.clear();
    for (int i = components.size(); --i >= 0;)
        components.remove (i);    // a component leaves its parent when it is deleted
}

void UILoader::registerComponentFactories()
{
    registry.registerFactory<ImageComponentFactory> ("IMAGE", "raster");
    // Registered as a creator rather than a factory type, because the tweenable factory needs the
    // loader itself as well as its image loader.
    registry.registerCreator ("TWEENABLE", [] (UILoader* loader) -> std::unique_ptr<ComponentFactory>
    {
        return std::make_unique<TweenableComponentFactory> (loader->getImageLoader(), *loader);
    });
    registry.registerFactory<ComboBoxFactory> ("DROPDOWN", "");
    registry.registerFactory<KnobComponentFactory> ("KNOB", "raster");
    registry.registerFactory<KnobComponentFactory> ("DIAL", "raster");
    registry.registerFactory<RadioButtonGroupFactory> ("BUTTONS", "raster");
    registry.registerFactory<SwitchFactory> ("SWITCH", "raster");
    registry.registerFactory<HooverableFactory> ("HOOVERABLE", "raster");
    registry.registerFactory<HooverableFactory> ("LED", "raster");
    registry.registerFactory<PlaceholderComponentFactory> ("PLACEHOLDER", "");
}

void UILoader::loadUI (const juce::String& assetName)
{
    parseXML (imageLoader.getStringFromAsset (assetName));

    // The size stays zero while no document has been accepted, and then the target is left
    // untouched.
    if (documentWidth > 0 && documentHeight > 0)
    {
        target.setSize (documentWidth, documentHeight);
        installAspectRatioListener();
        applyLayout();
    }
}

void UILoader::installAspectRatioListener()
{
    if (aspectRatioListener != nullptr)
        target.removeComponentListener (aspectRatioListener.get());
    // The ratio is width over height: an 800 by 400 design gives 2.0.
    aspectRatioListener = std::make_unique<AspectRatioListener> ((double) documentWidth / (double) documentHeight);
    target.addComponentListener (aspectRatioListener.get());
}

void UILoader::applyProportionalResize()
{
    if (documentWidth >= 1 && documentHeight > 0)
    {
        target.setSize (documentWidth, documentHeight);
        installAspectRatioListener();
    }
}

std::unique_ptr<juce::XmlElement> UILoader::readLayoutDocument (const juce::String& documentText)
{
    // A layout document is a few kilobytes; the pack it comes from is outside input.
    keldane::XmlLimits limits;
    // 1 << 20 is 1,048,576 bytes.
    limits.maxBytes = 1 << 20;
    limits.maxElements = 4096;
    limits.maxAttributesPerElement = 256;
    return keldane::parseUntrustedXml (documentText.toRawUTF8(), documentText.getNumBytesAsUTF8(), limits);
}

void UILoader::parseXML (const juce::String& documentText)
{
    const auto root = readLayoutDocument (documentText);
    // Refused text returns before clearComponents, so the components already loaded stay in place.
    if (root == nullptr)
        return;

    const int width = root->getIntAttribute ("width", 0);
    const int height = root->getIntAttribute ("height", 0);
    // A refused size also returns early, keeping the old components and document size.
    if (const auto why = LayoutLimits::checkDocument (width, height); why.isNotEmpty())
    {
        juce::Logger::writeToLog ("Layout document refused: " + why);
        return;
    }

    clearComponents();

    documentWidth = width;
    documentHeight = height;
    documentBounds = { 0.0f, 0.0f, (float) documentWidth, (float) documentHeight };

    // The same budget object goes to each element's check in document order.
    LayoutLimits::FrameBudget frameBudget;
    for (auto* element : root->getChildIterator())
    {
        const auto name = element->getStringAttribute ("name");
        // The first element with a given name wins; later ones, including a second element with no
        // name, are skipped entirely.
        if (componentsByName.count (name) != 0)
        {
            juce::Logger::writeToLog ("Duplicate component name detected: " + name + " - skipping component");
            continue;
        }

        auto metadata = parseElement (element);
        std::unique_ptr<juce::Component> component;
        if (const auto why = LayoutLimits::checkElement (metadata, frameBudget); why.isNotEmpty())
        {
            juce::Logger::writeToLog ("Out-of-range component detected: " + name + " (" + why + ") - using a placeholder");
            // The placeholder gets clamped metadata, so its properties and layout stay within
            // range.
            metadata = LayoutLimits::clamped (metadata);
            component = std::make_unique<PlaceholderComponent> (name, metadata);
        }
        else
        {
            auto* factory = registry.getFactory (element, this);
            if (factory == nullptr)
            {
                juce::Logger::writeToLog ("No factory found for component type: " + element->getTagName());
                // An element with no factory is dropped and gets no entry in the name map.
                continue;
            }
            component = factory->createComponent (element);
        }

        if (component == nullptr)
            continue;

        auto* raw = component.get();
        // The raw pointer is taken before release; components owns the object from here, while the
        // target and the name map only refer to it.
        target.addAndMakeVisible (raw);
        components.add (component.release());
        componentsByName[name] = raw;

        applyMetadataToProperties (raw, metadata);
        // Before the first applyLayout, targetBounds is empty, so this gives empty bounds; on a
        // reload, the previous target size is used.
        applyLayoutToComponent (raw);
    }
}

UILoader::ComponentMetadata UILoader::parseElement (const juce::XmlElement* element)
{
    ComponentMetadata m;
    if (element == nullptr)
        return m;

    auto s = [element] (const char* attribute) { return element->getStringAttribute (attribute); };
    auto i = [element] (const char* attribute) { return element->getIntAttribute (attribute, 0); };

    m.type = s ("type");
    m.name = s ("name");
    m.file = s ("file");
    m.file2x = s ("file2x");
    m.fileNamePrefix = s ("fileNamePrefix");
    m.fileNameSuffix = s ("fileNameSuffix");
    m.fileNameSuffix2x = s ("fileNameSuffix2x");
    m.imageType = s ("imageType");
    m.hitboxMask = s ("hitboxMask");
    m.glowPrefix = s ("glowPrefix");
    m.glowSuffix = s ("glowSuffix");
    m.glowSuffix2x = s ("glowSuffix2x");
    m.x = i ("x");
    m.y = i ("y");
    m.width = i ("width");
    m.height = i ("height");
    m.numberOfFrames = i ("numberOfFrames");
    m.minX = i ("minX");
    m.minY = i ("minY");
    m.maxX = i ("maxX");
    m.maxY = i ("maxY");
    m.glowX = i ("glowX");
    m.glowY = i ("glowY");
    m.glowWidth = i ("glowWidth");
    m.glowHeight = i ("glowHeight");

    // The tag name overrides any type attribute read above.
    m.type = element->getTagName();
    if (m.type == "TWEENABLE")
    {
        // A tweenable starts at its min point; its timer later rewrites x and y.
        m.x = m.minX;
        m.y = m.minY;
    }
    return m;
}

void UILoader::applyMetadataToProperties (juce::Component* component, const ComponentMetadata& m)
{
    if (component == nullptr)
        return;

    auto& p = component->getProperties();
    p.set ("type", m.type);
    p.set ("name", m.name);
    p.set ("file", m.file);
    p.set ("file2x", m.file2x);
    p.set ("fileNamePrefix", m.fileNamePrefix);
    p.set ("fileNameSuffix", m.fileNameSuffix);
    p.set ("fileNameSuffix2x", m.fileNameSuffix2x);
    p.set ("imageType", m.imageType);
    p.set ("hitboxMask", m.hitboxMask);
    p.set ("glowPrefix", m.glowPrefix);
    p.set ("glowSuffix", m.glowSuffix);
    p.set ("glowSuffix2x", m.glowSuffix2x);
    p.set ("x", m.x);
    p.set ("y", m.y);
    p.set ("width", m.width);
    p.set ("height", m.height);
    p.set ("numberOfFrames", m.numberOfFrames);
    p.set ("minX", m.minX);
    p.set ("minY", m.minY);
    p.set ("maxX", m.maxX);
    p.set ("maxY", m.maxY);
    p.set ("glowX", m.glowX);
    p.set ("glowY", m.glowY);
    p.set ("glowWidth", m.glowWidth);
    p.set ("glowHeight", m.glowHeight);
}

void UILoader::applyLayoutToComponent (juce::Component* component)
{
    if (component == nullptr)
        return;

    // Without a document size (or before the first layout pass) there is no
    // transform: the component keeps empty bounds rather than dividing by zero.
    if (documentWidth <= 0 || documentHeight <= 0 || targetBounds.isEmpty())
    {
        component->setBounds ({});
        component->resized();
        return;
    }

    // The position properties may be rewritten by the widget itself (a tweenable one
    // does); they are read as whole design units within the document limits.
    const auto& p = component->getProperties();
    auto readInt = [&p] (const char* key)
    {
        const double v = p.getWithDefault (key, 0);
        // Values are clamped to ±maxSide and truncated to whole units, so 12.7 reads as 12 and a
        // non-finite value reads as 0.
        return std::isfinite (v) ? (float) (int) juce::jlimit ((double) -LayoutLimits::maxSide, (double) LayoutLimits::maxSide, v)
                                 : 0.0f;
    };
    const float x = readInt ("x"), y = readInt ("y"), w = readInt ("width"), h = readInt ("height");

    const auto t = Gantrix::ComponentResizer::getRectTransform (documentBounds, targetBounds);
    // All four corners are transformed and the extremes taken, so a transform that flips or
    // mirrors still yields a rectangle with positive width and height.
    float xs[4] = { x, x + w, x, x + w };
    float ys[4] = { y, y, y + h, y + h };
    for (int i = 0; i < 4; ++i)
        t.transformPoint (xs[i], ys[i]);

    const float minX = std::min ({ xs[0], xs[1], xs[2], xs[3] }), maxX = std::max ({ xs[0], xs[1], xs[2], xs[3] });
    const float minY = std::min ({ ys[0], ys[1], ys[2], ys[3] }), maxY = std::max ({ ys[0], ys[1], ys[2], ys[3] });
    // A small document on a large target scales far; what lands outside the placeable
    // range is cut to it, so the bounds below stay inside int.
    const auto placeable = [] (float v)
    {
        constexpr auto limit = (float) LayoutLimits::maxPlacedCoordinate;
        return std::isfinite (v) ? juce::jlimit (-limit, limit, v) : 0.0f;
    };
    const auto r = juce::Rectangle<float>::leftTopRightBottom (placeable (minX), placeable (minY), placeable (maxX), placeable (maxY));

    // Rounding outward keeps the float rectangle inside the integer bounds: r from 10.4 to 30.6
    // gives left 10 and width 21.
    const int left = (int) std::floor (r.getX());
    const int top = (int) std::floor (r.getY());
    const int right = (int) std::ceil (r.getRight());
    const int bottom = (int) std::ceil (r.getBottom());
    component->setBounds (left, top, right - left, bottom - top);
    component->resized();

    auto& props = component->getProperties();
    // The offset of the float rectangle from the integer origin, 0.4 in that example, is stored
    // for ScaledImageSet::getFloatRect, which reads it back as local coordinates; floor keeps it
    // between 0 and 1 for finite input.
    props.set ("floatX", juce::jlimit (-1.0, 1.0, (double) r.getX() - left));
    props.set ("floatY", juce::jlimit (-1.0, 1.0, (double) r.getY() - top));
    // Width and height stay exact, so drawing can stretch an image by sub-pixel amounts.
    props.set ("floatW", (double) r.getWidth());
    props.set ("floatH", (double) r.getHeight());
}

void UILoader::applyLayout()
{
    if (documentWidth <= 0 || documentHeight <= 0)
        return;

    // The target's current size is captured once per pass and reused by each component and by
    // later single-component placements.
    targetBounds = { 0.0f, 0.0f, (float) target.getWidth(), (float) target.getHeight() };
    for (auto* c : components)
        applyLayoutToComponent (c);
}

juce::Rectangle<float> UILoader::calculateTransformedBounds (juce::Rectangle<float> from, juce::Rectangle<float> to, juce::Rectangle<float> rect)
{
    // Uses the same document-to-target transform as the layout pass, for callers mapping
    // rectangles themselves.
    const auto t = Gantrix::ComponentResizer::getRectTransform (from, to);
    return rect.transformedBy (t);
}
} // namespace KeldaneDigital::UILoading
