// The functions that exist only at compile time: each record has no handler, and its emitter
// always puts the node that stands for the call into the argument slot.
#include "script/sysfuncs/core/CompileEmitters.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

#include "base/program/AppHooks.h"
#include "base/math/CalendarTime.h"
#include "base/program/StartupChecks.h"
#include "platform/media/Joystick.h"
#include "platform/threads/Thread.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Entity.h"
#include "script/compiler/Expression.h"
#include "script/compiler/NameResolve.h"
#include "script/compiler/Routine.h"
#include "script/compiler/SharedNames.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimIntrospect.h"
#include "script/sysfuncs/core/FolderNodes.h"

using namespace folder;

namespace {

constexpr char kVersion[] = "Dec 10 2004";
constexpr char kCredits[] = "Built by the Tessarand team for everyone who visits!";
static_assert(sizeof kCredits - 1 == 52, "the credits line has 52 characters");

constexpr uint32_t N = kPolyNumber;

// ---- literals ----

template <const double& kValue>
int EmitReal(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    return PutReal(c, pSlot, kValue);
}
constexpr double kPi = 3.141592653589793;
constexpr double kLargest = 1.7976931348623157e+308;

template <bool kValue>
int EmitBool(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    return PutBool(c, pSlot, kValue);
}

template <const char* kText>
int EmitString(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    return PutString(c, pSlot, kText);
}
constexpr char kEmpty[] = "";

// Values of the machine and the program, read while compiling.
int EmitJoyCount(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    return PutInt(c, pSlot, int32_t(platform::JoystickCount()));
}
int EmitMainThreadId(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    return PutInt(c, pSlot, int32_t(platform::MainThreadId()));
}
int EmitProcessorType(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    return PutInt(c, pSlot, int32_t(ProcessorType.load()));
}
int EmitIsBoundsChecker(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    return PutBool(c, pSlot, BoundsCheckerFlag.load() != 0);
}
// The NT family is the version word with its high bit clear.
int EmitIsWinNT(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    return PutBool(c, pSlot, (WindowsVersion.load() & 0x80000000u) == 0);
}
int EmitHWnd(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    return PutInt(c, pSlot, int32_t(MainFrameWindow.load()));
}
int EmitCompileTime(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    return PutReal(c, pSlot, double(LocalTimeNow()));
}

// ---- what is being compiled ----

template <int32_t kOperation>
int EmitPragma(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    CTreeNode* p = AstNew(c, kAstPragma);
    p->SetInt(kOperation);
    return Put(pSlot, p);
}

int EmitIsDebugMode(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    return PutBool(c, pSlot, c.m_aOptions[kOptDebug] != 0);
}

int EmitLanguage(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    CTreeNode* p = AstNew(c, kAstSymbol);
    p->m_aWord[2] = CurrentLanguage();
    return Put(pSlot, p);
}

// The handle is the routine's own and goes with its code; without a routine it names nothing.
int EmitRoutine(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    CTreeNode* p = AstNew(c, kAstPointer);
    p->m_aWord[2] = c.m_pRoutine ? c.m_pRoutine->OwnHandle() : 0;
    p->m_aWord[3] = kAtomRoutineHandle;
    return Put(pSlot, p);
}

const SysfuncRecord* InternalRecord(const CCompiler& c, const char* pszFunction,
                                    const char* pszMethod) {
    return SysfuncLookupName(c.m_nKind == kSourceOn ? pszMethod : pszFunction);
}

int EmitPCount(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    if (c.m_nKind != kSourceFunction && c.m_nKind != kSourceOn) return PutInt(c, pSlot, 0);
    const SysfuncRecord* pRecord = InternalRecord(c, "PCount(F)", "PCount(M)");
    return pRecord ? Put(pSlot, SyscallNode(c, pRecord, nullptr, 0)) : 0;
}

int EmitParamGet(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    c.m_nArgAccess = 1;
    if (nArgs < 1) return Put(pSlot, AstNew(c, kAstNil));
    if (c.m_nKind != kSourceFunction && c.m_nKind != kSourceOn)
        return Put(pSlot, AstNew(c, kAstNil));
    if (IsReal(pSlot)) pSlot = AstNewInt(c, c.IntFromReal(pSlot->Real(), false));
    if (IsInt(pSlot) && pSlot->Int() >= 0 && uint32_t(pSlot->Int()) < c.m_nArgCount) {
        auto n = uint32_t(pSlot->Int());
        if (n < kMaxArgs) c.m_pScratch->m_aArgs[n] |= kNameUsed;
        CTreeNode* p = AstNew(c, kAstArgument);
        p->m_aWord[2] = n + (c.m_nKind == kSourceOn ? 1 : 0);
        return Put(pSlot, p);
    }
    const SysfuncRecord* pRecord = InternalRecord(c, "ParamGet(F)", "ParamGet(M)");
    return pRecord ? Put(pSlot, SyscallNode(c, pRecord, pSlot, 1)) : 0;
}

// ---- arithmetic ----

int EmitPow(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs < 2) return Put(pSlot, AstNew(c, kAstNil));
    CTreeNode* a[2];
    AstArguments(c, pSlot, 2, a);
    if (!IsNum(a[0]) || !IsNum(a[1])) return Put(pSlot, AstNew2(c, kAstPow, a[0], a[1]));
    double x = NumOf(a[0]), y = NumOf(a[1]);
    errno = 0;
    double r = std::pow(x, y);
    if (errno) c.Message(kMsgError, "Function folder for pow(%g, %g): %s", x, y, std::strerror(errno));
    return PutReal(c, pSlot, r);
}

