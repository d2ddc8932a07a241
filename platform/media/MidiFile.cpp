/*
 * Walks a standard MIDI file once to learn its time division, tempo changes and last tick, then
 * converts between ticks and milliseconds from these. ReadMidiTiming takes the chunks in file
 * order and hands each track's bytes to ReadTrack as a reader of their own, so a wrong length
 * inside a track cannot lead out of its chunk. The tempo changes of all tracks are merged and
 * sorted by tick, which TickToMs and MsToTick rely on when they walk them from the start.
 */
#include "platform/media/MidiFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {

constexpr uint32_t kDefaultMicrosPerQuarter = 500000;
// A delta time has at most four bytes of seven bits.
constexpr uint32_t kMaxVarLenBytes = 4;

// Reads big-endian numbers from bytes it does not own, which must outlive it. A failed Word, Long
// or VarLen may have used up bytes already, so callers give up rather than retry.
class CReader {
public:
    explicit CReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    size_t Left() const { return m_bytes.size() - m_nAt; }
    bool Byte(uint8_t& n) {
        if (!Left()) return false;
        n = m_bytes[m_nAt++];
        return true;
    }
    bool Peek(uint8_t& n) const {
        if (!Left()) return false;
        n = m_bytes[m_nAt];
        return true;
    }
    bool Word(uint16_t& n) {
        uint8_t hi = 0, lo = 0;
        if (!Byte(hi) || !Byte(lo)) return false;
        n = uint16_t(hi << 8 | lo);
        return true;
    }
    bool Long(uint32_t& n) {
        uint16_t hi = 0, lo = 0;
        if (!Word(hi) || !Word(lo)) return false;
        n = uint32_t(hi) << 16 | lo;
        return true;
    }
    // Seven bits a byte, highest first, with the top bit set on all but the last: 0x81 0x48 gives
    // 1 * 128 + 72 = 200. A fourth byte that still has the top bit set fails.
    bool VarLen(uint32_t& n) {
        n = 0;
        for (uint32_t i = 0; i < kMaxVarLenBytes; ++i) {
            uint8_t b = 0;
            if (!Byte(b)) return false;
            n = n << 7 | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;
    }
    bool Skip(size_t n) {
        if (n > Left()) return false;
        m_nAt += n;
        return true;
    }
    bool Tag(const char (&tag)[5]) {
        if (Left() < 4 || !std::equal(tag, tag + 4, m_bytes.begin() + ptrdiff_t(m_nAt)))
            return false;
        m_nAt += 4;
        return true;
    }
    // The next n bytes as a reader of their own.
    std::optional<CReader> Sub(size_t n) {
        if (n > Left()) return std::nullopt;
        CReader sub(m_bytes.subspan(m_nAt, n));
        m_nAt += n;
        return sub;
    }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_nAt = 0;
};

std::optional<CMidiTiming> Fail(std::string* pstrWhy, const char* pszWhy) {
    if (pstrWhy) *pstrWhy = pszWhy;
    return std::nullopt;
}

// Reads one track's events; false with the reason when they do not fit their chunk.
bool ReadTrack(CReader track, CMidiTiming& timing, const char*& pszWhy) {
    uint64_t nTick = 0;
    uint8_t nRunning = 0;
    while (track.Left()) {
        uint32_t nDelta = 0;
        if (!track.VarLen(nDelta)) {
            pszWhy = "a delta time is cut off or too long";
            return false;
        }
        nTick += nDelta;
        uint8_t nStatus = 0;
        // Only peeked at, because under running status this is already the first data byte. At the
        // end of the track it stays 0, and the event is then refused for want of a status or of
        // data.
        track.Peek(nStatus);
        if (nStatus & 0x80)
            track.Byte(nStatus);
        else if (!nRunning) {
            pszWhy = "a data byte without a status";
            return false;
        } else
            nStatus = nRunning;
        if (nStatus == 0xFF) {
            nRunning = 0;
            uint8_t nType = 0;
            uint32_t nLength = 0;
            if (!track.Byte(nType) || !track.VarLen(nLength) || nLength > track.Left()) {
                pszWhy = "a meta event runs past its track";
                return false;
            }
            // The delta time before it has been added, so a rest at the end of a track counts
            // towards the length.
            if (nType == 0x2F) break;  // end of track; what follows is not played
            // The three bytes are the microseconds of a quarter note: 0x07 0xA1 0x20 is 500000, or
            // 120 beats a minute. With another length the event is skipped.
            if (nType == 0x51 && nLength == 3) {
                uint8_t b0 = 0, b1 = 0, b2 = 0;
                track.Byte(b0);
                track.Byte(b1);
                track.Byte(b2);
                timing.m_tempi.push_back({nTick, uint32_t(b0) << 16 | uint32_t(b1) << 8 | b2});
                continue;
            }
            track.Skip(nLength);
        } else if (nStatus == 0xF0 || nStatus == 0xF7) {
            nRunning = 0;
            uint32_t nLength = 0;
            if (!track.VarLen(nLength) || !track.Skip(nLength)) {
                pszWhy = "a system-exclusive event runs past its track";
                return false;
            }
        } else if (nStatus >= 0xF0) {
            pszWhy = "a system message that a file cannot hold";
            return false;
        } else {
            nRunning = nStatus;
            uint8_t nKind = nStatus & 0xF0;
            size_t nData = nKind == 0xC0 || nKind == 0xD0 ? 1 : 2;
            if (!track.Skip(nData)) {
                pszWhy = "a channel event is cut off";
                return false;
            }
        }
    }
    timing.m_nLastTick = std::max(timing.m_nLastTick, nTick);
    return true;
}

}  // namespace

