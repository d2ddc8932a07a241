#pragma once

// The entry handshake's two sides: the host's, served by the porter for a visitor's entry block,
// and the visitor's (CVisSock::EnterHouse, VisSock.h). The blocks are in EntryBlocks.h.
#include <cstdint>
#include <string>

#include "net/Porter.h"

// The default system beep, sounded three times at an entry's start with "EntryBeep".
inline constexpr uint32_t kDefaultBeep = 0xFFFFFFFFu;
// The log window's entry kind of refused entries, and its texts (the nickname their only
// placeholder): space closed, owner declined, space full, wrong password too often.
inline constexpr int32_t kEntryLogKind = 4;
inline constexpr uint32_t kStrEntryClosed = 1056;
inline constexpr uint32_t kStrOwnerRefused = 1049;
inline constexpr uint32_t kStrSpaceFull = 1048;
inline constexpr uint32_t kStrWrongPassword = 1047;
// The visitor's texts: the password prompts (first and later), the full space, the old host.
inline constexpr uint32_t kStrPasswordPrompt = 732;
inline constexpr uint32_t kStrPasswordAgain = 733;
inline constexpr int32_t kProblemSpaceFull = 1009;
inline constexpr int32_t kProblemOldProtocol = 969;
inline constexpr char kOldProtocolNoWarn[] = "OldProtNoWarn";
// The visitor's notice that an admitted visit's socket reads (the main frame's read notice).
inline constexpr uint32_t kMsgVisitorArrival = 1181;

// The host's side of HMG_ENTER_GUID on the dispatch thread: admits the peer into the space of
// the entry block, or refuses it, and closes the connection unless the visitor was admitted (the
// arrival posted to the main frame takes the connection over).
void CBVisComingIn(CPorterConnection& conn, uint32_t dwPeer, const PorterRequest& request);

// The community server's page for a room the visitor lacks: the server URL, "ASRoom2", the
// log-in's language code, the user name and the room (both form-encoded), a cache buster.
std::string RoomPageAddress(const std::string& strRoom);
