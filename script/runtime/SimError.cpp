#include "script/runtime/SimError.h"

#include <cstring>
#include <utility>

#include "base/AppException.h"
#include "base/AppHooks.h"
#include "base/ErrorReport.h"
#include "base/Format.h"
#include "base/LogFile.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimInternal.h"

namespace {

RoutineInfoHook g_fnRoutineInfo;

// Header texts are cut here, like the fixed buffers they are written for.
constexpr size_t kHeaderRoom = 374;
constexpr size_t kSummaryRoom = 383;
constexpr size_t kTextRoom = 512;

}  // namespace

RoutineInfoHook SetRoutineInfoHook(RoutineInfoHook fnHook) {
    return std::exchange(g_fnRoutineInfo, std::move(fnHook));
}

bool GetRoutineInfo(const CCell* pCode, CRoutineInfo& info) {
    info = {};
    return pCode && g_fnRoutineInfo && g_fnRoutineInfo(pCode, info);
}

const char* SourceKindName(uint32_t nKind) {
    switch (nKind) {
    case 1: return "ACTION";
    case 2: return "FUNCTION";
    case 4: return "ON";
    default: return "";
    }
}

uint32_t RoutineLineOf(const CCell* pCode, const CCell* pCell, bool& bCurrent) {
    bCurrent = false;
    CRoutineInfo info;
    if (!GetRoutineInfo(pCode, info)) return 0;
    bCurrent = info.m_bCurrent && (info.m_nKind == 1 || info.m_nKind == 2 || info.m_nKind == 4);
    intptr_t d = reinterpret_cast<const char*>(pCell) - reinterpret_cast<const char*>(pCode);
    if (d % intptr_t(kCellSize) != 0 || d < intptr_t(kCellSize) ||
        d >= intptr_t(0x10000 * kCellSize - kCellSize))
        return 0;
    uint32_t nIndex = uint32_t(d / kCellSize) - 1;
    for (uint32_t nLine = info.m_nLines; nLine > 0; --nLine)
        if (info.m_pLines[nLine - 1] <= nIndex) return nLine;
    return 0;
}

namespace {

// "FUNCTION name(12)" and the like for the recorded error location; consumes it.
std::string LocationText(RuntimeThread& thread, const char* pszMessage) {
    const CCell* pCode = sim::FrameCode(thread.m_pErrFrame);
    const CCell* pCell = thread.m_pErrCell;
    thread.m_pErrFrame = nullptr;
    CRoutineInfo info;
    GetRoutineInfo(pCode, info);
    bool bCurrent = false;
    uint32_t nLine = RoutineLineOf(pCode, pCell, bCurrent);
    const char* pszMarker = "";
    if (info.m_bMacro)
        pszMarker = "MACRO";
    else {
        // The source editor's open request belongs to the editor, which is not part of the
        // runtime; nothing here asks for it.
        (void)pszMessage;
        if (!bCurrent) pszMarker = " OLD";
    }
    char text[kHeaderRoom];
    if (info.m_nKind == 4)
        BufPrintFN(text, sizeof text, "%s %s %s(%d)%s", SourceKindName(info.m_nKind),
                   GetAtomText(info.m_nClass), GetAtomText(info.m_nName), int(nLine), pszMarker);
    else
        BufPrintFN(text, sizeof text, "%s %s(%d)%s", SourceKindName(info.m_nKind),
                   GetAtomText(info.m_nName), int(nLine), pszMarker);
    return text;
}

// The FUNCTION LogAll, when it exists, is told of every error.
void CallLogAll(RuntimeThread& thread, const char* pszMessage) {
    if (Symbols.Count() <= kAtomLogAll || !thread.m_pGlobalPage) return;
    const CRoutineHooks& hooks = sim::RoutineHooks();
    if (!hooks.m_fnFunction || !hooks.m_fnFunction(kAtomLogAll)) return;
    CPoly args[2] = {CPoly::Bool(0), CPoly::Bool(std::strstr(pszMessage, "NIL") ? 1 : 0)};
    CPoly result;
    SimCallFunction(kAtomLogAll, result, 2, args, thread);
}

}  // namespace

int RTError(const char* pszMessage) {
    if (!pszMessage) pszMessage = "";
    RuntimeThread& thread = CurrentRuntimeThread();
    std::string strHeader = "RT Error::";
    if (thread.m_pErrFrame) {
        strHeader += LocationText(thread, pszMessage);
    } else {
        strHeader += AnalyzeCallStack("\n", kSummaryRoom);
        DebugLogF("%s\n", strHeader.c_str());
    }
    bool bNotice = pszMessage[0] == '.';
    const char* pszShown = bNotice ? pszMessage + 1 : pszMessage;
    size_t nLength = std::strlen(pszShown);
    if (nLength && pszShown[nLength - 1] == '\n')
        DebugLogF("%s: %s", strHeader.c_str(), pszShown);
    else
        DebugLogF("%s: %s\n", strHeader.c_str(), pszShown);

    CallLogAll(thread, pszMessage);
    // Without a trace log errors would be lost: from now on they are shown.
    if (TraceLogDescriptor() < 0) ShowInternal = 1;

    bool bShow = ShowInternal.load() != 0;
    if (!thread.m_pEntryFrame)
        return bShow ? ShowMessageBox(pszMessage, strHeader.c_str(), kRtNoticeBox) : kNoBox;
    if (bNotice) return bShow ? ShowMessageBox(pszShown, strHeader.c_str(), kRtNoticeBox) : kNoBox;
    if (!bShow) RaiseScriptException(__FILE__, __LINE__);
    int nAnswer = ShowMessageBox(pszMessage, strHeader.c_str(), kRtErrorBox);
    if (nAnswer == kAnswerAbort) RaiseScriptException(__FILE__, __LINE__);
    return nAnswer;
}

