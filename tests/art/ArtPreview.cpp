// art_preview: composes the page from the art table as the street face shows it, to look at the
// pictures together: the card at a distance, the pull tab clipped at the slit, and the badge.
//
//   art_preview <out dir> [scale...]    writes preview-<where>@<scale>x.png at 8 m, half way and 80 m

#include <BinaryData.h>
#include <StreetGeometry.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>

namespace
{
juce::var layout()
{
    return juce::JSON::parse (juce::String::fromUTF8 (QVArt::art_json, QVArt::art_jsonSize))["layout"];
}

juce::Rectangle<float> rect (const char* key)
{
    const auto v = layout()[key];
    return { (float) v[0], (float) v[1], (float) v[2], (float) v[3] };
}


// The resolution that the art store picks for a pixel scale.
juce::Image imageFor (const char* art, float pixelScale)
{
    const auto factor = juce::jlimit (1, 3, (int) std::ceil (pixelScale - 0.001f));
    int size = 0;
    const auto name = juce::String (art) + juce::String (factor) + "x_png";
    const auto* data = QVArt::getNamedResource (name.toRawUTF8(), size);
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

float determinantScale (const juce::AffineTransform& t)
{
    return std::sqrt (std::abs (t.mat00 * t.mat11 - t.mat01 * t.mat10));
}

// The face's own geometry, read from the same layout entries.
const pelloran::StreetGeometry geometry { [] (const juce::String& key) { return rect (key.toRawUTF8()); } };

void drawLayer (juce::Graphics& g, const char* art, const juce::AffineTransform& t, float scale)
{
    juce::Graphics::ScopedSaveState state (g);
    const auto image = imageFor (art, scale * determinantScale (t));
    g.addTransform (t.scaled (scale));
    g.drawImage (image, rect (art), juce::RectanglePlacement::stretchToFit);
}

juce::Image compose (float pos, float scale)
{
    juce::Image page (juce::Image::RGB, juce::roundToInt (720 * scale), juce::roundToInt (540 * scale), true);
    juce::Graphics g (page);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (imageFor ("panel", scale), juce::Rectangle<float> (0, 0, 720, 540) * scale);
    drawLayer (g, "pelloran", geometry.cardTransform (pos, 0.0f), scale);
    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (geometry.tabShownSide(), juce::AffineTransform::scale (scale));
        drawLayer (g, "tab", geometry.tabTransform (pos), scale);
    }
    drawLayer (g, "logo", {}, scale);
    return page;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: art_preview <out dir> [scale...]\n";
        return 2;
    }
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    dir.createDirectory();

    juce::Array<float> scales;
    for (int i = 2; i < argc; ++i)
        scales.add ((float) std::atof (argv[i]));
    if (scales.isEmpty())
        scales = { 1.0f, 2.0f };

    // Normalised positions along the street: the nearest, half way and the farthest.
    const std::pair<const char*, float> distances[] { { "8m", 0.0f }, { "half", 0.5f }, { "80m", 1.0f } };
    for (auto scale : scales)
        for (const auto& [where, pos] : distances)
        {
            const auto file = dir.getChildFile (juce::String ("preview-") + where + "@" + juce::String (scale) + "x.png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat png;
            if (! out.openedOk() || ! png.writeImageToStream (compose (pos, scale), out))
            {
                std::cerr << "cannot write " << file.getFullPathName() << "\n";
                return 1;
            }
            std::cout << file.getFullPathName() << "\n";
        }
    return 0;
}
