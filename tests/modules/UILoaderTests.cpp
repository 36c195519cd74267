/*
 * Tests UILoader, which reads a layout XML text through its ImageLoader's getStringFromAsset,
 * turns each element into a component using a factory looked up by tag or by "tag:imageType", and
 * scales the document's coordinates onto the target's size. Fixture serves the XML from a map and
 * drives loadUI and applyLayout. HostileDocuments first loads a good document, then a bad one, so
 * a refused document can be checked against what is still shown. Further tests cover log lines for
 * duplicates, frame and size limits, int clamping, the aspect-ratio listener and teardown.
 */
#include "TestSupport.h"

#include "gantrix_packedassets/DefaultSource.h"
#include "gantrix_packedassets/PackFormat.h"
#include "kd_ui_loader/BuiltInFactories.h"
#include "kd_ui_loader/PackedAssetImageLoader.h"
#include "kd_ui_loader/PlaceholderComponent.h"
#include "kd_ui_loader/TweenableComponent.h"
#include "kd_ui_loader/UILoader.h"

#include "tests/support/MalformedXml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace KeldaneDigital::UILoading;

namespace
{
/** An image loader that serves texts from a map and no images. */
struct TextLoader : public ImageLoader
{
    // Maps asset names to text. A name that is not in the map yields an empty string, which is how
    // a missing document looks to the loader.
    std::map<juce::String, juce::String> texts;

    juce::Image loadImageByFilename (const juce::String&) const override { return {}; }
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String&, int, const juce::String&) const override { return {}; }
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String&, const juce::Array<int>&, const juce::String&) const override { return {}; }
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String&, const juce::Array<juce::String>&, const juce::String&) const override { return {}; }
    juce::String getStringFromAsset (const juce::String& name) const override
    {
        auto it = texts.find (name);
        return it != texts.end() ? it->second : juce::String();
    }
};

/** A factory that records which key made it. */
struct TaggedFactory : public ComponentFactory
{
    // The tag is written onto every component this factory makes, so a test can tell which
    // registered creator produced the factory.
    TaggedFactory (const ImageLoader& l, juce::String t) : ComponentFactory (l), tag (std::move (t)) {}
    using ComponentFactory::createComponent;
    std::unique_ptr<juce::Component> createComponent (const ComponentMetadata& m) override
    {
        auto c = std::make_unique<juce::Component> (m.name);
        c->getProperties().set ("madeBy", tag);
        return c;
    }
    juce::String tag;
};

struct Fixture : public ::testing::Test
{
    juce::Component target;
    TextLoader images;
    // Held in a unique_ptr so a test can destroy the loader before target. It is declared after
    // target and images, so both exist when it is constructed.
    std::unique_ptr<UILoader> loader = std::make_unique<UILoader> (target, images);

    void load (const juce::String& xml)
    {
        // Each load overwrites the same asset name, so the newest XML replaces the last one.
        images.texts["layout.xml"] = xml;
        loader->loadUI ("layout.xml");
    }
    // Uses find rather than operator[], so an unknown name returns nullptr and adds no entry to
    // the map.
    juce::Component* named (const juce::String& n) { auto it = loader->componentsByName.find (n); return it != loader->componentsByName.end() ? it->second : nullptr; }
};
} // namespace

using UILoaderTest = Fixture;

