#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// A host's audio thread: blocks of a stereo test tone run on a thread of their own at about
// real time, each block's output checked for non-finite samples. A change asked for from
// another thread goes into the next block.
class PacedAudioLoop
{
public:
    struct Block
    {
        float* in[2];          // the test tone
        float* out[2];         // the input itself where the loop runs in place
        uint32_t size;
        bool carriesChange;    // the block to send the change asked for
    };

    // Starts the loop: runBlock processes each block; atEnd, if any, runs on the loop's thread
    // once the last block has run.
    PacedAudioLoop (uint32_t blockSize, double sampleRate, bool inPlace,
                    std::function<void (const Block&)> runBlock, std::function<void()> atEnd = {});
    ~PacedAudioLoop();

    // Ends the loop and waits for its thread; the destructor does it too.
    void stop();

    // Has the next block carry a change (whatever it carries is to be set before); returns
    // once that block has run.
    void requestChange();

    long blocks() const { return blockCount.load(); }
    long nonFiniteBlocks() const { return badBlocks.load(); }

private:
    void run();

    const uint32_t blockSize;
    const double sampleRate;
    const std::function<void (const Block&)> runBlock;
    const std::function<void()> atEnd;
    std::vector<float> left, right, outLeft, outRight;
    Block block;
    std::atomic<bool> keepRunning { true };
    std::atomic<long> blockCount { 0 }, badBlocks { 0 };
    std::atomic<bool> changePending { false };
    std::thread thread;
};
