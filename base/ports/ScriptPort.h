#pragma once

// The port of subsystem 2-4 script machine: what the base services need of the script machine:
// script error reports, the script thread count, call-stack analysis.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "base/ports/Port.h"

// The answer of a web request as its script routine gets it: a STRING of the body's bytes when
// m_bText, else the INT m_nStatus.
struct CHtmlAskValue {
    bool m_bText = false;
    int32_t m_nStatus = 0;
    std::string m_strText;
};

struct CPoly;

class IScriptPort {
public:
    virtual ~IScriptPort() = default;

    // The script error hook of the reports: the FUNCTION LogAll called with FALSE on the calling
    // thread, when the store has one.
    virtual void LogAll() = 0;
    // The script threads alive (the main thread's machine counts).
    virtual int ScriptThreadCount() = 0;
    // A web request's answer for the FUNCTION nRoutine, called on the calling worker thread with
    // the answer and nValue as an INT; false while no script system is there to call.
    virtual bool CallHtmlAskRoutine(uint32_t nRoutine, const CHtmlAskValue& value,
                                    int32_t nValue) = 0;
    // The call-stack report of the calling thread: writes the script call stack to the trace log
    // and answers a one-line summary meant for nRoom characters (the caller cuts what is more).
    virtual std::string AnalyzeCallStack(const char* pszText, size_t nRoom) = 0;
    // The run-time error report (RTError) of the running routine: a text that begins with "." is
    // a plain notice and returns; any other offers Abort, Retry and Ignore, where Abort raises
    // the script exception and the others return.
    virtual void RunTimeError(const char* pszText) = 0;

    // Calls a FUNCTION by atom on the calling thread's machine: 1 when it ran to its end.
    virtual int CallFunction(uint32_t nAtom, CPoly& result, uint32_t nArgs, const CPoly* pArgs) = 0;
    // Without arguments; a missing routine is reported and answers NIL.
    virtual void RunFunction(uint32_t nAtom, CPoly& result) = 0;
    // Whether the program's source store holds the item; false without a store.
    virtual bool IsSource(uint32_t nKind, uint32_t nAtom, const char* pszClass) = 0;
    // Runs a text on a thread of its own: the thread's handle, 0 when nothing started.
    virtual int64_t ExecStringOnThread(const char* pChars, uint32_t nLength) = 0;

    // The program-wide time format (a strftime text) that the lock waits' log and the file
    // groups' dates use.
    virtual std::string TimeFormat() = 0;
};

// The answers while the owner is not installed.
class CNullScriptPort : public IScriptPort {
public:
    void LogAll() override {}
    int ScriptThreadCount() override { return 0; }
    bool CallHtmlAskRoutine(uint32_t, const CHtmlAskValue&, int32_t) override { return false; }
    std::string AnalyzeCallStack(const char*, size_t) override { return {}; }
    // The text goes to the trace log as "RT Error::%s".
    void RunTimeError(const char* pszText) override;

    int CallFunction(uint32_t, CPoly&, uint32_t, const CPoly*) override { return 0; }
    void RunFunction(uint32_t, CPoly&) override {}
    bool IsSource(uint32_t, uint32_t, const char*) override { return false; }
    int64_t ExecStringOnThread(const char*, uint32_t) override { return 0; }

    std::string TimeFormat() override { return "%m/%d/%y %I:%M %p"; }
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IScriptPort> InstallScriptPort(std::shared_ptr<IScriptPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IScriptPort> ScriptPort();
bool ScriptPortInstalled();
