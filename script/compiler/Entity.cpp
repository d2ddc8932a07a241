// The entity entries and their finishing step.
#include "script/compiler/Entity.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/text/Format.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/AtomList.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/NameResolve.h"
#include "script/compiler/Routine.h"
#include "script/compiler/RoutineTable.h"
#include "script/compiler/SharedNames.h"
#include "script/compiler/Statement.h"
#include "script/compiler/SyntaxTree.h"
#include "script/compiler/Token.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/MachineLayout.h"
#include "script/runtime/ScriptClass.h"

namespace {

RoutineCodeGenerator g_fnGenerate;
CompilerStatisticsHook g_fnStatistics;
// Guards the two hooks above. They are copied under the lock and called after its release, so a
// hook may compile again or set a hook without blocking on this mutex.
std::mutex g_hooksLock;

// What EntityHooksInit replaced, kept until EntityHooksExit puts it back.
CRoutineCompileHooks g_previousRoutineHooks;
CClassCompileHooks g_previousClassHooks;
// Neither this flag nor the saved hooks are locked, so Init and Exit must not run at the same
// time.
bool g_bHooksInstalled = false;

// The atom part of a name entry in the scratch arrays. The used and assigned marks share the same
// word and must be masked off before the atom is looked up or stored.
constexpr uint16_t kAtomBits = 0x3FFF;

// The end of the text counts as a line end, so a last line without a line break is still complete.
bool IsLineEnd(const CCompiler& c) {
    return c.m_nToken == kTokEndOfLine || c.m_nToken == kTokEndOfText;
}

void SkipLineEnds(CCompiler& c) {
    while (c.m_nToken == kTokEndOfLine) c.NextToken();
}

bool AtName(const CCompiler& c, uint32_t nAtom) {
    return c.m_nToken == kTokName && uint32_t(c.m_nTokenValue) == nAtom;
}

// The per-entity state every entry starts from.
void StartEntry(CCompiler& c, uint32_t nKind, const char* pszText) {
    c.SetSource(pszText);
    c.m_nAssertFunc = kAtomAssert;
    c.m_nErrors = 0;
    c.m_nArgCount = 0;
    c.m_nLocalCount = 0;
    c.m_nResultType = 0;
    c.m_nFlags = 0;
    c.m_nArgAccess = 0;
    // Finish warns about an ON method that leaves this at zero.
    c.m_nObjectContext = 0;
    c.m_bPlainReturn = false;
    c.m_bValueReturn = false;
    c.PrepareEntry(nKind);
}

// After "(": parameter names and commas up to the matching ")", each entered as an ARGUMENT.
void ParseParameters(CCompiler& c, const char* pszWhat) {
    // Set before the first token after "(" is read, and cleared on each way out, so that the token
    // after the closing ")" is already read outside the list.
    c.m_bInParamList = true;
    c.NextToken();
    // The opening parenthesis is already counted. In "(A, (B), C)" the depth runs 1, 2, 1, 0, and
    // the list ends at 0.
    int nDepth = 1;
    for (;;) {
        if (c.m_nToken == kTokParam) {
            // A parameter token carries two values: the second is the name's atom, the first goes
            // to SymbolDeclare as its last argument.
            auto nAtom = c.m_nTokenValue2;
            SymbolDeclare(c, nAtom, kSymArg, uint32_t(c.m_nTokenValue));
        } else if (c.m_nToken == '(') {
            ++nDepth;
        } else if (c.m_nToken == ')') {
            if (--nDepth == 0) break;
        } else if (c.m_nToken == kTokEndOfText) {
            // A text that ends inside the list gives an ordinary message and returns to the
            // caller, while a wrong token is fatal.
            c.m_bInParamList = false;
            c.Message(1, "Missing ')'");
            return;
        } else if (c.m_nToken != ',' && c.m_nToken != kTokEndOfLine) {
            c.m_bInParamList = false;
            c.Message(kMsgFatal, "Expected argument symbol for %s, got: %s", pszWhat,
                      c.TokenText().c_str());
        }
        c.NextToken();
    }
    c.m_bInParamList = false;
    c.NextToken();
}

void EnterPredeclaredNames(CCompiler& c) {
    // The callback gets the kind before the atom, SymbolEnter wants the atom first. Both are
    // uint32_t, so a mix-up would compile without a warning.
    EnterPredeclared(c, [&](uint32_t nKind, uint32_t nAtom, uint32_t nSlot) {
        SymbolEnter(c, nAtom, nKind, nSlot);
    });
}

// The members of a class in slot order: the root ancestor's plain and exported ones first.
void MemberSlots(const CScriptClass* pClass, std::vector<uint16_t>& slots) {
    // Null ends the recursion at the root, and also makes a class that was not found yield no
    // members.
    if (!pClass) return;
    MemberSlots(pClass->m_pParent, slots);
    // The position in the list is the slot number, so this order is part of the object layout. If
    // the parent has A and B, and the class has C of its own and exports D, the slots are A 0, B
    // 1, C 2, D 3.
    for (uint32_t i = 0; i < pClass->m_nOwnCount && i < pClass->m_ownAtoms.size(); ++i)
        slots.push_back(pClass->m_ownAtoms[i]);
    for (uint32_t i = 0; i < pClass->m_nExportedCount && i < pClass->m_exportedAtoms.size(); ++i)
        slots.push_back(pClass->m_exportedAtoms[i]);
}

// The CLASSes this thread is compiling, outermost first: a class that names itself as an
// ancestor would compile itself on demand without end.
thread_local std::vector<uint32_t> t_classesInCompilation;

// Keeps the atom on the list for the life of the scope. Copying is deleted because a copy would
// pop an entry it never pushed.
class CClassInCompilation {
public:
    explicit CClassInCompilation(uint32_t nAtom) { t_classesInCompilation.push_back(nAtom); }
    ~CClassInCompilation() { t_classesInCompilation.pop_back(); }
    CClassInCompilation(const CClassInCompilation&) = delete;
    CClassInCompilation& operator=(const CClassInCompilation&) = delete;
    static bool Contains(uint32_t nAtom) {
        for (uint32_t n : t_classesInCompilation)
            if (n == nAtom) return true;
        return false;
    }
};

CScriptClass* ClassOrError(CCompiler& c, uint32_t nAtom) {
    // The text may live in a buffer that a nested compilation (of a class the entry asks for)
    // reuses.
    c.MakeOwnCopy();
    // Checked before GetClass, which may compile the class on demand. It also catches longer
    // circles: while A compiles, its parent B is compiled, and B naming A as parent finds A still
    // on the list.
    if (CClassInCompilation::Contains(nAtom)) {
        c.ReportInvalidClass(GetAtomText(nAtom));
        return nullptr;
    }
    CScriptClass* pClass = ClassTable.GetClass(nAtom);
    // The error is reported here; callers get null and go on with no inherited or class members.
    if (!pClass) c.ReportInvalidClass(GetAtomText(nAtom));
    return pClass;
}

// Run-time text passes -1 for "no editor", as others pass null.
bool HasEditor(const void* pEditor) {
    return pEditor && reinterpret_cast<uintptr_t>(pEditor) != UINTPTR_MAX;
}

void Statistics(void* pEditor, const std::string& strLine) {
    CompilerStatisticsHook fnHook;
    {
        std::lock_guard guard(g_hooksLock);
        fnHook = g_fnStatistics;
    }
    if (fnHook) fnHook(pEditor, strLine);
}

// Checks the end of the text, has the code generated, reports unused names and fills the
// routine.
void Finish(CCompiler& c, CTreeNode* pRoot, Routine& routine, void* pEditor) {
    if (c.m_nToken != kTokEndOfText)
        c.Message(kMsgFatal, "Syntax error: %s", c.TokenText().c_str());
    // Generation runs before the checks and copies below, so they see the marks, counts and flags
    // as it leaves them in c.
    GenerateRoutineCode(c, pRoot, routine);
    for (uint32_t i = 0; i < c.m_nLocalCount; ++i) {
        uint16_t nName = c.m_pScratch->m_aLocals[i];
        if (nName & kNameUsed) continue;
        const char* pszName = GetAtomText(nName & kAtomBits);
        // A local that was used is skipped above. One that only received a value gets a level 2
        // message, one never touched a level 3 message.
        if (nName & kNameAssigned)
            c.Message(2, "LOCAL '%s' init, but not used", pszName);
        else
            c.Message(3, "LOCAL '%s' declared, but not used", pszName);
    }
    for (uint32_t i = 0; i < c.m_nArgCount; ++i)
        if (!(c.m_pScratch->m_aArgs[i] & kNameUsed))
            c.Message(5, "ARG '%s' not used", GetAtomText(c.m_pScratch->m_aArgs[i] & kAtomBits));
    if (c.m_nKind == kSourceOn && !c.m_nObjectContext) c.Message(5, "method has no object context");
    // The comparison also keeps the unsigned difference below from wrapping: 7 active against 5
    // translatable reports 2.
    if (c.m_nActiveTranslations > c.m_nTranslatable)
        c.Message(2, "%u to many string translation(s) found in StringSet '%s'",
                  c.m_nActiveTranslations - c.m_nTranslatable, GetAtomText(c.m_nStringSetName));

    routine.m_nRefresh = c.m_aOptions[kOptRefresh];
    routine.m_nKind = c.m_nKind;
    routine.m_nName = c.m_nName;
    // Only an ON method belongs to a class; the other kinds store 0.
    routine.m_nClass = c.m_nKind == kSourceOn ? c.m_nClass : 0;
    routine.m_nArgCount = c.m_nArgCount;
    // One element more than needed: make_unique clears the array, so the names end with a 0 even
    // when there are none.
    routine.m_pArgNames = std::make_unique<uint16_t[]>(c.m_nArgCount + 1);
    for (uint32_t i = 0; i < c.m_nArgCount; ++i)
        routine.m_pArgNames[i] = c.m_pScratch->m_aArgs[i] & kAtomBits;
    routine.m_nLocalCount = c.m_nLocalCount;
    routine.m_pLocalNames = std::make_unique<uint16_t[]>(c.m_nLocalCount + 1);
    for (uint32_t i = 0; i < c.m_nLocalCount; ++i)
        routine.m_pLocalNames[i] = c.m_pScratch->m_aLocals[i] & kAtomBits;
    routine.m_nFlags = c.m_nFlags;
    routine.m_nResultType = c.m_nResultType;
    routine.m_nArgAccess = c.m_nArgAccess;
    uint32_t nStrings = 0;
    // The strings go over to the routine, with their count returned through nStrings. Entries can
    // be null, which the statistics below allow for.
    routine.m_ppStrings = StrHandleTakeAll(c, nStrings);
    routine.m_nStringCount = nStrings;

    // The totals are gathered only when an editor wants them. nChars adds up text lengths without
    // the closing NULs.
    if (HasEditor(pEditor)) {
        uint32_t nNonNull = 0, nChars = 0;
        for (uint32_t i = 0; i < nStrings; ++i)
            if (const char* p = routine.m_ppStrings[i].get()) {
                ++nNonNull;
                nChars += uint32_t(std::strlen(p));
            }
        char szLine[256];
        BufPrintFL(szLine, sizeof szLine,
                   "OK (SF:%s, SR: %u, CS: %u, SN: %u, SS: %u, LN: %u, EN: %u)",
                   CapabilityText(c.m_nFlags).c_str(), c.m_nPos, routine.m_nCodeCells, nNonNull,
                   nChars, c.m_nLocalCount, c.m_nErrors);
        Statistics(pEditor, szLine);
    }
}

// Serves three forms: run-time text without a header, ACTION with a name or quoted name, and
// FUNCTION with an optional parameter list. Each ends in Finish, after the method key has been
// set.
void FunctionEntry(CCompiler& c, Routine& routine, void* pEditor) {
    c.m_pRoutine = &routine;
    c.NextToken();
    if (c.m_aOptions[kOptRefresh] == kRefreshRunTimeText) {
        // Run-time text: a bare statement list under the name the caller gave.
        CTreeNode* pRoot = ParseBody(c);
        c.m_nMethodKey = c.m_nName;
        Finish(c, pRoot, routine, pEditor);
        return;
    }
    SkipLineEnds(c);
    if (AtName(c, kAtomAction)) {
        // CompileFunction starts with the kind FUNCTION; the header corrects it here, before
        // Finish copies the kind into the routine.
        c.m_nKind = kSourceAction;
        c.NextToken();
        if (c.m_nToken == kTokName)
            c.m_nName = uint32_t(c.m_nTokenValue);
        else if (c.m_nToken == kTokString && c.m_nTokenLen > 0)
            c.m_nName = Symbols.Add(c.m_pszTokenText, uint32_t(c.m_nTokenLen));
        else
            c.Message(kMsgFatal, "Missing or bad action name");
        c.NextToken();
        // An action takes no parameters, so nothing may follow its name on the line.
        c.ExpectEndOfLine();
    } else if (AtName(c, kAtomFunction)) {
        c.NextToken();
        if (c.m_nToken != kTokName) c.Message(kMsgFatal, "Missing function name");
        c.m_nName = uint32_t(c.m_nTokenValue);
        c.NextToken();
        // The parentheses may be left out, and no parameter is declared then.
        if (c.m_nToken == '(') ParseParameters(c, "function");
        EnterPredeclaredNames(c);
    } else {
        c.Message(kMsgFatal, "Missing keyword FUNCTION");
    }
    SkipLineEnds(c);
    CTreeNode* pRoot = ParseBody(c);
    // The key must be in place before Finish, which hands c to the code generator.
    c.m_nMethodKey = c.m_nName;
    Finish(c, pRoot, routine, pEditor);
}

// Reads "ON", the class, the method name and an optional parameter list. The class must be
// available before the body is parsed, since its members are names the body can use.
void MethodEntry(CCompiler& c, Routine& routine, void* pEditor) {
    c.m_pRoutine = &routine;
    c.NextToken();
    SkipLineEnds(c);
    if (!AtName(c, kAtomOn)) c.Message(kMsgFatal, "Missing keyword ON");
    c.NextToken();
    if (c.m_nToken != kTokName) c.Message(kMsgFatal, "Missing class name");
    c.m_nClass = uint32_t(c.m_nTokenValue);
    c.NextToken();
    if (c.m_nToken != kTokName) c.Message(kMsgFatal, "Missing method name");
    c.m_nName = uint32_t(c.m_nTokenValue);
    // Class and method atoms are already stored in c at this point, because looking up the class
    // may start a nested compilation.
    CScriptClass* pClass = ClassOrError(c, c.m_nClass);
    c.NextToken();
    if (c.m_nToken == '(') ParseParameters(c, "method");
    EnterPredeclaredNames(c);
    std::vector<uint16_t> slots;
    MemberSlots(pClass, slots);
    // The index is the slot, as MemberSlots lists ancestors first. A null class leaves the list
    // empty and the body is parsed without members.
    for (uint32_t i = 0; i < slots.size(); ++i) SymbolEnter(c, slots[i], kSymSMember, i);
    SkipLineEnds(c);
    CTreeNode* pRoot = ParseBody(c);
    // Class and method are joined into one atom, as in "Door:Open", so methods of the same name in
    // different classes get different keys.
    c.m_nMethodKey = Symbols.ConcatWithChar(c.m_nClass, ':', c.m_nName);
    Finish(c, pRoot, routine, pEditor);
}

void ClassEntry(CCompiler& c, CScriptClass& record, void* pEditor) {
    c.NextToken();
    SkipLineEnds(c);
    if (!AtName(c, kAtomClass)) c.Message(kMsgFatal, "Missing keyword CLASS");
    c.NextToken();
    bool bByName = false;
    if (c.m_nToken == kTokName && c.m_nTokenValue == int32_t(Symbols.Add("BYNAME")) &&
        (std::isalpha(c.m_nTokenLen) || c.m_nTokenLen == '_')) {
        bByName = true;
        c.NextToken();
    }
    if (c.m_nToken != kTokName) c.Message(kMsgFatal, "Missing or bad class name");
    c.m_nName = uint32_t(c.m_nTokenValue);
    record.m_nAtom = c.m_nName;
    // Must stand before PARENT is handled and lasts to the end of the function, so a class that
    // names itself as parent is found in the list.
    CClassInCompilation inCompilation(c.m_nName);
    record.m_nFlag = bByName ? 1 : c.m_aOptions[kOptRefresh];
    c.NextToken();
    SkipLineEnds(c);
    if (AtName(c, kAtomPragma)) {
        c.ParsePragma();
        SkipLineEnds(c);
    }
    uint32_t nInherited = 0;
    if (AtName(c, kAtomParent)) {
        c.NextToken();
        if (c.m_nToken != kTokName) c.Message(kMsgFatal, "Missing class name after PARENT");
        auto nParent = uint32_t(c.m_nTokenValue);
        CScriptClass* pParent = ClassOrError(c, nParent);
        // The parent's atom is recorded even if the class could not be had; m_pParent is null then
        // and nothing is inherited.
        record.m_nParentAtom = nParent;
        record.m_pParent = pParent;
        std::vector<uint16_t> slots;
        MemberSlots(pParent, slots);
        // Inherited names are declared before the class's own, in the same way, so SymbolDeclare
        // meets them first.
        for (uint16_t nMember : slots) SymbolDeclare(c, nMember, kSymMember, 0);
        // Counts the members of the whole ancestor chain, not just those of the direct parent.
        nInherited = uint32_t(slots.size());
        c.NextToken();
    }
    uint32_t nExportedAtom = kAtomExported;
    uint32_t nProtectedAtom = Symbols.Add("PROTECTED");
    // Until a line says otherwise, members go to the class's own list and are not exported.
    bool bDefaultExported = false;
    std::vector<uint16_t> own, exported;
    for (;;) {
        SkipLineEnds(c);
        if (c.m_nToken == kTokEndOfText) break;
        bool bExported = bDefaultExported;
        if (AtName(c, nExportedAtom) || AtName(c, nProtectedAtom)) {
            bool bWordExported = AtName(c, nExportedAtom);
            c.NextToken();
            // A section word alone on its line changes the default for the lines after it; with
            // names behind it, it holds for that line only. After a line "EXPORTED", the lines
            // "A", "PROTECTED B" and "C" export A and C, while B stays protected.
            if (IsLineEnd(c)) {
                bDefaultExported = bWordExported;
                continue;
            }
            bExported = bWordExported;
        } else if (AtName(c, kAtomMember)) {
            c.NextToken();
            if (c.m_nToken != kTokName) c.Message(kMsgFatal, "Bad MEMBER syntax");
        }
        for (;;) {
            if (c.m_nToken != kTokName) c.Message(kMsgFatal, "Bad MEMBER syntax");
            auto nAtom = uint32_t(c.m_nTokenValue);
            SymbolDeclare(c, nAtom, kSymMember, 0);
            (bExported ? exported : own).push_back(uint16_t(nAtom));
            c.NextToken();
            if (c.m_nToken == ',') {
                // After a comma the loop demands another name, so a list that ends in a comma is
                // an error.
                c.NextToken();
                continue;
            }
            if (IsLineEnd(c)) break;
            c.Message(kMsgFatal, "Bad MEMBER syntax");
        }
    }
    if (c.m_nToken != kTokEndOfText)
        c.Message(kMsgFatal, "Syntax error: %s", c.TokenText().c_str());
    record.m_nInheritedCount = nInherited;
    // The sizes must be read before the vectors are moved into the record.
    record.m_nOwnCount = uint32_t(own.size());
    record.m_ownAtoms = std::move(own);
    record.m_nExportedCount = uint32_t(exported.size());
    record.m_exportedAtoms = std::move(exported);
    // The object holds a value per member of the whole chain: 3 inherited, 2 own and 1 exported
    // make 6 * kValueSize.
    record.m_nMemberSize = kValueSize * (nInherited + record.m_nOwnCount + record.m_nExportedCount);
    if (HasEditor(pEditor)) {
        char szLine[64];
        // M counts the members declared in this text, without the inherited ones.
        BufPrintFL(szLine, sizeof szLine, "OK (SR: %u, M: %d)", c.m_nPos,
                   int(record.m_nOwnCount + record.m_nExportedCount));
        Statistics(pEditor, szLine);
    }
}

// ---- hooks of the tables ----

bool StoredText(uint32_t nKind, const char* pszName, const char* pszClass, std::string& strText) {
    // The shared pointer keeps the store alive during the lookup. False stands for both no open
    // store and no such source.
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore) return false;
    COwnerMutexGuard<RecordingOwnerSpinMutex> guard(SourceLock());
    const char* pszText = pStore->RetrieveSource(nKind, pszName, pszClass);
    if (!pszText) return false;
    // Copied while the lock is held, so the caller compiles from its own text after the release.
    // That compilation may come back here for another source, such as a parent class.
    strText = pszText;
    return true;
}

