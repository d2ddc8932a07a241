// Special names, the furniture rename hook, postures and the sort comparators.
#include "script/runtime/SimSpecial.h"

#include <atomic>
#include <cstring>
#include <string>
#include <utility>

#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ScriptPort.h"
#include "platform/text/Text1252.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimInternal.h"
#include "script/runtime/SimMachine.h"

namespace {

constexpr uint32_t kPostureMasks[] = {kPolySymbolString};

// Null until the first successful lookup, and again after FurnRenameForget.
std::atomic<const CCell*> g_pFurnRename{nullptr};

bool StartsWith(const char* pszText, const char* pszPrefix) {
    return std::strncmp(pszText, pszPrefix, std::strlen(pszPrefix)) == 0;
}

// Elements of another type than the sort's order by tag alone, so no payload is read as the
// wrong type; elements of the sort's type compare by value.
template <class TValues>
int OrderBy(const CPoly& a, const CPoly& b, uint32_t nTag, TValues fnValues) {
    // Unequal tags settle the order here, so below this line one test of a's tag covers both
    // elements.
    if (a.m_nTag != b.m_nTag) return a.m_nTag < b.m_nTag ? -1 : 1;
    return a.m_nTag == nTag ? fnValues(a, b) : 0;
}

// Only a pair of the sort's type is a duplicate to remove.
int MarkFirstIfEqual(CPoly& a, const CPoly& b, uint32_t nTag, int nOrder) {
    // Order 0 also comes from two elements of one foreign type, whose values were not compared;
    // the tag tests keep those from being removed. The mark is written into the element while the
    // sort runs.
    if (nOrder == 0 && a.m_nTag == nTag && b.m_nTag == nTag) a.m_nTag = kPolyNil;
    return nOrder;
}

const char* SymbolName(const CPoly& value) {
    const char* pszName = Symbols.TextOrNull(value.Atom());
    return pszName ? pszName : "";
}

}  // namespace

const char* SpecialRoutineSuffix(const char* pszName) {
    if (StartsWith(pszName, "__FN")) {
        size_t nLength = std::strlen(pszName);
        // The search starts at index 9, which must lie inside the name: "__FN12345_Chair" has its
        // "_" there and gives "Chair".
        if (nLength <= 9) return nullptr;
        const char* pUnderscore = std::strchr(pszName + 9, '_');
        return pUnderscore ? pUnderscore + 1 : nullptr;
    }
    // A character at index 4 guarantees that index 5 is at worst the terminating NUL. "__DE_Sofa"
    // gives "Sofa", while "__DEX" gives an empty text, not null.
    if (StartsWith(pszName, "__DE") || StartsWith(pszName, "__DO") || StartsWith(pszName, "__CA"))
        return pszName[4] ? pszName + 5 : nullptr;
    if (pszName[0] != '_') return nullptr;
    size_t nLength = std::strlen(pszName);
    // The length test keeps the subtraction from pointing before the start of a short name.
    if (nLength >= 4 && std::strcmp(pszName + nLength - 4, "_RFU") == 0) return nullptr;
    // The search cannot fail, since the name begins with "_": "_A_B" gives "B" and "_Sofa" gives
    // "Sofa".
    return std::strrchr(pszName, '_') + 1;
}

uint32_t TildeAtom(const char* pszText) {
    const char* pStart = std::strchr(pszText, '~');
    if (!pStart) return 0;
    ++pStart;
    const char* pEnd = std::strchr(pStart, '~');
    // A missing second tilde takes the rest of the text: "a~red~b" and "a~red" both name "red",
    // while "a~~b" has length 0 and gives 0.
    size_t nLength = pEnd ? size_t(pEnd - pStart) : std::strlen(pStart);
    return nLength ? Symbols.Add(pStart, uint32_t(nLength)) : 0;
}

