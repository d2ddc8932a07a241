// The actor's theme and footstep sounds, the predefined sounds, WAVE files and buffers, and
// recording from the sound input.
#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "actors/world/sysfuncs/ActorSounds.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "base/errors/LogFile.h"
#include "base/files/WaveFile.h"
#include "base/ports/SoundPort.h"
#include "base/sync/SpinLock.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/SoundInput.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/Clock.h"
#include "script/compiler/Routine.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace {

// Script functions that play an actor's sounds, ten numbered slots, sound files and buffers held
// by scripts, and that record a new file. A handler checks its arguments, gets a SoundHandle and
// drives the engine through SoundPort(). A one-shot sound is deleted after playing, by the handler
// or by a play thread, while a buffer lives in the handle table until it is freed. g_plays and
// g_scriptSounds, each behind its own mutex, hold what ActorSoundsExit has to join and free, so
// the sound port must still work when that runs. ActorSoundRows ties the handlers to their script
// names and argument types.
constexpr int32_t kLastSlot = 10;
constexpr size_t kMaxPath = 260;
constexpr size_t kExtensionRoom = 4;  // ".WAV"

// ---- play threads ----

std::atomic<int32_t> g_nAsyncPlays{0};

// One asynchronous play. The thread object has to be joined before it is destroyed, because
// destroying a joinable std::thread ends the program.
struct CPlayThread {
    std::thread thread;
    // Shared with the thread itself, so the flag stays valid for whichever side lets go of it
    // last. It turns true as the last step of the thread, which makes a join after it practically
    // immediate.
    std::shared_ptr<std::atomic<bool>> pDone;
};
// Guards g_plays only. The play threads never take it, so a join under this lock cannot deadlock.
std::mutex g_playLock;
std::vector<CPlayThread> g_plays;  // joined when done, all of them at exit

// Removes the plays whose thread has finished and leaves the running ones alone, so it never waits
// for a sound to end. The caller must hold g_playLock when it passes g_plays.
void JoinFinishedPlays(std::vector<CPlayThread>& plays) {
    for (auto it = plays.begin(); it != plays.end();) {
        if (!it->pDone->load()) {
            ++it;
            continue;
        }
        it->thread.join();
        // erase returns the element after the removed one, so the iterator is not advanced here.
        // With three plays of which the first two are done, both are removed and the loop goes on
        // with the third.
        it = plays.erase(it);
    }
}

// Plays the sound once on a thread of its own and deletes it; false (the sound deleted) when no
// thread could be started. The counter goes up before the thread starts, so that
// WAVFilesStarted is TRUE as soon as the call returns.
bool StartPlayThread(SoundHandle hSound) {
    auto pDone = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(g_playLock);
    // Finished threads are collected only when the next asynchronous play starts, or at exit.
    // Without this step g_plays would grow by one entry for each play.
    JoinFinishedPlays(g_plays);
    ++g_nAsyncPlays;
    try {
        // The handle and the flag are captured by value, since the thread outlives this call. From
        // here on the thread owns the sound, and the caller must not use the handle again.
        std::thread thread([hSound, pDone] {
            // An exception that leaves a thread function ends the program, so both engine calls
            // catch everything. They have separate try blocks so that a failed play is still
            // followed by the delete.
            try {
                SoundPort()->WavPlayOnce(hSound);
            } catch (...) {
                DebugLogText("C WAVPlay thread\n");
            }
            try {
                SoundPort()->SoundFXDeleteSound(hSound);
            } catch (...) {
                DebugLogText("C WAVPlay delete\n");
            }
            // The counter goes down only after the sound is deleted, so WavFilesStarted stays true
            // through the cleanup as well. The done flag follows last, because it allows the join.
            --g_nAsyncPlays;
            pDone->store(true);
        });
        g_plays.push_back({std::move(thread), pDone});
        return true;
    } catch (const std::system_error&) {
        // No thread came into being, so nobody else will take back the counter or delete the
        // sound. Both are undone here, and the caller has nothing left to release.
        --g_nAsyncPlays;
        SoundPort()->SoundFXDeleteSound(hSound);
        return false;
    }
}

// ---- sound objects held by scripts ----

// Deleted through the engine when the handle table lets go of it (WAVFree, or exit).
class CScriptSound {
public:
    explicit CScriptSound(SoundHandle hSound) : m_hSound(hSound) {}
    ~CScriptSound() { SoundPort()->SoundFXDeleteSound(m_hSound); }
    // Not copyable, because the destructor deletes the engine's sound and a second copy would
    // delete the same handle again.
    CScriptSound(const CScriptSound&) = delete;
    CScriptSound& operator=(const CScriptSound&) = delete;
    SoundHandle Handle() const { return m_hSound; }

private:
    SoundHandle m_hSound;
};

// Guards g_scriptSounds. It is held only around changes to the set, never while the handle table
// frees an object and thereby calls the engine.
std::mutex g_soundsLock;
std::set<uint32_t> g_scriptSounds;  // handles of the objects scripts hold

// Wraps the sound in a CScriptSound, which takes over its deletion, and puts it into the handle
// table under the class SOUND. The number that comes back is what the script holds as its POINTER,
// and it is also noted in g_scriptSounds so that ActorSoundsExit can free buffers the script never
// gave back.
uint32_t AddScriptSound(SoundHandle hSound) {
    const uint32_t h =
        platform::HandleTable().Add(kAtomSound, std::make_shared<CScriptSound>(hSound));
    if (!h) {
        SoundPort()->SoundFXDeleteSound(hSound);
        return 0;
    }
    std::lock_guard lock(g_soundsLock);
    g_scriptSounds.insert(h);
    return h;
}

