/*
 * Binds a script class to an HTML dialog window. Create puts the dialog in the handle table, makes
 * the soul by compiling and running a small FUNCTION, and keeps the soul's known methods in slots.
 * CreateWindow then asks those methods for caption, address and place and hands the answers to the
 * installed maker. The window reports back through SetWindow and WindowGone, and Release ends the
 * dialog's life as a script object. The current handle and the list of dialogs have no lock, so
 * dialogs must stay on the main thread.
 */
#include "net/coop/HtmlDlg.h"

#include <cctype>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#include "base/errors/LogFile.h"
#include "platform/process/HandleTable.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Entity.h"
#include "script/compiler/Routine.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimMachine.h"

namespace {

// The order must match ESoulMethod: slot i of m_methods is filled by name i and read by the enum
// value, so a swap would run the wrong method.
constexpr const char* kSoulMethodNames[CTROLMHtmlDlg::kSoulMethods] = {
    "Initialize", "GetTitle", "GetURL",   "GetWidth", "GetHeight",
    "GetLeft",    "GetTop",   "OnCreate", "OnClose"};

// Guards only the maker. CreateWindow calls a copy after unlocking, so a maker may install another
// one without a deadlock.
std::mutex g_makerLock;
HtmlDlgWndMaker g_fnMaker;

// Main thread only, as every dialog operation.
uint32_t g_nCurrent = 0;
// Every dialog made, for the module's end; the released ones drop out there.
std::vector<std::weak_ptr<CTROLMHtmlDlg>> g_dialogs;

// The class name goes into the soul's FUNCTION text as it is: only a name can stand there, so
// that no text of a script's choosing becomes code.
bool IsClassName(const std::string& strName) {
    if (strName.empty() || std::isdigit(uint8_t(strName[0]))) return false;
    for (unsigned char ch : strName)
        if (!std::isalnum(ch) && ch != '_') return false;
    return true;
}

}  // namespace

HtmlDlgWndMaker SetHtmlDlgWndMaker(HtmlDlgWndMaker fnMaker) {
    std::lock_guard lock(g_makerLock);
    std::swap(g_fnMaker, fnMaker);
    return fnMaker;
}

// Asked each time: the symbol table may be made anew by a later start of the script system.
uint32_t HtmlDlgClassAtom() { return Symbols.Add("HtmlDlg"); }

std::shared_ptr<CTROLMHtmlDlg> HtmlDlgOf(const CPoly& value) {
    if (value.Tag() != kPolyPointer || value.PtrClass() != HtmlDlgClassAtom()) return nullptr;
    return platform::HandleTable().Get<CTROLMHtmlDlg>(value.PtrValue(), HtmlDlgClassAtom());
}

std::shared_ptr<CTROLMHtmlDlg> CurrentHtmlDlg() {
    if (!g_nCurrent) return nullptr;
    return platform::HandleTable().Get<CTROLMHtmlDlg>(g_nCurrent, HtmlDlgClassAtom());
}

CTROLMHtmlDlg::CTROLMHtmlDlg(uint32_t nHandle, std::string strClassName)
    : m_nHandle(nHandle), m_strClassName(std::move(strClassName)) {}

CTROLMHtmlDlg::~CTROLMHtmlDlg() = default;

std::shared_ptr<CTROLMHtmlDlg> CTROLMHtmlDlg::Create(const std::string& strClassName) {
    // The handle names the dialog in its soul's FUNCTION, so it comes first.
    std::shared_ptr<CTROLMHtmlDlg> pDlg(new CTROLMHtmlDlg(0, strClassName));
    pDlg->m_nHandle = platform::HandleTable().Add(HtmlDlgClassAtom(), pDlg);
    if (!pDlg->m_nHandle) return nullptr;
    // Done before CreateSoul, so functions that Initialize calls without naming a dialog can
    // already find this one when no other is current.
    if (!CurrentHtmlDlg()) g_nCurrent = pDlg->m_nHandle;
    std::erase_if(g_dialogs, [](const auto& p) { return p.expired(); });
    g_dialogs.push_back(pDlg);
    pDlg->CreateSoul();
    return pDlg;
}