int FurnRenameHook(const char* pszName, int32_t x, int32_t y, int32_t z, int32_t a, int32_t b,
                   int32_t c, char* pBuffer, uint32_t nBufferSize, CVector& vector) {
    // Here a and c only help decide whether to ask at all; they are not passed to the FUNCTION.
    if (!x && !y && !z && !a && !b && !c) return 0;
    const CCell* pCode = g_pFurnRename.load(std::memory_order_acquire);
    if (!pCode) {
        const CRoutineHooks& hooks = sim::RoutineHooks();
        uint32_t nAtom = Symbols.Add("__FurnRename");
        pCode = hooks.m_fnFunction && nAtom ? hooks.m_fnFunction(nAtom) : nullptr;
        // A failed lookup is not remembered, so the next call searches and logs again.
        if (!pCode) {
            DebugLogText("'__FurnRename()' invalid\n");
            return 0;
        }
        // The first one found serves for the rest of the run.
        const CCell* pExpected = nullptr;
        // When another thread stored its result first, the failed exchange leaves that pointer in
        // pExpected, and this call uses it too.
        if (!g_pFurnRename.compare_exchange_strong(pExpected, pCode)) pCode = pExpected;
    }
    RuntimeThread& thread = CurrentRuntimeThread();
    size_t nNameLength = std::strlen(pszName);
    char* pCopy = DynAllocString(thread, int32_t(nNameLength));
    std::memcpy(pCopy, pszName, nNameLength);
    CPolyRoot name(thread, CPoly::String(pCopy, uint32_t(nNameLength)));
    float* pXYZ = DynAllocVector(thread);
    pXYZ[0] = vector.x;
    pXYZ[1] = vector.y;
    pXYZ[2] = vector.z;
    CPolyRoot vectorArg(thread, CPoly::Vector(pXYZ));
    const CPoly args[6] = {*name,          CPoly::Int(x), CPoly::Int(y),
                           CPoly::Int(z), CPoly::Int(b), *vectorArg};
    CPolyRoot result(thread, CPoly{});
    SimCallRoutine(pCode, result.Value(), 6, args, thread);
    // Equal length is refused because the NUL needs a byte: a buffer of 32 takes at most 31
    // characters. This return comes before the first write to the buffer or vector.
    if (result->m_nTag != kPolyString || result->Length() == 0 || result->Length() >= nBufferSize)
        return 0;
    std::memcpy(pBuffer, result->Chars(), result->Length());
    pBuffer[result->Length()] = '\0';
    // Read from the argument passed to the call, not from the result, which carries only the name.
    const float* pBack = vectorArg->VectorData();
    vector = CVector{pBack[0], pBack[1], pBack[2]};
    return 1;
}

void FurnRenameForget() { g_pFurnRename.store(nullptr, std::memory_order_release); }

namespace {

void ReportInvalidPosture(RuntimeThread& thread, const char* pszName, CPoly* pFrame,
                          const CCell* pCell) {
    char text[128];
    BufPrintFN(text, sizeof text, "Posture '%s' invalid", pszName);
    // RunTimeError receives only the text, so the position must be in the thread before the call.
    thread.m_pErrFrame = pFrame;
    thread.m_pErrCell = pCell;
    ScriptPort()->RunTimeError(text);
}

}  // namespace

const CPosture* PostureByAtom(RuntimeThread& thread, uint32_t nAtom, CPoly* pFrame,
                              const CCell* pCell) {
    // Atom 0 is not passed to the port; it is reported as a posture with an empty name.
    const CPosture* pPosture = nAtom ? ActorsPort()->PostureLookup(nAtom) : nullptr;
    if (pPosture) return pPosture;
    ReportInvalidPosture(thread, nAtom ? GetAtomText(nAtom) : "", pFrame, pCell);
    return nullptr;
}

const CArgCheck kPostureToJointArrArgCheck = {
    "PostureToJointArr",
    "(posture) array of the posture's joints: name, then its three values, for each joint\n"
    "see JointArrToPosture(), ActorSetJointArr()",
    kPostureMasks, 1, kResultPrimitive | kPolyArray};