// The sound of a live POINTER of class SOUND; null after the pointer-class report.
std::shared_ptr<CScriptSound> ArgSound(const CPoly& value) {
    if (value.Tag() == kPolyPointer && value.PtrClass() == kAtomSound) {
        // The result is a shared reference, so a handler can go on using the sound while another
        // thread frees the same POINTER. The engine's sound is deleted when the last reference
        // goes.
        if (auto pSound = platform::HandleTable().Get<CScriptSound>(value.PtrValue(), kAtomSound))
            return pSound;
        // A freed or forged number is reported with the class it has now.
        CPoly(CPoly::Pointer(value.PtrValue(), platform::HandleTable().ClassOf(value.PtrValue())))
            .PtrClassError(kAtomSound);
        return nullptr;
    }
    // Reached by a value that is no POINTER, or by a POINTER whose own class is not SOUND. It is
    // reported as it stands, without asking the handle table.
    CPoly(value).PtrClassError(kAtomSound);
    return nullptr;
}

// ---- arguments ----

// Reports argument i with the type error of the row.
void ReportArg(SysfuncHandler pRow, const CPoly* pArgs, uint32_t nArgs, uint32_t i) {
    if (SysfuncArgsFit(pRow, pArgs, nArgs, {i})) SysfuncArgTypeError(pRow, pArgs, nArgs);
}

// An optional BOOL: NIL FALSE; another type FALSE, reported when bReport.
bool ArgOptBool(SysfuncHandler pRow, const CPoly* pArgs, uint32_t nArgs, uint32_t i,
                bool bReport = true) {
    const CPoly& value = pArgs[i];
    // The value is read without a look at nArgs. The handlers rely on each optional argument
    // having a place in pArgs, with NIL where the script gave none.
    if (value.Tag() == kPolyBool) return value.Word() != 0;
    if (!value.IsNil() && bReport) ReportArg(pRow, pArgs, nArgs, i);
    return false;
}

// An optional volume factor: 1.0 when not given.
float ArgVolume(const CPoly& value) { return IsNumber(value) ? ArgFloat(value) : 1.0f; }

// The place of an optional vecLocation: none for NIL, and for another type after the report.
CVector ArgPlace(SysfuncHandler pRow, const CPoly* pArgs, uint32_t nArgs, uint32_t i) {
    const CPoly& value = pArgs[i];
    if (value.Tag() == kPolyVector) {
        // The three components are copied out, so the result does not depend on the script's
        // vector afterwards.
        const float* pf = ArgVector(value);
        return {pf[0], pf[1], pf[2]};
    }
    if (!value.IsNil()) ReportArg(pRow, pArgs, nArgs, i);
    // kSoundNoPlace in the first component marks a sound without a position, so that component
    // must not be replaced by an ordinary coordinate such as 0.
    return {kSoundNoPlace, 0, 0};
}

// Leaves the sound's frequency alone when the argument is NIL or not a number. The engine's result
// is ignored, so a refused factor does not stop the play.
void ApplyFrequencyFactor(SoundHandle hSound, const CPoly& value) {
    if (IsNumber(value)) SoundPort()->WavSetFrequencyFactor(hSound, ArgFloat(value));
}

// The file the engine is to load: a bare name goes to the engine's own search of its folders,
// anything with a path must pass the path guard, and the engine gets the host path.
std::string GuardedSoundFile(const CPoly& value) {
    const std::string strName(value.Chars(), value.Length());
    // Backslash, slash, colon and a double dot each make the name a path. "ding.wav" goes to the
    // engine unchanged, while "sub/ding.wav", "C:ding.wav" and "..ding" go through
    // CheckPathAccess. Dropping one of these tests would let such a name reach the engine
    // unchecked.
    if (strName.find_first_of("\\/:") == std::string::npos &&
        strName.find("..") == std::string::npos)
        return strName;
    return CheckPathAccess(strName.c_str()).string();
}

CPoly NewString(RuntimeThread& thread, const std::string& str) {
    return sim::NewStringCopy(thread, str.data(), uint32_t(str.size()));
}

CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }

// ---- actor sounds ----

CPoly SfActorSoundPlay(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return {};
    const bool bAsync = ArgOptBool(SfActorSoundPlay, pArgs, nArgs, 1);
    const std::string strTemplate = GetTemplateName(pActor->Template());
    if (strTemplate.empty()) return {};
    std::shared_ptr<ISoundPort> pPort = SoundPort();
    const std::string strFile = pPort->FindSoundFile(strTemplate);
    if (strFile.empty()) return {};
    const SoundHandle hSound = pPort->SoundFXCreateSoundQuiet(strFile, 0, ArgVolume(pArgs[2]));
    if (!hSound) return {};
    ApplyFrequencyFactor(hSound, pArgs[3]);
    CVector pos;
    {
        // The position is copied under the actor's read lock, and the lock is released before
        // playing. Holding it through a synchronous play would keep writers off the actor for the
        // whole sound. The sound therefore gets the place the actor had at the start and is not
        // moved afterwards by this code.
        CReadGuard guard(pActor->m_lock);
        pos = pActor->m_vPos;
    }
    pPort->WavSetPosition(hSound, pos);
    if (bAsync) {
        // StartPlayThread takes over the sound in either outcome, so nothing may be deleted here.
        // Its result is dropped because this function has none to give.
        StartPlayThread(hSound);
        return {};
    }
    try {
        pPort->WavPlayOnce(hSound);
    } catch (...) {
        // The sound belongs to this call, so it is deleted before the exception travels on;
        // otherwise it would stay in the engine with no owner.
        pPort->SoundFXDeleteSound(hSound);
        throw;
    }
    pPort->SoundFXDeleteSound(hSound);
    return {};
}

