/*
 * Collects numbered pieces into one byte buffer per sender in a single unlocked map. CrCI has to
 * come first, AddCI then appends, and GetCI copies a full record out. Reading does not free
 * anything, so DelCI or FreeAllCI has to follow.
 */
#include "net/CIStore.h"

#include <cassert>
#include <string>
#include <unordered_map>

#include "base/errors/LogFile.h"
#include "platform/net/Socket.h"
#include "platform/threads/Thread.h"

namespace {

// nFilled equals data.size(), and nNext is the piece number expected next, starting at 0.
struct CIBuffer {
    int32_t nTotal = 0;
    int32_t nFilled = 0;
    int32_t nNext = 0;
    std::vector<uint8_t> data;
};

std::unordered_map<uint32_t, CIBuffer> g_store;

std::string Dotted(uint32_t dwSender) { return platform::AddressToDotted(dwSender); }

}  // namespace

int CrCI(uint32_t dwSender, int32_t nTotal, int32_t /*nPieces*/) {
    assert(platform::IsMainThread());
    if (nTotal < 1 || nTotal > kMaxCIRecord) {
        DebugLogF("F CrCI %d\n", nTotal);
        return 0;
    }
    // The sender's earlier block is kept for its room: a sender's records tend to be alike.
    CIBuffer& buffer = g_store[dwSender];
    buffer.nTotal = nTotal;
    buffer.nFilled = 0;
    buffer.nNext = 0;
    // clear keeps the vector's capacity, so a record of similar size needs no new allocation.
    buffer.data.clear();
    buffer.data.reserve(size_t(nTotal));
    return 1;
}

int AddCI(uint32_t dwSender, int32_t nSequence, std::span<const uint8_t> bytes) {
    assert(platform::IsMainThread());
    auto it = g_store.find(dwSender);
    if (it == g_store.end()) {
        DebugLogF("NF CI %s\n", Dotted(dwSender).c_str());
        return 0;
    }
    CIBuffer& buffer = it->second;
    if (nSequence != buffer.nNext) {
        DebugLogF("F OS AddCI %s %d != %d\n", Dotted(dwSender).c_str(), buffer.nNext, nSequence);
        // With the buffer gone, the sender's remaining pieces are refused until a new CrCI.
        g_store.erase(it);
        return 0;
    }
    // Never negative, since only pieces that fit are added: with 8 of 10 bytes filled, a piece of
    // 3 is refused.
    const int32_t nRoom = buffer.nTotal - buffer.nFilled;
    if (bytes.size() > size_t(nRoom)) {
        DebugLogF("F AddCI %s %d > %d\n", Dotted(dwSender).c_str(), int(bytes.size()), nRoom);
        g_store.erase(it);
        return 0;
    }
    buffer.data.insert(buffer.data.end(), bytes.begin(), bytes.end());
    buffer.nFilled += int32_t(bytes.size());
    ++buffer.nNext;
    return 1;
}

std::optional<std::vector<uint8_t>> GetCI(uint32_t dwSender) {
    assert(platform::IsMainThread());
    auto it = g_store.find(dwSender);
    if (it == g_store.end()) return std::nullopt;
    const CIBuffer& buffer = it->second;
    // An incomplete buffer is left in place, so later pieces can still complete it.
    if (buffer.nFilled != buffer.nTotal) {
        DebugLogF("F GetCI %s %d != %d\n", Dotted(dwSender).c_str(), buffer.nTotal, buffer.nFilled);
        return std::nullopt;
    }
    return buffer.data;
}

int DelCI(uint32_t dwSender) {
    assert(platform::IsMainThread());
    g_store.erase(dwSender);
    return 1;
}

int FreeAllCI() {
    assert(platform::IsMainThread());
    g_store.clear();
    return 1;
}