CPoly SimPostureToJointArr(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    uint32_t nAtom = 0;
    if (pArgs[0].m_nTag == kPolySymbol)
        nAtom = pArgs[0].Atom();
    else if (pArgs[0].m_nTag == kPolyString)
        // Looked up only: a name no symbol has names no posture and must not grow the dictionary.
        nAtom = pArgs[0].Length() ? Symbols.Find(pArgs[0].Chars(), pArgs[0].Length()) : 0;
    else
        return ArgErrorExit(thread, kPostureToJointArrArgCheck, pArgs, 1);
    // PostureByAtom would report an empty name for atom 0, so the text the script gave is reported
    // here instead. The std::string supplies the NUL that the format needs.
    if (!nAtom) {
        const std::string strName(pArgs[0].Chars(), pArgs[0].Length());
        ReportInvalidPosture(thread, strName.c_str(), thread.m_pCurFrame, thread.m_pCurCell);
        return NewArray(thread, 0);
    }
    const CPosture* pPosture =
        PostureByAtom(thread, nAtom, thread.m_pCurFrame, thread.m_pCurCell);
    // An invalid posture, already reported by PostureByAtom, and one without joints both give an
    // empty array.
    if (!pPosture || pPosture->m_nJoints == 0) return NewArray(thread, 0);
    // Each joint takes four places, its SYMBOL and three INTs: two joints make 8 elements, the
    // second starting at index 4.
    uint32_t nElements = 4 * pPosture->m_nJoints;
    CPoly array = NewArray(thread, nElements);
    ArrayHead* pHead = array.Head();
    for (uint32_t i = 0; i < pPosture->m_nJoints; ++i) {
        const CPostureJoint& joint = pPosture->m_pJoints[i];
        CPoly* pOut = pHead->m_pElements + 4 * i;
        pOut[0] = CPoly::Symbol(joint.m_nAtom);
        for (int k = 0; k < 3; ++k) pOut[1 + k] = CPoly::Int(joint.m_nValues[k]);
    }
    // The count is set after the loop has filled every place it covers.
    pHead->m_nCount = pHead->m_nCapacity = nElements;
    return array;
}

// Testing only a's NUL is enough, because b's NUL differs from any other byte and stops the loop
// as well. "ab" against "abc" ends as 0 - 99, so the prefix comes first.
int CompareTexts(const char* pA, const char* pB) {
    const auto* a = reinterpret_cast<const unsigned char*>(pA);
    const auto* b = reinterpret_cast<const unsigned char*>(pB);
    while (*a && *a == *b) ++a, ++b;
    return int(*a) - int(*b);
}

// The result is the difference of the folded bytes: "a" against "B" gives 97 - 98 = -1, where
// CompareTexts gives 97 - 66 = 31.
int CompareTextsNoCase(const char* pA, const char* pB) {
    const auto* a = reinterpret_cast<const unsigned char*>(pA);
    const auto* b = reinterpret_cast<const unsigned char*>(pB);
    while (*a && platform::AnsiLower(*a) == platform::AnsiLower(*b)) ++a, ++b;
    return int(platform::AnsiLower(*a)) - int(platform::AnsiLower(*b));
}

int CompareInts(const CPoly& a, const CPoly& b) {
    return OrderBy(a, b, kPolyInt, [](const CPoly& x, const CPoly& y) {
        // Comparing instead of subtracting avoids overflow for INTs far apart; 3 against 7 gives 0
        // - 1 = -1.
        return (x.IntValue() > y.IntValue()) - (x.IntValue() < y.IntValue());
    });
}

int CompareIntsUnique(CPoly& a, const CPoly& b) {
    return MarkFirstIfEqual(a, b, kPolyInt, CompareInts(a, b));
}

// The lengths play no part, so STRINGs that differ only behind an embedded NUL tie.
int CompareStrings(const CPoly& a, const CPoly& b) {
    return OrderBy(a, b, kPolyString, [](const CPoly& x, const CPoly& y) {
        return CompareTexts(x.Chars(), y.Chars());
    });
}

int CompareStringsNoCase(const CPoly& a, const CPoly& b) {
    return OrderBy(a, b, kPolyString, [](const CPoly& x, const CPoly& y) {
        return CompareTextsNoCase(x.Chars(), y.Chars());
    });
}

// Spellings that differ only in case count as duplicates: of "Sofa" and "SOFA", the one passed as
// a becomes NIL.
int CompareStringsNoCaseUnique(CPoly& a, const CPoly& b) {
    return MarkFirstIfEqual(a, b, kPolyString, CompareStringsNoCase(a, b));
}

// Orders by the names' text, not the atom numbers. A SYMBOL without a text compares as an empty
// name and so comes before the named ones.
int CompareSymbolNames(const CPoly& a, const CPoly& b) {
    return OrderBy(a, b, kPolySymbol, [](const CPoly& x, const CPoly& y) {
        return CompareTextsNoCase(SymbolName(x), SymbolName(y));
    });
}