// Sets the walking (or running) sound and answers the old one's file name. A replaced sound
// that was the current footstep sound never stays current after it is deleted: the new sound
// (or none) takes its place.
CPoly SetFootstepSound(RuntimeThread& thread, SysfuncHandler pRow, CPoly* pArgs, uint32_t nArgs,
                       bool bRun) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return ActorNeutral(thread, pRow);
    std::shared_ptr<ISoundPort> pPort = SoundPort();
    // Zero stands for no sound. NIL, an empty string, a wrong type after its report and a file
    // that does not load all leave it at zero, and the old sound is then removed without a
    // successor.
    SoundHandle hNew = 0;
    const CPoly& file = pArgs[1];
    if (file.Tag() == kPolyString && file.Length() > 0) {
        // The file is checked and loaded before the actor's lock is taken, so slow file access or
        // a refusal by the path guard does not happen while others wait for the actor.
        hNew = pPort->SoundFXCreateSound(GuardedSoundFile(file), 1, 0, ArgVolume(pArgs[2]));
        if (hNew) ApplyFrequencyFactor(hNew, pArgs[3]);
    } else if (!file.IsNil() && file.Tag() != kPolyString) {
        ReportArg(pRow, pArgs, nArgs, 1);
    }
    std::string strOld;
    {
        // The slot, the current sound and the deletion change under one write lock. Code that
        // takes the actor's lock therefore never finds a handle here that has already been
        // deleted.
        CWriteGuard guard(pActor->m_lock);
        SoundHandle& slot = bRun ? pActor->m_pSoundRun : pActor->m_pSoundWalk;
        const SoundHandle hOld = slot;
        slot = hNew;
        // The walking slot matches when m_bFast is zero, the running slot when it is not. For a
        // match the new sound becomes current even if none was current before. Without a match it
        // becomes current only if it replaces the current one: setting the running sound of an
        // actor with m_bFast zero normally leaves m_pSoundCur alone, unless that still holds the
        // old running sound.
        const bool bMatchesPace = bRun ? pActor->m_bFast != 0 : pActor->m_bFast == 0;
        if (bMatchesPace || (hOld && pActor->m_pSoundCur == hOld)) pActor->m_pSoundCur = hNew;
        if (hOld) {
            // The name has to be fetched before the delete, since the handle is no longer usable
            // after it. With no old sound the script gets an empty string.
            strOld = pPort->WavFileName(hOld);
            pPort->SoundFXDeleteSound(hOld);
        }
    }
    return NewString(thread, strOld);
}

CPoly SfActorSetSoundWalk(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    return SetFootstepSound(thread, SfActorSetSoundWalk, pArgs, nArgs, false);
}

CPoly SfActorSetSoundRun(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    return SetFootstepSound(thread, SfActorSetSoundRun, pArgs, nArgs, true);
}

CPoly SfActorStartWalkSound(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return {};
    CWriteGuard guard(pActor->m_lock);
    // A sound that is already current is kept, so repeated calls change nothing. Otherwise the
    // choice goes by speed: only a speed exactly equal to m_fSpeedRun takes the running sound. The
    // handler merely selects the handle and does not start it.
    if (!pActor->m_pSoundCur)
        pActor->m_pSoundCur =
            pActor->m_fSpeed == pActor->m_fSpeedRun ? pActor->m_pSoundRun : pActor->m_pSoundWalk;
    return {};
}

CPoly SfActorStopWalkSound(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CActor* pActor = ArgActor(pArgs[0]);
    if (!pActor) return {};
    CWriteGuard guard(pActor->m_lock);
    if (pActor->m_pSoundCur) {
        // The sound is stopped but not deleted, because its walking or running slot still owns it.
        // Clearing m_pSoundCur lets ActorStartWalkSound choose again later.
        SoundPort()->WavStop(pActor->m_pSoundCur);
        pActor->m_pSoundCur = 0;
    }
    return {};
}

// ---- predefined sounds ----

bool IsSlot(int32_t nSound) { return nSound >= 1 && nSound <= kLastSlot; }

CPoly SfSoundPlay(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    std::shared_ptr<ISoundPort> pPort = SoundPort();
    // With sound switched off the call counts as a success, and the remaining arguments are not
    // looked at, so no type errors are reported either.
    if (!pPort->SoundSwitch()) return Bool(true);
    const int32_t nSound = ArgInt(pArgs[0]);
    // A loop argument of the wrong type silently means no loop, whereas a wrong type for the place
    // is reported by the next line.
    const bool bLoop = ArgOptBool(SfSoundPlay, pArgs, nArgs, 1, false);
    const CVector pos = ArgPlace(SfSoundPlay, pArgs, nArgs, 2);
    // Slot 0 has no sound.
    if (!IsSlot(nSound)) return Bool(false);
    // PlaySlotSoundAt signals success with a nonzero value, the reverse of WavStart and
    // WavPlayOnce, where zero is success.
    return Bool(pPort->PlaySlotSoundAt(nSound, bLoop, pos) != 0);
}

CPoly SfSoundIsPlaying(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t nSound = ArgInt(pArgs[0]);
    return Bool(IsSlot(nSound) && SoundPort()->SlotSoundPlaying(nSound));
}

CPoly SfSoundFree(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t nSound = ArgInt(pArgs[0]);
    if (IsSlot(nSound)) SoundPort()->FreeSlotSound(nSound);
    return {};
}

