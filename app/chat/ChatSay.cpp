#include "app/chat/ChatSay.h"

#include <atomic>

#include "actors/world/PuppetMaster.h"
#include "base/errors/AppException.h"
#include "base/ports/WindowsPort.h"
#include "base/program/AppHooks.h"
#include "platform/threads/Thread.h"
#include "scene/SceneEnter.h"
#include "scene/plugin/RendererBinding.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimMachine.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "script/sysfuncs/shell/ShellCalls.h"
#include "spaces/vhcall/VhHooks.h"

namespace {

constexpr const char* kTagHookName = "OwnerTagHook";
// The say is sent to the main thread as a task of its own, with no window message behind it.
constexpr uint32_t kOwnerSayTask = 0;

std::atomic<uint32_t> g_nTagHook{0};

// The view belongs to the main thread: another thread hands its line there, where the view is
// looked for when the line arrives.
void LogLine(const std::string& strText, int32_t nKind) {
    std::shared_ptr<IWindowsPort> pWindows = WindowsPort();
    if (!platform::IsMainThread()) {
        pWindows->LogViewPostRecord(strText, 0, nKind, 0);
        return;
    }
    if (pWindows->LogViewWindow()) pWindows->LogViewAddLines(strText, 0, nKind, 0);
}

// A hook FUNCTION with the line as its last argument, in the calling thread's heap. The result
// starts as NIL, so a missing routine or a failed call lets the line go on.
CPoly CallWithLine(uint32_t nHook, const CPoly* pFirst, const std::string& strLine) {
    RuntimeThread& thread = CurrentRuntimeThread();
    CPolyRoot text(thread, sim::NewStringCopy(thread, strLine.data(), uint32_t(strLine.size())));
    CPolyRoot result(thread, CPoly::Nil());
    if (pFirst) {
        const CPoly args[2] = {*pFirst, text.Value()};
        SimCallFunction(nHook, result.Value(), 2, args, thread);
    } else {
        SimCallFunction(nHook, result.Value(), 1, &text.Value(), thread);
    }
    return result.Value();
}

// Runs "!expression" or ".statement" and logs the result's text.
void RunInternalCommand(const std::string& strLine) {
    const size_t nFrom = strLine[0] == '!' ? 1 : 0;
    RuntimeThread& thread = CurrentRuntimeThread();
    CPolyRoot result(thread, CPoly::Nil());
    ExecString(strLine.data() + nFrom, uint32_t(strLine.size() - nFrom), result.Value());
    LogLine(result->AsText(), kChatLogInternal);
}

// The text-input hook's verdict: NIL and TRUE let the line go on.
bool InputHookLets(const std::string& strLine) {
    const uint32_t nHook = VhHookRoutine(EVhHook::TextInput);
    if (!nHook) return true;
    CPoly verdict = CallWithLine(nHook, nullptr, strLine);
    if (verdict.IsNil()) return true;
    if (verdict.Tag() == kPolyBool) return verdict.Word() != 0;
    verdict.TypeError(kPolyBool);
    return false;
}

}  // namespace

void BreakChatLine(std::string& strLine, bool bPluginBound) {
    int32_t nColumn = 0;
    for (char& c : strLine) {
        ++nColumn;
        if (c == '|')
            c = '\n';
        else if (!bPluginBound && c == ' ' && nColumn >= kChatBreakColumn)
            c = '\n';
        if (c == '\n') nColumn = 0;
    }
}

std::vector<std::string> ChatLineTags(std::string_view line) {
    std::vector<std::string> tags;
    size_t nAt = 0;
    while ((nAt = line.find('<', nAt)) != std::string_view::npos) {
        const size_t nClose = line.find('>', nAt + 1);
        if (nClose == std::string_view::npos) break;
        if (nClose > nAt + 1) tags.emplace_back(line.substr(nAt + 1, nClose - nAt - 1));
        nAt = nClose + 1;
    }
    return tags;
}

void ChatSayText(std::string& strLine) {
    // While another house is being entered nothing may be said at all.
    if (SceneLocation().bRemoteEntry) return;
    LogLine(strLine, kChatLogOwnLine);

    if (UserProfileActive.load() && ShowInternal.load() != 0 && !strLine.empty() &&
        (strLine[0] == '.' || strLine[0] == '!')) {
        RunInternalCommand(strLine);
        return;
    }

    if (!InputHookLets(strLine)) return;

    BreakChatLine(strLine, RendererPlugin() != nullptr);

    if (const uint32_t nChatHook = VhHookRoutine(EVhHook::Chat)) {
        // A null actor stands for the user's own, as the puppets' chat passes theirs.
        const CPoly self = CPoly::Pointer(0, kAtomActor);
        CallWithLine(nChatHook, &self, strLine);
    }

    // The balloon and the peer links belong to the main thread.
    RunOnMainThread([&] { OwnerSayText(strLine.c_str()); }, kOwnerSayTask);

    const uint32_t nTagHook = g_nTagHook.load();
    if (!nTagHook) return;
    for (const std::string& strTag : ChatLineTags(strLine)) CallWithLine(nTagHook, nullptr, strTag);
}

int ChatSayInit() {
    g_nTagHook = Symbols.Add(kTagHookName);
    return 1;
}