std::optional<CMidiTiming> ReadMidiTiming(std::span<const uint8_t> bytes, std::string* pstrWhy) {
    CReader file(bytes);
    uint32_t nHeader = 0;
    CMidiTiming timing;
    uint16_t nDivision = 0;
    if (!file.Tag("MThd") || !file.Long(nHeader) || nHeader < 6)
        return Fail(pstrWhy, "not a standard MIDI file");
    std::optional<CReader> header = file.Sub(nHeader);
    if (!header || !header->Word(timing.m_nFormat) || !header->Word(timing.m_nTracks) ||
        !header->Word(nDivision))
        return Fail(pstrWhy, "the header is cut off");
    if (timing.m_nFormat > 2) return Fail(pstrWhy, "an unknown file format");
    if (nDivision & 0x8000) {
        // SMPTE time: frames a second (29 stands for 29.97) times ticks a frame.
        int nFps = -int(int8_t(nDivision >> 8));
        double dFps = nFps == 29 ? 29.97 : double(nFps);
        timing.m_dTicksPerSecond = dFps * (nDivision & 0xFF);
        if (nFps <= 0 || timing.m_dTicksPerSecond <= 0) return Fail(pstrWhy, "no time division");
    } else {
        timing.m_nTicksPerQuarter = nDivision;
        if (!nDivision) return Fail(pstrWhy, "no time division");
    }
    // Counts only MTrk chunks. Another chunk still takes at least its eight header bytes, so the
    // loop ends at the latest when the file runs out.
    for (uint16_t nTrack = 0; nTrack < timing.m_nTracks;) {
        bool bTrack = file.Tag("MTrk");
        uint32_t nLength = 0;
        if (!bTrack && !file.Skip(4)) return Fail(pstrWhy, "fewer tracks than the header names");
        if (!file.Long(nLength)) return Fail(pstrWhy, "a chunk header is cut off");
        std::optional<CReader> chunk = file.Sub(nLength);
        if (!chunk) return Fail(pstrWhy, "a chunk runs past the end of the file");
        if (!bTrack) continue;  // chunks of other kinds are passed over
        const char* pszWhy = nullptr;
        if (!ReadTrack(*chunk, timing, pszWhy)) return Fail(pstrWhy, pszWhy);
        ++nTrack;
    }
    // Stable, so that of several changes at one tick the one read last wins in the conversions.
    std::stable_sort(timing.m_tempi.begin(), timing.m_tempi.end(),
                     [](const CMidiTiming::CTempo& a, const CMidiTiming::CTempo& b) {
                         return a.m_nTick < b.m_nTick;
                     });
    return timing;
}

// Adds up the stretches between tempo changes. With 480 ticks a quarter and a change to 250000 at
// tick 480, tick 960 lies at 500 + 250 = 750 ms.
double CMidiTiming::TickToMs(uint64_t nTick) const {
    // SMPTE time ignores tempo and leaves m_nTicksPerQuarter 0, so it must return before the
    // divisions below.
    if (m_dTicksPerSecond > 0) return double(nTick) * 1000.0 / m_dTicksPerSecond;
    double dMicros = 0;
    uint64_t nFrom = 0;
    uint32_t nTempo = kDefaultMicrosPerQuarter;
    for (const CTempo& tempo : m_tempi) {
        if (tempo.m_nTick >= nTick) break;
        dMicros += double(tempo.m_nTick - nFrom) * nTempo / m_nTicksPerQuarter;
        nFrom = tempo.m_nTick;
        nTempo = tempo.m_nMicrosPerQuarter;
    }
    dMicros += double(nTick - nFrom) * nTempo / m_nTicksPerQuarter;
    return dMicros / 1000.0;
}

// Takes whole stretches off the time until the rest falls within one. With 480 ticks a quarter and
// a change to 250000 at tick 480, 750 ms less 500 leaves 250000 microseconds, or 480 more ticks,
// so 960. The cap of 1e18 keeps the conversion to an integer in range.
uint64_t CMidiTiming::MsToTick(double ms) const {
    if (ms <= 0) return 0;
    if (m_dTicksPerSecond > 0)
        return uint64_t(std::llround(std::min(ms * m_dTicksPerSecond / 1000.0, 1e18)));
    double dMicros = ms * 1000.0;
    uint64_t nFrom = 0;
    uint32_t nTempo = kDefaultMicrosPerQuarter;
    for (const CTempo& tempo : m_tempi) {
        double dSpan = double(tempo.m_nTick - nFrom) * nTempo / m_nTicksPerQuarter;
        if (dSpan >= dMicros) break;
        dMicros -= dSpan;
        nFrom = tempo.m_nTick;
        nTempo = tempo.m_nMicrosPerQuarter;
    }
    // A tempo of 0 passes any number of ticks at once: the position stays at its change.
    if (nTempo == 0) return nFrom;
    return nFrom + uint64_t(std::min(dMicros * m_nTicksPerQuarter / nTempo, 1e18));
}

uint32_t CMidiTiming::LengthMs() const {
    // Rounded up so that the last tick lies within the length; beyond 32 bits the largest value is
    // answered, as converting such a double would be undefined.
    double ms = std::ceil(TickToMs(m_nLastTick));
    return ms >= double(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                              : uint32_t(ms);
}

}  // namespace platform
