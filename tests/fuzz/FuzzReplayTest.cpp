#include <gtest/gtest.h>

#include "FuzzTargets.h"

#include <juce_core/juce_core.h>

namespace
{
struct Target
{
    const char* name;
    bool (*entry) (const uint8_t*, size_t);
};

const Target targets[] = {
    { "processor_state", pelloran::fuzz::processorState },
    { "art_manifest", pelloran::fuzz::artManifest },
};

class CorpusReplay : public ::testing::TestWithParam<Target> {};
} // namespace

TEST_P (CorpusReplay, EveryInputKeepsTheInvariants)
{
    const auto folder = juce::File (PELLORAN_FUZZ_CORPUS).getChildFile (GetParam().name);
    const auto files = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (files.isEmpty()) << folder.getFullPathName();

    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        EXPECT_TRUE (GetParam().entry (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize()))
            << file.getFileName();
    }
}

INSTANTIATE_TEST_SUITE_P (Targets, CorpusReplay, ::testing::ValuesIn (targets),
                          [] (const auto& info) { return std::string (info.param.name); });
