/*
 * Keeps one process-wide settings record behind a mutex; both functions copy it whole while
 * holding the lock.
 */
#include "base/settings/UserSettings.h"

#include <mutex>

namespace {

std::mutex g_mutex;
CUserSettings g_settings;  // guarded by g_mutex

}  // namespace

CUserSettings UserSettings() {
    std::lock_guard lock(g_mutex);
    return g_settings;
}

void SetUserSettings(const CUserSettings& settings) {
    std::lock_guard lock(g_mutex);
    g_settings = settings;
}
