/*
 * Turns script values into text, numbers, atoms and native objects, and reports values of the
 * wrong type. The conversions switch on the tag, and a type they cannot take goes to one of the
 * error reporters, which shows a message and zeroes the payload but leaves the tag. The reporters
 * themselves use the text conversion to show the offending value. Formatted text lies in one
 * scratch buffer per thread, so a result must be used or copied before the next conversion on that
 * thread.
 */
#include "script/runtime/Poly.h"

#include <utility>

#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/math/Numeric.h"
#include "platform/process/HandleTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/PtrDescriber.h"
#include "script/runtime/RuntimeThread.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/host/ComDispatch.h"

namespace {

constexpr const char* kModule = "Sym_dict";
// Type-error texts are cut at this size, with the formatter's cut-off marker.
constexpr size_t kTypeErrorSize = 128;

// Empty while the class table is not started.
std::string ClassName(uint32_t nClassRecord) {
    CScriptClass* pClass = ::ClassRecord(nClassRecord);
    return pClass ? pClass->GetName() : std::string();
}

// Empty until the automation module has a record for the number.
std::string ComTypeName(uint32_t nTypeRecord) {
    return nTypeRecord ? ComObjectName(nTypeRecord) : std::string();
}

// The text of a class atom in messages: empty when it is outside Symbols.
const char* ClassAtomText(uint32_t nAtom) {
    const char* pszText = Symbols.TextOrNull(nAtom);
    return pszText ? pszText : "";
}

// AsText and PtrText both write here. Two formatted values in one print call would therefore both
// show the text of the one converted last.
char* Scratch() { return CurrentRuntimeThread().m_scratch; }

}  // namespace

// Matches the whole number and not single bits: apart from the plain tags only the two combined
// masks 6 and 24 have a name. Other combinations need PolyTypeMaskText.
const char* PolyTypeName(uint32_t nTag) {
    switch (nTag) {
        case kPolyNil:
            return "NIL";
        case kPolyBool:
            return "BOOL";
        case kPolyInt:
            return "INT";
        case kPolyReal:
            return "REAL";
        case kPolyNumber:
            return "NUMBER";
        case kPolySymbol:
            return "SYMBOL";
        case kPolyString:
            return "STRING";
        case kPolySymbolString:
            return "SYMBOL/STRING";
        case kPolyArray:
            return "ARRAY";
        case kPolyInstance:
            return "INSTANCE";
        case kPolyVector:
            return "VECTOR";
        case kPolyCom:
            return "COM";
        case kPolyColor:
            return "COLOR";
        case kPolyPointer:
            return "POINTER";
        default:
            return "<unknown>";
    }
}

// The text brings its own leading blank, which is why the callers' formats have none before their
// %s. Bits without a name here, such as kPolyMaskNil, add nothing: 0x80000001 gives " BOOL", and
// kPolyMaskNil alone gives an empty text.
std::string PolyTypeMaskText(uint32_t nMask) {
    if (nMask == 0) return " ANY";
    struct CPart {
        uint32_t nBit;
        const char* pszName;
    };
    // The order of the parts, after BOOL and the number part.
    static constexpr CPart kParts[] = {
        {kPolySymbol, "SYMBOL"},   {kPolyString, "STRING"},     {kPolyArray, "ARRAY"},
        {kPolyPointer, "POINTER"}, {kPolyInstance, "INSTANCE"}, {kPolyVector, "VECTOR"},
        {kPolyColor, "COLOR"},     {kPolyCom, "COM"},
    };
    std::string strText;
    auto Append = [&strText](const char* pszName) {
        strText += strText.empty() ? " " : "/";
        strText += pszName;
    };
    if (nMask & kPolyBool) Append("BOOL");
    // Both number bits must be set for NUM, so the comparison is with the full mask; a plain test
    // for nonzero would also call INT alone NUM.
    if ((nMask & kPolyNumber) == kPolyNumber)
        Append("NUM");
    else if (nMask & kPolyInt)
        Append("INT");
    else if (nMask & kPolyReal)
        Append("REAL");
    for (const CPart& part : kParts)
        if (nMask & part.nBit) Append(part.pszName);
    return strText;
}

// n & (n - 1) clears the lowest set bit, so it is 0 only for a single bit: 0x10 & 0xF = 0 passes,
// 6 & 5 = 4 fails. The upper bound turns away single bits beyond POINTER, such as 0x800.
bool PolyIsValidTag(uint32_t nTag) {
    return nTag == 0 || (nTag <= kPolyPointer && (nTag & (nTag - 1)) == 0);
}

