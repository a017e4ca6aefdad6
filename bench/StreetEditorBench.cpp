// Cost of painting the street editor with the shipped art into a software image.
//
// FullFrame/n:   the whole editor, as after a resize or when the window is first shown.
// GlideFrame/n:  one frame of the figure gliding from 8 m toward 80 m: only the areas the
//                animation asked to repaint, clipped the way a window peer clips them.
// RestingFrame:  one animation step with nothing moving, the editor's whole cost per frame
//                when idle (it asks for no repaint).
// n is the window size over the design size: 1 for 720 x 540, 2 for 1440 x 1080 (2x art).

#include "PluginEditor.h"

#include <benchmark/benchmark.h>

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{

// Collects the editor's repaint requests instead of letting them reach a window.
struct DirtyAreas : juce::CachedComponentImage
{
    juce::RectangleList<int> areas;
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override   { return false; }
    bool invalidate (const juce::Rectangle<int>& r) override   { areas.add (r); return false; }
    void releaseResources() override {}
};

struct Street
{
    explicit Street (int scale)
    {
        processor.reset (dynamic_cast<PelloranProcessor*> (createPluginFilter()));
        editor = std::make_unique<PelloranEditor> (*processor);
        editor->setVisible (true);   // hidden components drop their repaint requests
        editor->setSize (720 * scale, 540 * scale);
        image = juce::Image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true,
                             juce::SoftwareImageType());
        setMetres (8.0f);

        for (int i = 0; i < 100; ++i)
            editor->stepForTool (1.0f / 30.0f);

        paint (editor->getLocalBounds());   // decodes the art once, outside the timing
    }

    void setMetres (float metres)
    {
        auto& param = *processor->parameters.getParameter ("distance");
        param.setValueNotifyingHost (param.convertTo0to1 (metres));
    }

    // The areas that the fourth frame of a glide from 8 m to 80 m asks to repaint: the figure
    // is well on its way, neither at the start nor creeping in at the end.
    juce::RectangleList<int> glideFrameAreas()
    {
        setMetres (80.0f);

        for (int i = 0; i < 3; ++i)
            editor->stepForTool (1.0f / 30.0f);

        auto* dirty = new DirtyAreas();
        editor->setCachedComponentImage (dirty);
        dirty->areas.clear();
        editor->stepForTool (1.0f / 30.0f);
        auto areas = dirty->areas;
        editor->setCachedComponentImage (nullptr);
        return areas;
    }

    void paint (const juce::RectangleList<int>& clip)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (clip);
        editor->paintEntireComponent (g, true);
    }

    std::unique_ptr<PelloranProcessor> processor;
    std::unique_ptr<PelloranEditor> editor;   // goes before the processor, as in the wrappers
    juce::Image image;
};

void FullFrame (benchmark::State& state)
{
    Street street ((int) state.range (0));
    const juce::RectangleList<int> all (street.editor->getLocalBounds());

    for (auto _ : state)
    {
        street.paint (all);
        benchmark::DoNotOptimize (street.image.getPixelAt (0, 0));
    }

    state.counters["pixels"] = (double) all.getBounds().getWidth() * all.getBounds().getHeight();
}

void GlideFrame (benchmark::State& state)
{
    Street street ((int) state.range (0));
    const auto areas = street.glideFrameAreas();

    for (auto _ : state)
    {
        street.paint (areas);
        benchmark::DoNotOptimize (street.image.getPixelAt (0, 0));
    }

    double pixels = 0.0;

    for (auto r : areas)
        pixels += (double) r.getWidth() * r.getHeight();

    state.counters["areas"] = areas.getNumRectangles();
    state.counters["pixels"] = pixels;
}

void RestingFrame (benchmark::State& state)
{
    Street street (1);

    for (auto _ : state)
        street.editor->tick (1.0f / 30.0f);

    benchmark::DoNotOptimize (street.editor->getAnimation().shownPos);
}

} // namespace

BENCHMARK (RestingFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (FullFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (GlideFrame)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

// JUCE is set up on main's stack so that it shuts down before the statics it relies on go.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
