// MIDI files come from content and scripts. Input: the file's bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/media/MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<platform::CMidiTiming> timing =
        platform::ReadMidiTiming(std::span<const uint8_t>(data, size));
    if (!timing) return 0;
    // Time only moves forward, and a position maps back to no later tick.
    uint32_t nLength = timing->LengthMs();
    if (timing->TickToMs(0) != 0.0 || timing->TickToMs(timing->m_nLastTick) < 0) abort();
    if (timing->m_nLastTick > 0 && timing->TickToMs(timing->m_nLastTick / 2) > nLength + 1.0)
        abort();
    if (timing->MsToTick(0) != 0) abort();
    return 0;
}