TEST_F (UILoaderTest, WorkedPlacementExample)
{
    load (R"(<UI width="2430" height="950"><PLACEHOLDER name="box" x="101" y="51" width="200" height="100"/></UI>)");
    EXPECT_EQ (target.getBounds(), juce::Rectangle<int> (0, 0, 2430, 950)) << "the target takes the document size";

    target.setSize (1215, 475);
    // Halving the target gives a scale of 0.5: x 101 becomes 50.5, y 51 becomes 25.5, and the size
    // becomes 100x50. The right edge 150.5 and bottom 75.5 round up to 151 and 76, which gives the
    // bounds (50,25,101,51).
    loader->applyLayout();

    auto* box = named ("box");
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (50, 25, 101, 51));
    const auto& p = box->getProperties();
    // The expected 0.5 is the fraction left after flooring 50.5 and 25.5, while floatW and floatH
    // keep the unrounded scaled size.
    EXPECT_DOUBLE_EQ ((double) p["floatX"], 0.5);
    EXPECT_DOUBLE_EQ ((double) p["floatY"], 0.5);
    EXPECT_DOUBLE_EQ ((double) p["floatW"], 100.0);
    EXPECT_DOUBLE_EQ ((double) p["floatH"], 50.0);
    EXPECT_EQ (p["type"].toString(), "PLACEHOLDER");
    EXPECT_EQ ((int) p["width"], 200);
    EXPECT_EQ (p["file"].toString(), "") << "every attribute is copied, absent ones empty";
}

TEST_F (UILoaderTest, TweenableStartsAtItsMinimumAndMovesWithItsValue)
{
    load (R"(<UI width="1000" height="500"><TWEENABLE name="t" imageType="whatever" x="900" y="400" minX="100" minY="50" maxX="300" maxY="250" width="10" height="10"/></UI>)");
    auto* t = dynamic_cast<TweenableComponent*> (named ("t"));
    ASSERT_NE (t, nullptr) << "a bare-tag key matches any imageType";
    // A tweenable element starts at minX/minY, here (100,50), and ignores its x/y of (900,400).
    EXPECT_EQ (t->getPosition(), juce::Point<int> (100, 50));

    t->setNormalizedValue (0.25f);
    t->updatePosition();
    t->setNormalizedValue (0.25f);    // lays out from what the tick computed
    // A value of 0.25 of the way from (100,50) to (300,250) gives 100+0.25*200=150 and
    // 50+0.25*200=100.
    EXPECT_EQ (t->getPosition(), juce::Point<int> (150, 100));

    t->setNormalizedValue (1.7f);
    // Values are clamped to 0..1, and NaN maps to 0.
    EXPECT_EQ (t->getNormalizedValue(), 1.0f);
    t->setNormalizedValue (-3.0f);
    EXPECT_EQ (t->getNormalizedValue(), 0.0f);
    t->setNormalizedValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (t->getNormalizedValue(), 0.0f);
}

TEST_F (UILoaderTest, DuplicateAndUnknownElementsAreLogged)
{
    // This creator returns a null factory, so a NULLMAKER element takes the "No factory found"
    // path.
    loader->registry.registerCreator ("NULLMAKER", [] (UILoader*) { return std::unique_ptr<ComponentFactory>(); });
    zr_test::LogCapture log;
    load (R"(<UI width="100" height="100">
               <PLACEHOLDER name="a"/><PLACEHOLDER name="a"/>
               <PLACEHOLDER/><PLACEHOLDER/>
               <NULLMAKER name="n"/>
               <SOMETHING name="s"/>
             </UI>)");

    // Trace: the second "a" is skipped, the first unnamed element is kept under the empty name and
    // the second is skipped as its duplicate, NULLMAKER is logged and dropped, and SOMETHING
    // becomes a placeholder. That leaves a, the unnamed one and s.
    EXPECT_EQ (loader->getComponents().size(), 3);
    EXPECT_EQ (target.getNumChildComponents(), 3);
    EXPECT_EQ (log.lines, juce::StringArray ({ "Duplicate component name detected: a - skipping component",
                                               "Duplicate component name detected:  - skipping component",
                                               "No factory found for component type: NULLMAKER" }));
    EXPECT_NE (dynamic_cast<PlaceholderComponent*> (named ("s")), nullptr) << "an unknown type gets a placeholder silently";
}