CPoly SfSoundStopPlay(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t nSound = ArgInt(pArgs[0]);
    if (IsSlot(nSound)) SoundPort()->StopSlotSound(nSound);
    return {};
}

// ---- WAVE files ----

CPoly SfWAVPlayFile(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    std::shared_ptr<ISoundPort> pPort = SoundPort();
    // Unlike SoundPlay and WAVStartPlay, this answers FALSE when sound is switched off.
    if (!pPort->SoundSwitch()) return Bool(false);
    if (pArgs[0].Tag() != kPolyString) {
        ReportArg(SfWAVPlayFile, pArgs, nArgs, 0);
        return Bool(false);
    }
    if (!pArgs[0].Length()) return Bool(false);
    const std::string strFile = GuardedSoundFile(pArgs[0]);
    const CVector pos = ArgPlace(SfWAVPlayFile, pArgs, nArgs, 1);
    const bool bAsync = ArgOptBool(SfWAVPlayFile, pArgs, nArgs, 2);
    const SoundHandle hSound = pPort->SoundFXCreateSound(strFile, 0, 0, ArgVolume(pArgs[3]));
    if (!hSound) return Bool(false);
    ApplyFrequencyFactor(hSound, pArgs[4]);
    pPort->WavSetPosition(hSound, pos);
    // For an asynchronous play TRUE means only that the thread was started. An error during the
    // play itself does not reach the script.
    if (bAsync) return Bool(StartPlayThread(hSound));
    // The value differs from 0, the code for success, so only a result from WavPlayOnce can turn
    // the answer into TRUE.
    int nError = -1;
    try {
        nError = pPort->WavPlayOnce(hSound);
    } catch (...) {
        pPort->SoundFXDeleteSound(hSound);
        throw;
    }
    pPort->SoundFXDeleteSound(hSound);
    return Bool(nError == 0);
}

CPoly SfIsWAVFile(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    const CPoly& value = pArgs[0];
    if (value.IsNil()) return Bool(false);
    if (value.Tag() != kPolyString) {
        ReportArg(SfIsWAVFile, pArgs, nArgs, 0);
        return Bool(false);
    }
    const std::string strName(value.Chars(), value.Length());
    // Only a backslash counts as a path here, the same test WavFileCandidate makes, so both agree
    // on when the sound folder is needed. SoundFolder() is not asked for a name that brings its
    // own path.
    const bool bBare = strName.find('\\') == std::string::npos;
    const std::string strFolder = bBare ? SoundPort()->SoundFolder() : std::string();
    // A bare name without a sound folder names nothing that could be read.
    if (bBare && strFolder.empty()) return Bool(false);
    const std::string strFile = WavFileCandidate(strName, strFolder);
    if (strFile.empty()) return Bool(false);
    // The guard sees the finished name, with folder and extension added, so what is checked is
    // exactly what is opened.
    const std::filesystem::path host = CheckPathAccess(strFile.c_str());
    WaveHandle hFile;
    WaveFormatPtr pFormat;
    CRiffChunk ckRiff{};
    const bool bWave = ReadWaveFile(host.c_str(), hFile, pFormat, ckRiff) == 0;
    // Closed after a failed read too, since the outcome is already kept in bWave and the handle
    // and format are not needed for the answer.
    CloseWaveFile(hFile, pFormat);
    return Bool(bWave);
}

CPoly SfWAVFilesStarted(RuntimeThread&, CPoly*, uint32_t) { return Bool(WavFilesStarted()); }

CPoly SfWAVAlloc(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    // A null POINTER that still carries the class SOUND is the answer for each failure, so the
    // script gets the same type in every case and can test it against zero.
    constexpr CPoly kNone = CPoly::Pointer(0, kAtomSound);
    if (pArgs[0].Tag() != kPolyString) {
        ReportArg(SfWAVAlloc, pArgs, nArgs, 0);
        return kNone;
    }
    if (!pArgs[0].Length()) return kNone;
    const std::string strFile = GuardedSoundFile(pArgs[0]);
    const bool bLoop = ArgOptBool(SfWAVAlloc, pArgs, nArgs, 1, false);
    // Volume starts at 1.0 and the frequency is left as created. Scripts change both later through
    // WAVSetVolume and the frequency functions.
    const SoundHandle hSound = SoundPort()->SoundFXCreateSound(strFile, bLoop ? 1 : 0, 0, 1.0f);
    if (!hSound) return kNone;
    return CPoly::Pointer(AddScriptSound(hSound), kAtomSound);
}

CPoly SfWAVFree(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // A stale or foreign POINTER is reported and goes no further, so freeing the same buffer twice
    // one after the other reports an error the second time. The reference from this check is a
    // temporary and is gone before Free runs, so it does not delay the deletion.
    if (!ArgSound(pArgs[0])) return {};
    const uint32_t h = pArgs[0].PtrValue();
    {
        // The handle leaves the set before the table frees it, so ActorSoundsExit does not pick up
        // a handle that has already been released. The lock ends with this block, ahead of Free,
        // which may call the engine.
        std::lock_guard lock(g_soundsLock);
        g_scriptSounds.erase(h);
    }
    // The engine deletes it once no other thread is using it.
    platform::HandleTable().Free(h);
    return {};
}

CPoly SfWAVStartPlay(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    std::shared_ptr<CScriptSound> pSound = ArgSound(pArgs[0]);
    if (!pSound) return Bool(false);
    const CVector pos = ArgPlace(SfWAVStartPlay, pArgs, nArgs, 1);
    std::shared_ptr<ISoundPort> pPort = SoundPort();
    // The POINTER and the place are checked first, so a wrong argument is reported even with sound
    // switched off. After that the silent case counts as started.
    if (!pPort->SoundSwitch()) return Bool(true);
    pPort->WavSetPosition(pSound->Handle(), pos);
    return Bool(pPort->WavStart(pSound->Handle()) == 0);
}

