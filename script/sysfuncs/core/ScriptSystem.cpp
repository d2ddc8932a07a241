#include "script/sysfuncs/core/ScriptSystem.h"
#include "script/sysfuncs/core/ScriptSystemPort.h"

#include "script/sysfuncs/host/ComDispatch.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "base/program/ProgramExit.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/Tone.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Expression.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/Extern.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/graphics/GDCall.h"
#include "script/sysfuncs/host/HtmlAskCall.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "script/sysfuncs/core/ScriptSystemPort.h"
#include "script/sysfuncs/shell/ShellCalls.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/shell/TimerSysfuncs.h"
#include "script/sysfuncs/shell/UISysfuncs.h"

namespace {

// How far the start came, so that the exit ends exactly what started.
enum class EStage { None, Symbols, Classes, Sysfuncs, Routines, Compiler, Machine, ComDispatch };
EStage g_stage = EStage::None;
bool g_bStore = false;

// What the wiring installed over, given back at the exit.
CompilerRoutineLookup g_prevRoutineLookup;

void InstallHooks() {
    // The parser binds a call to a FUNCTION that is compiled already; whether an unknown one is
    // compiled first is the code generator's choice (EARLYFUNC).
    g_prevRoutineLookup = SetCompilerRoutineLookup([](uint32_t nAtom) -> const Routine* {
        CRoutineTable* pTable = RoutineTable();
        return pTable ? pTable->Find(nAtom) : nullptr;
    });
}

void RemoveHooks() {
    SetCompilerRoutineLookup(std::move(g_prevRoutineLookup));
    g_prevRoutineLookup = nullptr;
}

bool Fail(std::string& strError, const char* pszReason) {
    strError = pszReason;
    return false;
}

}  // namespace

bool ScriptSystemInit(const CScriptSystemOptions& options, std::string& strError) {
    if (g_stage != EStage::None) return Fail(strError, "the script system is running already");
    auto step = [&options](const char* pszName) {
        if (options.m_fnStep) options.m_fnStep(pszName);
    };
    step("SymDictInit");
    if (!SymbolsInit()) return Fail(strError, "cannot create the symbol dictionary");
    g_stage = EStage::Symbols;
    // Lower code calls scripts through the port; a test's fake stays.
    if (!ScriptPortInstalled()) InstallScriptSystemPort();
    // The system ends as one piece in the dictionary's place among the program's exit steps, so
    // that the dictionary saves its sizes while the settings still work.
    RegisterExitStep(EExitStep::Symbols, ScriptSystemExit);
    step("ClassTable");
    if (!ClassTableInit()) return Fail(strError, "cannot create the class table");
    g_stage = EStage::Classes;
    step("FixedSymbols");
    if (!SyscallInit()) return Fail(strError, "cannot register the system functions");
    g_stage = EStage::Sysfuncs;
    if (options.m_fnTables && !options.m_fnTables())
        return Fail(strError, "cannot register the system functions");
    // The modules with tables of their own register after the general tables.
    step("GDCallInit");
    GDCallInit();
    step("UIFuncInit");
    UIFuncInit();
    if (options.m_fnCaches && !options.m_fnCaches())
        return Fail(strError, "cannot create the caches");
    // The routine table, then the compiler after the registry (it looks up the records it keeps
    // at hand) and before the machine; the compiler installs the tables' compile hooks.
    step("RoutineTable");
    if (!RoutineTableInit()) return Fail(strError, "cannot create the routine table");
    g_stage = EStage::Routines;
    step("CompilerInit");
    if (!CompilerInit()) return Fail(strError, "cannot start the compiler");
    InstallHooks();
    g_stage = EStage::Compiler;
    step("SimInit");
    if (!SimInit()) return Fail(strError, "cannot start the script machine");
    g_stage = EStage::Machine;
    InstallHtmlAskCall();
    // Run-time text compiles for StringExec and the store's exec lines.
    RunTimeTextInit();
    InstallScriptSystemPort();
    if (options.m_bOpenStore) step("AkashaInit");
    if (options.m_bOpenStore &&
        !ScriptSystemOpenStore(options.m_store, options.m_strPattern, strError))
        return false;
    // COM dispatch last: opening the store compiles nothing, so no script meets its table
    // missing.
    step("ComDispatchInit");
    ComDispatchInit();
    RegisterExitStep(EExitStep::ComDispatch, [] { ComDispatchExit(); });
    g_stage = EStage::ComDispatch;
    return true;
}

bool ScriptSystemOpenStore(const std::filesystem::path& store, const std::string& strPattern,
                           std::string& strError) {
    if (g_stage < EStage::Machine) return Fail(strError, "the script system is not running");
    std::string strPath = store.empty() ? std::string() : store.string();
    if (!AkashaInit(strPath.empty() ? nullptr : strPath.c_str(), strPattern.c_str()))
        return Fail(strError, "cannot open the source store");
    g_bStore = true;
    return true;
}

void ScriptSystemExit() {
    if (g_stage == EStage::None) return;
    // No script thread may run into a module that is gone.
    if (g_stage >= EStage::Machine) {
        RemoveHtmlAskCall();
        SimJoinThreads();
        RemoveScriptSystemPort();
        // The timers hold shares of their code, which goes with the routines.
        ScriptTimersExit();
        RunTimeTextExit();
        // Only scripts sound tones; the output they opened closes with them.
        platform::ToneExit();
    }
    if (g_stage >= EStage::ComDispatch) ComDispatchExit();
    if (g_bStore) AkashaExit();
    g_bStore = false;
    if (g_stage >= EStage::Machine) {
        // The dictionary's shared copies live in the C heap, outside every thread's heap.
        DictExternClear();
        SimExit();
    }
    if (g_stage >= EStage::Routines) RoutineTableExit();
    if (g_stage >= EStage::Compiler) {
        RemoveHooks();
        CompilerExit();
    }
    if (g_stage >= EStage::Sysfuncs) {
        UIFuncExit();
        GDCallExit();
        SyscallExit();
    }
    // The media devices' renderer ends once the play functions have closed their devices.
    platform::MediaExit();
    if (g_stage >= EStage::Classes) ClassTableExit();
    SymbolsExit();
    g_stage = EStage::None;
}
