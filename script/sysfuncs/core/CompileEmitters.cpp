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

// A named array, because a string literal cannot itself be a template argument of EmitString.
constexpr char kVersion[] = "Dec 10 2004";
constexpr char kCredits[] = "Built by the Tessarand team for everyone who visits!";
// sizeof counts the closing zero too, 53 in all, hence the minus 1. Changing the text means
// changing the number here.
static_assert(sizeof kCredits - 1 == 52, "the credits line has 52 characters");

constexpr uint32_t N = kPolyNumber;

// ---- literals ----

template <const double& kValue>
int EmitReal(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    // An emitter is passed as a plain function and has no data of its own, so the constant travels
    // as a template argument. Being a reference, it needs a named object with static storage, such
    // as kPi.
    return PutReal(c, pSlot, kValue);
}
constexpr double kPi = 3.141592653589793;
// The largest finite double, not the IEEE infinity; Infinity() folds to this value.
constexpr double kLargest = 1.7976931348623157e+308;

template <bool kValue>
int EmitBool(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    return PutBool(c, pSlot, kValue);
}

template <const char* kText>
int EmitString(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    // Each text gets its own instance of this function, chosen in the table by the array's name.
    return PutString(c, pSlot, kText);
}
constexpr char kEmpty[] = "";

// Values of the machine and the program, read while compiling.
int EmitJoyCount(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    // The count becomes a literal in the code, so a joystick plugged in later shows only after the
    // script is compiled again.
    return PutInt(c, pSlot, int32_t(platform::JoystickCount()));
}
int EmitMainThreadId(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    // The id is that of the process doing the compiling. The cast keeps its 32 bits, so an id
    // above 2147483647 would read as a negative INT.
    return PutInt(c, pSlot, int32_t(platform::MainThreadId()));
}
int EmitProcessorType(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    return PutInt(c, pSlot, int32_t(ProcessorType.load()));
}
int EmitIsBoundsChecker(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    // Any value other than zero counts as TRUE.
    return PutBool(c, pSlot, BoundsCheckerFlag.load() != 0);
}
// The NT family is the version word with its high bit clear.
int EmitIsWinNT(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    // A version word of 0x00000005 gives TRUE, 0x80000004 gives FALSE.
    return PutBool(c, pSlot, (WindowsVersion.load() & 0x80000000u) == 0);
}
int EmitHWnd(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    // The handle is read once, while compiling: code compiled before the main frame exists keeps
    // the value found then, even after the window opens.
    return PutInt(c, pSlot, int32_t(MainFrameWindow.load()));
}
int EmitCompileTime(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    // Read when this very call is folded, so two calls in one source may hold different times.
    return PutReal(c, pSlot, double(LocalTimeNow()));
}

// ---- what is being compiled ----

template <int32_t kOperation>
int EmitPragma(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    // No literal can be put here, since the code position and the time the code was made belong to
    // the finished code. The node carries just the operation's number, 9 for CodePos and 10 for
    // CodeTime in the table below.
    CTreeNode* p = AstNew(c, kAstPragma);
    p->SetInt(kOperation);
    return Put(pSlot, p);
}

int EmitIsDebugMode(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    // The option is read as it stands when the call is folded, so the answer is a literal and a
    // test on it can be folded in turn.
    return PutBool(c, pSlot, c.m_aOptions[kOptDebug] != 0);
}

int EmitLanguage(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    CTreeNode* p = AstNew(c, kAstSymbol);
    // Word 2 of a symbol node holds the atom, the same word SymbolArgument reads.
    p->m_aWord[2] = CurrentLanguage();
    return Put(pSlot, p);
}

// The handle is the routine's own and goes with its code; without a routine it names nothing.
int EmitRoutine(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    CTreeNode* p = AstNew(c, kAstPointer);
    p->m_aWord[2] = c.m_pRoutine ? c.m_pRoutine->OwnHandle() : 0;
    // Word 2 holds the handle and word 3 the pointer's class. The class has to be
    // kAtomRoutineHandle, for that is what SysfuncRoutineInvalid asks for before it accepts a
    // pointer as a routine.
    p->m_aWord[3] = kAtomRoutineHandle;
    return Put(pSlot, p);
}

// Chooses between the two internal records at the end of the table by the kind of source.
// Everything but an ON method gets the function's record, so callers rule out the other kinds
// first. Answers null when the name is not registered.
const SysfuncRecord* InternalRecord(const CCompiler& c, const char* pszFunction,
                                    const char* pszMethod) {
    return SysfuncLookupName(c.m_nKind == kSourceOn ? pszMethod : pszFunction);
}

