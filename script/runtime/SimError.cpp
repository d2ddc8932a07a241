/*
 * Turns a run-time fault in script code into log lines, hook calls, a message box or a script
 * exception, and words the error messages. RTError takes the location from the frame and cell
 * recorded on the thread, or else has the script port walk the call stack; it then logs, notifies
 * the report hook, calls the script's LogAll and decides how to go on. Both ways find source lines
 * through RoutineLineOf, which needs the routine-info hook: without it every line is 0. The three
 * hooks are globals with no lock, and the text builders keep no state.
 */
#include "script/runtime/SimError.h"

#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "platform/threads/Thread.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/SimInternal.h"

namespace {

RoutineInfoHook g_fnRoutineInfo;
SrcEditRequestHook g_fnSrcEditRequest;
RunTimeReportHook g_fnRunTimeReport;

// Header texts are cut here, like the fixed buffers they are written for.
constexpr size_t kHeaderRoom = 374;
// Room counts the closing NUL, so AnalyzeLevel trims its summary to 382 characters.
constexpr size_t kSummaryRoom = 383;
constexpr size_t kTextRoom = 512;

}  // namespace

// Answers the hook that was set before, so a caller can put it back later; the other two setters
// do the same.
RoutineInfoHook SetRoutineInfoHook(RoutineInfoHook fnHook) {
    return std::exchange(g_fnRoutineInfo, std::move(fnHook));
}

RunTimeReportHook SetRunTimeReportHook(RunTimeReportHook fnHook) {
    return std::exchange(g_fnRunTimeReport, std::move(fnHook));
}

void NotifyRunTimeReport(const std::string& strHeader, const char* pszText) {
    if (g_fnRunTimeReport) g_fnRunTimeReport(strHeader, pszText);
}

SrcEditRequestHook SetSrcEditRequestHook(SrcEditRequestHook fnHook) {
    return std::exchange(g_fnSrcEditRequest, std::move(fnHook));
}

// Does not look at ShowInternal; the reports below test it themselves and call the hook directly.
bool RequestSrcEdit(uint32_t nKind, uint32_t nName, uint32_t nClass, int32_t nLine,
                    const char* pszNote, int32_t nPos1, int32_t nPos2) {
    if (!g_fnSrcEditRequest) return false;
    g_fnSrcEditRequest(nKind, nName, nClass, nLine, pszNote, nPos1, nPos2);
    return true;
}

// Clears info before the hook runs, so with no code block or no hook the caller gets kind 0, atom
// 0 and no lines. LocationText and AnalyzeLevel rely on this where they ignore the answer.
bool GetRoutineInfo(const CCell* pCode, CRoutineInfo& info) {
    info = {};
    return pCode && g_fnRoutineInfo && g_fnRoutineInfo(pCode, info);
}

const char* SourceKindName(uint32_t nKind) {
    switch (nKind) {
        case 1:
            return "ACTION";
        case 2:
            return "FUNCTION";
        case 4:
            return "ON";
        default:
            return "";
    }
}

// pCell is the cell after the instruction in question, as a saved position or a return address is;
// hence the step back by one below. bCurrent is set before the cell is tested, so it is valid even
// when the answer is 0 or pCell is null.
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
    // Only the frame is cleared, since it alone marks a recorded location. If it stayed set, the
    // next error would be reported at this old place.
    thread.m_pErrFrame = nullptr;
    CRoutineInfo info;
    GetRoutineInfo(pCode, info);
    bool bCurrent = false;
    uint32_t nLine = RoutineLineOf(pCode, pCell, bCurrent);
    const char* pszMarker = "";
    if (info.m_bMacro)
        pszMarker = "MACRO";
    else {
        // The editor is asked even when nLine is 0, unlike in AnalyzeLevel; a macro never gets
        // here.
        if (ShowInternal.load() && g_fnSrcEditRequest)
            g_fnSrcEditRequest(info.m_nKind, info.m_nName, info.m_nClass, int32_t(nLine),
                               pszMessage, -1, -1);
        if (!bCurrent) pszMarker = " OLD";
    }
    char text[kHeaderRoom];
    // A method puts its class before its name, as in "ON Class Name(3)"; the other kinds print the
    // name alone.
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
    // The call needs the LogAll atom to be in the table and the thread to have its global page;
    // otherwise the error is reported without it.
    if (Symbols.Count() <= kAtomLogAll || !thread.m_pGlobalPage) return;
    const CRoutineHooks& hooks = sim::RoutineHooks();
    if (!hooks.m_fnFunction || !hooks.m_fnFunction(kAtomLogAll)) return;
    // The script does not get the message itself: the first argument is FALSE, the second tells
    // whether the text contains "NIL".
    CPoly args[2] = {CPoly::Bool(0), CPoly::Bool(std::strstr(pszMessage, "NIL") ? 1 : 0)};
    CPoly result;
    SimCallFunction(kAtomLogAll, result, 2, args, thread);
}

}  // namespace

