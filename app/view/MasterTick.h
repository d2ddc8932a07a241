#pragma once

// The master tick (timer 9393 of the 3-D view): every periodic activity of the client in one
// fixed order, then, guarded against a nested tick, the owner's step and the frame. The services
// it drives come through IMasterTickServices, so the order and the countdowns are tested with a
// recording fake and a fake clock; CMasterTickServices answers them with the real modules.
#include <cstdint>
#include <memory>

// A countdown of the tick: lowered by the tick's interval; at 0 or below it is reloaded with its
// period and its action runs.
struct CCountdown {
    int32_t nLeft = 0;
    int32_t nPeriod = 0;
    // True when the action is due now.
    bool Step(uint32_t nInterval) {
        nLeft -= int32_t(nInterval);
        if (nLeft > 0) return false;
        nLeft = nPeriod;
        return true;
    }
};

// The user option word's cooperation bit.
inline constexpr uint32_t kUserOptionCoop = 0x2;

class IMasterTickServices {
public:
    virtual ~IMasterTickServices() = default;
    // The scene's flag of an entry into another house that failed: nothing runs while it is set.
    virtual bool FailedEntry() = 0;
    virtual bool UserActive() = 0;
    // The main frame shows the 3-D room (not the browser), and switches to the browser.
    virtual bool RoomShown() = 0;
    virtual void ShowBrowser() = 0;
    virtual uint32_t Now() = 0;
    // Every active scene sprite to now, when sprite animation is on and the scene has sprites.
    virtual void AnimateSprites(uint32_t nNow) = 0;
    // The downloader keeps its own countdown.
    virtual void DownloaderTick(uint32_t nInterval) = 0;
    virtual uint32_t UserOptions() = 0;
    virtual void CoopTick() = 0;
    // The space manager exists and its sending is enabled; its visitor sends.
    virtual bool SpaceSendsEnabled() = 0;
    virtual void ITSTick() = 0;
    virtual void XferTick() = 0;
    virtual void SnapshotTick() = 0;
    // The room's script routine, called with no arguments on the main script thread.
    virtual void CallRoomTimer(uint32_t nRoutine) = 0;
    virtual void PollSpaceFolderWatch() = 0;
    // The re-entry guard, the owner's and actors' step and the full or incremental frame.
    virtual void FrameStep(bool bRoomShown) = 0;
    // Threads waiting for a frame, and the frame event's pulse that releases them.
    virtual uint32_t FrameWaiters() = 0;
    virtual void PulseFrame() = 0;
    virtual bool OwnerWalking() = 0;
    virtual void OwnerResendWalk() = 0;
    // The skinned caption's hot button cleared when the cursor left the caption buttons.
    virtual void ResetCaptionHotButton() = 0;
};

// The tick's own state: the countdowns of the services that have none of their own, the room
// timer and the folder-watch poll.
class CMasterTick {
public:
    // The countdowns' delays and periods from "Settings".
    void ReadSettings();
    // One tick at the current interval.
    void Tick(IMasterTickServices& services, uint32_t nInterval);

    // The room timer of SetRoomTimerFunc: a routine of 0 stops it; the first run comes after
    // nLeft ms (negative: one period).
    void SetRoomTimer(uint32_t nRoutine, int32_t nPeriod, int32_t nLeft = -1);
    uint32_t RoomTimerRoutine() const { return m_nRoomRoutine; }
    // The folder-watch poll, every 2000 ms while on.
    void SetFolderWatch(bool bOn);
    bool FolderWatch() const { return m_bFolderWatch; }

    CCountdown m_spaceSends{500, 500};
    CCountdown m_xfer{100, 100};
    CCountdown m_snapshot{200, 200};

private:
    uint32_t m_nRoomRoutine = 0;
    CCountdown m_roomTimer;
    bool m_bFolderWatch = false;
    CCountdown m_folderWatch{2000, 2000};
    // Ticks inside the frame step: a render that pumps messages starts one.
    int32_t m_nDepth = 0;
};

// The real services.
std::unique_ptr<IMasterTickServices> MakeMasterTickServices();
