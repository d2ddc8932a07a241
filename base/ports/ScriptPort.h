#pragma once

// The port of subsystem 2-4 script machine: what the base services need of the script machine: script error reports, the script thread count, call-stack analysis.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Port.h"
#include "base/Vector.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

// [h2 fwd]
class CPoly;
// [h2 fwd end]
// [h3 fwd]
// [h3 fwd end]
// [h4 fwd]
// [h4 fwd end]
// [h5 fwd]
// [h5 fwd end]
// [h6 fwd]
// [h6 fwd end]
// [h7 fwd]
// [h7 fwd end]
// [h8 fwd]
// [h8 fwd end]

class IScriptPort {
public:
    virtual ~IScriptPort() = default;
    // [h2]
    // Calls a FUNCTION by atom on the calling thread's machine: 1 when it ran to its end.
    virtual int CallFunction(uint32_t nAtom, CPoly& result, uint32_t nArgs, const CPoly* pArgs) = 0;
    // Without arguments; a missing routine is reported and answers NIL.
    virtual void RunFunction(uint32_t nAtom, CPoly& result) = 0;
    // Whether the program's source store holds the item; false without a store.
    virtual bool IsSource(uint32_t nKind, uint32_t nAtom, const char* pszClass) = 0;
    // Runs a text on a thread of its own: the thread's handle, 0 when nothing started.
    virtual int64_t ExecStringOnThread(const char* pChars, uint32_t nLength) = 0;
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// The answers while the owner is not installed.
class CNullScriptPort : public IScriptPort {
public:
    // [h2]
    int CallFunction(uint32_t, CPoly&, uint32_t, const CPoly*) override { return 0; }
    void RunFunction(uint32_t, CPoly&) override {}
    bool IsSource(uint32_t, uint32_t, const char*) override { return false; }
    int64_t ExecStringOnThread(const char*, uint32_t) override { return 0; }
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IScriptPort> InstallScriptPort(std::shared_ptr<IScriptPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IScriptPort> ScriptPort();
bool ScriptPortInstalled();
