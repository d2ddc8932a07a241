/*
 * Answers the base layer's script services, mostly by forwarding a call to the free function of
 * the script machine that does the work. InstallScriptSystemPort puts one shared object in place
 * as the script port, and RemoveScriptSystemPort puts null there instead. The object holds no
 * state of its own, and where a call needs a RuntimeThread it takes the current one when the call
 * is made.
 */
#include "script/sysfuncs/core/ScriptSystemPort.h"

#include "script/compiler/Akasha.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/host/HtmlAskCall.h"


#include "script/compiler/Akasha.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/machine/RunTimeText.h"


#include "script/sysfuncs/host/TimeSysfuncs.h"













void CScriptSystemPort::LogAll() {
    // The symbol table must already reach past this fixed atom, otherwise there is no name to look
    // up yet and the call does nothing.
    if (Symbols.Count() <= kAtomLogAll) return;
    RuntimeThread& thread = CurrentRuntimeThread();
    // A thread that never ran script code has no machine to call it on.
    if (!thread.m_pGlobalPage || !TheAkasha()) return;
    // A program that defines no routine under this atom is left alone, so the call below never
    // meets an empty entry.
    CRoutineTable* pTable = RoutineTable();
    if (!pTable || !pTable->Get(kAtomLogAll)) return;
    CPoly arg = CPoly::Bool(0);
    CPoly result;
    SimCallFunction(kAtomLogAll, result, 1, &arg, thread);
}

int CScriptSystemPort::ScriptThreadCount() { return int(ThreadCount()); }

bool CScriptSystemPort::CallHtmlAskRoutine(uint32_t nRoutine, const CHtmlAskValue& value,
                                           int32_t nValue) {
    return HtmlAskCallRoutine(nRoutine, value, nValue);
}

std::string CScriptSystemPort::AnalyzeCallStack(const char* pszText, size_t nRoom) {
    return AnalyzeScriptCallStack(pszText, nRoom);
}

void CScriptSystemPort::RunTimeError(const char* pszText) { RTError(pszText); }


int CScriptSystemPort::CallFunction(uint32_t nAtom, CPoly& result, uint32_t nArgs,
                                    const CPoly* pArgs) {
    return SimCallFunction(nAtom, result, nArgs, pArgs, CurrentRuntimeThread());
}

void CScriptSystemPort::RunFunction(uint32_t nAtom, CPoly& result) {
    SimRunFunction(nAtom, result);
}

bool CScriptSystemPort::IsSource(uint32_t nKind, uint32_t nAtom, const char* pszClass) {
    // The local shared pointer keeps the store alive for the length of the question; without a
    // store the answer is false.
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    return pStore && pStore->IsSource(nKind, nAtom, pszClass) != 0;
}

int64_t CScriptSystemPort::ExecStringOnThread(const char* pChars, uint32_t nLength) {
    // The leading :: picks the free function; without it the method would call itself without end.
    return ::ExecStringOnThread(pChars, nLength);
}


std::string CScriptSystemPort::TimeFormat() { return ::TimeFormat(); }












void InstallScriptSystemPort() { InstallScriptPort(std::make_shared<CScriptSystemPort>()); }

void RemoveScriptSystemPort() { InstallScriptPort(nullptr); }
