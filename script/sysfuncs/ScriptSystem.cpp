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
enum class EStage { None, Symbols, Classes, Sysfuncs, Compiler, Routines, Machine };
EStage g_stage = EStage::None;
bool g_bStore = false;

// What the wiring installed over, given back at the exit.
CompilerNameListHook g_prevNameList;
CompilerRoutineLookup g_prevRoutineLookup;
CAkashaHooks g_prevAkashaHooks;
RoutineLookupHook g_prevSysfuncLookup;

void InstallHooks() {
    // Misspelt names get their suggestions from the registered system functions; the store adds
    // its own lists over this one when it opens.
    g_prevNameList = SetCompilerNameListHook(
        [](ENameList list, const std::function<bool(std::string_view)>& fnOffer) {
            if (list != ENameList::SystemFunctions) return;
            bool bMore = true;
            SysfuncForEach([&](uint32_t nAtom, const SysfuncRecord&) {
                if (bMore) bMore = fnOffer(GetAtomText(nAtom));
            });
        });
    // The parser binds a call to a FUNCTION that is compiled already; whether an unknown one is
    // compiled first is the code generator's choice (EARLYFUNC).
    g_prevRoutineLookup = SetCompilerRoutineLookup([](uint32_t nAtom) -> const Routine* {
        CRoutineTable* pTable = RoutineTable();
        return pTable ? pTable->Find(nAtom) : nullptr;
    });
    // A FUNCTION's text changed or went: its routine leaves the table, to be compiled again
    // from the store at its next use.
    CAkashaHooks hooks = AkashaHooks();
    g_prevAkashaHooks = hooks;
    hooks.m_fnDropRoutine = [](uint32_t nAtom) {
        if (CRoutineTable* pTable = RoutineTable()) pTable->Remove(nAtom);
    };
    hooks.m_fnDropAllRoutines = [] {
        if (CRoutineTable* pTable = RoutineTable()) pTable->RemoveAll();
    };
    hooks.m_fnProvideRoutine = [](uint32_t nAtom) {
        if (CRoutineTable* pTable = RoutineTable()) pTable->Get(nAtom);
    };
    // The store's progress is the shell's progress dialog, as the script functions show it.
    hooks.m_fnOpenProgress = [](const std::string& strText) { OpenProgressDlg(strText); };
    hooks.m_fnSetProgress = [](int nPos) { SetProgressDlgPos(nPos); };
    hooks.m_fnCloseProgress = [] { ProgressDlgClose(); };
    SetAkashaHooks(std::move(hooks));
}

void RemoveHooks() {
    CAkashaHooks hooks = AkashaHooks();
    hooks.m_fnDropRoutine = std::move(g_prevAkashaHooks.m_fnDropRoutine);
    hooks.m_fnDropAllRoutines = std::move(g_prevAkashaHooks.m_fnDropAllRoutines);
    hooks.m_fnProvideRoutine = std::move(g_prevAkashaHooks.m_fnProvideRoutine);
    hooks.m_fnOpenProgress = std::move(g_prevAkashaHooks.m_fnOpenProgress);
    hooks.m_fnSetProgress = std::move(g_prevAkashaHooks.m_fnSetProgress);
    hooks.m_fnCloseProgress = std::move(g_prevAkashaHooks.m_fnCloseProgress);
    SetAkashaHooks(std::move(hooks));
    g_prevAkashaHooks = {};
    SetCompilerRoutineLookup(std::move(g_prevRoutineLookup));
    SetCompilerNameListHook(std::move(g_prevNameList));
    g_prevRoutineLookup = nullptr;
    g_prevNameList = nullptr;
}

bool Fail(std::string& strError, const char* pszReason) {
    strError = pszReason;
    return false;
}

}  // namespace

bool ScriptSystemInit(const CScriptSystemOptions& options, std::string& strError) {
    if (g_stage != EStage::None) return Fail(strError, "the script system is running already");
    if (!SymbolsInit()) return Fail(strError, "cannot create the symbol dictionary");
    g_stage = EStage::Symbols;
    // Lower code calls scripts through the port; a test's fake stays.
    if (!ScriptPortInstalled()) InstallScriptSystemPort();
    // The system ends as one piece in the dictionary's place among the program's exit steps, so
    // that the dictionary saves its sizes while the settings still work.
    RegisterExitStep(EExitStep::Symbols, ScriptSystemExit);
    if (!ClassTableInit()) return Fail(strError, "cannot create the class table");
    g_stage = EStage::Classes;
    if (!SyscallInit()) return Fail(strError, "cannot register the system functions");
    g_stage = EStage::Sysfuncs;
    if (options.m_fnTables && !options.m_fnTables())
        return Fail(strError, "cannot register the system functions");
    // The modules with tables of their own register after the general tables.
    GDCallInit();
    UIFuncInit();
    if (options.m_fnCaches && !options.m_fnCaches())
        return Fail(strError, "cannot create the caches");
    // The compiler after the registry (it looks up the records it keeps at hand) and before the
    // machine; it installs the tables' compile hooks.
    if (!CompilerInit()) return Fail(strError, "cannot start the compiler");
    InstallHooks();
    ComDispatchInit();
    RegisterExitStep(EExitStep::ComDispatch, [] { ComDispatchExit(); });
    g_stage = EStage::Compiler;
    if (!RoutineTableInit()) return Fail(strError, "cannot create the routine table");
    g_stage = EStage::Routines;
    if (!SimInit()) return Fail(strError, "cannot start the script machine");
    g_stage = EStage::Machine;
    InstallHtmlAskCall();
    // Functions that take a routine argument find FUNCTIONs in the table, compiled on demand;
    // run-time text compiles for StringExec and the store's exec lines.
    g_prevSysfuncLookup = SetRoutineLookupHook([](uint32_t nAtom) -> Routine* {
        CRoutineTable* pTable = RoutineTable();
        return pTable ? pTable->Get(nAtom) : nullptr;
    });
    InstallRunTimeTextHooks();
    InstallScriptSystemPort();
    if (options.m_bOpenStore &&
        !ScriptSystemOpenStore(options.m_store, options.m_strPattern, strError))
        return false;
    return true;
}

bool ScriptSystemOpenStore(const std::filesystem::path& store, const std::string& strPattern,
                           std::string& strError) {
    if (g_stage != EStage::Machine) return Fail(strError, "the script system is not running");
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
        RemoveRunTimeTextHooks();
        SetRoutineLookupHook(std::move(g_prevSysfuncLookup));
        g_prevSysfuncLookup = nullptr;
        // Only scripts sound tones; the output they opened closes with them.
        platform::ToneExit();
    }
    if (g_bStore) AkashaExit();
    g_bStore = false;
    if (g_stage >= EStage::Machine) {
        // The dictionary's shared copies live in the C heap, outside every thread's heap.
        DictExternClear();
        SimExit();
    }
    if (g_stage >= EStage::Routines) RoutineTableExit();
    if (g_stage >= EStage::Compiler) {
        ComDispatchExit();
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
