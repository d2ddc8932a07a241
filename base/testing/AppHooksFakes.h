#pragma once

// Recording fakes of base's hook sets and of the ports' members that base's callers use,
// installed for the life of the object.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/testing/ScriptPortFake.h"
#include "platform/process/StackMemory.h"

namespace basetest {

// The sound module: each call recorded by name, in order.
class CSoundHooksFake {
public:
    CSoundHooksFake() {
        m_port.Set(&CSoundPortFake::m_fnSoundFXSuspend, [this] { Record("SoundFXSuspend"); });
        m_port.Set(&CSoundPortFake::m_fnSoundFXResume, [this] { Record("SoundFXResume"); });
        m_port.Set(&CSoundPortFake::m_fnSoundFXExit, [this] { Record("SoundFXExit"); });
        m_port.Set(&CSoundPortFake::m_fnSoundSwitch, [this] { return m_bSwitch.load(); });
        m_port.Set(&CSoundPortFake::m_fnGetMasterVolume, [this] { return m_fMasterVolume.load(); });
        m_port.Set(&CSoundPortFake::m_fnSetMasterVolume,
                   [this](float f) { Set("SoundFXSetMasterVolume", m_fMasterVolume, f); });
        m_port.Set(&CSoundPortFake::m_fnGetDistFactor, [this] { return m_fDistFactor.load(); });
        m_port.Set(&CSoundPortFake::m_fnSetDistFactor,
                   [this](float f) { Set("SoundFXSetDistFactor", m_fDistFactor, f); });
        m_port.Set(&CSoundPortFake::m_fnGetStereoFactor, [this] { return m_fStereoFactor.load(); });
        m_port.Set(&CSoundPortFake::m_fnSetStereoFactor,
                   [this](float f) { Set("SoundFXSetStereoFactor", m_fStereoFactor, f); });
    }
    CSoundHooksFake(const CSoundHooksFake&) = delete;
    CSoundHooksFake& operator=(const CSoundHooksFake&) = delete;

    std::vector<std::string> Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // What the sound switch answers (on until told).
    void SetSoundSwitch(bool bOn) { m_bSwitch = bOn; }

    // The factors the module holds (0.5 each until set).
    float MasterVolume() const { return m_fMasterVolume.load(); }
    float DistFactor() const { return m_fDistFactor.load(); }
    float StereoFactor() const { return m_fStereoFactor.load(); }

private:
    void Record(const char* pszName) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(pszName);
    }
    void Set(const char* pszName, std::atomic<float>& held, float f) {
        held = f;
        Record(pszName);
    }
    std::atomic<bool> m_bSwitch{true};
    std::atomic<float> m_fMasterVolume{0.5f};
    std::atomic<float> m_fDistFactor{0.5f};
    std::atomic<float> m_fStereoFactor{0.5f};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    CPortFake<CSoundPortFake> m_port;  // last: its members go before what they use
};

// The script system's routine call of web requests: each call recorded, through a script port
// fake installed for the life of the object.
class CHtmlAskCallFake {
public:
    struct CCall {
        uint32_t m_nRoutine;
        CHtmlAskValue m_value;
        int32_t m_nValue;
        bool m_bGuarded = false;  // the calling thread's stack was known to the crash report
    };
    CHtmlAskCallFake() : m_pPort(MakePort(this)), m_guard(&InstallScriptPort, m_pPort) {}
    CHtmlAskCallFake(const CHtmlAskCallFake&) = delete;
    CHtmlAskCallFake& operator=(const CHtmlAskCallFake&) = delete;

    std::vector<CCall> Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // For calls made on other threads: false when fewer than n came in time.
    bool WaitFor(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_calls.size() >= n; });
    }

private:
    static std::shared_ptr<CScriptPortFake> MakePort(CHtmlAskCallFake* pThis) {
        auto pPort = std::make_shared<CScriptPortFake>();
        pPort->m_fnCallHtmlAskRoutine = [pThis](uint32_t nRoutine, const CHtmlAskValue& value,
                                                int32_t nValue) {
            std::lock_guard lock(pThis->m_mutex);
            bool bGuarded = platform::ThreadStack().m_nHigh != 0;
            pThis->m_calls.push_back({nRoutine, value, nValue, bGuarded});
            pThis->m_changed.notify_all();
            return true;
        };
        return pPort;
    }
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<CCall> m_calls;
    std::shared_ptr<CScriptPortFake> m_pPort;
    CScopedPort<IScriptPort> m_guard;
};

