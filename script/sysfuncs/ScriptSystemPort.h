#pragma once

// The script machine's answers to the base services, installed by ScriptSystemInit.
#include "base/ports/ScriptPort.h"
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

class CScriptSystemPort : public CNullScriptPort {
public:
    // [h1]
    void LogAll() override;
    int ScriptThreadCount() override;
    bool CallHtmlAskRoutine(uint32_t nRoutine, const CHtmlAskValue& value, int32_t nValue) override;
    // As the machine alone answers them (CMachineScriptPort).
    std::string AnalyzeCallStack(const char* pszText, size_t nRoom) override;
    void RunTimeError(const char* pszText) override;
    // [h1 end]
    // [h2]
    int CallFunction(uint32_t nAtom, CPoly& result, uint32_t nArgs, const CPoly* pArgs) override;
    void RunFunction(uint32_t nAtom, CPoly& result) override;
    bool IsSource(uint32_t nKind, uint32_t nAtom, const char* pszClass) override;
    int64_t ExecStringOnThread(const char* pChars, uint32_t nLength) override;
    // [h2 end]
    // [h3]
    std::string TimeFormat() override;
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

void InstallScriptSystemPort();
void RemoveScriptSystemPort();