TEST_F (UILoaderTest, FactoryLookupOrder)
{
    auto& r = loader->registry;
    r.registerCreator ("ONLYBARE", [] (UILoader* l) { return std::make_unique<TaggedFactory> (l->getImageLoader(), "bare"); });
    r.registerCreator ("BOTH", [] (UILoader* l) { return std::make_unique<TaggedFactory> (l->getImageLoader(), "bare"); });
    r.registerCreator ("BOTH:raster", [] (UILoader* l) { return std::make_unique<TaggedFactory> (l->getImageLoader(), "full"); });

    // Trace: 1 has no ONLYBARE:raster creator and falls back to ONLYBARE. 2 matches BOTH:raster
    // exactly. 3 has no imageType and uses BOTH. 4 finds no BOTH:vector and falls back to BOTH.
    load (R"(<UI width="10" height="10">
               <ONLYBARE name="1" imageType="raster"/>
               <BOTH name="2" imageType="raster"/>
               <BOTH name="3"/>
               <BOTH name="4" imageType="vector"/>
             </UI>)");
    auto madeBy = [this] (const char* n) { return named (n)->getProperties()["madeBy"].toString(); };
    EXPECT_EQ (madeBy ("1"), "bare") << "a bare-tag creator serves the full key";
    EXPECT_EQ (madeBy ("2"), "full");
    EXPECT_EQ (madeBy ("3"), "bare");
    EXPECT_EQ (madeBy ("4"), "bare") << "a factory made under the bare tag serves every image type";

    // A factory already made under a key stays, even when its creator is replaced.
    r.registerCreator ("BOTH:raster", [] (UILoader* l) { return std::make_unique<TaggedFactory> (l->getImageLoader(), "late"); });
    load (R"(<UI width="10" height="10"><BOTH name="5" imageType="raster"/></UI>)");
    // The factory made under BOTH:raster during the first load is reused, so the replacing creator
    // is not called.
    EXPECT_EQ (madeBy ("5"), "full");

    // The key is the bare tag when imageType is empty, and otherwise the tag and type joined by a
    // colon.
    EXPECT_EQ (ComponentFactoryRegistry::getKey ("KNOB", ""), "KNOB");
    EXPECT_EQ (ComponentFactoryRegistry::getKey ("KNOB", "raster"), "KNOB:raster");
}

TEST_F (UILoaderTest, KnobWithoutRasterTypeIsAPlaceholder)
{
    // Even with frame attributes present, a knob whose imageType is not raster gets a placeholder.
    load (R"(<UI width="10" height="10"><KNOB name="k" imageType="vector" fileNamePrefix="k_" numberOfFrames="3"/></UI>)");
    EXPECT_NE (dynamic_cast<PlaceholderComponent*> (named ("k")), nullptr);
}

TEST_F (UILoaderTest, MissingOrBadDocumentsLeaveTheTargetAlone)
{
    target.setSize (300, 200);
    // The missing asset reads as empty text, so nothing is built and the earlier 300x200 size is
    // kept.
    loader->loadUI ("absent.xml");
    EXPECT_EQ (target.getNumChildComponents(), 0);
    EXPECT_EQ (target.getBounds(), juce::Rectangle<int> (0, 0, 300, 200));

    // Unparsable text builds nothing and leaves the document width at zero.
    load ("this is not xml <<<");
    EXPECT_EQ (target.getNumChildComponents(), 0);
    EXPECT_EQ (loader->getDocumentWidth(), 0);
}

// A malformed document replaces nothing: the panel keeps what the last good document built.
// Among these is a processing instruction followed by text inside the root, on which loading
// once never returned.
TEST_F (UILoaderTest, MalformedDocumentsLeaveTheLoadedPanel)
{
    // A good document is loaded first, so each malformed case can be checked against it
    // afterwards.
    load (R"(<UI width="200" height="100"><PLACEHOLDER name="p" x="10" y="10" width="50" height="50"/></UI>)");
    ASSERT_NE (named ("p"), nullptr);

    for (const auto& c : keldane::test::malformedXmlCases())
    {
        // Calls parseXML directly on each case's raw bytes, read as UTF-8. Every case must leave
        // p, a single child and the width of 200 in place.
        loader->parseXML (juce::String::fromUTF8 (c.bytes.data(), (int) c.bytes.size()));
        EXPECT_EQ (target.getNumChildComponents(), 1) << c.name;
        EXPECT_NE (named ("p"), nullptr) << c.name;
        EXPECT_EQ (loader->getDocumentWidth(), 200) << c.name;
    }
}

