#pragma once

// The visit connection as the space manager holds it: the peer's socket, address, nickname at
// entry, description and puppet, and the space it is bound to. The network library's visitor
// socket implements it; the manager and the space records never reach below these members.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "actors/model/ActorDescRecord.h"
#include "platform/text/Text1252.h"

class CSpaceRecord;
class CVisSock;

class CVisSockBase {
public:
    CVisSockBase() = default;
    virtual ~CVisSockBase() = default;
    CVisSockBase(const CVisSockBase&) = delete;
    CVisSockBase& operator=(const CVisSockBase&) = delete;

    // One framed peer message; false when it was not sent.
    virtual bool SendMsg(const uint8_t* pMessage, size_t nLength) = 0;
    // Whether the connection still answers; false when it is lost.
    virtual bool CheckHealth() = 0;
    // The health check of the visitors' check: nKickOutMs above 0 asks by the last receipt
    // (no time measured), 0 or less pings. nResponseMs gets the answer's time, -1 when none was
    // measured.
    virtual bool CheckHealthTimed(int32_t nKickOutMs, int32_t& nResponseMs) {
        (void)nKickOutMs;
        nResponseMs = -1;
        return CheckHealth();
    }
    // Makes the puppet (remote actor) of the peer's description; its slot, -1 when none was made.
    virtual int32_t CreatePuppet() = 0;
    // The socket's local IPv4 address in network order; 0 when it cannot be read.
    virtual uint32_t LocalAddress() const = 0;
    // The time-out of the connection's sends in milliseconds.
    virtual int32_t SendTimeout() const = 0;
    // The millisecond tick at which the last frame arrived from the peer.
    virtual uint64_t LastReceiveTime() const = 0;
    // The network library's socket behind this connection, for the ports that name one; null
    // for a connection that is no such socket.
    virtual CVisSock* AsVisSock() { return nullptr; }

    // The routines the host's questions on this connection named: only these may receive an
    // answer the peer sends back. Names are kept as 1252 upper case.
    void NoteAskedRoutine(const std::string& strRoutine) {
        std::lock_guard lock(m_askedLock);
        m_asked.insert(Folded(strRoutine));
    }
    bool WasAsked(const std::string& strRoutine) const {
        std::lock_guard lock(m_askedLock);
        return m_asked.count(Folded(strRoutine)) != 0;
    }

    // The socket handle that keys the manager's visitor map; -1 for none.
    int64_t m_nSocket = -1;
    // The peer's IPv4 address in network order.
    uint32_t m_dwIPAddr = 0;
    // The nickname the peer gave when it entered (at most 31 characters).
    std::string m_strNickName;
    ActorDescRecord m_desc;
    // The creation information the peer's description was built from (its reassembled
    // multi-part message); none when it sent none.
    std::optional<std::vector<uint8_t>> m_creationInfo;
    // The slot of the peer's puppet; -1 while it has none.
    int32_t m_nPuppet = -1;
    // The space the peer is in; not owned. Checked with IsValidSpace before use.
    CSpaceRecord* m_pSpace = nullptr;

    // The VISSOCK handle of base's handle table while the manager has the connection registered;
    // 0 otherwise. Scripts and handlers receive it as a POINTER value.
    uint32_t Handle() const { return m_nHandle; }

private:
    static std::string Folded(std::string strName) {
        for (char& c : strName) c = char(platform::AnsiUpper(uint8_t(c)));
        return strName;
    }

    friend class CSpaceMan;
    uint32_t m_nHandle = 0;
    mutable std::mutex m_askedLock;  // questions are sent on the main thread and porter threads
    std::set<std::string> m_asked;
};