// The toolkit's file dialogs: each question recorded as "source>target>value" and answered with
// m_nAnswer; each problem dialog's text recorded.
class CFileDialogHooksFake {
public:
    CFileDialogHooksFake() {
        m_port.Set(
            &CToolkitPortFake::m_fnAskOverwriteFile,
            [this](const std::string& strSource, const std::string& strTarget, intptr_t nValue) {
                std::lock_guard lock(m_mutex);
                m_asked.push_back(strSource + ">" + strTarget + ">" + std::to_string(nValue));
                return m_nAnswer;
            });
        m_port.Set(&CToolkitPortFake::m_fnFileDialogProblem, [this](const std::string& strText) {
            std::lock_guard lock(m_mutex);
            m_problems.push_back(strText);
            return true;
        });
        m_port.Set(&CToolkitPortFake::m_fnInfoQuestion, [this](const std::string& strText) {
            std::lock_guard lock(m_mutex);
            m_questions.push_back(strText);
            return m_nAnswer;
        });
    }
    CFileDialogHooksFake(const CFileDialogHooksFake&) = delete;
    CFileDialogHooksFake& operator=(const CFileDialogHooksFake&) = delete;

    void Answer(int nAnswer) {
        std::lock_guard lock(m_mutex);
        m_nAnswer = nAnswer;
    }
    std::vector<std::string> Asked() const {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }
    std::vector<std::string> Problems() const {
        std::lock_guard lock(m_mutex);
        return m_problems;
    }
    // The texts of the information dialog's questions, answered like the file-exists question.
    std::vector<std::string> Questions() const {
        std::lock_guard lock(m_mutex);
        return m_questions;
    }

private:
    mutable std::mutex m_mutex;
    int m_nAnswer = 0;
    std::vector<std::string> m_asked;
    std::vector<std::string> m_problems;
    std::vector<std::string> m_questions;
    CPortFake<CToolkitPortFake> m_port;
};

// The spaces subsystem: answers one folder for the items' files and counts the questions.
class CSpacesHooksFake {
public:
    explicit CSpacesHooksFake(std::string strItemFolder)
        : m_strItemFolder(std::move(strItemFolder)) {
        m_port.Set(&CSpacesPortFake::m_fnItemFolder, [this] {
            ++m_nCalls;
            return m_strItemFolder;
        });
    }
    CSpacesHooksFake(const CSpacesHooksFake&) = delete;
    CSpacesHooksFake& operator=(const CSpacesHooksFake&) = delete;

    int Calls() const { return m_nCalls; }

private:
    std::string m_strItemFolder;
    std::atomic<int> m_nCalls{0};
    CPortFake<CSpacesPortFake> m_port;
};

// The agency: fixed folders, and the change notifications counted.
class CAgencyHooksFake {
public:
    CAgencyHooksFake(std::string strItemFolder, std::string strKeptFolder)
        : m_strItemFolder(std::move(strItemFolder)), m_strKeptFolder(std::move(strKeptFolder)) {
        m_port.Set(&CSpacesPortFake::m_fnAgencyItemFolder, [this](int nLocation, int nItemType) {
            std::lock_guard lock(m_mutex);
            m_asked.push_back(std::to_string(nLocation) + "/" + std::to_string(nItemType));
            return m_strItemFolder;
        });
        m_port.Set(&CSpacesPortFake::m_fnAgencyKeptFolder, [this] { return m_strKeptFolder; });
        m_port.Set(&CSpacesPortFake::m_fnAgencyFilesChanged, [this] { ++m_nChanges; });
    }
    CAgencyHooksFake(const CAgencyHooksFake&) = delete;
    CAgencyHooksFake& operator=(const CAgencyHooksFake&) = delete;

    // "location/item type" of each folder asked for.
    std::vector<std::string> Asked() const {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }
    int Changes() const { return m_nChanges.load(); }

private:
    const std::string m_strItemFolder;
    const std::string m_strKeptFolder;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_asked;
    std::atomic<int> m_nChanges{0};
    CPortFake<CSpacesPortFake> m_port;
};

// The main frame's navigation: each call recorded as "url browser" (browser 0 or 1).
class CNavigateHookFake {
public:
    CNavigateHookFake() {
        m_port.Set(&CShellPortFake::m_fnMainFrameNavigate,
                   [this](const std::string& strUrl, bool bBrowserMode) {
                       std::lock_guard lock(m_mutex);
                       m_calls.push_back(strUrl + (bBrowserMode ? " 1" : " 0"));
                   });
    }
    CNavigateHookFake(const CNavigateHookFake&) = delete;
    CNavigateHookFake& operator=(const CNavigateHookFake&) = delete;

    std::vector<std::string> TakeCalls() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_calls, {});
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    CPortFake<CShellPortFake> m_port;
};

}  // namespace basetest