void InstallRunTimeErrorReport() {
    SetRunTimeErrorHook([](const char* pszText) { RTError(pszText); });
}

namespace {

std::string Printed(size_t nRoom, const char* pszFormat, auto... args) {
    std::string text(nRoom, '\0');
    BufPrintFN(text.data(), nRoom, pszFormat, args...);
    text.resize(std::strlen(text.c_str()));
    return text;
}

bool Fits(uint32_t nMask, uint32_t nTag) {
    return PolyIsValidTag(nTag) && ((nMask & ~kPolyMaskNil) == 0 || (nTag & nMask) ||
                                    (nTag == kPolyNil && (nMask & kPolyMaskNil)));
}

}  // namespace

std::string ArgErrorText(const char* pszName, const char* pszHelp, const uint32_t* pMasks,
                         uint32_t nMasks, const CPoly* pArgs, uint32_t nArgs) {
    uint32_t nChecked = nMasks < nArgs ? nMasks : nArgs;
    for (uint32_t k = 0; k < nChecked; ++k) {
        uint32_t nTag = pArgs[k].m_nTag;
        if (Fits(pMasks[k], nTag)) continue;
        uint32_t nMask = pMasks[k] & ~kPolyMaskNil;
        if (nMask == 0 || !PolyIsValidTag(nTag))
            return Printed(kTextRoom, "Arg %u for sysfunc '%s' has wrong type %s", k + 1, pszName,
                           PolyTypeName(nTag));
        return Printed(kTextRoom, "Arg %u for sysfunc '%s' has type %s instead of%s\n%s", k + 1,
                       pszName, PolyTypeName(nTag), PolyTypeMaskText(nMask).c_str(), pszHelp);
    }
    return Printed(kTextRoom, "Arg error for sysfunc '%s'", pszName);
}

std::string BinaryOpErrorText(const char* pszOp, const char* pszHelp, uint32_t nLeftMask,
                              uint32_t nRightMask, const CPoly& left, const CPoly& right) {
    if (!Fits(nRightMask, right.m_nTag))
        return Printed(kTextRoom, "Arg %u for sysfunc '%s' has type %s instead of%s\n%s", 2u, pszOp,
                       PolyTypeName(right.m_nTag),
                       PolyTypeMaskText(nRightMask & ~kPolyMaskNil).c_str(), pszHelp);
    if (!Fits(nLeftMask, left.m_nTag))
        return Printed(kTextRoom, "Arg %u for sysfunc '%s' has type %s instead of%s\n%s", 1u, pszOp,
                       PolyTypeName(left.m_nTag),
                       PolyTypeMaskText(nLeftMask & ~kPolyMaskNil).c_str(), pszHelp);
    return Printed(kTextRoom, "Arg 1<->2 mismatch for '%s' with type %s and %s\n%s", pszOp,
                   PolyTypeName(left.m_nTag), PolyTypeName(right.m_nTag), pszHelp);
}

std::string UnaryOpErrorText(const char* pszOp, const char* pszHelp, uint32_t nMask,
                             const CPoly& value) {
    if ((nMask & ~kPolyMaskNil) == 0) return Printed(kTextRoom, "Arg error for '%s'", pszOp);
    return Printed(kTextRoom, "Arg for '%s' has type %s instead of%s\n%s", pszOp,
                   PolyTypeName(value.m_nTag), PolyTypeMaskText(nMask & ~kPolyMaskNil).c_str(),
                   pszHelp);
}

std::string ArrayBoundErrorText(const char* pszName, const char* pszHelp, int32_t nIndex,
                                uint32_t nSize) {
    if (nIndex < 0)
        return Printed(kTextRoom, "Sysfunc '%s' with %u (%d) for array of size %u\n%s", pszName,
                       uint32_t(nIndex), nIndex, nSize, pszHelp);
    return Printed(kTextRoom, "Sysfunc '%s' with %u for array of size %u\n%s", pszName,
                   uint32_t(nIndex), nSize, pszHelp);
}

std::string ArrayNestErrorText(const char* pszName, uint32_t nElementTag, uint32_t nIndex) {
    return Printed(256, "Sysfunc '%s':\n%s instead of ARRAY at [%u]", pszName,
                   PolyTypeName(nElementTag), nIndex);
}

std::string MemberNotFoundText(const char* pszMember, const char* pszClass) {
    return Printed(128, "Member '%s' not found / exported for class '%s'", pszMember, pszClass);
}