namespace
{
/** Serves every image name with one tiny image, so a frame count turns into that many
    names, images and (in a radio group) buttons, as it would with real art. */
struct AnyNameArt : public TextLoader
{
    juce::Image pixel { juce::Image::ARGB, 1, 1, true };

    // Makes one copy of the image per generated name, so the number of frames equals the number of
    // names sequenceNames yields.
    static juce::OwnedArray<juce::Image> copies (const juce::Image& image, const std::vector<juce::String>& names)
    {
        juce::OwnedArray<juce::Image> frames;
        for (size_t i = 0; i < names.size(); ++i)
            frames.add (new juce::Image (image));
        return frames;
    }
    juce::Image loadImageByFilename (const juce::String&) const override { return pixel; }
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& p, int n, const juce::String& s) const override { return copies (pixel, sequenceNames (p, n, s)); }
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& p, const juce::Array<int>& n, const juce::String& s) const override { return copies (pixel, sequenceNames (p, n, s)); }
    juce::OwnedArray<juce::Image> loadImageSequence (const juce::String& p, const juce::Array<juce::String>& n, const juce::String& s) const override { return copies (pixel, sequenceNames (p, n, s)); }
};

struct HostileDocuments : public ::testing::Test
{
    juce::Component target;
    AnyNameArt art;
    UILoader loader { target, art };

    /** Loads a good document, then the hostile one; the lines the second one logged. */
    juce::StringArray loadAfterAGoodOne (const juce::String& xml)
    {
        // The good document is loaded and the target resized before logs are captured, so the
        // returned lines come only from the hostile document and its layout.
        art.texts["layout.xml"] = R"(<UI width="200" height="100"><PLACEHOLDER name="keep" width="10" height="10"/></UI>)";
        loader.loadUI ("layout.xml");
        target.setSize (400, 200);

        // The capture starts only now, so lines from the good load are not returned.
        zr_test::LogCapture log;
        art.texts["layout.xml"] = xml;
        loader.loadUI ("layout.xml");
        loader.applyLayout();
        return log.lines;
    }
    juce::Component* named (const juce::String& n) { auto it = loader.componentsByName.find (n); return it != loader.componentsByName.end() ? it->second : nullptr; }
};

/** A document of one element "e" with art and a place; attributes replace the defaults. */
juce::String element (const juce::String& tag, const juce::String& attributes)
{
    juce::String defaults;
    // A default is kept only if the attributes do not already contain its "name=" text. For
    // example, numberOfFrames="4097" removes the default of 2.
    for (const auto* d : { R"(numberOfFrames="2")", R"(x="0")", R"(y="0")", R"(width="10")", R"(height="10")" })
        if (! attributes.contains (juce::String (d).upToFirstOccurrenceOf ("=", true, false)))
            defaults << d << " ";
    return R"(<UI width="100" height="100"><)" + tag + R"( name="e" imageType="raster" file="f.png" fileNamePrefix="f_" )"
         + R"(fileNameSuffix=".png" )" + defaults + attributes + "/></UI>";
}
} // namespace

