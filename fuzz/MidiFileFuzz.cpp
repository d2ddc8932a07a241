// MIDI files come from content and scripts. Input: the file's bytes.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>

#include "platform/media/MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<platform::CMidiTiming> timing =
        platform::ReadMidiTiming(std::span<const uint8_t>(data, size));
    if (!timing) return 0;
    // Time only moves forward, and a position maps back to no later tick.
    uint32_t nLength = timing->LengthMs();
    double dEnd = timing->TickToMs(timing->m_nLastTick);
    if (timing->TickToMs(0) != 0.0 || dEnd < 0) abort();
    if (timing->m_nLastTick > 0 && timing->TickToMs(timing->m_nLastTick / 2) > dEnd) abort();
    // The length saturates at the largest 32-bit count; below that it reaches the last tick.
    if (nLength < std::numeric_limits<uint32_t>::max() && dEnd > nLength) abort();
    if (timing->MsToTick(0) != 0) abort();
    return 0;
}