// Tells a method without stored text from one whose text does not compile, so the caller can treat
// the two differently. The record changes only on success.
EMethodLoad LoadMethod(CScriptClass& record, uint32_t nMethod) {
    std::string strText;
    std::string strClass = record.GetName();
    if (!StoredText(kSourceOn, GetAtomText(nMethod), strClass.c_str(), strText))
        return EMethodLoad::NoSource;
    auto pRoutine = std::make_shared<Routine>();
    CCompiler c(CompilerUserOptions);
    // The header in the text must name the method that was asked for; otherwise the code would be
    // filed under the wrong atom.
    if (!CompileMethod(c, strText.c_str(), *pRoutine, nullptr) || !pRoutine->m_pCode ||
        pRoutine->m_nName != nMethod)
        return EMethodLoad::Failed;
    // The code pointer is taken before pRoutine is moved away. The owner stored next to it keeps
    // the routine, and with it the code, alive.
    const CCell* pCode = pRoutine->Code();
    record.SetMethod(nMethod, {pCode, std::move(pRoutine)});
    return EMethodLoad::Compiled;
}

// Runs an entry of the kind over the text from its start: 1, or 0 when the compilation ended.
int RunEntry(CCompiler& c, uint32_t nKind, const char* pszText,
             const std::function<void()>& fnEntry) {
    // StartEntry runs inside Run as well, so a compilation that ends during preparation is also
    // reported as 0.
    return c.Run([&] {
        StartEntry(c, nKind, pszText);
        fnEntry();
    })
               ? 1
               : 0;
}

}  // namespace