int EmitPCount(CCompiler& c, CTreeNode*& pSlot, uint32_t) {
    // Other kinds of source take no arguments, so the count is known to be 0 and no call is
    // needed.
    if (c.m_nKind != kSourceFunction && c.m_nKind != kSourceOn) return PutInt(c, pSlot, 0);
    const SysfuncRecord* pRecord = InternalRecord(c, "PCount(F)", "PCount(M)");
    // The number passed is known only at run time, so a call of the internal record stands in the
    // slot. Without that record the answer is 0 and the slot stays as it was.
    return pRecord ? Put(pSlot, SyscallNode(c, pRecord, nullptr, 0)) : 0;
}

int EmitParamGet(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    // Set ahead of the early returns, so that it holds for every ParamGet folded here, even one
    // that becomes NIL.
    c.m_nArgAccess = 1;
    if (nArgs < 1) return Put(pSlot, AstNew(c, kAstNil));
    if (c.m_nKind != kSourceFunction && c.m_nKind != kSourceOn)
        return Put(pSlot, AstNew(c, kAstNil));
    // A REAL literal is turned into an INT first, so that ParamGet(1.0) can take the direct path
    // below just as ParamGet(1) does.
    if (IsReal(pSlot)) pSlot = AstNewInt(c, c.IntFromReal(pSlot->Real(), false));
    // A literal index below the count known to the compiler needs no call. With a count of 2,
    // ParamGet(1) becomes an argument node, while ParamGet(2) and ParamGet(-1) go on to the
    // run-time record.
    if (IsInt(pSlot) && pSlot->Int() >= 0 && uint32_t(pSlot->Int()) < c.m_nArgCount) {
        auto n = uint32_t(pSlot->Int());
        // The argument is used by number, without its name appearing, so the mark is set by hand.
        // An index from kMaxArgs on still gets its node, but no mark.
        if (n < kMaxArgs) c.m_pScratch->m_aArgs[n] |= kNameUsed;
        CTreeNode* p = AstNew(c, kAstArgument);
        // In an ON method the node's numbers lie one higher: ParamGet(0) gives word 1 there and
        // word 0 in a function.
        p->m_aWord[2] = n + (c.m_nKind == kSourceOn ? 1 : 0);
        return Put(pSlot, p);
    }
    // Reached by a computed index or a literal outside the known arguments. The index expression
    // becomes the call's single argument and is judged at run time.
    const SysfuncRecord* pRecord = InternalRecord(c, "ParamGet(F)", "ParamGet(M)");
    return pRecord ? Put(pSlot, SyscallNode(c, pRecord, pSlot, 1)) : 0;
}

// ---- arithmetic ----

int EmitPow(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    // With an argument missing, the slot gets NIL and no message is given here.
    if (nArgs < 2) return Put(pSlot, AstNew(c, kAstNil));
    CTreeNode* a[2];
    AstArguments(c, pSlot, 2, a);
    // Unless both are number literals, the power is left to a node that works at run time.
    if (!IsNum(a[0]) || !IsNum(a[1])) return Put(pSlot, AstNew2(c, kAstPow, a[0], a[1]));
    double x = NumOf(a[0]), y = NumOf(a[1]);
    // std::pow sets errno on failure but does not clear it on success, so a value left from an
    // earlier call would be reported as an error of this one.
    errno = 0;
    double r = std::pow(x, y);
    // Where the library reports through errno, pow(-1, 0.5) is a domain error and pow(0, -1) a
    // range error. Folding goes on, so the slot holds a number even after the message.
    if (errno) c.Message(kMsgError, "Function folder for pow(%g, %g): %s", x, y, std::strerror(errno));
    // The result is a REAL even for two INT literals: Pow(2, 3) folds to 8.0.
    return PutReal(c, pSlot, r);
}

// A literal keeps its type, so Abs(-3) folds to INT 3 and Abs(-3.5) to REAL 3.5. The exception is
// the lowest INT.
int EmitAbs(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs < 1) return Put(pSlot, AstNew(c, kAstNil));
    if (IsInt(pSlot)) {
        int32_t n = pSlot->Int();
        // The one INT without a positive counterpart becomes a REAL, as the instruction does.
        if (n == INT32_MIN) return PutReal(c, pSlot, 2147483648.0);
        // The negation cannot overflow, as INT32_MIN has been dealt with above.
        return PutInt(c, pSlot, n < 0 ? -n : n);
    }
    if (IsReal(pSlot)) return PutReal(c, pSlot, std::fabs(pSlot->Real()));
    CheckNumber(c, pSlot);
    // The new node takes the old slot content as its child before Put replaces it, so the argument
    // is not lost.
    return Put(pSlot, AstNew1(c, kAstAbs, pSlot));
}