// DoubleToText is given the scratch buffer without its size, so this check is what ensures that a
// REAL's text has room.
static_assert(RuntimeThread::kScratchSize >= kDoubleTextSize);

// The first switch returns the types that need no formatting here, and the second prints the rest
// into scratch. A null array head prints as count 0 and a null vector as zeros, so a value zeroed
// by an error report can still be printed.
const char* CPoly::AsText() const {
    switch (m_nTag) {
        case kPolyNil:
            return "NIL";
        case kPolyBool:
            return Word() ? "TRUE" : "FALSE";
        case kPolySymbol:
            return Atom() == 0 ? "#" : GetAtomText(Atom());
        // A zeroed string has no characters; it reads as empty.
        case kPolyString:
            return Chars() ? Chars() : EmptyString();
        case kPolyPointer:
            return PtrText();
        default:
            break;
    }
    char* pszBuf = Scratch();
    constexpr size_t nSize = RuntimeThread::kScratchSize;
    switch (m_nTag) {
        case kPolyInt:
            BufPrintFL(pszBuf, nSize, "%d", IntValue());
            break;
        case kPolyReal:
            DoubleToText(RealValue(), 19, pszBuf);
            break;
        case kPolyArray:
            BufPrintFL(pszBuf, nSize, "ARRAY (%u)", Head() ? Head()->m_nCount : 0);
            break;
        case kPolyInstance: {
            std::string strName = ClassName(ClassRecord());
            BufPrintFL(pszBuf, nSize, "%s{}", strName.c_str());
            break;
        }
        case kPolyVector: {
            const float* p = VectorData();
            BufPrintFL(pszBuf, nSize, "VECTOR{%.03f, %.03f, %.03f}", p ? double(p[0]) : 0.0,
                       p ? double(p[1]) : 0.0, p ? double(p[2]) : 0.0);
            break;
        }
        case kPolyCom: {
            std::string strName = ComTypeName(ComType());
            BufPrintFL(pszBuf, nSize, "COM(%s)", strName.c_str());
            break;
        }
        case kPolyColor: {
            // Red is the low byte and the fourth byte is not shown: 0x00FF8040 prints as
            // COLOR{64,128,255}.
            uint32_t n = ColorValue();
            BufPrintFL(pszBuf, nSize, "COLOR{%u,%u,%u}", n & 0xFF, (n >> 8) & 0xFF,
                       (n >> 16) & 0xFF);
            break;
        }
        default:
            BufPrintFL(pszBuf, nSize, "unknown var type 0x%X", m_nTag);
            break;
    }
    return pszBuf;
}

const char* CPoly::PtrText() const {
    char* pszBuf = Scratch();
    constexpr size_t nSize = RuntimeThread::kScratchSize;
    uint32_t nClass = PtrClass();
    bool bFailed = false;
    // A describer that returns true has left its text in scratch. If it returns false or throws,
    // the general form below overwrites whatever it wrote, and the trailing *** marks the case of
    // an exception.
    if (PtrDescribeFn fnDescribe = FindPtrDescriber(nClass)) {
        try {
            if (fnDescribe(*this, nClass, pszBuf, nSize)) return pszBuf;
        } catch (...) {
            bFailed = true;
        }
    }
    BufPrintFL(pszBuf, nSize, bFailed ? "Ptr(0x%X, 0x%x(%s)) ***" : "Ptr(0x%X, 0x%x(%s))",
               PtrValue(), nClass, ClassAtomText(nClass));
    return pszBuf;
}

CStringSpan CPoly::AsStringSpan() const {
    // Uses the stored length, so a NUL inside a script string does not cut it short. Other values,
    // and a string with null characters, are measured up to their first NUL.
    if (m_nTag == kPolyString && Chars()) return {Chars(), Length()};
    const char* pszText = AsText();
    return {pszText, uint32_t(std::strlen(pszText))};
}

// BOOL is taken out first because GetInt treats it as a type error.
int32_t CPoly::AsInt() { return m_nTag == kPolyBool ? IntValue() : GetInt(); }

int32_t CPoly::GetInt() {
    switch (m_nTag) {
        case kPolyInt:
            return IntValue();
        case kPolyNil:
            return 0;
        case kPolyReal:
            return RoundToInt(RealValue());
        default:
            // Names REAL as the expected type, which the report widens to NUM. The call also
            // zeroes this value's payload, which is why the conversions that can fail are not
            // const.
            TypeError(kPolyReal);
            return 0;
    }
}

