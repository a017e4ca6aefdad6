/*
 * Replays every saved input for each fuzz target built into this executable and expects the
 * target's entry function to accept it. The compile flags pick the targets table, and
 * INSTANTIATE_TEST_SUITE_P runs one test per entry, named after the target. Each target reads the
 * files of the corpus folder that bears its name.
 */
#include <gtest/gtest.h>

#include "FuzzTargets.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace
{
struct Target
{
    const char* name;
    bool (*entry) (const uint8_t*, size_t);
};

// Each replay executable is built with the targets it holds (see CMakeLists.txt).
const Target targets[] = {
#if PELLORAN_REPLAY_PROCESSOR
    { "processor_state", pelloran::fuzz::processorState },
    { "art_manifest", pelloran::fuzz::artManifest },
#endif
#if PELLORAN_REPLAY_CLAP
    { "clap_state", pelloran::fuzz::clapState },
#endif
#if PELLORAN_REPLAY_LV2
    { "lv2_state", pelloran::fuzz::lv2State },
#endif
};

class CorpusReplay : public ::testing::TestWithParam<Target> {};
} // namespace

TEST_P (CorpusReplay, EveryInputKeepsTheInvariants)
{
    // Plain C++ files: the LV2 replay holds no JUCE of its own, only the plug-in's.
    const auto folder = std::filesystem::path (PELLORAN_FUZZ_CORPUS) / GetParam().name;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator (folder))
        if (entry.is_regular_file())
            files.push_back (entry.path());
    // Sorting fixes the replay order, because directory_iterator gives no defined order.
    std::sort (files.begin(), files.end());
    // An empty or unfilled folder fails instead of passing with nothing replayed.
    ASSERT_FALSE (files.empty()) << folder;

    for (const auto& file : files)
    {
        std::ifstream in (file, std::ios::binary);
        // Reads the whole file as raw bytes; the extra parentheses stop the declaration from being
        // read as a function.
        const std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE (GetParam().entry (bytes.data(), bytes.size())) << file.filename();
    }
}

INSTANTIATE_TEST_SUITE_P (Targets, CorpusReplay, ::testing::ValuesIn (targets),
                          [] (const auto& info) { return std::string (info.param.name); });