CPoly CTROLMHtmlDlg::Value() const { return CPoly::Pointer(m_nHandle, HtmlDlgClassAtom()); }

// Builds the soul from text: for handle 0x1a and class Board the source is FUNCTION _1a(pHtmlDlg),
// which makes Board{}, connects it to the dialog's POINTER and returns it. A bad name, a compile
// error or an exception from the run leaves the slots unbound, and the dialog goes on with default
// answers.
void CTROLMHtmlDlg::CreateSoul() {
    if (!IsClassName(m_strClassName)) {
        DebugLogF("C CTROLMHtmlDlg::CreateSoul %.100s\n", m_strClassName.c_str());
        return;
    }
    char szHead[64];
    std::snprintf(szHead, sizeof szHead, "FUNCTION _%x(pHtmlDlg)\n", m_nHandle);
    const std::string strText = std::string(szHead) + "LOCAL oRet := " + m_strClassName +
                                "{}\nIF oRet = NIL\nRETURN NIL\nENDIF\n" +
                                "oRet.Connect(pHtmlDlg)\nRETURN oRet\n";
    try {
        auto pRoutine = std::make_shared<Routine>();
        CompilerOptionBlock options = CompilerUserOptions;
        // Our own text: a missing class is no reason for boxes or the source editor.
        options[kOptQuiet] = 1;
        options[kOptRefresh] = kRefreshStoreCompiled;
        bool bCompiled = false;
        {
            CCompiler c(options);
            bCompiled = CompileFunction(c, strText.c_str(), *pRoutine, nullptr) && !c.m_nErrors &&
                        pRoutine->m_pCode;
        }
        if (bCompiled) {
            RuntimeThread& thread = CurrentRuntimeThread();
            const CPoly arg = Value();
            // The answer lands in the rooted soul value, which RefreshSoulMethods reads next, so
            // the two calls cannot change places.
            SimCallRoutine(pRoutine->Code(), *m_frame[0], 1, &arg, thread);
            RefreshSoulMethods();
        }
    } catch (...) {
        DebugLogF("C CTROLMHtmlDlg::CreateSoul %.100s\n", m_strClassName.c_str());
    }
    if (HasMethod(kInitialize)) {
        CPoly result;
        CallMethod(m_methods[kInitialize].m_pCode, result);
    }
}

// Each slot is cleared before its lookup, so a missing method or a throwing lookup leaves it
// unbound instead of holding old code. A class without the method still counts as success; only an
// exception gives false.
bool CTROLMHtmlDlg::RefreshSoulMethods() {
    bool bOk = true;
    const CPoly& soul = Soul();
    CScriptClass* pClass = soul.Tag() == kPolyInstance ? ClassRecord(soul.ClassRecord()) : nullptr;
    for (uint32_t i = 0; i < kSoulMethods; ++i) {
        m_methods[i] = {};
        try {
            if (!pClass) continue;
            const CCell* pCode = pClass->GetMethod(Symbols.Add(kSoulMethodNames[i]));
            if (pCode) m_methods[i] = {pCode, RoutineOwner(pCode)};
        } catch (...) {
            DebugLogF("C CTROLMHtmlDlg::RefreshSoulMethods %s\n", kSoulMethodNames[i]);
            bOk = false;
        }
    }
    return bOk;
}

// Runs the code with the soul as its object and no arguments. Without code the result stays as
// passed in, so callers hand in a fresh value.
bool CTROLMHtmlDlg::CallMethod(const CCell* pCode, CPoly& result) {
    if (!pCode) return false;
    // Keeps the soul and the dialog whatever the method does to either.
    std::shared_ptr<CTROLMHtmlDlg> pKeep = shared_from_this();
    RuntimeThread& thread = CurrentRuntimeThread();
    CPolyRoot value(thread, CPoly{});
    const CPoly self = Soul();
    const bool bReturned = SimCallMethod(pCode, value.Value(), 0, &self, thread) != 0;
    result = value.Value();
    return bReturned;
}

std::optional<std::string> CTROLMHtmlDlg::SoulText(ESoulMethod method) {
    CPoly result;
    if (!CallMethod(m_methods[method].m_pCode, result)) return std::nullopt;
    if (result.IsNil()) return std::string();
    if (result.Tag() == kPolyString) return std::string(result.Chars(), result.Length());
    return std::string(result.AsText());
}

