#pragma once

// The messages between the client and its waiting-window process. The client's side mirrors
// the user messages of the busy window (WM_USER+1 … +7) and of the entry-wait dialog
// (WM_USER+1 … +4), plus the start of each window; the process answers every one of them (the
// sender waits, as for a sent message) and writes the entry-wait dialog's cancelling actions.
//
// A frame on the pipe, little-endian: kind (8 bits), sequence number (32 bits), payload length
// (32 bits), payload. The payload is nothing, one 32-bit value, a rectangle of four 32-bit
// values or a text (8-bit, without terminator), by kind.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class EWaitMsg : uint8_t {
    // The busy window's messages, by their user message number.
    BusyShow = 0x01,          // value: the flags
    BusyHide = 0x02,          // answered with the pin field's steps while shown
    BusyDefaultTitle = 0x03,  // value: wparam (0)
    BusyDestroy = 0x04,
    BusyCenter = 0x05,        // rect: the main frame's window on the screen
    BusyTextId = 0x06,        // value: the string id (0 empties the text)
    BusyText = 0x07,          // text
    // The entry-wait dialog's.
    EntryShow = 0x11,
    EntryHide = 0x12,
    EntryText = 0x13,  // text
    EntryDestroy = 0x14,
    // The starts of the two windows: answered 1 once the window is registered.
    BusyCreate = 0x21,
    EntryCreate = 0x22,
    // From the process: the answer to the message of that sequence number, and a cancelling
    // action in the entry-wait dialog.
    Answer = 0x80,       // value
    EntryCancel = 0x81,  // value: EEntryCancel
};

// What cancelled the entry-wait dialog.
enum class EEntryCancel : int32_t { Enter = 1, Esc = 2, Char = 3, Close = 4 };

struct CWaitMsg {
    EWaitMsg nKind = EWaitMsg::Answer;
    uint32_t nSeq = 0;
    int32_t nValue = 0;
    std::array<int32_t, 4> rect{};
    std::string strText;
    bool operator==(const CWaitMsg&) const = default;
};

// The header's size and the longest payload: a longer length means the stream is not ours.
inline constexpr size_t kWaitHeaderSize = 9;
inline constexpr size_t kWaitMaxPayload = 64 * 1024;

// Whether the process is the one that writes messages of that kind.
bool WaitMsgFromProcess(EWaitMsg nKind);

std::vector<uint8_t> EncodeWaitMsg(const CWaitMsg& msg);

enum class EWaitRead {
    NeedMore,  // not whole yet
    Whole,     // decoded; nUsed bytes taken
    Dropped,   // a frame of an unknown kind or a wrong length: nUsed bytes to skip
    Bad,       // a length beyond the limit: nothing after it can be trusted
};
// One frame from the front of bytes. Texts are read only after their length is checked.
EWaitRead DecodeWaitMsg(std::span<const uint8_t> bytes, CWaitMsg& msg, size_t& nUsed);

// The bytes of a pipe as they come, cut into messages. Dropped frames are traced and skipped;
// after a bad one the stream is broken and gives nothing more.
class CWaitMsgStream {
public:
    void Feed(std::span<const uint8_t> bytes);
    std::optional<CWaitMsg> Next();
    bool Broken() const { return m_bBroken; }

private:
    std::vector<uint8_t> m_buf;
    bool m_bBroken = false;
};
