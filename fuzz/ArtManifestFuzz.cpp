#include "FuzzTargets.h"
#include "FuzzFailure.h"

#include <qv_common/qv_common.h>

#include <algorithm>
#include <cstring>

namespace pelloran::fuzz
{
namespace
{
// The maker's shared defaults, the older layer under every product's file.
const char* const sharedDefaults = R"({"frames":{"toggle":2,"button":2,"lamp":3,"selector":3},)"
                                   R"("glyphs":{"order":"0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ"},)"
                                   R"("knob":{"startDegrees":-150,"endDegrees":150}})";

bool sameRect (juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    return a.getX() == b.getX() && a.getY() == b.getY() && a.getWidth() == b.getWidth() && a.getHeight() == b.getHeight();
}

// Getters must give the fallback unchanged exactly when the path holds nothing usable.
bool queriesHold (const qv::ArtManifest& m, const juce::String& name)
{
    const juce::Rectangle<float> fallback { -7.0f, -7.0f, -7.0f, -7.0f };
    const auto r = m.rect (name, fallback);
    if (! m.hasRect (name) && ! sameRect (r, fallback))
        return failed ("rect without a rectangle changed the fallback");

    const bool hasFrames = ! m.lookup ("frames." + name).isVoid();
    const int frames = m.frames (name, -3);
    if (hasFrames ? frames < 1 : frames != -3)
        return failed ("frame count below 1, or fallback changed");

    const auto angles = m.knobAngles ({ -1.0f, 1.0f });
    if (angles.getEnd() < angles.getStart())
        return failed ("knob range ends before it starts");

    m.glyphOrder ("?");
    m.designSize ({ 1, 2 });
    return true;
}
} // namespace

bool artManifest (const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return true;

    const auto* text = reinterpret_cast<const char*> (data);
    const auto jsonSize = (size_t) (std::find (text, text + size, '\0') - text);

    qv::ArtManifest manifest;
    manifest.addLayer (sharedDefaults, (int) std::strlen (sharedDefaults));
    if (manifest.layers.size() != 1)
        return failed ("shared defaults did not parse");

    manifest.addLayer (data, (int) size);
    const int layers = manifest.layers.size();
    if (layers != 1 && layers != 2)
        return failed ("one text added more than one layer");

    // A layer that doesn't mention the frames keeps the shared counts visible.
    if (layers == 1 || manifest.layers.getReference (1).getProperty ("frames", {}).isVoid())
        if (manifest.frames ("lamp", 1) != 3)
            return failed ("newer layer hid an older frame count");

    for (auto* name : { "logo", "content", "button", "lamp", "" })
        if (! queriesHold (manifest, name))
            return false;

    // The rest of the input, after the zero byte, is one more path and one more name to ask for.
    // (juce::String needs valid UTF-8; every path the kit asks for is a literal.)
    const auto* tailText = text + jsonSize + 1;
    const int tailSize = jsonSize + 1 < size ? (int) juce::jmin<size_t> (size - jsonSize - 1, 256) : 0;
    if (tailSize > 0 && juce::CharPointer_UTF8::isValidString (tailText, tailSize))
    {
        const auto tail = juce::String::fromUTF8 (tailText, tailSize);
        manifest.lookup (tail);
        if (! queriesHold (manifest, tail))
            return false;
    }

    // A copy answers the same as the original.
    const auto copy = manifest;
    if (copy.frames ("button", 1) != manifest.frames ("button", 1) || copy.glyphOrder ("") != manifest.glyphOrder (""))
        return failed ("copy answers differently");
    return true;
}

} // namespace pelloran::fuzz
