#pragma once

// The cooperation sub-messages in the peer message kind MG_COOP (126): after the 14-byte
// header a sub-code byte, two little-endian handles A and B, then the payload of the sub-code
// (NUL-terminated texts, little-endian 32-bit numbers). Composed with CrCoopMG, read with one
// checked reader per sub-code, handled by CoopProcessMG on both sides of a visit.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

class CVisSockBase;
struct CCoopInvitation;

// Sub-codes. Host to visitor:
inline constexpr int kCoopInvite = 0;         // title, inviter's name
inline constexpr int kCoopOpenClient = 1;     // title, address, width, height
inline constexpr int kCoopText = 2;           // text
inline constexpr int kCoopCloseNotice = 3;    // none
inline constexpr int kCoopOpenManager = 4;    // title, address, width, height
inline constexpr int kCoopCloseQuiet = 5;     // none
inline constexpr int kCoopLocked = 6;         // none
// Visitor to host:
inline constexpr int kCoopAnswer = 80;        // answer
inline constexpr int kCoopClientReady = 81;   // 1
inline constexpr int kCoopClientText = 82;    // text
inline constexpr int kCoopClientClosed = 83;  // none
inline constexpr int kCoopManagerClosed = 102;
inline constexpr int kCoopManagerReady = 103;
inline constexpr int kCoopManagerText = 104;

inline constexpr size_t kCoopHeader = 23;       // header, sub-code, A, B
inline constexpr size_t kCoopFrameMax = 1023;   // the longest frame composed
inline constexpr size_t kCoopInviteTitleMax = 255;
// The main frame's message of an invitation.
inline constexpr uint32_t kMsgCoopInvitation = 1196;

// The payload values of a sub-code, as far as it has them.
struct CCoopPayload {
    CCoopPayload() = default;
    CCoopPayload(std::string first, std::string second = {}, uint32_t nFirstValue = 0,
                 uint32_t nSecondValue = 0)
        : strFirst(std::move(first)), strSecond(std::move(second)), nFirst(nFirstValue),
          nSecond(nSecondValue) {}
    std::string strFirst;   // title, or the text
    std::string strSecond;  // inviter's name, or page address
    uint32_t nFirst = 0;    // width, or the answer / the number 1
    uint32_t nSecond = 0;   // height
};

// A received sub-message as its checked reader found it.
struct CCoopFrame {
    int nSubCode = 0;
    uint32_t nA = 0;
    uint32_t nB = 0;
    CCoopPayload payload;
};

// Composes the frame into the buffer: its length, or -1 when it would be longer than the
// capacity or 1023 bytes ("F CrCoopMG buf too small x%x\n" in the network log) or the sub-code
// is none of the table's.
int CrCoopMG(uint8_t* pBuf, size_t nCapacity, int nSubCode, uint32_t nA, uint32_t nB,
             const CCoopPayload& payload = {});
// The frame's fields when the frame is a well-formed sub-message: every text's NUL and every
// number inside the frame, the length fitting its sub-code; none otherwise.
std::optional<CCoopFrame> ReadCoopMG(std::span<const uint8_t> frame);

// Composes into the shared send buffer and sends on the connection; false when nothing was
// sent (composition failed or the connection is gone).
bool SendCoopMG(CVisSockBase* pSock, int nSubCode, uint32_t nA, uint32_t nB,
                const CCoopPayload& payload = {});

// A received MG_COOP frame: host codes on a connection bound to a space of this host, visitor
// codes on a connection without space; malformed frames are dropped with one network-log line.
// 1.
int CoopProcessMG(std::span<const uint8_t> frame, const std::shared_ptr<CVisSockBase>& pSock);

// The main frame's answer to an invitation: sub-message 80 (A 0, B the session, the answer) on
// the visit connection when a visit is under way; false when nothing was sent.
bool SendCoopAnswer(const CCoopInvitation& invitation, uint32_t nAnswer);
// The main frame's whole handling of an invitation: with an inviter's puppet, string 1060 asked
// with that actor's card (1 accepts), else the answer 0; then SendCoopAnswer. The answer.
uint32_t AnswerCoopInvitation(const CCoopInvitation& invitation);