// Numbers in the layout document come from a file beside the plug-in. Each hostile one is
// refused before anything is sized by it: the document as a whole (the panel keeps what it
// had) or the one element (a placeholder in its place), with a log line either way.
TEST_F (HostileDocuments, AreRefusedOrBecomePlaceholdersWithALogLine)
{
    enum Outcome { refused, placeholder, widget };
    struct Case { juce::String what, xml; Outcome outcome; juce::String logLine; };
    std::vector<Case> cases;

    const juce::String outOfRange = "Out-of-range component detected: e (";
    const juce::String asPlaceholder = ") - using a placeholder";
    for (const juce::String tag : { "KNOB", "DIAL", "SWITCH", "HOOVERABLE", "LED", "BUTTONS" })
    {
        // Any number of frames below 2 is one image named after the element for a hover widget.
        const auto fewFrames = tag == "HOOVERABLE" || tag == "LED" ? widget : placeholder;
        // For each tag, a frame count above 4096 gives a placeholder with one log line. Zero and
        // negative counts produce no log line.
        cases.push_back ({ tag + " huge frame count", element (tag, "numberOfFrames=\"2000000000\""), placeholder,
                           outOfRange + "numberOfFrames 2000000000 is above 4096" + asPlaceholder });
        cases.push_back ({ tag + " one frame too many", element (tag, "numberOfFrames=\"4097\""), placeholder,
                           outOfRange + "numberOfFrames 4097 is above 4096" + asPlaceholder });
        cases.push_back ({ tag + " negative frame count", element (tag, "numberOfFrames=\"-2147483648\""), fewFrames, {} });
        cases.push_back ({ tag + " no frames", element (tag, "numberOfFrames=\"0\""), fewFrames, {} });
    }
    // Exactly 4096 frames is still accepted, so the limit is inclusive.
    cases.push_back ({ "KNOB at the frame limit", element ("KNOB", "numberOfFrames=\"4096\""), widget, {} });

    const juce::String documentRefused = "Layout document refused: size ";
    // A side of 16385 refuses the whole document, while 16384 by 16384 is accepted.
    cases.push_back ({ "document too wide", R"(<UI width="16385" height="100"><PLACEHOLDER name="e"/></UI>)", refused,
                       documentRefused + "16385 x 100 is above 16384 a side" });
    cases.push_back ({ "document at the int limit", R"(<UI width="100" height="2147483647"><PLACEHOLDER name="e"/></UI>)", refused,
                       documentRefused + "100 x 2147483647 is above 16384 a side" });
    cases.push_back ({ "document at the size limit", R"(<UI width="16384" height="16384"><IMAGE imageType="raster" name="e" width="16384" height="16384"/></UI>)",
                       widget, {} });

    // Element coordinates and sizes must lie within -16384..16384. The log line names the
    // offending attribute and its value.
    const auto outside = [&] (const char* what) { return outOfRange + what + " is outside -16384 to 16384" + asPlaceholder; };
    cases.push_back ({ "huge element width", element ("IMAGE", "width=\"2147483647\""), placeholder, outside ("width 2147483647") });
    cases.push_back ({ "huge negative element height", element ("KNOB", "height=\"-2147483648\""), placeholder, outside ("height -2147483648") });
    cases.push_back ({ "x at the int limit", element ("BUTTONS", "x=\"2147483647\""), placeholder, outside ("x 2147483647") });
    cases.push_back ({ "y at the int limit", element ("SWITCH", "y=\"-2147483648\""), placeholder, outside ("y -2147483648") });
    cases.push_back ({ "tween path across int", element ("TWEENABLE", "minX=\"-2147483648\" maxX=\"2147483647\""), placeholder,
                       outside ("x -2147483648") });    // a tweenable element starts at minX
    // The far end of a tween path is checked as well, under its own attribute name.
    cases.push_back ({ "tween path end", element ("TWEENABLE", "maxY=\"16385\""), placeholder, outside ("maxY 16385") });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what.toStdString());
        const auto lines = loadAfterAGoodOne (c.xml);
        // Each case logs either exactly its one expected line or nothing at all.
        EXPECT_EQ (lines, c.logLine.isEmpty() ? juce::StringArray() : juce::StringArray (c.logLine));

        if (c.outcome == refused)
        {
            EXPECT_NE (named ("keep"), nullptr) << "a refused document replaces nothing";
            EXPECT_EQ (named ("e"), nullptr);
            // The document width stays at the good document's 200, so the refused one was never
            // applied.
            EXPECT_EQ (loader.getDocumentWidth(), 200);
            continue;
        }
        auto* e = named ("e");
        ASSERT_NE (e, nullptr);
        // The element is a placeholder exactly when the case expects one, and a real widget
        // otherwise.
        EXPECT_EQ (dynamic_cast<PlaceholderComponent*> (e) != nullptr, c.outcome == placeholder);
    }
}