// RToD, DToR and the TimeSpanTotal functions: a number times the function's factor.
struct CScale {
    const char* m_pszName;  // as the type error names the function
    double m_dFactor;
};
// 180 / pi and, on the next line, pi / 180. These objects have static storage, which lets
// EmitScaled take them as template arguments by reference.
constexpr CScale kRToD{"RTOD", 57.29577951308232};
constexpr CScale kDToR{"DTOR", 0.017453292519943295};
// The factors set the unit of a time span: 10,000 units make a millisecond and 10,000,000 a
// second, so one unit is 100 nanoseconds.
constexpr CScale kMilliseconds{"TimeSpanTotalMilliseconds", 0.0001};
constexpr CScale kSeconds{"TimeSpanTotalSeconds", 1e-7};
// 60 seconds of 10,000,000 units give 600,000,000. The 1.0 makes it a division of doubles; between
// integers the result would be 0. A span of 36,000,000,000 units is thus one hour, or 60 minutes.
constexpr CScale kMinutes{"TimeSpanTotalMinutes", 1.0 / 600000000};
constexpr CScale kHours{"TimeSpanTotalHours", 1.0 / 36000000000};
constexpr CScale kDays{"TimeSpanTotalDays", 1.0 / 864000000000};

template <const CScale& kScale>
int EmitScaled(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs < 1) return Put(pSlot, AstNew(c, kAstNil));
    // INT and REAL literals alike give a REAL: DToR(180) folds to 180 * 0.01745..., about 3.14159.
    if (IsNum(pSlot)) return PutReal(c, pSlot, NumOf(pSlot) * kScale.m_dFactor);
    // A literal that is no number, such as a string, can be refused at once and with the
    // function's name. The type of any other expression is left to CheckNumber.
    if (pSlot->IsLiteral()) {
        // The literal stays as the result: the error ends the compilation's success anyway.
        c.Message(kMsgError, "Arg for sysfunc '%s' has type '%s' instead of NUMBER",
                  kScale.m_pszName, PolyTypeName(AstType(c, pSlot)));
        return 1;
    }
    CheckNumber(c, pSlot);
    // At run time the call is nothing but a multiplication by the same factor, so a variable
    // holding 180 gives what the literal 180 does.
    return Put(pSlot, AstNew2(c, kAstMul, pSlot, AstNewReal(c, kScale.m_dFactor)));
}

// ---- names ----

// The symbol argument's atom, or 0 after the error.
uint32_t SymbolArgument(CCompiler& c, const CTreeNode* pSlot, uint32_t nArgs,
                        const char* pszError) {
    // The count is tested first, so the slot is not read when no argument was given. The argument
    // must be a symbol literal: a variable holding a symbol is refused, and so is SYMBOL 0,
    // because 0 is the answer for failure.
    if (nArgs >= 1 && IsSymbol(pSlot) && pSlot->m_aWord[2] != 0) return pSlot->m_aWord[2];
    // The text goes through "%s" so that it is not itself read as a format.
    c.Message(kMsgError, "%s", pszError);
    return 0;
}

int EmitMakeRef(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    uint32_t nAtom = SymbolArgument(c, pSlot, nArgs, "MakeRef() needs #Symbol");
    // After the error a FALSE literal fills the slot, so that folding can go on with a valid node.
    if (!nAtom) return PutBool(c, pSlot, false);
    CTreeNode* p = AstNew(c, kAstReference);
    // Only the name's atom is stored; which variable it stands for is not looked up here.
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
    // A slot of -1 tells that there is nothing new to enter, as for a name declared before.
    int32_t nSlot = kGlobal ? DeclareNewGlobal(c, nAtom) : DeclareNewExtern(c, nAtom);
    // This compilation has its own view of the names, so a new one is entered here as well.
    // Without this step the rest of the source would not know it.
    if (nSlot != -1) SymbolEnter(c, nAtom, kGlobal ? kSymGlobal : kSymExtern, uint32_t(nSlot));
    // TRUE whether or not the name was new, so declaring a name twice is no error here.
    return PutBool(c, pSlot, true);
}