// Plays a buffer once by switching its loop off, starting it and sleeping for its computed
// duration, then putting the loop setting back. The script's thread is blocked for that time, and
// pSound keeps the buffer alive even if another thread calls WAVFree meanwhile.
CPoly SfWAVPlaySync(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    std::shared_ptr<CScriptSound> pSound = ArgSound(pArgs[0]);
    if (!pSound) return Bool(false);
    const CVector pos = ArgPlace(SfWAVPlaySync, pArgs, nArgs, 1);
    std::shared_ptr<ISoundPort> pPort = SoundPort();
    if (!pPort->SoundSwitch()) return Bool(true);
    const SoundHandle hSound = pSound->Handle();
    const bool bLoop = pPort->WavLoop(hSound);
    pPort->WavSetLoop(hSound, false);
    pPort->WavSetPosition(hSound, pos);
    const int nError = pPort->WavStart(hSound);
    if (nError == 0) {
        // The wait comes from the length and the base frequency, not from asking the engine
        // whether the sound still plays. A length of 44100 at 22050 Hz gives 2000 ms. A frequency
        // of zero or less gives 0 and no sleep.
        const int32_t nMs =
            SoundMilliseconds(pPort->WavLength(hSound), pPort->WavBaseFrequency(hSound));
        if (nMs > 0) platform::SleepMs(uint32_t(nMs));
    }
    // Restored after a failed start too. It must come after the sleep, since setting the loop
    // earlier would change a sound that is still playing.
    pPort->WavSetLoop(hSound, bLoop);
    return Bool(nError == 0);
}

CPoly SfWAVIsPlaying(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CScriptSound> pSound = ArgSound(pArgs[0]);
    if (!pSound) return Bool(false);
    std::shared_ptr<ISoundPort> pPort = SoundPort();
    // With sound switched off the answer is FALSE without asking the engine, although WAVStartPlay
    // answers TRUE in that state.
    return Bool(pPort->SoundSwitch() && pPort->WavIsPlaying(pSound->Handle()));
}

CPoly SfWAVStopPlay(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CScriptSound> pSound = ArgSound(pArgs[0]);
    if (!pSound) return Bool(false);
    SoundPort()->WavStop(pSound->Handle());
    return Bool(true);
}

CPoly SfWAVRewind(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CScriptSound> pSound = ArgSound(pArgs[0]);
    if (!pSound) return Bool(false);
    return Bool(SoundPort()->WavRewind(pSound->Handle()) == 0);
}

CPoly SfWAVSetFrequencyFactor(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CScriptSound> pSound = ArgSound(pArgs[0]);
    if (!pSound) return Bool(false);
    return Bool(SoundPort()->WavSetFrequencyFactor(pSound->Handle(), ArgFloat(pArgs[1])) == 0);
}

CPoly SfWAVSetFrequency(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CScriptSound> pSound = ArgSound(pArgs[0]);
    if (!pSound) return Bool(false);
    return Bool(SoundPort()->WavSetFrequency(pSound->Handle(), ArgInt(pArgs[1])) == 0);
}

CPoly SfWAVGetFrequency(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CScriptSound> pSound = ArgSound(pArgs[0]);
    if (!pSound) return CPoly::Int(0);
    return CPoly::Int(SoundPort()->WavBaseFrequency(pSound->Handle()));
}

CPoly SfWAVSetVolume(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CScriptSound> pSound = ArgSound(pArgs[0]);
    if (!pSound) return {};
    // Scripts work with a factor while the engine keeps an offset. SoundVolumeOffset converts on
    // the way in, and WAVGetVolume uses SoundVolumeFactor on the way back.
    SoundPort()->WavSetVolumeOffset(pSound->Handle(), SoundVolumeOffset(ArgFloat(pArgs[1])));
    return {};
}

CPoly SfWAVGetVolume(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CScriptSound> pSound = ArgSound(pArgs[0]);
    if (!pSound) return CPoly::Real(0.0);
    return CPoly::Real(SoundVolumeFactor(SoundPort()->WavVolumeOffset(pSound->Handle())));
}

CPoly SfWAVGetSize(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CScriptSound> pSound = ArgSound(pArgs[0]);
    if (!pSound) return CPoly::Int(0);
    return CPoly::Int(SoundPort()->WavSize(pSound->Handle()));
}

CPoly SfWAVGetMilliseconds(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CScriptSound> pSound = ArgSound(pArgs[0]);
    if (!pSound) return CPoly::Int(0);
    std::shared_ptr<ISoundPort> pPort = SoundPort();
    // Uses the base frequency, as WAVPlaySync does for its wait, so both arrive at the same number
    // for the same buffer.
    return CPoly::Int(SoundMilliseconds(pPort->WavLength(pSound->Handle()),
                                        pPort->WavBaseFrequency(pSound->Handle())));
}

// ---- the sound input ----

// Resumes the engine however the recording ends, the path guard's refusal included.
class CEngineSuspended {
public:
    CEngineSuspended() { SoundPort()->SoundFXSuspend(); }
    ~CEngineSuspended() { SoundPort()->SoundFXResume(); }
    // Not copyable, because each copy would resume the engine once more without a suspend to
    // match.
    CEngineSuspended(const CEngineSuspended&) = delete;
    CEngineSuspended& operator=(const CEngineSuspended&) = delete;
};

