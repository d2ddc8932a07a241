#include "script/sysfuncs/ScriptSystemPort.h"
// [h2 includes]
#include "script/compiler/Akasha.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/RunTimeText.h"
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

// [h2]
int CScriptSystemPort::CallFunction(uint32_t nAtom, CPoly& result, uint32_t nArgs,
                                    const CPoly* pArgs) {
    return SimCallFunction(nAtom, result, nArgs, pArgs, CurrentRuntimeThread());
}

void CScriptSystemPort::RunFunction(uint32_t nAtom, CPoly& result) {
    SimRunFunction(nAtom, result);
}

bool CScriptSystemPort::IsSource(uint32_t nKind, uint32_t nAtom, const char* pszClass) {
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    return pStore && pStore->IsSource(nKind, nAtom, pszClass) != 0;
}

int64_t CScriptSystemPort::ExecStringOnThread(const char* pChars, uint32_t nLength) {
    return ::ExecStringOnThread(pChars, nLength);
}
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

void InstallScriptSystemPort() { InstallScriptPort(std::make_shared<CScriptSystemPort>()); }

void RemoveScriptSystemPort() { InstallScriptPort(nullptr); }
