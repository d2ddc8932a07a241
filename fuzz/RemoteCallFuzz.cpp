// Call texts arrive from peers: whatever the text, the scanners stay inside it and the call runs
// one of the stand-in routines or is refused.
//
// Input: the call text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "actors/world/PuppetMaster.h"
#include "actors/world/RemoteCall.h"
#include "fuzz/ScriptSystemFuzzStart.h"
#include "script/compiler/Routine.h"
#include "script/runtime/DynMemory.h"
#include "script/sysfuncs/machine/RunTimeText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartScriptSystemOnce();
    static const bool bRoutines = [] {
        CRemoteCallRoutines& routines = RemoteCallRoutines();
        routines.pFurnMenu = CompileString("1", 1);
        routines.pGameMode = CompileString("2", 1);
        routines.pWavPlayFile = CompileString("3", 1);
        return routines.pFurnMenu && routines.pGameMode && routines.pWavPlayFile;
    }();
    if (!bRoutines) abort();
    // A copy of exactly the input, so that a read past its end is caught.
    const std::string strText(reinterpret_cast<const char*>(data), size);
    RemoteCall(strText);
    const char* const pEnd = strText.c_str() + strText.size();
    CPolyRoot value;
    uint32_t nCount = 0;
    const char* p = strText.c_str();
    if (ScanArrayArg(p, value.Value(), nCount, kRemoteListMax) && nCount > kRemoteListMax) abort();
    if (p > pEnd) abort();
    p = strText.c_str();
    ReadQuotedArg(p, value.Value());
    if (p > pEnd) abort();
    p = strText.c_str();
    ScanBoolArg(p, value.Value());
    if (p > pEnd) abort();
    return 0;
}
