#pragma once

#include <cstdint>
#include <functional>

// The course of full-screen video playback, apart from the window that shows it, so that it can
// be followed without a display.

// What the player offers. A member answers false (or a length of 0 or less) on a media error.
struct CVideoPlayer {
    std::function<bool()> m_fnOpen;
    // The length in milliseconds.
    std::function<int64_t()> m_fnLength;
    std::function<bool()> m_fnPlay;
    // 1 while it plays, 0 when it does not, -1 when the state cannot be had.
    std::function<int()> m_fnPlaying;
    // Lets the display run for the time given (milliseconds) and answers the time that passed.
    std::function<int64_t(int64_t nMillis)> m_fnRun;
    std::function<void()> m_fnClose;
};

// The sound effects are suspended, the video opened, its length read, played, 200 ms waited,
// then followed until the length has passed or it no longer plays. 1 at the end, 0 on any
// media error; the player is closed once it was opened and the sound effects resumed on every
// path.
int PlayVideoToEnd(const CVideoPlayer& player);
