#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

// The script value. 16 bytes: the tag, the second payload word, the first payload word. The
// first word holds the address, integer, double, atom, colour or handle; the second a string's
// length, an instance's class record number, a COM value's type record number or a POINTER's
// class atom. Bits a tag does not use are always zero (an INT's first word holds its value
// sign-extended), so values compare and hash by their words.

// Tags are single bits, so that type masks combine them.
inline constexpr uint32_t kPolyNil = 0x0;
inline constexpr uint32_t kPolyBool = 0x1;
inline constexpr uint32_t kPolyInt = 0x2;
inline constexpr uint32_t kPolyReal = 0x4;
inline constexpr uint32_t kPolySymbol = 0x8;
inline constexpr uint32_t kPolyString = 0x10;
inline constexpr uint32_t kPolyArray = 0x20;
inline constexpr uint32_t kPolyInstance = 0x40;
inline constexpr uint32_t kPolyVector = 0x80;
inline constexpr uint32_t kPolyCom = 0x100;
inline constexpr uint32_t kPolyColor = 0x200;
inline constexpr uint32_t kPolyPointer = 0x400;
// Combined masks.
inline constexpr uint32_t kPolyNumber = kPolyInt | kPolyReal;             // 6
inline constexpr uint32_t kPolySymbolString = kPolySymbol | kPolyString;  // 24
// Only under these tags can the first word address a block of the value heap.
inline constexpr uint32_t kPolyPointerBearing = 0x1F0;
// In argument masks: 0 admits any type, and this bit admits NIL besides the others.
inline constexpr uint32_t kPolyMaskAny = 0;
inline constexpr uint32_t kPolyMaskNil = 0x80000000;

struct CPoly;

// The head of an array block; the elements follow it in a new array.
struct ArrayHead {
    uint32_t m_nCount;     // elements in use
    uint32_t m_nCapacity;  // element places available
    CPoly* m_pElements;
};

// Characters and their length; the characters are followed by a NUL that the length leaves out.
struct CStringSpan {
    const char* m_pChars;
    uint32_t m_nLength;
};

struct CPoly {
    uint32_t m_nTag = kPolyNil;
    uint32_t m_nWord2 = 0;
    uint64_t m_nWord1 = 0;

    static constexpr CPoly Nil() { return CPoly{}; }
    // Any truth word is kept as it is: 7 stays 7 and reads TRUE.
    static constexpr CPoly Bool(uint32_t nTruth) { return {kPolyBool, 0, nTruth}; }
    static constexpr CPoly Int(int32_t n) { return {kPolyInt, 0, uint64_t(int64_t(n))}; }
    static CPoly Real(double d) {
        CPoly v{kPolyReal, 0, 0};
        std::memcpy(&v.m_nWord1, &d, sizeof d);
        return v;
    }
    static constexpr CPoly Symbol(uint32_t nAtom) { return {kPolySymbol, 0, nAtom}; }
    static CPoly String(const char* pChars, uint32_t nLength) {
        return {kPolyString, nLength, uint64_t(reinterpret_cast<uintptr_t>(pChars))};
    }
    static CPoly String(CStringSpan span) { return String(span.m_pChars, span.m_nLength); }
    static CPoly Array(ArrayHead* pHead) {
        return {kPolyArray, 0, uint64_t(reinterpret_cast<uintptr_t>(pHead))};
    }
    // nClassRecord: the number of the class record (0 with no block: the zeroed instance).
    static CPoly Instance(CPoly* pMembers, uint32_t nClassRecord) {
        return {kPolyInstance, nClassRecord, uint64_t(reinterpret_cast<uintptr_t>(pMembers))};
    }
    static CPoly Vector(float* pXYZ) {
        return {kPolyVector, 0, uint64_t(reinterpret_cast<uintptr_t>(pXYZ))};
    }
    // pCell: the value cell that holds the automation object; nTypeRecord 0 for none.
    static CPoly Com(uint64_t* pCell, uint32_t nTypeRecord) {
        return {kPolyCom, nTypeRecord, uint64_t(reinterpret_cast<uintptr_t>(pCell))};
    }
    // Red in the low byte; the fourth byte is kept.
    static constexpr CPoly Color(uint32_t nColor) { return {kPolyColor, 0, nColor}; }
    // nValue: a handle of the handle table or a plain number; nClassAtom names its kind.
    static constexpr CPoly Pointer(uint32_t nValue, uint32_t nClassAtom) {
        return {kPolyPointer, nClassAtom, nValue};
    }

