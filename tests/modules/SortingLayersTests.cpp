/*
 * Checks two layout helpers. SortingLayerManager keeps a parent's children in back-to-front order
 * by layer number, and children on the same layer stay in the order they were added.
 * ComponentResizer builds rectangle-to-rectangle transforms and places a component at fractional
 * bounds. Each ordering check reads the parent's child list, so the expected arrays list names
 * from back to front. Later steps in the ordering test depend on the children added before them.
 */
#include "TestSupport.h"

#include "gantrix_smoothresizing/ComponentResizer.h"
#include "gantrix_sortinglayers/SortingLayerManager.h"

#include <gtest/gtest.h>

namespace
{
// The child list is in z-order, so index 0 is the backmost child and the last entry is the front
// one.
juce::StringArray backToFront (const juce::Component& parent)
{
    juce::StringArray names;
    for (auto* c : parent.getChildren())
        names.add (c->getName());
    return names;
}
} // namespace

TEST (SortingLayerManager, OrdersByLayerAndKeepsEqualLayersStable)
{
    juce::Component parent, p ("P"), q ("Q"), r ("R"), s ("S");
    Gantrix::SortingLayerManager layers (parent);
    layers.addAndMakeVisible (p, 0);
    parent.addAndMakeVisible (q);                 // no layer: counts as 100
    layers.addAndMakeVisible (r, 101);
    layers.addChildComponent (s, 100);
    // Trace: P is on layer 0, Q is on 100 by default, S is on 100 but added after Q, and R is on
    // 101, so R ends up in front.
    EXPECT_EQ (backToFront (parent), juce::StringArray ({ "P", "Q", "S", "R" }));
    // addChildComponent places S in its layer but leaves it hidden.
    EXPECT_FALSE (s.isVisible());

    juce::Component t ("T");
    layers.addAndMakeVisible (t, 0);
    // T is also on layer 0 but was added after P, so it sits directly in front of P and behind the
    // unlayered Q.
    EXPECT_EQ (backToFront (parent), juce::StringArray ({ "P", "T", "Q", "S", "R" }));

    layers.setSortingLayer (r, 0);                // the front child drops behind every higher layer
    EXPECT_EQ (backToFront (parent), juce::StringArray ({ "P", "T", "R", "Q", "S" }));
}

TEST (ComponentResizer, RectTransformsAndSubPixelBounds)
{
    using Gantrix::ComponentResizer;
    // Mapping 2430x950 onto 1215x475 halves each axis.
    const auto half = ComponentResizer::getRectTransform ({ 0, 0, 2430, 950 }, { 0, 0, 1215, 475 });
    EXPECT_FLOAT_EQ (half.mat00, 0.5f);
    EXPECT_FLOAT_EQ (half.mat11, 0.5f);

    // The rectangle spanning 10..110 maps onto 0..50, so the transform shifts by -10 and scales by
    // 0.5.
    const auto shift = ComponentResizer::getRectTransform ({ 10, 10, 100, 100 }, { 0, 0, 50, 50 });
    EXPECT_EQ (juce::Point<float> (10, 10).transformedBy (shift), juce::Point<float> (0, 0));
    EXPECT_EQ (juce::Point<float> (110, 110).transformedBy (shift), juce::Point<float> (50, 50));

    juce::Component c;
    ComponentResizer (c).setTransformedBounds ({ 10.25f, 20.5f, 30.5f, 40.0f });
    // The integer bounds floor the origin to (10,20) and cover the far edges 40.75 and 60.5,
    // giving 41-10=31 by 61-20=41.
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (10, 20, 31, 41));
    // The transform stretches the integer rectangle back onto the fractional one, so (10,20) lands
    // on (10.25,20.5) and (41,61) lands on (40.75,60.5).
    auto corner = juce::Point<float> (10, 20).transformedBy (c.getTransform());
    EXPECT_NEAR (corner.x, 10.25f, 1e-4);
    EXPECT_NEAR (corner.y, 20.5f, 1e-4);
    auto far = juce::Point<float> (41, 61).transformedBy (c.getTransform());
    EXPECT_NEAR (far.x, 40.75f, 1e-3);
    EXPECT_NEAR (far.y, 60.5f, 1e-3);

    ComponentResizer::setTransformedBounds (c, { 5.0f, 5.0f, 0.0f, 0.0f });   // zero size must not divide by zero
    EXPECT_TRUE (std::isfinite (c.getTransform().mat00) && std::isfinite (c.getTransform().mat11));
}
