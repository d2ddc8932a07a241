#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The timing of a standard MIDI file: what the sequencer device answers about lengths and
// positions, read here because the synthesizer counts only ticks. The file comes from outside,
// so every count and length is checked against the bytes that are there.
namespace platform {

struct CMidiTiming {
    struct CTempo {
        uint64_t m_nTick;
        uint32_t m_nMicrosPerQuarter;
    };
    uint16_t m_nFormat = 0;
    uint16_t m_nTracks = 0;
    // Ticks per quarter note; for SMPTE time the ticks of a second instead.
    uint32_t m_nTicksPerQuarter = 0;
    double m_dTicksPerSecond = 0;
    uint64_t m_nLastTick = 0;     // of the latest event of any track
    std::vector<CTempo> m_tempi;  // by tick; before the first change 120 beats a minute

    double TickToMs(uint64_t nTick) const;
    uint64_t MsToTick(double ms) const;
    uint32_t LengthMs() const;
};

// The timing of the file's bytes, or nothing with the reason in *pstrWhy.
std::optional<CMidiTiming> ReadMidiTiming(std::span<const uint8_t> bytes,
                                          std::string* pstrWhy = nullptr);

}  // namespace platform
