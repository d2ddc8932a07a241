/*
 * Turns the text of a peer's call into script values and runs the matching routine. RemoteCall
 * splits off the name, picks a branch by it, and lets the scanners move one shared cursor through
 * the arguments, in the order the routine takes them. The values go straight into rooted slots,
 * because a later allocation may move what an earlier scanner made. A scanner that fails leaves
 * the cursor where it was, and the routine runs only after all its arguments have been read.
 */
#include "actors/world/RemoteCall.h"

#include <cctype>
#include <cstring>
#include <memory>

#include "actors/world/PuppetMaster.h"
#include "base/errors/LogFile.h"
#include "script/compiler/Routine.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimMachine.h"

namespace {

constexpr size_t kRemoteReserve = 16000;
// Every item of a FURNMENU call gets this same flag, since the text itself carries none.
constexpr int32_t kFurnMenuFlag = 4;

// The cast keeps characters above 127 from reaching isspace as negative values, which it does not
// accept.
bool IsBlank(char c) { return c != '\0' && std::isspace(static_cast<unsigned char>(c)); }

// pszWord must be in capitals, as only the text is converted. A text shorter than the word fails
// at its terminator.
bool StartsNoCase(const char* p, const char* pszWord) {
    for (; *pszWord; ++p, ++pszWord)
        if (*p == '\0' || std::toupper(static_cast<unsigned char>(*p)) != *pszWord) return false;
    return true;
}

void Refuse(const std::string& strText) { DebugLogF("Illegal RCall '%s'\n", strText.c_str()); }

// nArgs may be at most 4, the size of the local array. The routine's result is rooted for the
// length of the call and then dropped.
void Run(const std::shared_ptr<Routine>& pRoutine, const CPolyRoot* pArgs, uint32_t nArgs) {
    RuntimeThread& thread = CurrentRuntimeThread();
    CPoly args[4];
    for (uint32_t i = 0; i < nArgs; ++i) args[i] = pArgs[i].Value();
    CPolyRoot result(thread, CPoly{});
    SimCallRoutine(pRoutine->Code(), result.Value(), nArgs, args, thread);
}

}  // namespace

// The caller passes the text after the call's own opening parenthesis, so one found here belongs
// to an argument.
bool HasNestedParen(const char* pszText) {
    bool bQuoted = false;
    for (const char* p = pszText; *p; ++p) {
        if (*p == '"')
            bQuoted = !bQuoted;
        else if (*p == '(' && !bQuoted)
            return true;
    }
    return false;
}

void SkipBlanks(const char*& pCursor) {
    while (IsBlank(*pCursor)) ++pCursor;
}

// The comma is optional: from both ' , "b"' and ' "b"' the cursor ends up before the next item,
// with blanks after a comma left for SkipBlanks.
bool SkipListComma(const char*& pCursor) {
    while (*pCursor != ',' && IsBlank(*pCursor)) ++pCursor;
    if (*pCursor == ',') ++pCursor;
    return true;
}

// Text before the opening quote is skipped, whatever it is. The cursor moves only on success, to
// just after the closing quote when that was reached.
bool ReadQuotedArg(const char*& pCursor, CPoly& value) {
    const char* p = std::strchr(pCursor, '"');
    if (!p) return false;
    ++p;
    size_t n = 0;
    while (n < kRemoteQuotedMax && p[n] != '\0' && p[n] != '"') ++n;
    // A quote still open at the end of the text is no argument.
    if (p[n] == '\0') return false;
    RuntimeThread& thread = CurrentRuntimeThread();
    char* pChars = DynAllocString(thread, int32_t(n));
    if (n) std::memcpy(pChars, p, n);
    value = CPoly::String(pChars, uint32_t(n));
    pCursor = p + n;
    if (*pCursor == '"') ++pCursor;
    return true;
}

bool ScanBoolArg(const char*& pCursor, CPoly& value) {
    SkipBlanks(pCursor);
    if (StartsNoCase(pCursor, "FALSE")) {
        value = CPoly::Bool(0);
        pCursor += 5;
        return true;
    }
    if (StartsNoCase(pCursor, "TRUE")) {
        value = CPoly::Bool(1);
        pCursor += 4;
        return true;
    }
    return false;
}

bool ScanNumberArg(const char*& /*pCursor*/, CPoly& /*value*/) { return false; }
bool ScanSymbolArg(const char*& /*pCursor*/, CPoly& /*value*/) { return false; }

