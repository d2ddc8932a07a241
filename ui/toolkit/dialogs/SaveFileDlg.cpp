/*
 * Keeps one process-wide chooser behind a mutex and forwards save requests to it.
 */
#include "ui/toolkit/dialogs/SaveFileDlg.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_mutex;
SaveFileChooser g_fnChooser;  // guarded by g_mutex

}  // namespace

SaveFileChooser SetSaveFileChooser(SaveFileChooser fnChooser) {
    std::lock_guard lock(g_mutex);
    return std::exchange(g_fnChooser, std::move(fnChooser));
}

std::optional<std::string> ChooseSaveFile(const CSaveFileRequest& request) {
    SaveFileChooser fnChooser;
    {
        // Copied under the lock and called after it is released, so a chooser may install another
        // without deadlock.
        std::lock_guard lock(g_mutex);
        fnChooser = g_fnChooser;
    }
    if (!fnChooser) return std::nullopt;
    return fnChooser(request);
}