int EmitAbs(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs < 1) return Put(pSlot, AstNew(c, kAstNil));
    if (IsInt(pSlot)) {
        int32_t n = pSlot->Int();
        // The one INT without a positive counterpart becomes a REAL, as the instruction does.
        if (n == INT32_MIN) return PutReal(c, pSlot, 2147483648.0);
        return PutInt(c, pSlot, n < 0 ? -n : n);
    }
    if (IsReal(pSlot)) return PutReal(c, pSlot, std::fabs(pSlot->Real()));
    CheckNumber(c, pSlot);
    return Put(pSlot, AstNew1(c, kAstAbs, pSlot));
}

// RToD, DToR and the TimeSpanTotal functions: a number times the function's factor.
struct CScale {
    const char* m_pszName;  // as the type error names the function
    double m_dFactor;
};
constexpr CScale kRToD{"RTOD", 57.29577951308232};
constexpr CScale kDToR{"DTOR", 0.017453292519943295};
constexpr CScale kMilliseconds{"TimeSpanTotalMilliseconds", 0.0001};
constexpr CScale kSeconds{"TimeSpanTotalSeconds", 1e-7};
constexpr CScale kMinutes{"TimeSpanTotalMinutes", 1.0 / 600000000};
constexpr CScale kHours{"TimeSpanTotalHours", 1.0 / 36000000000};
constexpr CScale kDays{"TimeSpanTotalDays", 1.0 / 864000000000};

template <const CScale& kScale>
int EmitScaled(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs < 1) return Put(pSlot, AstNew(c, kAstNil));
    if (IsNum(pSlot)) return PutReal(c, pSlot, NumOf(pSlot) * kScale.m_dFactor);
    if (pSlot->IsLiteral()) {
        // The literal stays as the result: the error ends the compilation's success anyway.
        c.Message(kMsgError, "Arg for sysfunc '%s' has type '%s' instead of NUMBER",
                  kScale.m_pszName, PolyTypeName(AstType(c, pSlot)));
        return 1;
    }
    CheckNumber(c, pSlot);
    return Put(pSlot, AstNew2(c, kAstMul, pSlot, AstNewReal(c, kScale.m_dFactor)));
}