bool ScanArrayArg(const char*& pCursor, CPoly& value, uint32_t& nCount, uint32_t nCapacity) {
    const char* p = std::strchr(pCursor, '{');
    if (!p) return false;
    ++p;
    RuntimeThread& thread = CurrentRuntimeThread();
    // The array is a root: reading a string element may move it.
    CPolyRoot array(thread, CPoly::Array(DynAllocArray(thread, nCapacity)));
    uint32_t n = 0;
    for (;;) {
        SkipBlanks(p);
        if (*p == '}') break;
        // Tested after the closing brace, so a list of exactly nCapacity elements passes and one
        // more is refused.
        if (*p == '\0' || n >= nCapacity) return false;
        CPoly element;
        bool bRead = false;
        if (*p == '"')
            bRead = ReadQuotedArg(p, element);
        else if (std::isdigit(static_cast<unsigned char>(*p)))
            bRead = ScanNumberArg(p, element);
        else if (p[0] == '#' && p[1] == '#')
            bRead = ScanSymbolArg(p, element);
        if (!bRead) return false;
        // The head is fetched anew from the root for each element, since a pointer taken before
        // the read could be stale.
        auto* pHead = reinterpret_cast<ArrayHead*>(uintptr_t(array->m_nWord1));
        pHead->m_pElements[n++] = element;
        SkipListComma(p);
    }
    ++p;
    auto* pHead = reinterpret_cast<ArrayHead*>(uintptr_t(array->m_nWord1));
    // The array was allocated for nCapacity elements; the count is cut to those read, so {"a","b"}
    // gives 2 and not 16.
    pHead->m_nCount = n;
    pCursor = p;
    value = array.Value();
    nCount = n;
    return true;
}

void RemoteCall(const std::string& strText) {
    RuntimeThread& thread = CurrentRuntimeThread();
    DynReserve(thread, kRemoteReserve);
    CPolyRoot args[4] = {CPolyRoot(thread, CPoly{}), CPolyRoot(thread, CPoly{}),
                         CPolyRoot(thread, CPoly{}), CPolyRoot(thread, CPoly{})};
    const char* pszText = strText.c_str();
    std::string strName;
    const char* p = pszText;
    // A name longer than the limit stops the loop before its parenthesis and is refused below, as
    // is a text without one.
    while (*p && *p != '(' && strName.size() < kRemoteNameMax) {
        strName += char(std::toupper(static_cast<unsigned char>(*p)));
        ++p;
    }
    if (*p != '(') return Refuse(strText);
    ++p;
    const CRemoteCallRoutines& routines = RemoteCallRoutines();
    // Compares only the start of the capitalised name, so "GameMode (true)" with a blank before
    // the parenthesis still finds GAMEMODE and runs with Bool(1).
    auto named = [&](const char* pszName) { return strName.rfind(pszName, 0) == 0; };

    // A routine that is not set makes its branch fail, and the call ends at the refusal on the
    // last line.
    if (routines.pFurnMenu && named("FURNMENU")) {
        if (HasNestedParen(p)) return Refuse(strText);
        uint32_t c1 = 0, c2 = 0;
        bool bOk = ReadQuotedArg(p, args[0].Value());
        SkipListComma(p);
        bOk = bOk && ScanArrayArg(p, args[1].Value(), c1, kRemoteListMax);
        SkipListComma(p);
        bOk = bOk && ScanArrayArg(p, args[2].Value(), c2, kRemoteListMax);
        // The two lists are parallel, so their counts must agree; two empty lists do.
        if (!bOk || c1 != c2) return Refuse(strText);
        ArrayHead* pFlags = DynAllocArray(thread, c1);
        for (uint32_t i = 0; i < c1; ++i) pFlags->m_pElements[i] = CPoly::Int(kFurnMenuFlag);
        // Stored in a root right after filling, with no allocation in between that could move the
        // array.
        args[3] = CPoly::Array(pFlags);
        return Run(routines.pFurnMenu, args, 4);
    }
    if (routines.pGameMode && named("GAMEMODE")) {
        if (HasNestedParen(p) || !ScanBoolArg(p, args[0].Value())) return Refuse(strText);
        return Run(routines.pGameMode, args, 1);
    }
    if (routines.pWavPlayFile && named("WAVPLAYFILE")) {
        if (HasNestedParen(p) || !ReadQuotedArg(p, args[0].Value())) return Refuse(strText);
        return Run(routines.pWavPlayFile, args, 1);
    }
    Refuse(strText);
}
