#pragma once

#include "ClapTestHost.h"

#include <atomic>
#include <thread>

// Calls process() of an active plug-in on a thread of its own at about real time, as a host's
// audio thread does, and takes parameter values from other threads into its next block.
class ClapAudioThread
{
public:
    ClapAudioThread (clap_test::Plugin& plugin, uint32_t blockSize);
    ~ClapAudioThread();

    // Sends `normalised` as a CLAP parameter event in the next block; returns once that block
    // has been processed.
    void changeParameter (clap_id id, double normalised);

    long blocks() const { return blockCount.load(); }
    long nonFiniteBlocks() const { return badBlocks.load(); }

private:
    void run();

    clap_test::Plugin& plugin;
    const uint32_t blockSize;
    std::atomic<bool> keepRunning { true };
    std::atomic<long> blockCount { 0 }, badBlocks { 0 };
    std::atomic<bool> changePending { false };
    clap_id pendingId = 0;
    double pendingValue = 0.0;
    std::thread thread;
};
