#pragma once

// The Perform player: plays a performance file step by step on up to nine actors, each step
// moving, turning, posing and speaking one actor, running a line of script and switching the room
// camera, then waiting before the next. The logic is display-free: it drives its dialog (template
// 384, a toolbar of play, pause, restart, previous and next) through IPerformView, which the
// window of the user-interface target implements. Main thread.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "actors/world/PerformFile.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/core/Sysfunc.h"

class CActor;

inline constexpr uint32_t kPerformTemplate = 384;
inline constexpr int kIdPerformToolbar = 100;
inline constexpr int kIdPerformPlay = 1161;
inline constexpr int kIdPerformPause = 1162;
inline constexpr int kIdPerformRestart = 1163;
inline constexpr int kIdPerformPrevious = 1164;
inline constexpr int kIdPerformNext = 1165;
inline constexpr int kPerformToolbarBitmap = 101;
inline constexpr int kStrPerformFirstTip = 804;  // 804 .. 808 for 1161 .. 1165
inline constexpr int kStrPerformStopQuestion = 809;
inline constexpr uint32_t kPerformStepTimer = 121;
inline constexpr int32_t kPerformMessageColour = 225;
inline constexpr size_t kPerformSlots = 9;
inline constexpr size_t kPerformScriptBuffer = 32000;

// The end codes of the dialog: out of steps or stopped, the Enter key, not shown.
inline constexpr int kPerformEnded = 2;
inline constexpr int kPerformEnter = 1;
inline constexpr int kPerformNotShown = -1;

class IPerformView {
public:
    virtual ~IPerformView() = default;
    virtual void StartTimer(uint32_t nId, uint32_t nMs) = 0;
    virtual void StopTimer(uint32_t nId) = 0;
    virtual void EnableButton(int nId, bool bEnable) = 0;
    // Ends the modal run once the current handler returns.
    virtual void End(int nCode) = 0;
    // Question 809 in the information dialog: true when the user answered OK.
    virtual bool AskStop() = 0;
};

// The script line of a step with each "<d>" (d a digit 0 .. 8) replaced by "Ptr(%d, #Actor)" of
// slot d's handle (0 for an empty slot), kept within the 32000-byte work buffer. "<9>" names no
// slot and stays.
std::string PerformScriptLine(const std::string& strScript,
                              const std::array<uint32_t, kPerformSlots>& handles);
// The wait after a step: max(100, duration x 100) ms.
uint32_t PerformStepWait(int32_t nDuration);

class CPerformPlayer {
public:
    // The ACTOR values of the slots; anything else leaves a slot empty.
    CPerformPlayer(std::string strHostPath, const std::array<CPoly, kPerformSlots>& slots);

    // The dialog's set-up after its placing and toolbar: opens the file, and when it opens sets
    // playing and restarts. An unreadable file leaves the dialog without steps.
    void Open(IPerformView& view);
    void OnTimer(uint32_t nId, IPerformView& view);
    void OnCommand(int nId, IPerformView& view);
    // Cancel, Esc and the close box: ends only after the question was answered OK.
    void OnCancel(IPerformView& view);

    bool Playing() const { return m_bPlaying; }
    bool FileOpen() const { return m_file.IsOpen(); }
    const CPerformStep& Step() const { return m_step; }
    const CPoly& Slot(size_t nSlot) const { return m_slots[nSlot]; }

private:
    void Restart(IPerformView& view);
    // 0 when there is no next step.
    int Next(IPerformView& view);
    void Previous(IPerformView& view);
    void RunStep(IPerformView& view);
    void UpdateButtons(IPerformView& view);
    void StopTimer(IPerformView& view);
    void CompletePendingMove();
    void Move(CActor& actor, const CPoly& self);

    std::string m_strHostPath;
    CPerformFile m_file;
    std::array<CPoly, kPerformSlots> m_slots{};
    CPerformStep m_step;
    bool m_bPlaying = false;
    bool m_bTimer = false;
    // The walk or turn of the last step, finished at once on its own actor when the next step
    // starts: x and heading FLT_MAX mean none.
    double m_dLastX;
    double m_dLastZ = 0.0;
    double m_dLastHeading;
    CPoly m_pendingActor{};
};

// Where the dialog goes over the main frame (left, top, right, bottom) whose client area is
// nClientW by nClientH: its right edge at the client width, two of its heights above the client
// height.
std::pair<int32_t, int32_t> PerformDialogPosition(const std::array<int32_t, 4>& frame,
                                                  int32_t nClientW, int32_t nClientH,
                                                  int32_t nDlgW, int32_t nDlgH);

// Puts the actor on the scene's ground at (x, z): off any furniture, stopped, one update, then
// the position with its foot offset, the walk and the fall ended; with a heading, X rotation 0
// and that Y rotation.
void PutActorOnGround(CActor& actor, double x, double z, const double* pHeading);

// Shows a player modally: the user-interface target installs the runner; without one the dialog
// cannot show (kPerformNotShown).
using PerformRunner = std::function<int(CPerformPlayer& player)>;
PerformRunner SetPerformRunner(PerformRunner runner);

// The one-row table of Perform.
std::span<SysfuncRecord> PerformSysfuncTable();
