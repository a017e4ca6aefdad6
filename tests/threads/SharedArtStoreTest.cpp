// The art-store cache is one per host process and its lock is the kit's only lock: editors of
// several instances opening at once on different threads must share one store, built once.

#include <gtest/gtest.h>

#include "../kit/KitTestSupport.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
constexpr int askers = 8;

// Forwards to a test table and watches who is inside it. The first lookup waits a while for a
// second one to arrive, which happens only when two builds run at once.
struct WatchedTable
{
    static inline qv::ArtSource::Lookup table = nullptr;
    static inline std::atomic<int> inside { 0 }, mostInside { 0 }, lookups { 0 };

    static const char* lookup (const char* name, int& size)
    {
        const auto now = ++inside;
        for (auto most = mostInside.load(); now > most && ! mostInside.compare_exchange_weak (most, now);)
            ;

        if (lookups++ == 0)
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (200);
            while (inside.load() < 2 && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
        }

        const auto* bytes = table (name, size);
        --inside;
        return bytes;
    }
};
} // namespace

TEST (SharedArtStore, ConcurrentFirstRequestsGetOneStoreBuiltOnce)
{
    kittest::ResourceTable table;
    table.addText ("common_json", R"({"frames": {"lamp": 3}})");
    table.addPng ("panel1x_png", kittest::solidImage (8, 6, juce::Colours::red));
    table.addPng ("knob1x_png", kittest::solidImage (4, 4, juce::Colours::green));
    const auto plain = table.source();

    // What one build reads.
    const auto lookupsPerBuild = [&] { const qv::ArtStore once (plain); return table.lookups; }();
    ASSERT_GT (lookupsPerBuild, 0);

    WatchedTable::table = plain.getNamedResource;
    const qv::ArtSource watched { plain.names, plain.count, &WatchedTable::lookup };

    // Held for the whole test, as an open editor holds it, so that the cache outlives the askers.
    juce::SharedResourcePointer<qv::ArtStoreCache> held;

    std::atomic<int> ready { 0 };
    std::vector<const qv::ArtStore*> stores (askers, nullptr);
    std::vector<std::thread> threads;

    for (int i = 0; i < askers; ++i)
    {
        threads.emplace_back ([&, i]
        {
            juce::SharedResourcePointer<qv::ArtStoreCache> cache;
            ++ready;
            while (ready.load() < askers)
                std::this_thread::yield();

            stores[(size_t) i] = &cache->forSource (watched);
        });
    }

    for (auto& t : threads)
        t.join();

    for (int i = 0; i < askers; ++i)
        EXPECT_EQ (stores[(size_t) i], stores[0]) << "asker " << i;

    EXPECT_EQ (WatchedTable::mostInside.load(), 1) << "two builds read the table at once";
    EXPECT_EQ (WatchedTable::lookups.load(), lookupsPerBuild);
    EXPECT_EQ (held->stores.size(), 1u);
    ASSERT_NE (stores[0], nullptr);
    EXPECT_NE (stores[0]->find ("panel"), nullptr);
}