// ---- names ----

// The symbol argument's atom, or 0 after the error.
uint32_t SymbolArgument(CCompiler& c, const CTreeNode* pSlot, uint32_t nArgs,
                        const char* pszError) {
    if (nArgs >= 1 && IsSymbol(pSlot) && pSlot->m_aWord[2] != 0) return pSlot->m_aWord[2];
    c.Message(kMsgError, "%s", pszError);
    return 0;
}

int EmitMakeRef(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    uint32_t nAtom = SymbolArgument(c, pSlot, nArgs, "MakeRef() needs #Symbol");
    if (!nAtom) return PutBool(c, pSlot, false);
    CTreeNode* p = AstNew(c, kAstReference);
    p->m_aWord[2] = nAtom;
    return Put(pSlot, p);
}

// The name is declared for every later compilation and, when new, for the rest of this one.
// The BOOL is TRUE with the value 1, not the atom, so that folding AND, OR and = with it
// answers as for any TRUE.
template <bool kGlobal>
int EmitDeclare(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    uint32_t nAtom = SymbolArgument(
        c, pSlot, nArgs, kGlobal ? "DeclareGlobal() needs #Symbol" : "DeclareExtern() needs #Symbol");
    if (!nAtom) return PutBool(c, pSlot, false);
    int32_t nSlot = kGlobal ? DeclareNewGlobal(c, nAtom) : DeclareNewExtern(c, nAtom);
    if (nSlot != -1) SymbolEnter(c, nAtom, kGlobal ? kSymGlobal : kSymExtern, uint32_t(nSlot));
    return PutBool(c, pSlot, true);
}

bool IsBlankOrControl(char ch) { return uint8_t(ch) <= ' '; }

// Under DEBUG the check carries the argument's text, from after "(" to before ")", trimmed.
int EmitVerify(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs < 1) return Put(pSlot, AstNew(c, kAstNil));
    if (!c.m_aOptions[kOptDebug]) return 1;
    CheckBool(c, pSlot);
    std::string_view text;
    if (c.m_nCallEnd > c.m_nCallPos)
        text = std::string_view(c.m_pSource + c.m_nCallPos, c.m_nCallEnd - c.m_nCallPos);
    while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
    int32_t nHandle = StrHandleFromSource(c, text);
    CTreeNode* p = AstNew(c, kAstVerify);
    p->SetInt(nHandle);
    p->m_aWord[3] = nHandle > 0 ? uint32_t(std::strlen(StrHandleList(c)[nHandle - 1]))
                                : uint32_t(std::min<size_t>(text.size(), 1));
    AstSetChild(c, p, 4, pSlot);
    p->m_aWord[5] = c.m_nAssertFunc;
    return Put(pSlot, p);
}

// ---- the internal records of PCount and ParamGet ----
// The compiler puts the instructions of these records in place of their calls; the handlers
// answer the same for a call from native code.

CPoly SfPCountHere(RuntimeThread& thread, CPoly*, uint32_t) {
    CPoly here = CPoly::Int(0);
    return SfCodePCount(thread, &here, 1);
}

CPoly SfParamGetHere(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CPoly args[2] = {CPoly::Int(0), pArgs[0]};
    return SfCodeParamGet(thread, args, 2);
}

SysfuncRecord Emitter(const char* pszName, SysfuncFolder pEmitter, uint8_t nArgs,
                      std::initializer_list<uint32_t> masks, uint32_t nResult,
                      const char* pszHelp) {
    SysfuncRecord record = SysfuncFixedRecord(pszName, nullptr, nArgs, masks, nResult, pszHelp);
    record.m_pFolder = pEmitter;
    return record;
}

SysfuncRecord Internal(const char* pszName, SysfuncHandler pHandler, uint8_t nArgs,
                       std::initializer_list<uint32_t> masks, uint32_t nResult) {
    return SysfuncFixedRecord(pszName, pHandler, nArgs, masks, nResult | SYSFUNC_PRIMITIVE,
                              nullptr);
}

