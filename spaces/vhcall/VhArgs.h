#pragma once

// What every family of the house-and-visitor module shares: how its handlers read optional
// BOOLs, numbers, texts, routine names, paths, the space and the peer arguments, the main-thread
// check, and the frame of a peer message in the peer link's shared buffer.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/ports/PeerPort.h"
#include "net/wire/ShotPayloads.h"
#include "net/wire/VisitPayloads.h"
#include "script/runtime/Poly.h"

class CSpaceRecord;
class CVisSockBase;

// The source name the module's reports give.
inline constexpr char kVhSource[] = "Vh_call";

// An optional BOOL: its payload when it is a BOOL, otherwise bDefault (an INT 1 counts as the
// default, not as TRUE).
bool VhOptBool(const CPoly& value, bool bDefault = false);
// The runtime's integer conversion: INT or BOOL payload, NIL 0, REAL rounded; any other type is
// the runtime's type error and gives 0.
int32_t VhInt(CPoly value);
// The runtime's text conversion: a STRING's characters, another value's printable text; no text
// for NIL.
std::optional<std::string> VhText(const CPoly& value);
// A routine name as an atom: a SYMBOL as it is, a STRING interned; 0 for NIL.
uint32_t VhRoutineAtom(CPoly value);

// The main-thread check of the functions that assert it: on another thread the ".Wrong Thread"
// box names the module and nLine, then the script run-time error for that place is raised.
void VhAssertMainThread(int nLine);

// The path guards of the system-function layer: the host path to use, or the script run-time
// error is raised with the refusal's report.
std::filesystem::path VhGuardPath(const std::string& strPath);
std::filesystem::path VhGuardWritePath(const std::string& strPath);

// A space argument (a space handle): NIL the current space, -1 the remote one; null for a
// handle that names no valid space.
CSpaceRecord* VhSpaceArg(const CPoly& value);

// A peer argument: a POINTER of class ACTOR names the visitor connection registered for the
// actor's address, any other POINTER a VISSOCK handle, which must be a live registered
// connection. Null for anything else and when nothing is found.
std::shared_ptr<CVisSockBase> VhPeerArg(const CPoly& value);

// A sender's frame in the peer link's shared buffer (kPeerSendBuffer bytes): the header of the
// record's kind written by the link, then the record by its payload writer with the own address
// as sender. The frame's length, 0 when nothing could be built (no peer link, or the record does
// not fit a frame); pFrame points at it.
template <class Record>
size_t VhBuildFrame(const Record& record, uint8_t*& pFrame) {
    std::shared_ptr<IPeerPort> pPeer = PeerPort();
    pFrame = pPeer->CreateMGBuf(Record::kKind);
    if (!pFrame) return 0;
    const int nLength =
        wire::Write(std::span<uint8_t>(pFrame, kPeerSendBuffer), pPeer->OwnIPAddr(), record);
    return nLength > 0 ? size_t(nLength) : 0;
}

// The own actor as scripts see it (POINTER of class ACTOR); NIL without one.
CPoly VhOwnActorValue();