// The cast keeps bytes above 127 out: as negative chars they would compare below a blank and be
// trimmed off the ends of the text.
bool IsBlankOrControl(char ch) { return uint8_t(ch) <= ' '; }

// Under DEBUG the check carries the argument's text, from after "(" to before ")", trimmed.
int EmitVerify(CCompiler& c, CTreeNode*& pSlot, uint32_t nArgs) {
    if (nArgs < 1) return Put(pSlot, AstNew(c, kAstNil));
    // Without DEBUG the slot already holds the argument, so leaving it alone turns Verify(b) into
    // plain b, with no type check and no text.
    if (!c.m_aOptions[kOptDebug]) return 1;
    CheckBool(c, pSlot);
    std::string_view text;
    // Equal or reversed positions leave the text empty instead of giving a wrong length.
    if (c.m_nCallEnd > c.m_nCallPos)
        text = std::string_view(c.m_pSource + c.m_nCallPos, c.m_nCallEnd - c.m_nCallPos);
    while (!text.empty() && IsBlankOrControl(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlankOrControl(text.back())) text.remove_suffix(1);
    int32_t nHandle = StrHandleFromSource(c, text);
    CTreeNode* p = AstNew(c, kAstVerify);
    p->SetInt(nHandle);
    // Handles count from 1, hence the minus 1 in the list. The length is taken from the stored
    // string, which may differ from the source text. Without a handle it is 1 for a text that is
    // not empty and 0 for an empty one.
    p->m_aWord[3] = nHandle > 0 ? uint32_t(std::strlen(StrHandleList(c)[nHandle - 1]))
                                : uint32_t(std::min<size_t>(text.size(), 1));
    // The checked expression hangs below the node as word 4. This has to happen before Put, which
    // overwrites the slot it is read from.
    AstSetChild(c, p, 4, pSlot);
    p->m_aWord[5] = c.m_nAssertFunc;
    return Put(pSlot, p);
}

// ---- the internal records of PCount and ParamGet ----
// The compiler puts the instructions of these records in place of their calls; the handlers
// answer the same for a call from native code.

CPoly SfPCountHere(RuntimeThread& thread, CPoly*, uint32_t) {
    // Forwards to the handler behind CodePCount with INT 0 in the place of the code, so both count
    // in the same way.
    CPoly here = CPoly::Int(0);
    return SfCodePCount(thread, &here, 1);
}

CPoly SfParamGetHere(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // The index moves to second place behind the INT 0. pArgs[0] is read without looking at the
    // count, so a caller must pass the one argument the record declares.
    CPoly args[2] = {CPoly::Int(0), pArgs[0]};
    return SfCodeParamGet(thread, args, 2);
}

// Shared by the records of IsSound, IsQF, IsQ7 and IsVL.
constexpr const char kProductFlag[] = "() product flag of this program\nsee IsSound(), IsQF(), IsQ7()";

}  // namespace

