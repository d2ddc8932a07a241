/*
 * Keeps a locked list of key-downs and posts one main-queue task for each. A key leaves the list
 * either through a take function or through its own task, whichever comes first. The shared
 * pointer identifies the entry, so a late task finds nothing and ends.
 */
#include "app/frame/FrameKeys.h"

#include <deque>
#include <memory>
#include <mutex>

#include "platform/threads/TaskQueue.h"

namespace {

struct CPendingKey {
    uint32_t nKey = 0;
};

std::mutex g_keysMutex;
std::deque<std::shared_ptr<CPendingKey>> g_keys;  // guarded by g_keysMutex

}  // namespace

void PostFrameKeyDown(uint32_t nKey) {
    auto pKey = std::make_shared<CPendingKey>(CPendingKey{nKey});
    {
        std::lock_guard lock(g_keysMutex);
        g_keys.push_back(pKey);
    }
    // Its turn in the frame's queue: still waiting, it is dispatched, and nothing takes it.
    platform::MainQueue().Post([pKey] {
        std::lock_guard lock(g_keysMutex);
        // Compared by pointer, not by key code: with two Esc waiting and the first taken, its task
        // leaves the second alone.
        for (auto it = g_keys.begin(); it != g_keys.end(); ++it)
            if (*it == pKey) {
                g_keys.erase(it);
                break;
            }
    });
}

EPendingKey TakePendingFrameEsc() {
    std::lock_guard lock(g_keysMutex);
    if (g_keys.empty()) return EPendingKey::None;
    if (g_keys.front()->nKey != kFrameKeyEscape) return EPendingKey::Other;
    g_keys.pop_front();
    return EPendingKey::Esc;
}

std::optional<uint32_t> TakeFrameKey() {
    std::lock_guard lock(g_keysMutex);
    if (g_keys.empty()) return std::nullopt;
    const uint32_t nKey = g_keys.front()->nKey;
    g_keys.pop_front();
    return nKey;
}

size_t PendingFrameKeys() {
    std::lock_guard lock(g_keysMutex);
    return g_keys.size();
}
