/*
 * Lets a test run code that calls the script port and steer what comes back. A call is noted in
 * the recorder first and then answered by the std::function of the same name, if the test has set
 * one. With none set, the answer is a fixed value or that of the Null base class. A test therefore
 * sets its hooks before the code under test runs and reads the recorder afterwards.
 */
#pragma once

// A recording fake of the script port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/ScriptPort.h"
#include "base/testing/CallRecorder.h"















namespace basetest {

class CScriptPortFake : public CNullScriptPort {
public:
    // Out of line: the fake's table and members are compiled once, not in each test using it.
    CScriptPortFake();
    ~CScriptPortFake() override;
    CCallRecorder m_rec;

    std::function<void()> m_fnLogAll;
    std::function<int()> m_fnScriptThreadCount;
    std::function<bool(uint32_t, const CHtmlAskValue&, int32_t)> m_fnCallHtmlAskRoutine;
    void LogAll() override {
        m_rec.Record("LogAll");
        if (m_fnLogAll) m_fnLogAll();
    }
    int ScriptThreadCount() override {
        m_rec.Record("ScriptThreadCount");
        return m_fnScriptThreadCount ? m_fnScriptThreadCount()
                                     : CNullScriptPort::ScriptThreadCount();
    }
    // The value object reaches the hook or the Null class but is not recorded, so a test that
    // cares about its content needs the hook.
    bool CallHtmlAskRoutine(uint32_t nRoutine, const CHtmlAskValue& value,
                            int32_t nValue) override {
        m_rec.Record("CallHtmlAskRoutine", nRoutine, nValue);
        return m_fnCallHtmlAskRoutine
                   ? m_fnCallHtmlAskRoutine(nRoutine, value, nValue)
                   : CNullScriptPort::CallHtmlAskRoutine(nRoutine, value, nValue);
    }
    std::function<std::string(const char*, size_t)> m_fnAnalyzeCallStack;
    std::function<void(const char*)> m_fnRunTimeError;
    std::string AnalyzeCallStack(const char* pszText, size_t nRoom) override {
        // The recorder gets the text through OrNull, while the hook gets the raw pointer and has
        // to cope with a null itself.
        m_rec.Record("AnalyzeCallStack", OrNull(pszText), nRoom);
        return m_fnAnalyzeCallStack ? m_fnAnalyzeCallStack(pszText, nRoom)
                                    : CNullScriptPort::AnalyzeCallStack(pszText, nRoom);
    }
    void RunTimeError(const char* pszText) override {
        m_rec.Record("RunTimeError", OrNull(pszText));
        if (m_fnRunTimeError)
            m_fnRunTimeError(pszText);
        else
            CNullScriptPort::RunTimeError(pszText);
    }


    std::function<int(uint32_t, CPoly&, uint32_t, const CPoly*)> m_fnCallFunction;
    std::function<void(uint32_t, CPoly&)> m_fnRunFunction;
    std::function<bool(uint32_t, uint32_t, const char*)> m_fnIsSource;
    std::function<int64_t(const char*, uint32_t)> m_fnExecStringOnThread;

    // With no hook the answer is 0 and result stays as the caller left it. The arguments behind
    // pArgs are not recorded, only their count.
    int CallFunction(uint32_t nAtom, CPoly& result, uint32_t nArgs, const CPoly* pArgs) override {
        m_rec.Record("CallFunction", nAtom, nArgs);
        return m_fnCallFunction ? m_fnCallFunction(nAtom, result, nArgs, pArgs) : 0;
    }
    void RunFunction(uint32_t nAtom, CPoly& result) override {
        m_rec.Record("RunFunction", nAtom);
        if (m_fnRunFunction) m_fnRunFunction(nAtom, result);
    }
    bool IsSource(uint32_t nKind, uint32_t nAtom, const char* pszClass) override {
        m_rec.Record("IsSource", nKind, nAtom);
        return m_fnIsSource ? m_fnIsSource(nKind, nAtom, pszClass) : false;
    }
    int64_t ExecStringOnThread(const char* pChars, uint32_t nLength) override {
        // The length bounds the copy, so the text needs no terminator: "abcdef" with length 3 is
        // recorded as "abc". pChars must point to at least nLength characters.
        m_rec.Record("ExecStringOnThread", std::string(pChars, nLength));
        return m_fnExecStringOnThread ? m_fnExecStringOnThread(pChars, nLength) : 0;
    }


    std::function<std::string()> m_fnTimeFormat;
    std::string TimeFormat() override {
        m_rec.Record("TimeFormat");
        return m_fnTimeFormat ? m_fnTimeFormat() : CNullScriptPort::TimeFormat();
    }











};

}  // namespace basetest
