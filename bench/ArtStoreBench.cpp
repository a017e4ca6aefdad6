// Cost of the kit's art store on a table shaped like the product's (15 resources: three
// JSON texts and four images at 1x, 2x and 3x, the page being 720 x 540 design pixels).
//
// BuildStore:        a fresh cache and store per iteration (what the first editor pays).
// DrawPanel/n:       drawing the already decoded page at pixel scale n (every repaint).
// FirstDrawPanel/n:  the first paint at pixel scale n, decoding included (once per cache life).

#include <qv_common/qv_common.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

// Opaque, gently varying pixels: compresses about as well as a painted page.
juce::Image picture (int w, int h, bool alpha)
{
    // The image starts cleared, and the software type keeps its pixels in memory, which setPixelAt
    // then writes.
    juce::Image image (alpha ? juce::Image::ARGB : juce::Image::RGB, w, h, true, juce::SoftwareImageType());
    // The seed comes from the size alone, so each size gives the same pixels on every run.
    juce::Random random (w * 7919 + h);

    // Red rises with x and green with y; blue gets random noise from 0 to 31, and alpha is always
    // 255. For example, x = 360 of w = 720 gives red 127.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 255 / w), (juce::uint8) (y * 255 / h),
                                                  (juce::uint8) random.nextInt (32), (juce::uint8) 255));
    return image;
}

juce::MemoryBlock png (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

struct ProductLikeTable
{
    ProductLikeTable()
    {
        // Text entries keep a trailing zero (see addText), which lookup leaves out of the size it
        // reports.
        addText ("art_json", R"({"design": {"width": 720, "height": 540},
            "layout": {"content": [0, 0, 720, 540], "logo": [670, 490, 44, 44], "pelloran": [403, 190, 104, 167],
                       "tab": [461, 366, 131, 151], "feet": [433.04, 347.07, 0, 0]}})");
        addImage ("pelloran", 104, 167, true);
        addImage ("panel", 720, 540, false);
        addImage ("tab", 131, 151, true);
        addText ("charset_json", R"({"cells": 41, "cellWidth": 24, "height": 32})");
        addText ("common_json", R"({"frames": {"toggle": 2, "button": 2, "lamp": 3, "selector": 3},
            "glyphs": {"order": "0123456789.-+% ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
            "knob": {"startDegrees": -150, "endDegrees": 150}})");
        addImage ("logo", 44, 44, true);

        // The names are gathered only after every entry is added: later emplace_backs may move the
        // strings and leave earlier c_str pointers dangling.
        for (auto& e : entries)
            names.push_back (e.first.c_str());

        // lookup is a plain function with no context, so it reaches the table through this static
        // pointer; the last table built wins.
        table() = this;
    }

    qv::ArtSource source() const   { return { names.data(), (int) names.size(), &lookup }; }

    void addText (const std::string& name, const std::string& text)
    {
        entries.emplace_back (name, juce::MemoryBlock (text.c_str(), text.size() + 1));   // zero-terminated
    }

    void addImage (const std::string& stem, int w, int h, bool alpha)
    {
        for (int n = 1; n <= 3; ++n)
            entries.emplace_back (stem + std::to_string (n) + "x_png", png (picture (w * n, h * n, alpha)));
    }

    static ProductLikeTable*& table()   { static ProductLikeTable* t = nullptr; return t; }

    static const char* lookup (const char* name, int& size)
    {
        for (auto& e : table()->entries)
        {
            if (e.first == name)
            {
                // A name ending in "_json" counts as text. For "art_json" (8 > 5, ends in _json),
                // size is the block size minus the terminator. For "panel2x_png" it is the full
                // block.
                const bool isText = e.first.size() > 5 && e.first.compare (e.first.size() - 5, 5, "_json") == 0;
                size = (int) e.second.getSize() - (isText ? 1 : 0);
                return static_cast<const char*> (e.second.getData());
            }
        }

        // An unknown name gives nullptr and leaves size unchanged.
        return nullptr;
    }

    std::vector<std::pair<std::string, juce::MemoryBlock>> entries;
    std::vector<const char*> names;
};

const ProductLikeTable& productTable()
{
    // The table is built once on first call, so PNG encoding is never inside a timed loop.
    static ProductLikeTable t;
    return t;
}

void drawPanel (const qv::Skin& skin, juce::Image& canvas, float scale)
{
    juce::Graphics g (canvas);
    // The scale maps the 720 x 540 design rectangle onto the scale-times-larger canvas.
    g.addTransform (juce::AffineTransform::scale (scale));
    skin.panel->draw (g, { 0.0f, 0.0f, 720.0f, 540.0f }, skin.pixelScale (g), juce::RectanglePlacement::stretchToFit);
}

void BuildStore (benchmark::State& state)
{
    const auto source = productTable().source();

    for (auto _ : state)
    {
        // A SharedResourcePointer creates its object when the first pointer appears and deletes it
        // with the last. Since no other pointer is alive here, every iteration builds and destroys
        // a whole cache.
        juce::SharedResourcePointer<qv::ArtStoreCache> cache;
        benchmark::DoNotOptimize (&cache->forSource (source));
    }

    state.SetLabel ("15 resources");
}
BENCHMARK (BuildStore)->Unit (benchmark::kMicrosecond);

void DrawPanel (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    juce::SharedResourcePointer<qv::ArtStoreCache> cache;
    // The cache lives for the whole run, so the skin's art stays decoded between iterations.
    const auto skin = cache->forSource (productTable().source()).makeSkin();
    juce::Image canvas (juce::Image::ARGB, (int) (720 * scale), (int) (540 * scale), true, juce::SoftwareImageType());

    drawPanel (skin, canvas, scale);   // decode outside the timing

    for (auto _ : state)
        drawPanel (skin, canvas, scale);

    // Each iteration counts every device pixel. At scale 2 that is 1440 x 1080 = 1,555,200.
    state.SetItemsProcessed (state.iterations() * canvas.getWidth() * canvas.getHeight());
    state.SetLabel ("pixels/s = device pixels filled");
}
BENCHMARK (DrawPanel)->Arg (1)->Arg (2)->Arg (3)->Unit (benchmark::kMillisecond);

void FirstDrawPanel (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    const auto source = productTable().source();
    juce::Image canvas (juce::Image::ARGB, (int) (720 * scale), (int) (540 * scale), true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        state.PauseTiming();
        {
            // The cache is new for each iteration and dies at the inner brace while timing is
            // paused. Only drawPanel with freshly made art is measured.
            auto cache = std::make_unique<juce::SharedResourcePointer<qv::ArtStoreCache>>();
            const auto skin = (*cache)->forSource (source).makeSkin();
            state.ResumeTiming();
            drawPanel (skin, canvas, scale);
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK (FirstDrawPanel)->Arg (1)->Arg (2)->Arg (3)->Unit (benchmark::kMillisecond);

} // namespace

// Supplies main, which runs every registered benchmark.
BENCHMARK_MAIN();