// Returns the former generator, so that a caller can put it back later.
RoutineCodeGenerator SetRoutineCodeGenerator(RoutineCodeGenerator fnGenerate) {
    std::lock_guard guard(g_hooksLock);
    return std::exchange(g_fnGenerate, std::move(fnGenerate));
}

void GenerateRoutineCode(CCompiler& c, CTreeNode* pRoot, Routine& routine) {
    RoutineCodeGenerator fnGenerate;
    {
        std::lock_guard guard(g_hooksLock);
        fnGenerate = g_fnGenerate;
    }
    // The fatal message must not return: calling an empty std::function in the next line would
    // throw std::bad_function_call.
    if (!fnGenerate) c.Message(kMsgFatal, "Code generation is not built");
    fnGenerate(c, pRoot, routine);
}

CompilerStatisticsHook SetCompilerStatisticsHook(CompilerStatisticsHook fnHook) {
    std::lock_guard guard(g_hooksLock);
    return std::exchange(g_fnStatistics, std::move(fnHook));
}

void SendCompilerStatistics(void* pEditor, const std::string& strLine) {
    Statistics(pEditor, strLine);
}

int CompileFunction(CCompiler& c, const char* pszText, Routine& routine, void* pEditor) {
    return RunEntry(c, kSourceFunction, pszText, [&] { FunctionEntry(c, routine, pEditor); });
}