uint32_t CPoly::AsSymbolOrInt() {
    switch (m_nTag) {
        case kPolyInt:
        case kPolySymbol:
        case kPolyColor:
            return Word();
        case kPolyNil:
            return 0;
        case kPolyString:
            // This can change the symbol table: a text not yet known is entered as a new atom.
            return Chars() ? Symbols.Add(Chars(), Length()) : 0;
        case kPolyReal:
            return uint32_t(RoundToInt(RealValue()));
        default:
            TypeError(kPolyReal);
            return 0;
    }
}

uint16_t CPoly::AsWord() {
    switch (m_nTag) {
        case kPolyInt:
        case kPolySymbol:
            return uint16_t(Word());
        case kPolyNil:
            return 0;
        case kPolyString:
            // Atoms are cut to their low 16 bits here, so 0x10041 would come back as 0x41. Unlike
            // AsSymbolOrInt, this conversion rejects COLOR.
            return uint16_t(Chars() ? Symbols.Add(Chars(), Length()) : 0);
        case kPolyReal:
            return uint16_t(RoundToInt(RealValue()));
        default:
            TypeError(kPolyReal);
            return 0;
    }
}

void CPoly::TypeError(uint32_t nExpectedMask) {
    // REAL alone is named as a number.
    std::string strMask =
        PolyTypeMaskText(nExpectedMask == kPolyReal ? kPolyNumber : nExpectedMask);
    // Must be a buffer of its own: AsText may return a pointer into scratch, which is read while
    // this text is being built.
    char text[kTypeErrorSize];
    if (m_nTag == kPolyNil)
        BufPrintFN(text, sizeof text, "CPoly is NIL instead of having type%s", strMask.c_str());
    else
        BufPrintFN(text, sizeof text, "CPoly has type %s instead of%s, value is: %s",
                   PolyTypeName(m_nTag), strMask.c_str(), AsText());
    AppMessageBox(text, kModule, 1723);
    // Zeroing comes after the message, which still needs the old payload. The tag stays, so an
    // ARRAY remains an ARRAY, now with a null head.
    m_nWord1 = 0;
    m_nWord2 = 0;
}

void CPoly::NotPointerError(uint32_t nExpectedClass) {
    char text[kTypeErrorSize];
    if (m_nTag == kPolyNil)
        BufPrintFN(text, sizeof text, "CPoly is NIL instead of having type POINTER '%s'",
                   GetAtomText(nExpectedClass));
    else
        BufPrintFN(text, sizeof text, "CPoly has type '%s' instead of POINTER '%s', value is: %s",
                   PolyTypeName(m_nTag), GetAtomText(nExpectedClass), AsText());
    AppMessageBox(text, kModule, 1742);
    m_nWord1 = 0;
    m_nWord2 = 0;
}

void CPoly::PtrClassError(uint32_t nExpectedClass) {
    // The second word is a class atom only under the POINTER tag; for a STRING it is the length.
    // Other types therefore go to the report that does not print it.
    if (m_nTag != kPolyPointer) {
        NotPointerError(nExpectedClass);
        return;
    }
    char text[kTypeErrorSize];
    BufPrintFN(text, sizeof text, "CPoly has ptr '0x%x(%s)' instead of '%s', value is: 0x%x",
               PtrClass(), ClassAtomText(PtrClass()), GetAtomText(nExpectedClass), PtrValue());
    AppMessageBox(text, kModule, 1760);
    m_nWord1 = 0;
    m_nWord2 = 0;
}

std::shared_ptr<void> CPoly::PtrObject(uint32_t nClass) {
    // The tag test has to go with the class test, or a STRING whose length happened to equal
    // nClass would pass as a pointer.
    if (m_nTag != kPolyPointer || PtrClass() != nClass) {
        PtrClassError(nClass);
        return nullptr;
    }
    return platform::HandleTable().GetObject(PtrValue(), nClass);
}

CPoly NewPointer(uint32_t nClassAtom, std::shared_ptr<void> obj) {
    uint32_t h = platform::HandleTable().Add(nClassAtom, std::move(obj));
    // A handle of 0 means that nothing was added, and becomes NIL instead of a POINTER with value
    // 0.
    return h ? CPoly::Pointer(h, nClassAtom) : CPoly::Nil();
}
