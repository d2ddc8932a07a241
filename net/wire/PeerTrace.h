#pragma once

// The network log's one-line picture of a peer message, and the table of every kind's line
// format beside the kinds table. Fields are taken only from the kinds' checked readers: a frame
// whose fields do not lie inside its length prints "???", never a byte past it.
#include <cstddef>
#include <cstdint>
#include <span>

namespace wire {

// Below this a buffer gets "<buffer too small>" instead of a line.
inline constexpr size_t kTraceMinCapacity = 128;
// The size of the thread's own line when the caller passes no buffer.
inline constexpr size_t kTraceOwnCapacity = 512;

// What a row's printer gets: the frame and the head of the line, filled in before the fields.
struct CTraceLine {
    std::span<const uint8_t> frame;
    const char* pszFormat;
    const char* pszName;
    const char* pszSender;  // dotted
    int nLength;
    char* pszBuf;
    size_t nCapacity;
};

// One kind's line: the name printed (kind 7 prints under another kind's name), the format, whose
// head is always "%s [%s, %d]" (name, sender, length), and the printer that reads the fields
// through the kind's reader; false when the frame does not read.
struct CTraceFormat {
    uint16_t nKind;
    uint16_t nNameOf;
    const char* pszFormat;
    bool (*pfnPrint)(const CTraceLine& line);
};

// Every kind's format, in number order; the kinds are those of the kinds table.
std::span<const CTraceFormat> TraceFormats();
const CTraceFormat* FindTraceFormat(uint16_t nKind);

// The line of the frame in the buffer, which is returned: "Invalid SIG" for a wrong magic, "Not
// valid" for a wrong check word, "MG_??? [sender, length]" for an unknown kind, "???" for a frame
// that does not read (or an exception, traced as "C DispMG"). A line longer than the capacity is
// cut and ends with ">" and a line feed. A null buffer means the thread's own 512 bytes.
const char* DispMG(std::span<const uint8_t> frame, char* pszBuf, size_t nCapacity);

}  // namespace wire
