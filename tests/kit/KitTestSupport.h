#pragma once

// Helpers for the kit's tests: resource tables built in memory, PNG bytes encoded on the
// spot, pixel checks on software-rendered images.

#include <gtest/gtest.h>

#include <qv_common/qv_common.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace kittest
{

inline juce::Image solidImage (int w, int h, juce::Colour c)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    image.clear (image.getBounds(), c);
    return image;
}

/** A horizontal strip of equal frames, one solid colour each. */
inline juce::Image stripImage (const std::vector<juce::Colour>& frames, int frameWidth, int height)
{
    juce::Image image (juce::Image::ARGB, frameWidth * (int) frames.size(), height, true, juce::SoftwareImageType());

    for (size_t i = 0; i < frames.size(); ++i)
        image.clear ({ (int) i * frameWidth, 0, frameWidth, height }, frames[i]);

    return image;
}

/** Top half one colour, bottom half another: shows which way a picture was turned. */
inline juce::Image twoToneImage (int w, int h, juce::Colour top, juce::Colour bottom)
{
    auto image = solidImage (w, h, bottom);
    image.clear ({ 0, 0, w, h / 2 }, top);
    return image;
}

inline juce::MemoryBlock encodePng (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A compiled-style resource table: names, bytes followed by zero padding that belongs to no
    resource (as the binary-data generator lays them out), and a lookup that counts its calls.
    Only one table answers lookups at a time: the one whose source() was taken last. */
class ResourceTable
{
public:
    void add (const std::string& name, const juce::MemoryBlock& bytes)
    {
        entries.push_back ({ name, bytes });
        entries.back().bytes.append ("\0\0", 2);
        entries.back().size = (int) bytes.getSize();
    }

    void addText (const std::string& name, const std::string& text)
    {
        add (name, juce::MemoryBlock (text.data(), text.size()));
    }

    void addPng (const std::string& name, const juce::Image& image)   { add (name, encodePng (image)); }

    /** A name whose lookup answers null. */
    void addMissing (const std::string& name)   { entries.push_back ({ name, {}, -1 }); }

    qv::ArtSource source()
    {
        names.clear();

        for (auto& e : entries)
            names.push_back (e.name.c_str());

        current() = this;
        return { names.data(), (int) names.size(), &ResourceTable::lookup };
    }

    const void* bytesOf (const std::string& name) const
    {
        for (auto& e : entries)
            if (e.name == name)
                return e.bytes.getData();

        return nullptr;
    }

    int lookups = 0;

private:
    struct Entry
    {
        std::string name;
        juce::MemoryBlock bytes;
        int size = 0;
    };

    static ResourceTable*& current()
    {
        static ResourceTable* table = nullptr;
        return table;
    }

    static const char* lookup (const char* name, int& size)
    {
        auto* table = current();
        ++table->lookups;

        for (auto& e : table->entries)
        {
            if (e.name == name)
            {
                if (e.size < 0)
                    return nullptr;

                size = e.size;
                return static_cast<const char*> (e.bytes.getData());
            }
        }

        return nullptr;
    }

    std::vector<Entry> entries;
    std::vector<const char*> names;
};

inline ::testing::AssertionResult colourNear (const juce::Image& image, int x, int y,
                                              juce::Colour expected, int tolerance = 3)
{
    const auto actual = image.getPixelAt (x, y);
    const auto diff = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };

    if (diff (actual.getRed(), expected.getRed()) <= tolerance
        && diff (actual.getGreen(), expected.getGreen()) <= tolerance
        && diff (actual.getBlue(), expected.getBlue()) <= tolerance
        && diff (actual.getAlpha(), expected.getAlpha()) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                         << actual.toDisplayString (true) << ", expected "
                                         << expected.toDisplayString (true);
}

/** The pixel whose centre lies `distance` from (cx, cy) along a screen angle (clockwise from up). */
inline juce::Point<int> pixelAlong (float cx, float cy, float angle, float distance)
{
    return { (int) std::floor (cx + distance * std::sin (angle)),
             (int) std::floor (cy - distance * std::cos (angle)) };
}

/** Compares two renderings, over the whole image or one region of it. */
inline bool sameImages (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region = {})
{
    if (a.getBounds() != b.getBounds())
        return false;

    if (region.isEmpty())
        region = a.getBounds();

    for (int y = region.getY(); y < region.getBottom(); ++y)
        for (int x = region.getX(); x < region.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** The JUCE GUI runtime for tests that create components; no window is opened. */
class GuiEnvironment : public ::testing::Test
{
protected:
    static void SetUpTestSuite()      { gui = new juce::ScopedJuceInitialiser_GUI(); }
    static void TearDownTestSuite()   { delete gui; gui = nullptr; }

private:
    static inline juce::ScopedJuceInitialiser_GUI* gui = nullptr;
};

} // namespace kittest
