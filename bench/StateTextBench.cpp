// Time to take or refuse a saved state, on each path a state reaches the processor by: the
// processor's own restore (which the standalone program's state loading calls), the CLAP
// library's state.load and the LV2 library's restore (whose guard reads the text once more
// before JUCE's client does), both through their entry points as a host calls them.
//
// Texts: our own state; a larger state as another version might write; the texts on which
// JUCE's XML reader is quadratic, at a million of each; a blob one byte longer than the bounds
// allow; and, within the bounds, the slowest texts of each kind: the most references in one attribute, the most
// distinct attribute names, the most distinct element names, the longest text.
// taken = 1 when the state was taken, 0 when it was refused.

#include "ClapTestHost.h"
#include "Lv2Host.h"
#include "ProcessorHarness.h"
#include "state/StateBlob.h"
#include "StateTexts.h"

#include <benchmark/benchmark.h>
#include <lv2/state/state.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
using pelloran::test::rawStateBlob;

// The most distinct element names that fit, after our own PARAM, in the largest blob taken.
std::string stateWithElements()
{
    std::string text = "<STATE><PARAM id=\"distance\" value=\"40\"/>";
    const size_t room = (size_t) pelloran::maxStateBlobBytes - 9 - 8;   // the wrapper, "</STATE>"
    for (int i = 0;; ++i)
    {
        const auto element = "<e" + std::to_string (i) + "/>";
        if (text.size() + element.size() > room)
            break;
        text += element;
    }
    return text + "</STATE>";
}

juce::MemoryBlock textBlob (int which)
{
    const int largestText = pelloran::maxStateBlobBytes - 9;
    switch (which)
    {
        case 0:
        {
            const juce::ScopedJuceInitialiser_GUI juce;
            return pelloran::test::savedState (*pelloran::test::makeProcessor());
        }
        case 1:
            return rawStateBlob ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <STATE version=\"3\" "
                                 "name=\"Across &quot;the&quot; street &amp; back\"><PARAM id=\"distance\" value=\"40.0\"/>"
                                 "<PARAM id=\"width\" value=\"0.5\" unit=\"&#215;\"/><PARAM id=\"mix\" value=\"1.0\"/></STATE>");
        case 2: return rawStateBlob (pelloran::test::stateWithReferences (1000000));
        case 3: return rawStateBlob (pelloran::test::stateWithAttributes (1000000));
        case 4: return rawStateBlob (pelloran::test::stateOfLength ((size_t) largestText + 1));
        case 5: return rawStateBlob (pelloran::test::stateWithReferences (pelloran::maxStateReferences));
        case 6: return rawStateBlob (pelloran::test::stateWithAttributes (pelloran::maxStateAttributes - 2));
        case 7: return rawStateBlob (stateWithElements());
        default: return rawStateBlob (pelloran::test::stateOfLength ((size_t) largestText));
    }
}

const char* const textNames[] = { "own", "larger", "references-1M", "attributes-1M", "over-size", "references-most",
                                  "attributes-most", "elements-most", "size-most" };

const juce::MemoryBlock& blobOf (int which)
{
    static std::vector<std::unique_ptr<juce::MemoryBlock>> blobs (std::size (textNames));
    if (blobs[(size_t) which] == nullptr)
        blobs[(size_t) which] = std::make_unique<juce::MemoryBlock> (textBlob (which));
    return *blobs[(size_t) which];
}

void report (benchmark::State& state, int which, bool taken)
{
    state.counters["taken"] = taken ? 1.0 : 0.0;
    state.counters["bytes"] = (double) blobOf (which).getSize();
}

//==============================================================================
void processorPath (benchmark::State& state, int which)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = pelloran::test::makeProcessor();
    const auto& blob = blobOf (which);
    bool taken = false;
    for (auto _ : state)
        taken = processor->restoreState (blob.getData(), (int) blob.getSize());
    report (state, which, taken);
}

//==============================================================================
const clap_test::Library& clapLibrary()
{
    static clap_test::Library loaded (PELLORAN_CLAP_FILE);
    return loaded;
}

void clapPath (benchmark::State& state, int which)
{
    clap_test::Host host;
    clap_test::Plugin plugin (clapLibrary(), host, PELLORAN_CLAP_ID);
    if (! plugin.isValid())
    {
        state.SkipWithError ("no CLAP plug-in");
        return;
    }

    const auto& blob = blobOf (which);
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    const std::vector<uint8_t> data (bytes, bytes + blob.getSize());
    bool taken = false;
    for (auto _ : state)
    {
        state.PauseTiming();
        clap_test::MemoryIStream in (data);
        state.ResumeTiming();
        taken = plugin.loadState (in);
    }
    report (state, which, taken);
}

//==============================================================================
struct Lv2Value
{
    Lv2Host& host;
    std::string text;
};

const void* retrieve (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto& value = *static_cast<Lv2Value*> (handle);
    if (key != value.host.map (std::string (JucePlugin_LV2URI) + ":StateString"))
        return nullptr;
    *size = value.text.size() + 1;
    *type = value.host.map (LV2_ATOM__String);
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return value.text.c_str();
}

void lv2Path (benchmark::State& state, int which)
{
    Lv2Host host;
    Lv2Plugin plugin (host);
    const auto* stateInterface = plugin.isValid()
        ? static_cast<const LV2_State_Interface*> (plugin.extensionData (LV2_STATE__interface)) : nullptr;
    if (stateInterface == nullptr)
    {
        state.SkipWithError ("no LV2 plug-in");
        return;
    }

    // The text JUCE's client keeps a state in.
    Lv2Value value { host, blobOf (which).toBase64Encoding().toStdString() };
    bool taken = false;
    for (auto _ : state)
        taken = stateInterface->restore (plugin.instance->lv2_handle, retrieve, &value, 0, host.features()) == LV2_STATE_SUCCESS;
    report (state, which, taken);
}

const bool registered = []
{
    for (int which = 0; which < (int) std::size (textNames); ++which)
    {
        using Path = void (*) (benchmark::State&, int);
        for (const auto& [name, path] : { std::pair<const char*, Path> { "processor", processorPath },
                                          std::pair<const char*, Path> { "clap", clapPath },
                                          std::pair<const char*, Path> { "lv2", lv2Path } })
            benchmark::RegisterBenchmark ((std::string (name) + "/" + textNames[which]).c_str(), path, which)
                ->Unit (benchmark::kMillisecond)
                ->MinTime (0.2)
                ->UseRealTime();
    }
    return true;
}();
} // namespace

BENCHMARK_MAIN();
