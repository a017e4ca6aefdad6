#pragma once

// Shared fixtures of the kit tests: a small processor with a parameter tree, a resource
// table built from generated PNGs and JSON, a renderer that records what was drawn, and a
// message pump for the tests that need asynchronous clicks.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <qv_common/qv_common.h>

#include "MessagePump.h"
#include "StubAudioProcessor.h"

#include <map>
#include <string>
#include <vector>

namespace kittest
{

//==============================================================================
/** Just enough processor for a parameter tree: "distance" 8..80 m and a three-way "mode". */
class TestProcessor : public StubAudioProcessor
{
public:
    TestProcessor();

    juce::AudioProcessorValueTreeState state;
};

//==============================================================================
juce::Image solidImage (int width, int height, juce::Colour colour);

/** A horizontal film strip: one solid frame per colour, each frameWidth wide. */
juce::Image stripImage (int frameWidth, int height, const std::vector<juce::Colour>& frameColours);

/** A resource table in the shape the binary-data generator writes, filled by the test.
    Only one table answers lookups at a time (the lookup is a plain function pointer). */
class TestArt
{
public:
    TestArt();
    ~TestArt();

    TestArt& image (const std::string& resourceName, const juce::Image& picture);
    TestArt& json (const std::string& resourceName, const juce::String& text);

    qv::ArtSource source();

    int lookups = 0;   // calls of the lookup function while this table answered

private:
    static const char* lookup (const char* name, int& size);

    std::vector<std::string> names;
    std::vector<const char*> namePointers;
    std::map<std::string, juce::MemoryBlock> blobs;
};

/** A test table with the store and skin built from it. Fixtures add their images to
    `art`, then call finish() with an optional manifest. */
struct ArtSkin
{
    void finish (const juce::String& manifest = {})
    {
        if (manifest.isNotEmpty())
            art.json ("art_json", manifest);
        store = std::make_unique<qv::ArtStore> (art.source());
        skin = store->makeSkin();
    }

    TestArt art;
    std::unique_ptr<qv::ArtStore> store;
    qv::Skin skin;
};

/** A skin made from a table that holds just one image. */
struct OneImageSkin : ArtSkin
{
    OneImageSkin (const std::string& resourceName, const juce::Image& picture)
    {
        art.image (resourceName, picture);
        finish();
    }
};

//==============================================================================
/** A software renderer that also keeps a list of what was filled and drawn, in the
    coordinates handed to the context. Its physical pixel scale can be faked. */
class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    struct Op
    {
        enum Kind { rect, path, image, glyph } kind;
        juce::Rectangle<float> area;   // filled rectangle, path bounds, or image destination
        juce::FillType fill;           // the fill at the time of the call
        juce::Image picture;           // the image drawn (kind image)
        juce::AffineTransform transform;
    };

    explicit RecordingRenderer (const juce::Image& target, float physicalScale = 1.0f);

    float getPhysicalPixelScaleFactor() override { return physicalScale; }
    void setFill (const juce::FillType&) override;
    void setOpacity (float) override;
    void fillRect (const juce::Rectangle<int>&, bool replaceExistingContents) override;
    void fillRect (const juce::Rectangle<float>&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;
    void drawImage (const juce::Image&, const juce::AffineTransform&) override;
    void drawGlyph (int glyphNumber, const juce::AffineTransform&) override;

    std::vector<Op> ops;

    std::vector<Op> ofKind (Op::Kind kind) const;

private:
    float physicalScale;
    juce::FillType currentFill;
};

/** Paints a component (its paint() only) through a recording renderer. */
struct Recording
{
    Recording (juce::Component& c, float physicalScale = 1.0f);
    juce::Image target;
    std::unique_ptr<RecordingRenderer> renderer;
};

/** The colour at the centre of a drawn image. */
juce::Colour centreColour (const juce::Image&);

bool near (juce::Rectangle<float> a, juce::Rectangle<float> b, float tolerance = 0.01f);
::testing::AssertionResult rectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance = 0.01f);

//==============================================================================
/** Counts repaint requests of a component without a window on screen (through a cached
    image that the component owns and that only counts). */
class RepaintCounter
{
public:
    explicit RepaintCounter (juce::Component& c);
    int count() const { return *counter; }

private:
    std::shared_ptr<int> counter = std::make_shared<int> (0);
};

/** Delivers pending messages (async clicks, callAsync) for about the given time. */
using pelloran::test::pumpMessages;

juce::MouseEvent mouseEvent (juce::Component& target, juce::ModifierKeys mods = {});

} // namespace kittest
