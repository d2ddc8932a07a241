/*
 * Keeps a process-wide list of file offers, each under a random positive number, from creation
 * until it is deleted or taken. The public functions take g_lock themselves and the mutex is not
 * recursive, so Find and DrawNumber, which walk the list, must run with it already held. Taking an
 * offer removes it in the same locked step, so two requests for one number cannot both get it.
 */
#include "net/xfer/FileThing.h"

#include <iterator>
#include <list>
#include <mutex>
#include <random>

namespace {

struct CFileThingRecord {
    char szTag[5] = {'S', 'A', 'N', 'D', 0};
    int32_t nNumber = 0;
    CFileThingOffer offer;
};

// New records go to the head, as the offers' order was kept.
std::mutex g_lock;
std::list<CFileThingRecord> g_handles;  // guarded by g_lock

std::list<CFileThingRecord>::iterator Find(int32_t nHandle) {
    for (auto it = g_handles.begin(); it != g_handles.end(); ++it)
        if (it->nNumber == nHandle) return it;
    return g_handles.end();
}

// Draws from 1 to INT32_MAX, so 0 and -1 cannot come up, and draws again while a live record has
// the number.
int32_t DrawNumber() {
    thread_local std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<int32_t> dist(1, INT32_MAX);
    for (;;) {
        const int32_t nNumber = dist(engine);
        if (Find(nNumber) == g_handles.end()) return nNumber;
    }
}

}  // namespace

int32_t CreateFileThingHandle(uint32_t dwPeer, const std::string& strPath,
                              const std::string& strName) {
    std::lock_guard lock(g_lock);
    CFileThingRecord record;
    record.nNumber = DrawNumber();
    record.offer = {dwPeer, strPath.substr(0, kFileThingTextMax),
                    strName.substr(0, kFileThingTextMax)};
    g_handles.push_front(std::move(record));
    return g_handles.front().nNumber;
}

bool IsFileThingHandle(int32_t nHandle) {
    std::lock_guard lock(g_lock);
    auto it = Find(nHandle);
    return it != g_handles.end() && std::string_view(it->szTag) == kFileThingTag;
}

int DeleteFileThingHandle(int32_t nHandle) {
    std::lock_guard lock(g_lock);
    auto it = Find(nHandle);
    if (it == g_handles.end()) return 0;
    g_handles.erase(it);
    return 1;
}

std::optional<CFileThingOffer> TakeFileThingHandle(int32_t nHandle, uint32_t dwPeer) {
    std::lock_guard lock(g_lock);
    auto it = Find(nHandle);
    // Another peer's attempt leaves the record in place for the right one.
    if (it == g_handles.end() || it->offer.dwPeer != dwPeer) return std::nullopt;
    CFileThingOffer offer = std::move(it->offer);
    g_handles.erase(it);
    return offer;
}

size_t FileThingHandleCount() {
    std::lock_guard lock(g_lock);
    return g_handles.size();
}