// Returns only if script may go on or if there is no script call to leave. Notices, marked by a
// leading ".", never raise the script exception here; other errors inside a script call raise it
// when boxes are off or the user answers Abort.
int RTError(const char* pszMessage) {
    if (!pszMessage) pszMessage = "";
    RuntimeThread& thread = CurrentRuntimeThread();
    std::string strHeader = "RT Error::";
    if (thread.m_pErrFrame) {
        strHeader += LocationText(thread, pszMessage);
    } else {
        // Reached without a recorded location. The analysis writes the whole stack to the log and
        // answers a summary that starts with " in "; it is cut again because another port may be
        // installed and need not keep to the room.
        strHeader += ScriptPort()->AnalyzeCallStack("\n", kSummaryRoom).substr(0, kSummaryRoom);
        DebugLogF("%s\n", strHeader.c_str());
    }
    bool bNotice = pszMessage[0] == '.';
    const char* pszShown = bNotice ? pszMessage + 1 : pszMessage;
    size_t nLength = std::strlen(pszShown);
    // The message may bring its own line end; a second one would leave an empty line in the log.
    if (nLength && pszShown[nLength - 1] == '\n')
        DebugLogF("%s: %s", strHeader.c_str(), pszShown);
    else
        DebugLogF("%s: %s\n", strHeader.c_str(), pszShown);
    // Log and hook get the report before LogAll runs, so it is not lost if that script code raises
    // an error of its own.
    NotifyRunTimeReport(strHeader, pszShown);

    CallLogAll(thread, pszMessage);
    // Without a trace log errors would be lost: from now on they are shown.
    if (TraceLogDescriptor() < 0) ShowInternal = 1;

    // Read only after the fallback above, so the error that finds no trace log is itself shown
    // already.
    bool bShow = ShowInternal.load() != 0;
    // Without an entry frame no script call is running that an exception could end, so even a real
    // error gets only the notice box.
    if (!thread.m_pEntryFrame)
        return bShow ? ShowMessageBox(pszMessage, strHeader.c_str(), kRtNoticeBox) : kNoBox;
    if (bNotice) return bShow ? ShowMessageBox(pszShown, strHeader.c_str(), kRtNoticeBox) : kNoBox;
    if (!bShow) RaiseScriptException(__FILE__, __LINE__);
    int nAnswer = ShowMessageBox(pszMessage, strHeader.c_str(), kRtErrorBox);
    if (nAnswer == kAnswerAbort) RaiseScriptException(__FILE__, __LINE__);
    return nAnswer;
}

