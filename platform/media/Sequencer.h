#pragma once

#include "platform/media/MediaDevices.h"

// The "sequencer" device type of the media devices: standard MIDI files played by FluidSynth
// with the General MIDI sound font, rendered by a thread of the layer.
namespace platform {

MediaDriverFactory SequencerDriver();
// Whether a synthesizer can start: the library and the General MIDI sound font are there.
bool SequencerAvailable();
// Ends the renderer; closing the devices comes first. The loaded synthesizer is kept for the
// next open (its sound font takes seconds to load) and released when the process ends.
void SequencerExit();

}  // namespace platform