// FunctionEntry reads bare statements only while c's refresh option is kRefreshRunTimeText; with
// another value it looks for a FUNCTION or ACTION header. The null editor means that no statistics
// are sent.
int CompileRunTimeText(CCompiler& c, uint32_t nKind, const char* pszText, Routine& routine) {
    // Run-time text has no header to name its kind: the caller's choice holds.
    return RunEntry(c, nKind, pszText, [&] { FunctionEntry(c, routine, nullptr); });
}

int CompileMethod(CCompiler& c, const char* pszText, Routine& routine, void* pEditor) {
    return RunEntry(c, kSourceOn, pszText, [&] { MethodEntry(c, routine, pEditor); });
}

int CompileClass(CCompiler& c, const char* pszText, CScriptClass& record, void* pEditor) {
    return RunEntry(c, kSourceClass, pszText, [&] { ClassEntry(c, record, pEditor); });
}

// A second call does nothing. Without that test it would save these hooks as the previous ones,
// and Exit could no longer restore the real ones.
void EntityHooksInit() {
    if (g_bHooksInstalled) return;
    g_bHooksInstalled = true;
    g_previousRoutineHooks = SetRoutineCompileHooks(
        {[](const char* pszName, std::string& strText) {
             return StoredText(kSourceFunction, pszName, nullptr, strText);
         },
         [](Routine& routine, const std::string& strText, void* pEditor) {
             // Each request gets a compiler of its own, so compiling on demand leaves the state of
             // an outer compilation alone.
             CCompiler c(CompilerUserOptions);
             return CompileFunction(c, strText.c_str(), routine, pEditor) != 0;
         }});
    CClassCompileHooks hooks;
    hooks.m_fnCompile = [](CScriptClass& record, const char* pszName, void* pContext) {
        std::string strText;
        if (!StoredText(kSourceClass, pszName, nullptr, strText)) return false;
        CCompiler c(CompilerUserOptions);
        // The context handed in by the class table serves as the editor for the statistics line.
        return CompileClass(c, strText.c_str(), record, pContext) != 0;
    };
    hooks.m_fnLoadMethod = LoadMethod;
    hooks.m_fnLoadClassMethods = [](CScriptClass& record) {
        std::shared_ptr<CAkasha> pStore = TheAkasha();
        if (!pStore) return;
        AtomList methods;
        {
            // The lock covers only the listing into the local list. LoadMethod takes it again for
            // each text and compiles without it.
            COwnerMutexGuard<RecordingOwnerSpinMutex> guard(SourceLock());
            pStore->ListClassMethods(record.GetName().c_str(), methods);
        }
        // The results are not looked at: a method that fails does not keep the others from
        // loading.
        for (uint32_t i = 0; i < methods.Count(); ++i) LoadMethod(record, methods[i]);
    };
    hooks.m_fnKeepOldMethod = [](CClassMethod method) {
        // The cast back relies on LoadMethod having stored a Routine as the owner. The replaced
        // routine is handed on instead of being released here.
        AddOldRoutine(std::static_pointer_cast<Routine>(std::move(method.m_owner)));
    };
    g_previousClassHooks = SetClassCompileHooks(std::move(hooks));
}

// Restores what Init found, so hooks set by others in between are overwritten.
void EntityHooksExit() {
    if (!g_bHooksInstalled) return;
    g_bHooksInstalled = false;
    SetRoutineCompileHooks(std::move(g_previousRoutineHooks));
    SetClassCompileHooks(std::move(g_previousClassHooks));
    // A moved-from std::function has an unspecified content, so both sets are emptied explicitly.
    g_previousRoutineHooks = {};
    g_previousClassHooks = {};
}