// Captures nMs milliseconds from the sound input and saves them as 16-bit PCM with the channel
// count and rate the capture reports. It returns 0 or an error code, and nothing is written when
// the capture fails.
uint32_t RecordWaveFile(const std::filesystem::path& host, int32_t nMs) {
    platform::CCapturedSound sound;
    // A negative time becomes 0 before the cast. Without that, -1 would turn into 4294967295
    // milliseconds.
    if (uint32_t nError = platform::CaptureSound(uint32_t(std::max(nMs, 0)), sound)) return nError;
    const WaveFormat format(kWaveFormatPcm, sound.nChannels, sound.nRate, 16);
    const auto nBytes = uint32_t(sound.samples.size() * sizeof(int16_t));
    std::vector<uint8_t> data(nBytes);
    for (size_t i = 0; i < sound.samples.size(); ++i) {
        // WAVE data stores the low byte first, and writing the bytes one by one gives that order
        // on any processor. The cast to unsigned keeps the bit pattern: the sample -2 becomes
        // 0xFFFE and is stored as FE, then FF.
        const auto n = uint16_t(sound.samples[i]);
        data[2 * i] = uint8_t(n);
        data[2 * i + 1] = uint8_t(n >> 8);
    }
    if (SaveWaveFile(host.c_str(), nBytes, sound.Frames(), format, data.data()) != 0) {
        // A half-written recording is no WAVE file: nothing is left behind.
        std::error_code ec;
        // The error_code form does not throw for file errors, so a failed removal cannot replace
        // the write error that is returned.
        std::filesystem::remove(host, ec);
        return platform::MCIERR_FILE_WRITE;
    }
    return 0;
}

CPoly SfWAVRecordFile(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].Tag() != kPolyString) {
        ReportArg(SfWAVRecordFile, pArgs, nArgs, 0);
        // Minus one marks a wrong argument type, apart from the unsigned codes that RecordWaveFile
        // returns.
        return CPoly::Int(-1);
    }
    // Lives to the end of the function, so the engine stays suspended through both the capture and
    // the saving of the file.
    CEngineSuspended suspended;
    const std::string strFile(pArgs[0].Chars(), pArgs[0].Length());
    const std::filesystem::path host = CheckWriteAccess(strFile.c_str());
    return CPoly::Int(int32_t(RecordWaveFile(host, ArgInt(pArgs[1]))));
}

CPoly SfWAVInputLevel(RuntimeThread&, CPoly*, uint32_t) {
    uint32_t nLevel = 0;
    // The error code is negated so that the script can tell it from a level.
    if (uint32_t nError = platform::SoundInputLevel(nLevel)) return CPoly::Int(-int32_t(nError));
    return CPoly::Int(int32_t(nLevel));
}

// The row can only ask for a POINTER of some kind. The class SOUND is checked later, by ArgSound
// in each handler that takes a buffer.
constexpr uint32_t kArgSound = kPolyPointer;
constexpr uint32_t kNumber = kPolyNumber;

}  // namespace

// Multiplies in double, because a length of 3000000 times 1000 would no longer fit into 32 bits.
// The result is rounded to the nearest millisecond: at 22050 Hz a length of 11 gives 0 and a
// length of 12 gives 1. The first test keeps out a division by zero.
int32_t SoundMilliseconds(int32_t nLength, int32_t nFrequency) {
    if (nFrequency <= 0) return 0;
    return int32_t(std::llround(double(nLength) * 1000.0 / double(nFrequency)));
}

std::string WavFileCandidate(const std::string& strName, const std::string& strSoundFolder) {
    std::string strFile = strName;
    // The folder and the name are joined without a separator, so strSoundFolder has to end with
    // one.
    if (strName.find('\\') == std::string::npos) strFile = strSoundFolder + strName;
    // Room for the extension is demanded even if the name already has one. The longest accepted
    // name has 255 characters, which makes 259 with ".WAV". An empty result means too long.
    if (strFile.size() + kExtensionRoom >= kMaxPath) return {};
    const size_t n = strFile.size();
    // A dot in fourth place from the end counts as an extension, whatever follows it. "ding.wav"
    // and "ding.txt" stay as they are, while "ding" becomes "ding.WAV". The length test comes
    // first, so a short name is never indexed before its start.
    if (!(n > kExtensionRoom && strFile[n - kExtensionRoom] == '.')) strFile += ".WAV";
    return strFile;
}

// Turns a script's POINTER number into the engine's handle, or 0 if it is no live SOUND. The
// reference is dropped on return, so the handle stays usable only as long as the buffer is not
// freed.
SoundHandle ScriptSoundHandle(uint32_t nPointer) {
    auto pSound = platform::HandleTable().Get<CScriptSound>(nPointer, kAtomSound);
    return pSound ? pSound->Handle() : 0;
}

// Counts the threads from StartPlayThread only. Buffers started with WAVStartPlay and the numbered
// slots do not show up here.
bool WavFilesStarted() { return g_nAsyncPlays.load() != 0; }

// Waits for the asynchronous plays to end and then frees the buffers that scripts still hold.
// Plays or buffers added after their list has been taken are not covered, so scripts should no
// longer be running.
void ActorSoundsExit() {
    std::vector<CPlayThread> plays;
    {
        std::lock_guard lock(g_playLock);
        // The list is taken out under the lock and joined without it, so a long sound does not
        // hold g_playLock. An emptied list also makes a second call harmless.
        plays.swap(g_plays);
    }
    for (CPlayThread& play : plays) play.thread.join();
    std::set<uint32_t> sounds;
    {
        std::lock_guard lock(g_soundsLock);
        sounds.swap(g_scriptSounds);
    }
    // Freeing drops the table's reference. The CScriptSound destructor then deletes the sound in
    // the engine, unless a handler still holds a reference.
    for (uint32_t h : sounds) platform::HandleTable().Free(h);
}