// Five 4096-frame knobs would be 20480 images: past the document's frame budget, the
// fifth becomes a placeholder.
TEST_F (HostileDocuments, FramesAreBudgetedAcrossTheDocument)
{
    juce::String xml = R"(<UI width="100" height="100">)";
    // Four knobs use exactly 16384 frames and are accepted. Only the fifth goes past the budget.
    for (int i = 0; i < 5; ++i)
        xml << R"(<KNOB imageType="raster" fileNamePrefix="k_" fileNameSuffix=".png" numberOfFrames="4096" name="k)" << i << R"("/>)";
    xml << "</UI>";

    const auto lines = loadAfterAGoodOne (xml);
    EXPECT_EQ (lines, juce::StringArray ("Out-of-range component detected: k4 (numberOfFrames 4096 takes the document past 16384 frames) - using a placeholder"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (dynamic_cast<PlaceholderComponent*> (named ("k" + juce::String (i))), nullptr) << i;
    EXPECT_NE (dynamic_cast<PlaceholderComponent*> (named ("k4")), nullptr);
}

// A tiny design space on a large target scales an element at the limits far past int;
// its edges are cut to the placeable range instead of overflowing.
TEST_F (HostileDocuments, FarScaledElementsStayInsideInt)
{
    const auto lines = loadAfterAGoodOne (R"(<UI width="1" height="1">
        <PLACEHOLDER name="far" x="16384" y="-16384" width="16384" height="16384"/>
        <PLACEHOLDER name="wide" x="-16384" y="0" width="16384" height="1"/>
      </UI>)");
    EXPECT_TRUE (lines.isEmpty());
    // The design space is 1x1 and the target is 30000x30000, so every coordinate is multiplied by
    // 30000. For example, 16384 becomes about 4.9e8, far past 1<<24 = 16777216.
    target.setSize (30000, 30000);
    loader.applyLayout();

    constexpr int limit = 1 << 24;
    // For far, x and its right edge both clamp to the limit, giving width 0, while y clamps to
    // -limit and the bottom lands at 0, giving height equal to the limit.
    EXPECT_EQ (named ("far")->getBounds(), juce::Rectangle<int> (limit, -limit, 0, limit));
    // For wide, the left edge clamps to -limit and the right edge lands at 0, while its height of
    // 1 scales to 30000.
    EXPECT_EQ (named ("wide")->getBounds(), juce::Rectangle<int> (-limit, 0, limit, 30000));
    EXPECT_DOUBLE_EQ ((double) named ("wide")->getProperties()["floatW"], (double) limit);

    // A widget may move itself through its properties (a tweenable one does).
    for (const double x : { 1.0e30, -1.0e30, std::numeric_limits<double>::quiet_NaN() })
    {
        named ("wide")->getProperties().set ("x", x);
        loader.applyLayoutToComponent (named ("wide"));
        // After scaling, 1e30 clamps to the positive or negative limit, and NaN lands at 0.
        EXPECT_EQ (named ("wide")->getX(), std::isnan (x) ? 0 : (x > 0 ? limit : -limit)) << x;
    }
}

TEST (UILoader, ShippedLayoutReadsToTheFrameworkParsersTree)
{
    // The test compares UILoader's own reader with JUCE's parser on the shipped layout. Passing
    // false means attribute order must match as well.
    const auto text = juce::File (ZR_SHIPPED_LAYOUT).loadFileAsString();
    const auto ours = UILoader::readLayoutDocument (text);
    const auto theirs = juce::parseXML (text);
    ASSERT_NE (ours, nullptr);
    ASSERT_NE (theirs, nullptr);
    EXPECT_TRUE (ours->isEquivalentTo (theirs.get(), false));
    // Requiring more than five children shows that a real document was read, not an empty root.
    EXPECT_GT (ours->getNumChildElements(), 5);
}

TEST_F (UILoaderTest, DocumentWithoutSizeKeepsEmptyBounds)
{
    target.setSize (300, 200);
    // Without a document size, elements get empty bounds, receive no float properties and the
    // target is not resized, whether or not applyLayout runs.
    load (R"(<UI><PLACEHOLDER name="p" x="10" y="10" width="50" height="50"/></UI>)");
    ASSERT_NE (named ("p"), nullptr);
    EXPECT_TRUE (named ("p")->getBounds().isEmpty());
    EXPECT_EQ (target.getBounds(), juce::Rectangle<int> (0, 0, 300, 200)) << "the target is not resized";
    loader->applyLayout();
    EXPECT_TRUE (named ("p")->getBounds().isEmpty());
    EXPECT_FALSE (named ("p")->getProperties().contains ("floatX"));
}

TEST_F (UILoaderTest, AspectRatioFollowsWidthAndOneListenerSurvivesReloads)
{
    const juce::String doc = R"(<UI width="2430" height="950"><PLACEHOLDER name="p" width="10" height="10"/></UI>)";
    load (doc);
    // A second load removes the first document's components and leaves only its own.
    load (R"(<UI width="2430" height="950"><PLACEHOLDER name="q" width="10" height="10"/></UI>)");
    EXPECT_EQ (named ("p"), nullptr);
    ASSERT_NE (named ("q"), nullptr);
    EXPECT_EQ (target.getNumChildComponents(), 1);

    struct Counter : juce::ComponentListener
    {
        int resizes = 0;
        void componentMovedOrResized (juce::Component&, bool, bool r) override { resizes += r ? 1 : 0; }
    } counter;
    target.addComponentListener (&counter);

    target.setSize (1000, 100);
    // A width of 1000 forces a height of 1000/(2430/950) ≈ 390.9, truncated to 390.
    EXPECT_EQ (target.getHeight(), (int) (1000 / (2430.0 / 950.0)));
    const int heightAt1000 = target.getHeight();
    target.setSize (1000, 777);
    EXPECT_EQ (target.getHeight(), heightAt1000) << "a change of height alone snaps back";
    target.removeComponentListener (&counter);
    // If every load added its own listener, each setSize would trigger several extra resizes, so a
    // small bound shows that only one remains.
    EXPECT_LE (counter.resizes, 4) << "one aspect-ratio listener, not one per load";
}

TEST_F (UILoaderTest, DestroyingTheLoaderRemovesItsComponents)
{
    load (R"(<UI width="10" height="10"><PLACEHOLDER name="a"/><DROPDOWN name="b"/></UI>)");
    EXPECT_EQ (target.getNumChildComponents(), 2);
    EXPECT_NE (dynamic_cast<juce::ComboBox*> (named ("b")), nullptr);
    // Destroying the loader removes its children and its aspect-ratio listener, so the target can
    // then take any size.
    loader.reset();
    EXPECT_EQ (target.getNumChildComponents(), 0);
    target.setSize (500, 500);
    EXPECT_EQ (target.getHeight(), 500) << "no aspect-ratio listener left behind";
}

TEST (UILoader, FolderConstructorReadsPlainFiles)
{
    juce::TemporaryFile temp;
    // The temporary file's path is used to create a fresh directory holding a layout and a 20x20
    // PNG.
    const auto folder = temp.getFile();
    folder.createDirectory();
    folder.getChildFile ("layout.xml").replaceWithText (R"(<UI width="200" height="100"><IMAGE name="pic" imageType="raster" file="pic.png" x="10" y="10" width="20" height="20"/></UI>)");
    const auto png = zr_test::pngOf (20, 20, juce::Colours::red);
    folder.getChildFile ("pic.png").replaceWithData (png.getData(), png.getSize());

    juce::Component target;
    {
        // The loader reads plain files from the folder, and its scope ends before the check that
        // its child is gone.
        UILoader loader (target, folder);
        loader.loadUI ("layout.xml");
        ASSERT_EQ (target.getNumChildComponents(), 1);
        EXPECT_EQ (target.getChildComponent (0)->getBounds(), juce::Rectangle<int> (10, 10, 20, 20));
    }
    EXPECT_EQ (target.getNumChildComponents(), 0);
    // Deletes the folder and the files written into it.
    folder.deleteRecursively();
}