// The records are built on the first call and stay in a static array, for the span returned only
// points at them. They can be changed through the span, and every caller sees the same ones.
std::span<SysfuncRecord> CompileEmitterTable() {
    // An entry with a folder is replaced while compiling and has no handler. The last four are the
    // reverse: they have handlers and no folder, and InternalRecord finds them by name. Their
    // spelling must therefore match the strings in EmitPCount and EmitParamGet, or those emitters
    // answer 0.
    static SysfuncRecord table[] = {
        SysfuncMake({.name = "IsAppServer",
                     .folder = EmitBool<false>,
                     .result = kPolyBool,
                     .help = "() TRUE in an application server, FALSE here\nsee IsVisitOnly()"}),
        SysfuncMake({.name = "IsSound",
                     .folder = EmitBool<true>,
                     .result = kPolyBool,
                     .help = kProductFlag}),
        SysfuncMake(
            {.name = "IsVisitOnly",
             .folder = EmitBool<false>,
             .result = kPolyBool,
             .help = "() TRUE in a program that only visits, FALSE here\nsee IsAppServer()"}),
        SysfuncMake(
            {.name = "IsQF", .folder = EmitBool<true>, .result = kPolyBool, .help = kProductFlag}),
        SysfuncMake(
            {.name = "IsQ7", .folder = EmitBool<true>, .result = kPolyBool, .help = kProductFlag}),
        SysfuncMake(
            {.name = "IsVL", .folder = EmitBool<false>, .result = kPolyBool, .help = kProductFlag}),
        SysfuncMake({.name = "IsBeta",
                     .folder = EmitBool<false>,
                     .result = kPolyBool,
                     .help = "() TRUE in a beta version\nsee Version()"}),
        SysfuncMake({.name = "RegistryPath",
                     .folder = EmitString<kEmpty>,
                     .result = kPolyString,
                     .help = "RegistryPath for this application\nsee RegistryGet()"}),
        SysfuncMake(
            {.name = "MakeRef",
             .folder = EmitMakeRef,
             .args = {kPolySymbol},
             .result = kPolyPointer,
             .help =
                 "(#Variable) reference to the GLOBAL, LOCAL, argument or member <#Variable>\nsee "
                 "DeRef(), AssignRef()"}),
        SysfuncMake({.name = "DeclareGlobal",
                     .folder = EmitDeclare<true>,
                     .args = {kPolySymbol},
                     .result = SYSFUNC_NOVALUE,
                     .help = "(#Name) declares GLOBAL <#Name> for the rest of this and all later "
                             "compilations\nsee DeclareExtern(), GlobalGet()"}),
        SysfuncMake({.name = "DeclareExtern",
                     .folder = EmitDeclare<false>,
                     .args = {kPolySymbol},
                     .result = kPolyBool,
                     .help = "(#Name) declares EXTERN <#Name> for the rest of this and all later "
                             "compilations\nsee DeclareGlobal(), ExternGet()"}),
        SysfuncMake({.name = "Version",
                     .folder = EmitString<kVersion>,
                     .result = kPolyString,
                     .help = "() build date of the program\nsee Credits()"}),
        SysfuncMake({.name = "Credits",
                     .folder = EmitString<kCredits>,
                     .result = kPolyString,
                     .help = "() credits line of the program\nsee Version()"}),
        SysfuncMake({.name = "pi",
                     .folder = EmitReal<kPi>,
                     .result = kPolyReal,
                     .help = "() the number pi\nsee DToR(), RToD()"}),
        SysfuncMake({.name = "Infinity",
                     .folder = EmitReal<kLargest>,
                     .result = kPolyReal,
                     .help = "() the largest REAL"}),
        SysfuncMake({.name = "Pow",
                     .folder = EmitPow,
                     .args = {N, N},
                     .result = kPolyNumber,
                     .help = "(x, y) <x> to the power of <y>\nsee Exp(), Log(), Sqr()"}),
        SysfuncMake({.name = "DToR",
                     .folder = EmitScaled<kDToR>,
                     .args = {N},
                     .result = kPolyReal,
                     .help = "(nDegrees) <nDegrees> in radians\nsee RToD(), pi()"}),
        SysfuncMake({.name = "RToD",
                     .folder = EmitScaled<kRToD>,
                     .args = {N},
                     .result = kPolyReal,
                     .help = "(nRadians) <nRadians> in degrees\nsee DToR(), pi()"}),
        SysfuncMake({.name = "Abs",
                     .folder = EmitAbs,
                     .args = {N},
                     .result = kPolyNumber,
                     .help = "(n) absolute value of <n>\nsee Sign(), Sgn()"}),
        SysfuncMake(
            {.name = "JoyCount",
             .folder = EmitJoyCount,
             .result = kPolyInt,
             .help = "() number of joysticks when compiled\nsee JoyGetPos(), JoyGetCaps()"}),
        SysfuncMake({.name = "IsBoundsChecker",
                     .folder = EmitIsBoundsChecker,
                     .result = kPolyBool,
                     .help = "() TRUE when a bounds checker watches the program"}),
        SysfuncMake(
            {.name = "IsWinNT",
             .folder = EmitIsWinNT,
             .result = kPolyBool,
             .help = "() TRUE on the NT platform family\nsee GetVersion(), GetVersionInfo()"}),
        SysfuncMake({.name = "TimeSpanTotalDays",
                     .folder = EmitScaled<kDays>,
                     .args = {N},
                     .result = kPolyReal,
                     .help = "(TimeSpan) <TimeSpan> in days\nsee MakeTimeSpan(), TimeSpanDays()"}),
        SysfuncMake(
            {.name = "TimeSpanTotalHours",
             .folder = EmitScaled<kHours>,
             .args = {N},
             .result = kPolyReal,
             .help = "(TimeSpan) <TimeSpan> in hours\nsee MakeTimeSpan(), TimeSpanHours()"}),
        SysfuncMake(
            {.name = "TimeSpanTotalMinutes",
             .folder = EmitScaled<kMinutes>,
             .args = {N},
             .result = kPolyReal,
             .help = "(TimeSpan) <TimeSpan> in minutes\nsee MakeTimeSpan(), TimeSpanMinutes()"}),
        SysfuncMake(
            {.name = "TimeSpanTotalSeconds",
             .folder = EmitScaled<kSeconds>,
             .args = {N},
             .result = kPolyReal,
             .help = "(TimeSpan) <TimeSpan> in seconds\nsee MakeTimeSpan(), TimeSpanSeconds()"}),
        SysfuncMake({.name = "TimeSpanTotalMilliseconds",
                     .folder = EmitScaled<kMilliseconds>,
                     .args = {N},
                     .result = kPolyReal,
                     .help = "(TimeSpan) <TimeSpan> in milliseconds\nsee MakeTimeSpan(), "
                             "TimeSpanMilliseconds()"}),
        SysfuncMake({.name = "CodePos",
                     .folder = EmitPragma<9>,
                     .result = kPolyInt,
                     .help = "() code position at this place\nsee CodeTime(), CodeLine()"}),
        SysfuncMake({.name = "CodeTime",
                     .folder = EmitPragma<10>,
                     .result = kPolyReal,
                     .help = "() time the code was made\nsee CompileTime(), GetTime()"}),
        SysfuncMake({.name = "CompileTime",
                     .folder = EmitCompileTime,
                     .result = kPolyReal,
                     .help = "() time this call was compiled\nsee CodeTime(), GetTime()"}),
        SysfuncMake({.name = "IsDebugMode",
                     .folder = EmitIsDebugMode,
                     .result = kPolyBool,
                     .help = "() TRUE when compiled with PRAGMA DEBUG\nsee Verify()"}),
        SysfuncMake({.name = "Verify",
                     .folder = EmitVerify,
                     .args = {kPolyBool},
                     .result = kPolyBool,
                     .help =
                         "(b) with PRAGMA DEBUG asserts <b> showing its text, else just <b>\nsee "
                         "IsDebugMode()"}),
        SysfuncMake({.name = "Routine",
                     .folder = EmitRoutine,
                     .result = kPolyPointer,
                     .help = "() ROUTINE_HANDLE of the routine being compiled\nsee CodeName(), "
                             "FunctionExec()"}),
        SysfuncMake({.name = "hWnd",
                     .folder = EmitHWnd,
                     .result = kPolyInt,
                     .help = "() window handle of the main frame, 0 while there is none"}),
        SysfuncMake(
            {.name = "Language",
             .folder = EmitLanguage,
             .result = kPolySymbol,
             .help = "() language of the compilation\nsee SetLanguage(), StringSet command"}),
        SysfuncMake({.name = "PCount",
                     .folder = EmitPCount,
                     .result = kPolyInt,
                     .help = "() number of arguments passed\nsee ParamGet(), CodePCount()"}),
        SysfuncMake({.name = "ParamGet",
                     .folder = EmitParamGet,
                     .args = {kPolyInt},
                     .result = SYSFUNC_ANY,
                     .help =
                         "(n) argument <n> counted from 0, NIL beyond those passed\nsee PCount(), "
                         "CodeParamGet()"}),
        SysfuncMake({.name = "ProcessorType",
                     .folder = EmitProcessorType,
                     .result = kPolyInt,
                     .help = "() processor type found at start\nsee GetSystemInfo()"}),
        SysfuncMake({.name = "GetMainThreadId",
                     .folder = EmitMainThreadId,
                     .result = kPolyInt,
                     .help = "() id of the main thread\nsee GetCurrentThreadId(), IsMainThread()"}),
        SysfuncMake(
            {.name = "PCount(F)", .handler = SfPCountHere, .result = kPolyInt | SYSFUNC_PRIMITIVE}),
        SysfuncMake(
            {.name = "PCount(M)", .handler = SfPCountHere, .result = kPolyInt | SYSFUNC_PRIMITIVE}),
        SysfuncMake({.name = "ParamGet(F)",
                     .handler = SfParamGetHere,
                     .args = {kPolyInt},
                     .result = SYSFUNC_ANY | SYSFUNC_PRIMITIVE}),
        SysfuncMake({.name = "ParamGet(M)",
                     .handler = SfParamGetHere,
                     .args = {kPolyInt},
                     .result = SYSFUNC_ANY | SYSFUNC_PRIMITIVE}),
    };
    // The span takes its length from the array, so a record added above needs no count changed.
    return table;
}