    uint32_t Tag() const { return m_nTag; }
    bool IsNil() const { return m_nTag == kPolyNil; }
    // The low 32 bits of the first word: what a 32-bit payload word held.
    uint32_t Word() const { return uint32_t(m_nWord1); }
    int32_t IntValue() const { return int32_t(m_nWord1); }
    double RealValue() const {
        double d;
        std::memcpy(&d, &m_nWord1, sizeof d);
        return d;
    }
    uint32_t Atom() const { return Word(); }
    const char* Chars() const { return reinterpret_cast<const char*>(uintptr_t(m_nWord1)); }
    uint32_t Length() const { return m_nWord2; }
    ArrayHead* Head() const { return reinterpret_cast<ArrayHead*>(uintptr_t(m_nWord1)); }
    CPoly* Members() const { return reinterpret_cast<CPoly*>(uintptr_t(m_nWord1)); }
    uint32_t ClassRecord() const { return m_nWord2; }
    float* VectorData() const { return reinterpret_cast<float*>(uintptr_t(m_nWord1)); }
    uint64_t* ComCell() const { return reinterpret_cast<uint64_t*>(uintptr_t(m_nWord1)); }
    uint32_t ComType() const { return m_nWord2; }
    uint32_t ColorValue() const { return Word(); }
    uint32_t PtrValue() const { return Word(); }
    uint32_t PtrClass() const { return m_nWord2; }

    // Printable text, in the calling thread's scratch buffer (valid until the thread's next use
    // of it); a STRING and a SYMBOL give their own text instead.
    const char* AsText() const;
    // The text of a POINTER: its class's describer, else "Ptr(0x%X, 0x%x(%s))".
    const char* PtrText() const;
    // A STRING's own characters, any other value its AsText.
    CStringSpan AsStringSpan() const;
    // BOOL, INT: the number; NIL: 0; REAL: rounded to nearest, ties to even; any other type is
    // a type error (the value is zeroed) and gives 0.
    int32_t AsInt();
    // INT: the number; NIL: 0; REAL: rounded to nearest, ties to even; any other type (BOOL
    // too) is a type error expecting REAL and gives 0.
    int32_t GetInt();
    // INT, SYMBOL, COLOR: the word; NIL: 0; STRING: its atom, entered if new; REAL: rounded;
    // any other type is a type error and gives 0.
    uint32_t AsSymbolOrInt();
    // The 16-bit value of a character: INT and SYMBOL give the low 16 bits of their word, NIL 0,
    // STRING the atom of its text (entered if new), REAL its rounded value; any other type is a
    // type error and gives 0.
    uint16_t AsWord();

    // The type-error reports of native code: each reports through the typed message box and
    // then zeroes both payload words, so that the caller carries on with 0 or null.
    void TypeError(uint32_t nExpectedMask);
    void NotPointerError(uint32_t nExpectedClass);
    void PtrClassError(uint32_t nExpectedClass);

    // The native object a POINTER of class nClass names. A value that is no POINTER or of
    // another class is a type error; a stale or forged handle gives null without a report, and
    // the caller refuses the use as its place demands.
    std::shared_ptr<void> PtrObject(uint32_t nClass);
    template <class T>
    std::shared_ptr<T> PtrObject(uint32_t nClass) {
        return std::static_pointer_cast<T>(PtrObject(nClass));
    }

    friend bool operator==(const CPoly&, const CPoly&) = default;
};

static_assert(sizeof(CPoly) == 16 && alignof(CPoly) == 8);
static_assert(offsetof(CPoly, m_nTag) == 0 && offsetof(CPoly, m_nWord2) == 4 &&
              offsetof(CPoly, m_nWord1) == 8);
static_assert(sizeof(ArrayHead) == 16);

// Copies a whole value as two 8-byte words. Instructions often write only the first word (an INT
// stepped in place); a 16-byte load of that value right after cannot take the 8-byte store
// forward and waits until it commits, while two 8-byte loads can. The empty asm keeps the
// compiler from merging the words back into one vector move. Every copy of a value in the
// machine and its heap goes through here.
inline void PolyCopy(CPoly& dst, const CPoly& src) {
    uint64_t nHead;
    std::memcpy(&nHead, &src, sizeof nHead);
    uint64_t nWord1 = src.m_nWord1;
    asm("" : "+r"(nHead), "+r"(nWord1));
    std::memcpy(static_cast<void*>(&dst), &nHead, sizeof nHead);
    dst.m_nWord1 = nWord1;
}

// A POINTER that names obj through a new handle of class nClassAtom; NIL when the handle table
// is full.
CPoly NewPointer(uint32_t nClassAtom, std::shared_ptr<void> obj);

// "NIL", "BOOL", ... "NUMBER" for 6, "SYMBOL/STRING" for 24, "<unknown>" for anything else.
const char* PolyTypeName(uint32_t nTag);
// " ANY" for 0; otherwise a blank and the parts joined with "/": " NUM/STRING" for 0x16.
std::string PolyTypeMaskText(uint32_t nMask);
// True for 0 and each of the eleven tag bits.
bool PolyIsValidTag(uint32_t nTag);
