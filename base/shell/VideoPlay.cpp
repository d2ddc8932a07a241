/*
 * Drives one playback through the player's callbacks and leaves the cleanup to two scope guards,
 * so the early returns need none of their own.
 */
#include "base/shell/VideoPlay.h"

#include "base/program/AppHooks.h"
#include "base/ports/SoundPort.h"

namespace {

// How long the display runs between two looks at the player.
constexpr int64_t kPollMillis = 10;
constexpr int64_t kStartWaitMillis = 200;

}  // namespace

int PlayVideoToEnd(const CVideoPlayer& player) {
    SoundPort()->SoundFXSuspend();
    struct CResume {
        ~CResume() { SoundPort()->SoundFXResume(); }
    } resume;
    if (!player.m_fnOpen()) return 0;
    // Declared only after a successful open, so a failed one is not closed. Destroyed before
    // resume, so the player closes before the sound effects return.
    struct CClose {
        const CVideoPlayer& m_player;
        ~CClose() { m_player.m_fnClose(); }
    } close{player};
    int64_t nLength = player.m_fnLength();
    if (nLength <= 0 || !player.m_fnPlay()) return 0;
    int64_t nElapsed = player.m_fnRun(kStartWaitMillis);
    while (nElapsed < nLength) {
        int nPlaying = player.m_fnPlaying();
        if (nPlaying < 0) return 0;
        if (nPlaying == 0) break;
        nElapsed += player.m_fnRun(kPollMillis);
    }
    return 1;
}
