#pragma once

// The script machine's answers to the base services, installed by ScriptSystemInit.
#include "base/ports/ScriptPort.h"















class CScriptSystemPort : public CNullScriptPort {
public:

    void LogAll() override;
    int ScriptThreadCount() override;
    bool CallHtmlAskRoutine(uint32_t nRoutine, const CHtmlAskValue& value, int32_t nValue) override;
    // As the machine alone answers them (CMachineScriptPort).
    std::string AnalyzeCallStack(const char* pszText, size_t nRoom) override;
    void RunTimeError(const char* pszText) override;


    int CallFunction(uint32_t nAtom, CPoly& result, uint32_t nArgs, const CPoly* pArgs) override;
    void RunFunction(uint32_t nAtom, CPoly& result) override;
    bool IsSource(uint32_t nKind, uint32_t nAtom, const char* pszClass) override;
    int64_t ExecStringOnThread(const char* pChars, uint32_t nLength) override;


    std::string TimeFormat() override;











};

void InstallScriptSystemPort();
void RemoveScriptSystemPort();
