#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// The one sound output of the process (OpenAL Soft's default device), shared by the tones and
// the sample streams of the media devices. It opens at its first user and closes when the last
// one lets go; a failed open is remembered until ReleaseSoundOutput, so that a machine without
// sound does not try again at every tone.
namespace platform {

class CSoundOutput;

// The output with its context made current, or null when the machine has none.
std::shared_ptr<CSoundOutput> AcquireSoundOutput();
// Drops the reference kept for the tones and forgets a failed open; the device closes once no
// stream holds it any more.
void ReleaseSoundOutput();

// Where a renderer hands its blocks of 16-bit stereo frames, interleaved left and right.
class CSampleSink {
public:
    virtual ~CSampleSink() = default;
    virtual void Write(std::span<const int16_t> frames) = 0;
};

// A sink that plays on the sound output. The renderer keeps the pace; blocks that find no
// output, or a queue that the output has not drained, are discarded, so a renderer never waits
// on a device.
std::unique_ptr<CSampleSink> OpenSoundStream(uint32_t nSampleRate);

}  // namespace platform