// -1 is also the default in CHtmlDlgWndSpec, so an unbound GetWidth leaves the width as if never
// set.
int32_t CTROLMHtmlDlg::SoulInt(ESoulMethod method) {
    CPoly result;
    if (!CallMethod(m_methods[method].m_pCode, result)) return -1;
    return result.AsInt();
}

// An OnClose that does not reach its RETURN counts as -1 and so keeps the window open, as does an
// answer such as 0.
bool CTROLMHtmlDlg::AllowsClose() {
    if (!HasMethod(kOnClose)) return true;
    return SoulInt(kOnClose) == 1;
}

void CTROLMHtmlDlg::CallByName(const std::string& strMethod) {
    const CPoly& soul = Soul();
    if (soul.Tag() != kPolyInstance || strMethod.empty()) return;
    CScriptClass* pClass = ClassRecord(soul.ClassRecord());
    if (!pClass) return;
    try {
        const CCell* pCode = pClass->GetMethod(Symbols.Add(strMethod.c_str()));
        if (!pCode) return;
        // The code stays while it runs, even when the method is compiled anew meanwhile.
        std::shared_ptr<Routine> pOwner = RoutineOwner(pCode);
        CPoly result;
        CallMethod(pCode, result);
    } catch (...) {
        DebugLogF("C CTROLMHtmlDlg::CallByName %.100s\n", strMethod.c_str());
    }
}

bool CTROLMHtmlDlg::CreateWindow() {
    CHtmlDlgWndSpec spec;
    spec.m_strTitle = SoulText(kGetTitle).value_or("");
    std::string strUrl = SoulText(kGetURL).value_or("");
    if (!strUrl.empty()) spec.m_address = std::move(strUrl);
    spec.m_nLeft = SoulInt(kGetLeft);
    spec.m_nTop = SoulInt(kGetTop);
    spec.m_nWidth = SoulInt(kGetWidth);
    spec.m_nHeight = SoulInt(kGetHeight);
    HtmlDlgWndMaker fnMaker;
    {
        std::lock_guard lock(g_makerLock);
        fnMaker = g_fnMaker;
    }
    // The returned pointer only tells success; the window itself enters the dialog through
    // SetWindow. On failure Release gives up the table's share, so the caller must hold one of its
    // own across this call.
    IHtmlDlgWnd* pWindow = fnMaker ? fnMaker(shared_from_this(), spec) : nullptr;
    if (pWindow) return true;
    Release();
    return false;
}

void CTROLMHtmlDlg::SetWindow(IHtmlDlgWnd* pWindow) {
    // Stored before OnCreate runs, so that the script can already change the window through the
    // dialog.
    m_pWindow = pWindow;
    if (HasMethod(kOnCreate)) {
        CPoly result;
        CallMethod(m_methods[kOnCreate].m_pCode, result);
    }
}

void CTROLMHtmlDlg::WindowGone() {
    // Cleared first, because Release may destroy this object.
    m_pWindow = nullptr;
    Release();
}

// A second call does nothing, since the handle is already 0. When the current dialog goes, no
// other takes its place until the next Create.
void CTROLMHtmlDlg::Release() {
    if (!m_nHandle) return;
    const uint32_t nHandle = m_nHandle;
    m_nHandle = 0;
    if (g_nCurrent == nHandle) g_nCurrent = 0;
    // May drop the last share: nothing of this object is used after it.
    platform::HandleTable().Free(nHandle);
}

void HtmlDlgReleaseAll() {
    std::vector<std::weak_ptr<CTROLMHtmlDlg>> dialogs;
    // Swapped out first, so a dialog made during the teardown changes the new list and not the one
    // being walked.
    dialogs.swap(g_dialogs);
    for (const std::weak_ptr<CTROLMHtmlDlg>& weak : dialogs) {
        std::shared_ptr<CTROLMHtmlDlg> pDlg = weak.lock();
        if (!pDlg) continue;
        if (IHtmlDlgWnd* pWindow = pDlg->Window())
            pWindow->DestroyNow();
        else
            pDlg->Release();
    }
}
