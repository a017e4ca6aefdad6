#pragma once

#include "ClapTestHost.h"
#include "PacedAudioLoop.h"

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

    long blocks() const { return loop.blocks(); }
    long nonFiniteBlocks() const { return loop.nonFiniteBlocks(); }

private:
    clap_test::Plugin& plugin;
    clap_id pendingId = 0;
    double pendingValue = 0.0;
    PacedAudioLoop loop;   // last: its thread starts once the rest is in place
};