// Describes each function for the script system: its name, handler, accepted types, result and the
// least number of arguments. Functions that read a sound file named by the script carry CAP_QUERY,
// and the one that records carries CAP_WRITE. A new row needs a handler that copes with NIL for
// the arguments beyond .min.
std::span<SysfuncRecord> ActorSoundRows() {
    // Static, because the returned span only points at the rows and would dangle if they ended
    // with the call. They are built once, on the first call.
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "ActorSoundPlay",
                     .handler = SfActorSoundPlay,
                     .args = {kArgActor, kPolyBool, kNumber, kNumber},
                     .result = kPolyNil,
                     .min = 0,
                     .help = "([Actor], [bASync], [nVolFactor], [nFrequencyFactor]) plays the "
                             "Sound of the actor's template at its position\n"
                             "see ActorSetSoundWalk(), WAVPlayFile()"}),
        SysfuncMake({.name = "ActorSetSoundWalk",
                     .handler = SfActorSetSoundWalk,
                     .args = {kArgActor, kPolyString, kNumber, kNumber},
                     .result = kPolyString,
                     .min = 0,
                     .help = "([Actor], [sSoundFile], [nVolFactor], [nFrequencyFactor]) sets or "
                             "clears the walking Sound; returns the old one's file name\n"
                             "see ActorSetSoundRun(), ActorStartWalkSound()"}),
        SysfuncMake({.name = "ActorSetSoundRun",
                     .handler = SfActorSetSoundRun,
                     .args = {kArgActor, kPolyString, kNumber, kNumber},
                     .result = kPolyString,
                     .min = 0,
                     .help = "([Actor], [sSoundFile], [nVolFactor], [nFrequencyFactor]) sets or "
                             "clears the running Sound; returns the old one's file name\n"
                             "see ActorSetSoundWalk(), ActorStartWalkSound()"}),
        SysfuncMake({.name = "ActorStartWalkSound",
                     .handler = SfActorStartWalkSound,
                     .args = {kArgActor},
                     .result = kPolyNil,
                     .min = 0,
                     .help = "([Actor]) chooses the footstep Sound: the running one at running "
                             "speed, else the walking one\n"
                             "see ActorStopWalkSound(), ActorSetSoundWalk()"}),
        SysfuncMake({.name = "ActorStopWalkSound",
                     .handler = SfActorStopWalkSound,
                     .args = {kArgActor},
                     .result = kPolyNil,
                     .min = 0,
                     .help = "([Actor]) stops the footstep Sound up to the next walk\n"
                             "see ActorStartWalkSound()"}),
        SysfuncMake({.name = "SoundPlay",
                     .handler = SfSoundPlay,
                     .args = {kNumber, kPolyBool, kPolyVector},
                     .result = kPolyBool,
                     .min = 1,
                     .help = "(nSound, [bLooped], [vecLocation]) plays the predefined Sound "
                             "SOUND_...\n"
                             "see SoundIsPlaying(), SoundStopPlay(), SoundFree()"}),
        SysfuncMake({.name = "SoundIsPlaying",
                     .handler = SfSoundIsPlaying,
                     .args = {kNumber},
                     .result = kPolyBool,
                     .min = 1,
                     .help = "(nSound) is the predefined Sound SOUND_... playing?\n"
                             "see SoundPlay()"}),
        SysfuncMake({.name = "SoundFree",
                     .handler = SfSoundFree,
                     .args = {kNumber},
                     .result = kPolyNil,
                     .min = 1,
                     .help = "(nSound) releases the predefined Sound SOUND_..., stopping it\n"
                             "see SoundPlay()"}),
        SysfuncMake({.name = "SoundStopPlay",
                     .handler = SfSoundStopPlay,
                     .args = {kNumber},
                     .result = kPolyNil,
                     .min = 1,
                     .help = "(nSound) stops the predefined Sound SOUND_...\n"
                             "see SoundPlay()"}),
        SysfuncMake({.name = "WAVPlayFile",
                     .handler = SfWAVPlayFile,
                     .args = {kPolyString, kPolyVector, kPolyBool, kNumber, kNumber},
                     .result = kPolyBool,
                     .cls = CAP_QUERY,
                     .min = 1,
                     .help = "(sWAVFile, [vecLocation], [bASync], [nVolFactor], "
                             "[nFrequencyFactor]) plays a WAVE file once\n"
                             "see WAVFilesStarted(), WAVAlloc(), IsWAVFile()"}),
        SysfuncMake({.name = "IsWAVFile",
                     .handler = SfIsWAVFile,
                     .args = {kPolyString | kPolyMaskNil},
                     .result = kPolyBool,
                     .cls = CAP_QUERY,
                     .min = 1,
                     .help = "(sFileName) is it a readable WAVE file? A name without path is "
                             "looked for in the sound folder\n"
                             "see WAVPlayFile()"}),
        SysfuncMake({.name = "WAVFilesStarted",
                     .handler = SfWAVFilesStarted,
                     .args = {},
                     .result = kPolyBool,
                     .min = 0,
                     .help = "() is an asynchronous WAVPlayFile() or ActorSoundPlay() playing?\n"
                             "see WAVPlayFile()"}),
        SysfuncMake({.name = "WAVAlloc",
                     .handler = SfWAVAlloc,
                     .args = {kPolyString, kPolyBool},
                     .result = kPolyPointer,
                     .cls = CAP_QUERY,
                     .min = 1,
                     .help = "(sWAVFile, [bLooped]) a WAVBuffer (POINTER SOUND) for the file; "
                             "free it with WAVFree()\n"
                             "see WAVFree(), WAVStartPlay(), WAVPlaySync()"}),
        SysfuncMake({.name = "WAVFree",
                     .handler = SfWAVFree,
                     .args = {kArgSound},
                     .result = kPolyNil,
                     .min = 1,
                     .help = "(WAVBuffer) deletes the WAVBuffer, stopping it\n"
                             "see WAVAlloc()"}),
        SysfuncMake({.name = "WAVStartPlay",
                     .handler = SfWAVStartPlay,
                     .args = {kArgSound, kPolyVector},
                     .result = kPolyBool,
                     .min = 1,
                     .help = "(WAVBuffer, [vecLocation]) starts playing, looping when it loops\n"
                             "see WAVStopPlay(), WAVPlaySync(), WAVAlloc()"}),
        SysfuncMake({.name = "WAVPlaySync",
                     .handler = SfWAVPlaySync,
                     .args = {kArgSound, kPolyVector},
                     .result = kPolyBool,
                     .min = 1,
                     .help = "(WAVBuffer, [vecLocation]) plays once and waits for the end\n"
                             "see WAVStartPlay(), WAVAlloc()"}),
        SysfuncMake({.name = "WAVIsPlaying",
                     .handler = SfWAVIsPlaying,
                     .args = {kArgSound},
                     .result = kPolyBool,
                     .min = 1,
                     .help = "(WAVBuffer) is it playing?\n"
                             "see WAVStartPlay()"}),
        SysfuncMake({.name = "WAVStopPlay",
                     .handler = SfWAVStopPlay,
                     .args = {kArgSound},
                     .result = kPolyBool,
                     .min = 1,
                     .help = "(WAVBuffer) stops it\n"
                             "see WAVStartPlay(), WAVRewind()"}),
        SysfuncMake({.name = "WAVRewind",
                     .handler = SfWAVRewind,
                     .args = {kArgSound},
                     .result = kPolyBool,
                     .min = 1,
                     .help = "(WAVBuffer) sets the play position to the start\n"
                             "see WAVStopPlay()"}),
        SysfuncMake({.name = "WAVSetFrequencyFactor",
                     .handler = SfWAVSetFrequencyFactor,
                     .args = {kArgSound, kNumber},
                     .result = kPolyBool,
                     .min = 2,
                     .help = "(WAVBuffer, nFrequencyFactor) plays at the base frequency times "
                             "the factor\n"
                             "see WAVSetFrequency(), WAVGetFrequency()"}),
        SysfuncMake({.name = "WAVSetFrequency",
                     .handler = SfWAVSetFrequency,
                     .args = {kArgSound, kNumber},
                     .result = kPolyBool,
                     .min = 2,
                     .help = "(WAVBuffer, nFrequency) plays at <nFrequency> Hz, the new base "
                             "frequency\n"
                             "see WAVSetFrequencyFactor(), WAVGetFrequency()"}),
        SysfuncMake({.name = "WAVGetFrequency",
                     .handler = SfWAVGetFrequency,
                     .args = {kArgSound},
                     .result = kPolyInt,
                     .min = 1,
                     .help = "(WAVBuffer) the base frequency in Hz\n"
                             "see WAVSetFrequency()"}),
        SysfuncMake({.name = "WAVSetVolume",
                     .handler = SfWAVSetVolume,
                     .args = {kArgSound, kNumber},
                     .result = kPolyNil,
                     .min = 2,
                     .help = "(WAVBuffer, nAlpha) sets the volume factor 0.0 .. 1.0 for the "
                             "next play\n"
                             "see WAVGetVolume()"}),
        SysfuncMake({.name = "WAVGetVolume",
                     .handler = SfWAVGetVolume,
                     .args = {kArgSound},
                     .result = kPolyReal,
                     .min = 1,
                     .help = "(WAVBuffer) the volume factor 0.0 .. 1.0\n"
                             "see WAVSetVolume()"}),
        SysfuncMake({.name = "WAVGetSize",
                     .handler = SfWAVGetSize,
                     .args = {kArgSound},
                     .result = kPolyInt,
                     .min = 1,
                     .help = "(WAVBuffer) the size of the sound data in bytes\n"
                             "see WAVGetMilliseconds()"}),
        SysfuncMake({.name = "WAVGetMilliseconds",
                     .handler = SfWAVGetMilliseconds,
                     .args = {kArgSound},
                     .result = kPolyInt,
                     .min = 1,
                     .help = "(WAVBuffer) the duration in milliseconds\n"
                             "see WAVGetSize(), WAVGetFrequency()"}),
        SysfuncMake({.name = "WAVRecordFile",
                     .handler = SfWAVRecordFile,
                     .args = {kPolyString, kNumber},
                     .result = kPolyInt,
                     .cls = CAP_WRITE,
                     .min = 2,
                     .help = "(sWAVFile, nMs) records <nMs> milliseconds from the sound input "
                             "into a new WAVE file; returns the MCI error code, 0 for success\n"
                             "see WAVInputLevel(), MCIErrorString()"}),
        SysfuncMake({.name = "WAVInputLevel",
                     .handler = SfWAVInputLevel,
                     .args = {},
                     .result = kPolyInt,
                     .min = 0,
                     .help = "() the sound input level: left in the low word, right in the high "
                             "word; a negative MCI error code on failure\n"
                             "see WAVRecordFile(), MCIErrorString()"}),
    };
    return rows;
}