constexpr const char kProductFlag[] = "() product flag of this program\nsee IsSound(), IsQF(), IsQ7()";

}  // namespace

std::span<SysfuncRecord> CompileEmitterTable() {
    static SysfuncRecord table[] = {
        Emitter("IsAppServer", EmitBool<false>, 0, {}, kPolyBool,
                "() TRUE in an application server, FALSE here\nsee IsVisitOnly()"),
        Emitter("IsSound", EmitBool<true>, 0, {}, kPolyBool, kProductFlag),
        Emitter("IsVisitOnly", EmitBool<false>, 0, {}, kPolyBool,
                "() TRUE in a program that only visits, FALSE here\nsee IsAppServer()"),
        Emitter("IsQF", EmitBool<true>, 0, {}, kPolyBool, kProductFlag),
        Emitter("IsQ7", EmitBool<true>, 0, {}, kPolyBool, kProductFlag),
        Emitter("IsVL", EmitBool<false>, 0, {}, kPolyBool, kProductFlag),
        Emitter("IsBeta", EmitBool<false>, 0, {}, kPolyBool,
                "() TRUE in a beta version\nsee Version()"),
        Emitter("RegistryPath", EmitString<kEmpty>, 0, {}, kPolyString,
                "RegistryPath for this application\nsee RegistryGet()"),
        Emitter("MakeRef", EmitMakeRef, 1, {kPolySymbol}, kPolyPointer,
                "(#Variable) reference to the GLOBAL, LOCAL, argument or member <#Variable>\nsee "
                "DeRef(), AssignRef()"),
        Emitter("DeclareGlobal", EmitDeclare<true>, 1, {kPolySymbol}, SYSFUNC_NOVALUE,
                "(#Name) declares GLOBAL <#Name> for the rest of this and all later "
                "compilations\nsee DeclareExtern(), GlobalGet()"),
        Emitter("DeclareExtern", EmitDeclare<false>, 1, {kPolySymbol}, kPolyBool,
                "(#Name) declares EXTERN <#Name> for the rest of this and all later "
                "compilations\nsee DeclareGlobal(), ExternGet()"),
        Emitter("Version", EmitString<kVersion>, 0, {}, kPolyString,
                "() build date of the program\nsee Credits()"),
        Emitter("Credits", EmitString<kCredits>, 0, {}, kPolyString,
                "() credits line of the program\nsee Version()"),
        Emitter("pi", EmitReal<kPi>, 0, {}, kPolyReal, "() the number pi\nsee DToR(), RToD()"),
        Emitter("Infinity", EmitReal<kLargest>, 0, {}, kPolyReal, "() the largest REAL"),
        Emitter("Pow", EmitPow, 2, {N, N}, kPolyNumber,
                "(x, y) <x> to the power of <y>\nsee Exp(), Log(), Sqr()"),
        Emitter("DToR", EmitScaled<kDToR>, 1, {N}, kPolyReal,
                "(nDegrees) <nDegrees> in radians\nsee RToD(), pi()"),
        Emitter("RToD", EmitScaled<kRToD>, 1, {N}, kPolyReal,
                "(nRadians) <nRadians> in degrees\nsee DToR(), pi()"),
        Emitter("Abs", EmitAbs, 1, {N}, kPolyNumber,
                "(n) absolute value of <n>\nsee Sign(), Sgn()"),
        Emitter("JoyCount", EmitJoyCount, 0, {}, kPolyInt,
                "() number of joysticks when compiled\nsee JoyGetPos(), JoyGetCaps()"),
        Emitter("IsBoundsChecker", EmitIsBoundsChecker, 0, {}, kPolyBool,
                "() TRUE when a bounds checker watches the program"),
        Emitter("IsWinNT", EmitIsWinNT, 0, {}, kPolyBool,
                "() TRUE on the NT platform family\nsee GetVersion(), GetVersionInfo()"),
        Emitter("TimeSpanTotalDays", EmitScaled<kDays>, 1, {N}, kPolyReal,
                "(TimeSpan) <TimeSpan> in days\nsee MakeTimeSpan(), TimeSpanDays()"),
        Emitter("TimeSpanTotalHours", EmitScaled<kHours>, 1, {N}, kPolyReal,
                "(TimeSpan) <TimeSpan> in hours\nsee MakeTimeSpan(), TimeSpanHours()"),
        Emitter("TimeSpanTotalMinutes", EmitScaled<kMinutes>, 1, {N}, kPolyReal,
                "(TimeSpan) <TimeSpan> in minutes\nsee MakeTimeSpan(), TimeSpanMinutes()"),
        Emitter("TimeSpanTotalSeconds", EmitScaled<kSeconds>, 1, {N}, kPolyReal,
                "(TimeSpan) <TimeSpan> in seconds\nsee MakeTimeSpan(), TimeSpanSeconds()"),
        Emitter("TimeSpanTotalMilliseconds", EmitScaled<kMilliseconds>, 1, {N}, kPolyReal,
                "(TimeSpan) <TimeSpan> in milliseconds\nsee MakeTimeSpan(), "
                "TimeSpanMilliseconds()"),
        Emitter("CodePos", EmitPragma<9>, 0, {}, kPolyInt,
                "() code position at this place\nsee CodeTime(), CodeLine()"),
        Emitter("CodeTime", EmitPragma<10>, 0, {}, kPolyReal,
                "() time the code was made\nsee CompileTime(), GetTime()"),
        Emitter("CompileTime", EmitCompileTime, 0, {}, kPolyReal,
                "() time this call was compiled\nsee CodeTime(), GetTime()"),
        Emitter("IsDebugMode", EmitIsDebugMode, 0, {}, kPolyBool,
                "() TRUE when compiled with PRAGMA DEBUG\nsee Verify()"),
        Emitter("Verify", EmitVerify, 1, {kPolyBool}, kPolyBool,
                "(b) with PRAGMA DEBUG asserts <b> showing its text, else just <b>\nsee "
                "IsDebugMode()"),
        Emitter("Routine", EmitRoutine, 0, {}, kPolyPointer,
                "() ROUTINE_HANDLE of the routine being compiled\nsee CodeName(), "
                "FunctionExec()"),
        Emitter("hWnd", EmitHWnd, 0, {}, kPolyInt,
                "() window handle of the main frame, 0 while there is none"),
        Emitter("Language", EmitLanguage, 0, {}, kPolySymbol,
                "() language of the compilation\nsee SetLanguage(), StringSet command"),
        Emitter("PCount", EmitPCount, 0, {}, kPolyInt,
                "() number of arguments passed\nsee ParamGet(), CodePCount()"),
        Emitter("ParamGet", EmitParamGet, 1, {kPolyInt}, SYSFUNC_ANY,
                "(n) argument <n> counted from 0, NIL beyond those passed\nsee PCount(), "
                "CodeParamGet()"),
        Emitter("ProcessorType", EmitProcessorType, 0, {}, kPolyInt,
                "() processor type found at start\nsee GetSystemInfo()"),
        Emitter("GetMainThreadId", EmitMainThreadId, 0, {}, kPolyInt,
                "() id of the main thread\nsee GetCurrentThreadId(), IsMainThread()"),
        Internal("PCount(F)", SfPCountHere, 0, {}, kPolyInt),
        Internal("PCount(M)", SfPCountHere, 0, {}, kPolyInt),
        Internal("ParamGet(F)", SfParamGetHere, 1, {kPolyInt}, SYSFUNC_ANY),
        Internal("ParamGet(M)", SfParamGetHere, 1, {kPolyInt}, SYSFUNC_ANY),
    };
    return table;
}
