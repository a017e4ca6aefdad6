#include <gtest/gtest.h>

#include "MessagePump.h"
#include "PluginEditor.h"
#include "ProcessorHarness.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace pelloran::test;

namespace
{
constexpr int blockSize = 256;
constexpr int runMilliseconds = 3000;

// Plays blocks as a wrapper's audio callback does, until told to stop.
void playAudio (PelloranProcessor& processor, const std::atomic<bool>& stop, std::atomic<int>& blocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);

    while (! stop.load())
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        // Bypass now and then, as the LV2 build does through its "enabled" port.
        if (blocks.load() % 16 == 15)
            processor.processBlockBypassed (buffer, midi);
        else
            processor.processBlock (buffer, midi);

        blocks.fetch_add (1);
        std::this_thread::yield();
    }
}

// Automates the distance both ways the wrappers do, and saves and restores the state.
void runHost (PelloranProcessor& processor, const std::atomic<bool>& stop, std::atomic<int>& rounds)
{
    auto& param = distanceParameter (processor);
    juce::Random random (2);

    while (! stop.load())
    {
        param.beginChangeGesture();
        param.setValueNotifyingHost (random.nextFloat());
        param.endChangeGesture();

        // The CLAP wrapper's parameter events: the value, then the listeners.
        const auto value = random.nextFloat();
        param.setValue (value);
        param.sendValueChangedMessageToListeners (value);

        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        rounds.fetch_add (1);
        std::this_thread::yield();
    }
}

// The audio and host threads for as long as it lives; stopped and joined however the test ends.
struct OtherThreads
{
    explicit OtherThreads (PelloranProcessor& p)
        : audio (playAudio, std::ref (p), std::cref (stop), std::ref (blocks)),
          host (runHost, std::ref (p), std::cref (stop), std::ref (rounds)) {}

    ~OtherThreads()
    {
        stop.store (true);
        audio.join();
        host.join();
    }

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, rounds { 0 };
    std::thread audio, host;
};

// Renders the open editor now and then, off screen, so painting meets the moving figure.
struct Snapshots : juce::Timer
{
    explicit Snapshots (juce::Component& c) : editor (c) { startTimerHz (10); }
    ~Snapshots() override { stopTimer(); }

    void timerCallback() override
    {
        editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        ++taken;
    }

    juce::Component& editor;
    int taken = 0;
};
} // namespace

TEST (SharedProcessor, AudioHostAndEditorRunTogether)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    auto processor = makeProcessor();
    ASSERT_NE (processor, nullptr);
    processor->prepareToPlay (48000.0, blockSize);

    int blocks = 0, rounds = 0, snapshots = 0;
    {
        // The editor opens on the message thread while the other two threads already run, as
        // when a user opens it during playback.
        OtherThreads others (*processor);

        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor->createEditorIfNeeded());
        auto* street = dynamic_cast<PelloranEditor*> (editor.get());
        ASSERT_NE (street, nullptr);
        const auto blocksSeenFirst = street->getAnimation().lastBlocks;
        Snapshots painter (*editor);

        pumpMessages (runMilliseconds);

        // The frame clock ran: the figure followed the audio's block counter.
        EXPECT_NE (street->getAnimation().lastBlocks, blocksSeenFirst);

        snapshots = painter.taken;
        blocks = others.blocks.load();
        rounds = others.rounds.load();
    } // the editor goes before the processor, as in the wrappers; then the threads stop

    EXPECT_GT (blocks, 0);
    EXPECT_GT (rounds, 0);
    EXPECT_GT (snapshots, 0);

    const float metres = processor->distanceValue->load();
    EXPECT_TRUE (metres >= 8.0f && metres <= 80.0f) << metres;
}