namespace {

// Formats into a buffer of nRoom bytes and then shrinks the string to the text written. The
// string's own terminator behind the buffer bounds the strlen.
std::string Printed(size_t nRoom, const char* pszFormat, auto... args) {
    std::string text(nRoom, '\0');
    BufPrintFN(text.data(), nRoom, pszFormat, args...);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// An invalid tag never fits. A mask with no type bits, even one with only the NIL bit, takes any
// valid tag; otherwise the tag must share a bit with the mask, or be NIL where the NIL bit is set.
bool Fits(uint32_t nMask, uint32_t nTag) {
    return PolyIsValidTag(nTag) && ((nMask & ~kPolyMaskNil) == 0 || (nTag & nMask) ||
                                    (nTag == kPolyNil && (nMask & kPolyMaskNil)));
}

}  // namespace

std::string ArgTypeErrorText(uint32_t nArg, const char* pszName, uint32_t nTag, uint32_t nMask,
                             const char* pszHelp) {
    // The NIL bit is taken out, so the list of expected types does not mention that NIL would do
    // as well. No space follows "of" in the format; the type list has to bring its own.
    return Printed(kTextRoom, "Arg %u for sysfunc '%s' has type %s instead of%s\n%s", nArg, pszName,
                   PolyTypeName(nTag), PolyTypeMaskText(nMask & ~kPolyMaskNil).c_str(), pszHelp);
}

int32_t FindArgCulprit(const uint32_t* pMasks, uint32_t nMasks, const CPoly* pArgs,
                       uint32_t nArgs) {
    for (uint32_t k = 0; k < nArgs; ++k)
        if (!Fits(k < nMasks ? pMasks[k] : 0, pArgs[k].m_nTag)) return int32_t(k);
    return -1;
}

std::string ArgErrorText(const char* pszName, const char* pszHelp, const uint32_t* pMasks,
                         uint32_t nMasks, const CPoly* pArgs, uint32_t nArgs) {
    int32_t nCulprit = FindArgCulprit(pMasks, nMasks, pArgs, nArgs);
    // All tags fit their masks, so no single argument can be blamed.
    if (nCulprit < 0) return Printed(kTextRoom, "Arg error for sysfunc '%s'", pszName);
    uint32_t k = uint32_t(nCulprit);
    uint32_t nTag = pArgs[k].m_nTag;
    // Past the end of the masks the mask counts as 0, the same rule as in FindArgCulprit; the two
    // must agree. An argument without a mask is then reported without a list of expected types.
    uint32_t nMask = k < nMasks ? pMasks[k] : 0;
    if ((nMask & ~kPolyMaskNil) == 0 || !PolyIsValidTag(nTag))
        return Printed(kTextRoom, "Arg %u for sysfunc '%s' has wrong type %s", k + 1, pszName,
                       PolyTypeName(nTag));
    return ArgTypeErrorText(k + 1, pszName, nTag, nMask, pszHelp);
}

// When each operand fits its own mask, it is the combination that the operator cannot take, and
// the text names both types.
std::string BinaryOpErrorText(const char* pszOp, const char* pszHelp, uint32_t nLeftMask,
                              uint32_t nRightMask, const CPoly& left, const CPoly& right) {
    if (!Fits(nRightMask, right.m_nTag))
        return ArgTypeErrorText(2, pszOp, right.m_nTag, nRightMask, pszHelp);
    if (!Fits(nLeftMask, left.m_nTag))
        return ArgTypeErrorText(1, pszOp, left.m_nTag, nLeftMask, pszHelp);
    return Printed(kTextRoom, "Arg 1<->2 mismatch for '%s' with type %s and %s\n%s", pszOp,
                   PolyTypeName(left.m_nTag), PolyTypeName(right.m_nTag), pszHelp);
}

// Does not test the value against the mask: the caller has already found that it does not fit.
std::string UnaryOpErrorText(const char* pszOp, const char* pszHelp, uint32_t nMask,
                             const CPoly& value) {
    if ((nMask & ~kPolyMaskNil) == 0) return Printed(kTextRoom, "Arg error for '%s'", pszOp);
    return Printed(kTextRoom, "Arg for '%s' has type %s instead of%s\n%s", pszOp,
                   PolyTypeName(value.m_nTag), PolyTypeMaskText(nMask & ~kPolyMaskNil).c_str(),
                   pszHelp);
}

std::string ArrayBoundErrorText(const char* pszName, const char* pszHelp, int32_t nIndex,
                                uint32_t nSize) {
    // A negative index is printed both as the unsigned number and as signed: -1 gives "4294967295
    // (-1)".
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

std::string PtrClassErrorText(uint32_t nArg, const char* pszName, const char* pszHelp,
                              const CPoly& value, uint32_t nExpectedClass) {
    // The class is read only from a real POINTER; for another tag the name stays empty, while the
    // raw value is printed in either case.
    return Printed(kTextRoom,
                   "Arg %u for sysfunc '%s' has PTR '%s' instead of '%s', value is: 0x%x\n%s", nArg,
                   pszName, value.m_nTag == kPolyPointer ? GetAtomText(value.PtrClass()) : "",
                   GetAtomText(nExpectedClass), value.PtrValue(), pszHelp);
}

namespace {

constexpr size_t kArgTextRoom = 256;

// Brings its own leading space, so that a routine without a class leaves no gap in the formats.
std::string ClassText(const CRoutineInfo& info) {
    return info.m_nClass ? std::string(" ") + GetAtomText(info.m_nClass) : std::string();
}

const char* LineMarker(const CRoutineInfo& info, bool bCurrent) {
    return info.m_bMacro ? "MACRO" : bCurrent ? "   " : "OLD";
}

// The values of a frame's arguments as text, joined by ", "; a text too long is cut with ">".
std::string ArgumentText(const CPoly* fp) {
    std::string strText;
    // A byte count that is not one of a frame holds no arguments that could be read.
    uint32_t nBytes = sim::FrameBytes(fp);
    // The lower bound is tested first because the subtraction is unsigned and would wrap for a
    // smaller count.
    if (nBytes < kArgBytesBias || (nBytes - kArgBytesBias) % kValueSize) return strText;
    uint32_t nCount = ArgCount(nBytes);
    for (uint32_t i = 0; i < nCount; ++i) {
        if (i) strText += ", ";
        CStringSpan span = fp[sim::kHeaderSlots + i].AsStringSpan();
        strText.append(span.m_pChars, span.m_nLength);
        // Tested after each whole argument. A text of 300 characters becomes 252 plus ">", and the
        // arguments after it are dropped; one of exactly 253 stays as it is.
        if (strText.size() > kArgTextRoom - 3) {
            strText.resize(kArgTextRoom - 4);
            strText += '>';
            break;
        }
    }
    return strText;
}

// The system functions named by the cells from two before to two after the current cell: a
// handler cell, or an instruction that stands for a system function. Only cells of the code
// block are read; where its length is not known, none after the instruction cell.
std::vector<std::string> SysfuncsNear(const CCell* pCode, const CRoutineInfo& info,
                                      const CCell* pCell) {
    std::vector<std::string> names;
    if (!pCell) return names;
    // The window starts two cells back, but never before the first code cell, so cells in front of
    // the code are not taken for instructions.
    const CCell* pFirst = pCell - 2 < pCode + kCodeEntryCell ? pCode + kCodeEntryCell : pCell - 2;
    // With the code length unknown the window ends before pCell, which leaves at most two cells.
    // With pCell at cell 10 of a block of 12 it covers cells 8 to 11.
    const CCell* pEnd = info.m_nCodeCells ? pCode + info.m_nCodeCells : pCell;
    if (pCell + 3 < pEnd) pEnd = pCell + 3;
    for (const CCell* p = pFirst; p < pEnd; ++p) {
        EOp op = OpFromAddress(p->m_pOp);
        if (op != EOp::Count && *kOpInfo[uint32_t(op)].m_pszSysfunc) {
            names.push_back(kOpInfo[uint32_t(op)].m_pszSysfunc);
            continue;
        }
        // EOp::Count means the cell holds no instruction address; only then is it looked up as a
        // handler. An instruction that stands for no system function is passed over.
        CArgCheck check;
        if (op == EOp::Count &&
            GetSysfuncCheck(p->m_pHandler, check))
            names.push_back(check.m_pszName);
    }
    return names;
}

// One level: the routines from its entry frame in to the innermost frame, each with the line at
// which it called the next; the innermost at pCell, or "(?)" when the cell is not known.
// Answers the summary of the innermost routine.
// Frames of one level listed at most, from either end.
constexpr size_t kOuterFramesListed = 8;
constexpr size_t kInnerFramesListed = 8;

std::string AnalyzeLevel(CPoly* pEntryFrame, CPoly* pInnermost, const CCell* pCell,
                         const char* pszTitle) {
    // Index 0 is the innermost frame and the last index the outermost; the loop below runs
    // backwards to print from the outside in.
    std::vector<CPoly*> frames;
    // Only frames of code blocks that a routine owns are analysed.
    CRoutineInfo owner;
    // The cap ends the walk if a damaged caller chain never reaches the entry frame. Frames
    // without an owner are stepped over, not treated as the end.
    for (CPoly* fp = pInnermost; fp && frames.size() < 0x10000; fp = sim::FrameCaller(fp)) {
        if (GetRoutineInfo(sim::FrameCode(fp), owner)) frames.push_back(fp);
        if (fp == pEntryFrame) break;
    }
    if (frames.empty()) return {};
    // At the top of each pass strArgs holds the arguments of frames[i], so the branch that leaves
    // frames out must move it on too.
    std::string strArgs = ArgumentText(frames.back());
    for (size_t i = frames.size() - 1; i > 0; --i) {
        CPoly* fp = frames[i];
        CPoly* pDeeper = frames[i - 1];
        // A deep stack (a stack overflow) lists its outermost and innermost frames only, so that
        // one report does not push the others out of the trace log.
        size_t nFromOuter = frames.size() - 1 - i;
        // With 20 frames, indices 19 to 12 are listed, 11 to 8 are left out with one line saying
        // 4, and 7 to 0 are listed. Up to 16 frames nothing is left out.
        if (nFromOuter >= kOuterFramesListed && i >= kInnerFramesListed) {
            if (nFromOuter == kOuterFramesListed)
                DebugLogF("    ... %zu frames left out\n",
                          frames.size() - kOuterFramesListed - kInnerFramesListed);
            strArgs = ArgumentText(pDeeper);
            continue;
        }
        const CCell* pCode = sim::FrameCode(fp);
        CRoutineInfo info;
        GetRoutineInfo(pCode, info);
        bool bCurrent = false;
        // The place where this routine stands is the return cell kept in the next deeper frame;
        // RoutineLineOf steps back from it into the call.
        uint32_t nLine = RoutineLineOf(pCode, sim::FrameReturn(pDeeper), bCurrent);
        DebugLogF("%s Line %4u of %s%s %s(%s)\n", LineMarker(info, bCurrent), nLine,
                  SourceKindName(info.m_nKind), ClassText(info).c_str(), GetAtomText(info.m_nName),
                  strArgs.c_str());
        strArgs = ArgumentText(pDeeper);
    }
    const CCell* pCode = sim::FrameCode(frames.front());
    CRoutineInfo info;
    GetRoutineInfo(pCode, info);
    bool bCurrent = false;
    uint32_t nLine = pCell ? RoutineLineOf(pCode, pCell, bCurrent) : 0;
    // Called only for bCurrent; the line stays 0 and is marked "(?)".
    if (!pCell) RoutineLineOf(pCode, nullptr, bCurrent);
    const char* pszUnsure = pCell ? "" : "(?)";
    DebugLogF("%s Line %4u%s of %s%s %s(%s)\n", LineMarker(info, bCurrent), nLine, pszUnsure,
              SourceKindName(info.m_nKind), ClassText(info).c_str(), GetAtomText(info.m_nName),
              strArgs.c_str());
    std::vector<std::string> called = SysfuncsNear(pCode, info, pCell);
    for (const std::string& strName : called) DebugLogF("Call to sysfunc '%s'\n", strName.c_str());
    if (!info.m_bMacro && nLine && ShowInternal.load() && g_fnSrcEditRequest)
        g_fnSrcEditRequest(info.m_nKind, info.m_nName, info.m_nClass, int32_t(nLine), pszTitle, -1,
                           -1);
    const char* pszMark = info.m_bMacro ? "MACRO" : bCurrent ? "" : "OLD";
    std::string strSummary =
        Printed(kSummaryRoom, " in %s%s%s %s(%u)%s", pszUnsure, SourceKindName(info.m_nKind),
                ClassText(info).c_str(), GetAtomText(info.m_nName), nLine, pszMark);
    // A single name is added alone; of several, only the first and last in cell order appear, as "
    // : A - B". The log lines above hold them all.
    if (called.size() == 1) strSummary += " : " + called.front();
    if (called.size() > 1) strSummary += " : " + called.front() + " - " + called.back();
    // The names are added after the formatted part was limited, so the length has to be cut once
    // more.
    if (strSummary.size() >= kSummaryRoom) strSummary.resize(kSummaryRoom - 1);
    return strSummary;
}

}  // namespace

// Saved native entry levels are logged from the oldest on, then the running level; only the
// running one yields the summary, which stays empty when no level runs. pszTitle is not logged but
// goes to the source editor as its note.
std::string AnalyzeScriptCallStack(const char* pszTitle, size_t nRoom) {
    if (!pszTitle) pszTitle = "";
    if (ExitSystem.load()) return {};
    RuntimeThread& thread = CurrentRuntimeThread();
    if (!thread.m_bMachine) {
        DebugLogText("AnalyzeCallStack: no runtime thread (1)\n");
        return {};
    }
    if (!thread.m_pGlobalPage) {
        DebugLogText("AnalyzeCallStack: no runtime thread (2)\n");
        return {};
    }
    // Entries refuse a 17th level, so more saved levels mean the record is broken: the thread
    // cannot go on.
    if (thread.m_nEntries > kMaxSavedEntries) {
        // On the main thread the process is told to abort, and the empty answer counts only if a
        // signal handler returns. On another thread the exception unwinds through the caller, so
        // RTError does not finish its report.
        if (platform::IsMainThread()) {
            DebugLogText("CallStack overflow detected: raise(SIGABRT)\n");
            std::raise(SIGABRT);
            return {};
        }
        DebugLogText("CallStack overflow detected: _endthread()\n");
        throw sim::CScriptThreadEnd{};
    }
    DebugLogText("CallStack:\n");
    for (uint32_t i = 0; i < thread.m_nEntries && i < kMaxSavedEntries; ++i) {
        DebugLogF("%u:\n", i);
        // The level's innermost frame is the one that was running when the next level began.
        CPoly* pNextEntry =
            i + 1 < thread.m_nEntries ? thread.m_entries[i + 1].m_pFrame : thread.m_pEntryFrame;
        // The caller of the next level's entry frame is the frame that was active here. Its exact
        // cell is not known, so the level is analysed with a null cell.
        CPoly* pInnermost = pNextEntry ? sim::FrameCaller(pNextEntry) : nullptr;
        if (pInnermost) AnalyzeLevel(thread.m_entries[i].m_pFrame, pInnermost, nullptr, pszTitle);
    }
    std::string strSummary;
    if (thread.m_pEntryFrame) {
        if (thread.m_nEntries) DebugLogText("Cur:\n");
        // If no current frame was saved, the entry frame stands in, so at least the outermost
        // routine of the level is listed.
        CPoly* pFrame = thread.m_pCurFrame ? thread.m_pCurFrame : thread.m_pEntryFrame;
        strSummary = AnalyzeLevel(thread.m_pEntryFrame, pFrame, thread.m_pCurCell, pszTitle);
    }
    // A room of 0 means no limit; otherwise one character is kept free for a terminator in the
    // caller's buffer.
    if (nRoom && strSummary.size() >= nRoom) strSummary.resize(nRoom - 1);
    return strSummary;
}

std::string CMachineScriptPort::AnalyzeCallStack(const char* pszText, size_t nRoom) {
    return AnalyzeScriptCallStack(pszText, nRoom);
}

// The box answer is dropped, but a script exception raised by RTError still passes through to the
// caller.
void CMachineScriptPort::RunTimeError(const char* pszText) { RTError(pszText); }

int CMachineScriptPort::ScriptThreadCount() { return int(ThreadCount()); }

void InstallRunTimeErrorReport() { InstallScriptPort(std::make_shared<CMachineScriptPort>()); }
