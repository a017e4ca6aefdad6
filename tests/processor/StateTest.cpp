/*
 * Checks the processor's own saved state: a new processor writes one exact 98-byte blob, saved
 * distances come back exactly, a lower-case root is read, blobs that are not its state leave the
 * distance alone, and a restore leaves the engine's values untouched. The helpers build blobs with
 * JUCE's binary XML wrapper, overwrite the stored length, or fill blocks with seeded random bytes.
 * The SavedState fixture gives each test its own JUCE initialiser and processor, and save()
 * returns what getStateInformation writes.
 */
#include <gtest/gtest.h>

#include "ProcessorHarness.h"

#include <climits>
#include <cstring>

using namespace pelloran::test;

namespace
{
// The whole text a new processor writes, with the distance at 16; the first test compares the blob
// against it byte for byte.
const char* const newProcessorXml =
    R"(<?xml version="1.0" encoding="UTF-8"?> <STATE><PARAM id="distance" value="16.0"/></STATE>)";

// Text that juce::parseXML cannot read gives an empty block rather than a wrapped one.
juce::MemoryBlock blobFromXml (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    const auto xml = juce::parseXML (xmlText);
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary (*xml, blob);
    return blob;
}

// Overwrites the four bytes at offset 4, the stored length, least significant byte first on any
// machine; withLength (good, -5) stores 0xFFFFFFFB there. The blob must hold at least 8 bytes.
juce::MemoryBlock withLength (juce::MemoryBlock blob, int storedLength)
{
    const auto bytes = juce::ByteOrder::swapIfBigEndian ((juce::uint32) storedLength);
    std::memcpy (static_cast<char*> (blob.getData()) + 4, &bytes, 4);
    return blob;
}

// The same seed gives the same bytes on every run, so a failing case can be repeated.
juce::MemoryBlock randomBytes (int seed, size_t size)
{
    juce::MemoryBlock blob (size);
    juce::Random random (seed);
    for (size_t i = 0; i < size; ++i)
        blob[i] = (char) random.nextInt (256);
    return blob;
}

// The initialiser is declared before the processor, so JUCE is set up before makeProcessor runs
// and torn down only after the processor is destroyed.
struct SavedState : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<PelloranProcessor> processor = makeProcessor();

    juce::MemoryBlock save()
    {
        juce::MemoryBlock blob;
        processor->getStateInformation (blob);
        return blob;
    }
};
} // namespace

TEST_F (SavedState, NewProcessorWritesTheExact98ByteBlob)
{
    juce::MemoryBlock blob;
    blob.setSize (500, true); // old content is replaced, not appended to
    processor->getStateInformation (blob);

    // 98 bytes: an 8-byte header, the 89 bytes of newProcessorXml, and a zero at index 97.
    ASSERT_EQ (blob.getSize(), 98u);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());

    // The last four header bytes hold the text length, 89, least significant byte first.
    const unsigned char header[8] = { 0x56, 0x43, 0x32, 0x21, 89, 0, 0, 0 };
    EXPECT_EQ (std::memcmp (bytes, header, 8), 0);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes) + 8, 89), newProcessorXml);
    EXPECT_EQ (bytes[97], 0);
}

TEST_F (SavedState, RoundTripsTheDistanceExactly)
{
    for (float metres : { 8.0f, 23.456f, 41.0f, 80.0f })
    {
        SCOPED_TRACE (metres);
        // The test compares against the value the processor reports holding, not against metres,
        // so it checks the round trip rather than how the parameter stores the number.
        const float held = setDistance (*processor, metres);
        const auto blob = save();

        auto restored = makeProcessor();
        restored->setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (restored->distanceValue->load(), held);
    }
}

TEST_F (SavedState, RestoresARootSpelledInLowerCase)
{
    const auto blob = blobFromXml (R"(<state><PARAM id="distance" value="40.0"/></state>)");
    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (processor->distanceValue->load(), 40.0f);
}

TEST_F (SavedState, IgnoresBlobsThatAreNotItsState)
{
    const auto good = blobFromXml (R"(<STATE><PARAM id="distance" value="40.0"/></STATE>)");
    // Only the first header byte differs; the rest of the blob stays good.
    auto wrongMagic = good;
    wrongMagic[0] = 0x57;
    juce::MemoryBlock header (good.getData(), 8);
    juce::MemoryBlock truncated (good.getData(), 40);
    auto validHeaderRandomText = randomBytes (7, 300);
    validHeaderRandomText.copyFrom (good.getData(), 0, 8);
    // 4 << 20 is 4 MiB of random bytes behind a good header; with a stored length of INT_MAX it
    // claims more than the block holds.
    auto huge = randomBytes (3, 4 << 20);
    huge.copyFrom (good.getData(), 0, 8);

    const struct
    {
        const char* what;
        juce::MemoryBlock blob;
    } cases[] = {
        { "other root", blobFromXml (R"(<PARAMS><PARAM id="distance" value="40.0"/></PARAMS>)") },
        { "longer root", blobFromXml (R"(<STATES><PARAM id="distance" value="40.0"/></STATES>)") },
        { "8 bytes", header },
        { "wrong magic", wrongMagic },
        { "stored length 0", withLength (good, 0) },
        { "negative stored length", withLength (good, -5) },
        { "truncated", truncated },
        { "plain text", juce::MemoryBlock ("distance=40", 11) },
        { "random", randomBytes (1, 98) },
        { "random, long", randomBytes (2, 100000) },
        { "valid header, random text", validHeaderRandomText },
        { "huge, stored length beyond the data", withLength (huge, INT_MAX) },
    };

    // Every case starts from 30, so a case that changes the distance at all shows up as a
    // difference.
    const float before = setDistance (*processor, 30.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setDistance (*processor, 30.0f);
        processor->setStateInformation (c.blob.getData(), (int) c.blob.getSize());
        EXPECT_EQ (processor->distanceValue->load(), before);
    }

    // A null pointer or a zero size must be ignored before any byte is read.
    processor->setStateInformation (nullptr, 0);
    processor->setStateInformation (good.getData(), 0);
    EXPECT_EQ (processor->distanceValue->load(), before);

    // The good blob itself does restore, so the cases above fail for their own reason.
    processor->setStateInformation (good.getData(), (int) good.getSize());
    EXPECT_EQ (processor->distanceValue->load(), 40.0f);
}

TEST_F (SavedState, RestoringLeavesTheEngineToTheNextBlock)
{
    // prepareToPlay gives the engine its starting values; the restore below must change only the
    // parameter, so both engine values stay as they are here.
    processor->prepareToPlay (48000.0, 64);
    const double logBefore = processor->engine.logDistance;
    const double distanceBefore = processor->engine.distance;

    const auto blob = blobFromXml (R"(<STATE><PARAM id="distance" value="80.0"/></STATE>)");
    processor->setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (processor->distanceValue->load(), 80.0f);
    EXPECT_EQ (processor->engine.logDistance, logBefore);
    EXPECT_EQ (processor->engine.distance, distanceBefore);
}
