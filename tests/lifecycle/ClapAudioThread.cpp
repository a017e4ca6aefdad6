/*
 * Runs the plug-in's process() from a paced loop at 48 kHz. changeParameter stores the id and
 * value, then asks the loop for a block that carries them. The stop callback ends processing on
 * the audio thread, and the destructor deactivates the plug-in on the caller's thread once the
 * loop has stopped.
 */
#include "ClapAudioThread.h"

ClapAudioThread::ClapAudioThread (clap_test::Plugin& p, uint32_t blockSize)
    : plugin (p),
      loop (
          blockSize, 48000.0, true,
          [this] (const PacedAudioLoop::Block& block)
          {
              // A new event list for each block, so a change is sent only in the one block that
              // carries it.
              clap_test::InputEvents events;
              if (block.carriesChange)
                  events.addParamValue (0, pendingId, pendingValue);
              clap_test::OutputEvents out;
              plugin.process ({ block.in[0], block.in[1] }, { block.out[0], block.out[1] }, block.size, &events, &out);
          },
          [this]
          {
              // Processing stops on the audio thread; deactivation follows on the main thread.
              if (plugin.processing)
              {
                  plugin.plugin->stop_processing (plugin.plugin);
                  plugin.processing = false;
              }
          })
{
}

ClapAudioThread::~ClapAudioThread()
{
    // The loop is stopped first, so process() is no longer running when deactivate runs.
    loop.stop();
    plugin.deactivate();
}

void ClapAudioThread::changeParameter (clap_id id, double normalised)
{
    // Both pending fields are written before requestChange, so the block that carries the change
    // reads them already set.
    pendingId = id;
    pendingValue = normalised;
    loop.requestChange();
}
