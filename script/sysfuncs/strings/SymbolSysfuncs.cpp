// The string hashes and the conversions between strings and the atoms of Symbols.
#include <cstring>

#include "base/text/StrMatch.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/strings/StringPrimitive.h"
#include "script/sysfuncs/strings/StringSysfuncs.h"

using namespace sysfuncs;

namespace {

CPoly StrHash(RuntimeThread&, CPoly* pArg) {
    return CPoly::Int(int32_t(ElfHashText(TextOf(*pArg))));
}

CPoly StriHash(RuntimeThread&, CPoly* pArg) {
    return CPoly::Int(int32_t(AtomHash(pArg->Chars(), pArg->Length())));
}

// An empty text names no atom; Find would measure a NUL-terminated name instead.
CPoly FindSymbol(RuntimeThread&, CPoly* pArg) {
    if (pArg->Length() == 0) return CPoly::Symbol(0);
    return CPoly::Symbol(Symbols.Find(pArg->Chars(), pArg->Length()));
}

// Any script text, a peer's too, may come here: when the name pool or the table is full, Add
// has reported it and the script goes on with the SYMBOL 0.
CPoly StringAsSymbol(RuntimeThread&, CPoly* pArg) {
    if (pArg->Length() == 0) return CPoly::Symbol(0);
    return CPoly::Symbol(Symbols.Add(pArg->Chars(), pArg->Length()));
}

// A new copy of the atom's name; "#" outside 1 ... count. Names never move, so they may be read
// after the allocation.
CPoly AtomAsString(RuntimeThread& thread, uint32_t nAtom) {
    uint32_t nLength = 0;
    const char* pName = Symbols.TextAndLength(nAtom, nLength);
    char* pChars = NewChars(thread, nLength);
    std::memcpy(pChars, pName, nLength);
    return CPoly::String(pChars, nLength);
}

CPoly SymbolAsString(RuntimeThread& thread, CPoly* pArg) {
    return AtomAsString(thread, pArg->Atom());
}

CPoly String(RuntimeThread& thread, CPoly* pArg) {
    if (pArg->IntValue() == 0) return CPoly::String(EmptyString(), 0);
    return AtomAsString(thread, uint32_t(pArg->IntValue()));
}

CPoly SfMaxSymbol(RuntimeThread&, CPoly*, uint32_t) {
    return CPoly::Int(int32_t(Symbols.Count() + 1));
}

constexpr uint32_t kIntResult = SYSFUNC_PRIMITIVE | kPolyInt;
constexpr uint32_t kSymbolResult = SYSFUNC_PRIMITIVE | kPolySymbol;

}  // namespace

std::span<SysfuncRecord> SymbolSysfuncTable() {
    static SysfuncRecord table[] = {
        OneArgRecord("StrHash", StringPrimitive<StrHash>, kPolyString, kIntResult,
                     "(s) numeric hash value from <s>\n<s> is case sensitive\nsee StriHash()"),
        OneArgRecord("StriHash", StringPrimitive<StriHash>, kPolyString, kIntResult,
                     "(s) numeric hash value from <s>\n<s> is not case sensitive\nsee StrHash(), "
                     "stricmp(), StringAsSymbol()"),
        OneArgRecord("FindSymbol", StringPrimitive<FindSymbol>, kPolyString, kSymbolResult,
                     "(s) convert <s> to a symbol, if there is already a representation\nelse "
                     "0\nsee StringAsSymbol(), SymbolAsString()"),
        OneArgRecord("StringAsSymbol", StringPrimitive<StringAsSymbol>, kPolyString, kSymbolResult,
                     "(s) convert <s> to a symbol\nStringAsSymbol(SymbolAsString(s)) = s\nit's a "
                     "heap eater...\nsee SymbolAsString(), GlobalAddAtom(), StriHash(), "
                     "SymbolLen(), String()"),
        OneArgRecord("SymbolAsString", OneArgPrimitive<kPolySymbol, SymbolAsString>, kPolySymbol,
                     kStringResult,
                     "(sym) convert <sym> to a string\nStringAsSymbol(SymbolAsString(s)) = "
                     "s\nsee StringAsSymbol(), FindSymbol(), MaxSymbol(), AsString(), "
                     "SymbolLen(),\nGlobalGetAtomName(), String()"),
        OneArgRecord("String", OneArgPrimitive<kPolyInt, String>, kPolyInt, kStringResult,
                     "(fixedsym) convert <fixedsym> to a string\nsee SymbolAsString(), "
                     "StringAsSymbol(), AsString(), Str(), MaxSymbol(), CreateFixedSymbol()"),
        SysfuncFixedRecord("MaxSymbol", SfMaxSymbol, 0, {}, kIntResult,
                           "() current greatest numeric representation of a symbol\nsee "
                           "String()"),
    };
    return table;
}
