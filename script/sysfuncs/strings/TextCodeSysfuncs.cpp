// HTML, URL, SQL and backslash notations of texts, URL decoding and the OEM conversion.
#include "base/text/TextEncode.h"
#include "platform/text/OemText.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/strings/StringPrimitive.h"
#include "script/sysfuncs/strings/StringSysfuncs.h"

using namespace sysfuncs;

namespace {

// Counts first, so that a text the notation leaves alone is handed back itself and any other
// gets one string of the exact length.
template <ETextNotation eNotation>
CPoly Encode(RuntimeThread& thread, CPoly* pArg) {
    bool bChanged = false;
    // The counting pass sets bChanged as well as the length. It allocates nothing, so a text that
    // needs no encoding costs no heap.
    size_t nLength = EncodedLength(eNotation, TextOf(*pArg), &bChanged);
    if (!bChanged) return *pArg;
    char* pChars = NewChars(thread, nLength);
    // TextOf is taken afresh from the slot, because NewChars may have moved the string the first
    // pass looked at. The writing pass must use the same notation as the counting pass, or the
    // text would not match the block's length.
    EncodeText(eNotation, TextOf(*pArg), pChars);
    return CPoly::String(pChars, uint32_t(nLength));
}

CPoly HTMLSensitive(RuntimeThread&, CPoly* pArg) {
    bool bChanged = false;
    // Runs just the counting pass of Encode for HTML and drops the length. Since both rely on the
    // same flag, the answer is true exactly when HTMLEncode would build a new string.
    EncodedLength(ETextNotation::Html, TextOf(*pArg), &bChanged);
    return CPoly::Bool(bChanged);
}

// Always a copy, even when no escape was found.
CPoly URLDecode(RuntimeThread& thread, CPoly* pArg) {
    // The exception to the copy: an empty string is handed back as it is, with no block to
    // allocate or shrink.
    if (pArg->Length() == 0) return *pArg;
    // The source length is enough room, as decoding turns a three-character escape into one
    // character and does not lengthen the text.
    char* pChars = NewChars(thread, pArg->Length());
    CStringSpan span{pChars, pArg->Length()};
    // The decoding runs first, as an argument of the call, and its result is the length to shrink
    // to: "a%20b" takes a block of 5 and is cut to the 3 characters of "a b". The slot is read
    // after NewChars, so a moved source is still found.
    DynShrinkStringRT(thread, span, uint32_t(URLDecodeText(TextOf(*pArg), pChars)));
    // Built from span rather than from pChars and the old length, so the value carries what the
    // shrink left in it.
    return CPoly::String(span);
}

CPoly OEMDecode(RuntimeThread& thread, CPoly* pArg) {
    if (pArg->Length() == 0) return CPoly::String(EmptyString(), 0);
    char* pChars = NewChars(thread, pArg->Length());
    // Converts byte for byte into a block of the same size, which is why the source length also
    // serves as the result's length. The source is read from the slot after the allocation, which
    // may have moved it.
    platform::OemToAnsi(pArg->Chars(), pArg->Length(), pChars);
    return CPoly::String(pChars, pArg->Length());
}

constexpr const char kHTMLEncodeHelp[] =
    "(s) <s> in HTML notation\nsee HTMLEncodeEx(), Asc(), CHR(), OEMDecode(), URLEncode(), "
    "URLDecode(), SQLEncode(), StrEncode(), HTMLSensitive()";
constexpr const char kURLEncodeExHelp[] =
    "(s) <s> in URL notation, more characters are encoded than in URLEncode(), e.g. for usage in "
    "OutLook\nsee URLEncode(), Asc(), CHR(), URLDecode(), StrEncode(), HTMLEncode(), "
    "OEMDecode(),\nURLEncrypt(), SQLEncode()";

}  // namespace

std::span<SysfuncRecord> TextCodeSysfuncTable() {
    // Named here because two rows share each of these handlers: AsHTML runs the same code as
    // HTMLEncode, and OutLookEncode the same as URLEncodeEx. The help of the second names points
    // to the first.
    constexpr SysfuncHandler pHTMLEncode = StringPrimitive<Encode<ETextNotation::Html>>;
    constexpr SysfuncHandler pURLEncodeEx = StringPrimitive<Encode<ETextNotation::UrlEx>>;
    // Each row takes a single STRING, the tag StringPrimitive tests before the handler runs, so
    // the functions above read their slot without a check of their own.
    static SysfuncRecord table[] = {
        OneArgRecord("HTMLEncode", pHTMLEncode, kPolyString, kStringResult, kHTMLEncodeHelp),
        OneArgRecord("AsHTML", pHTMLEncode, kPolyString, kStringResult, "*!* now HTMLEncode()"),
        OneArgRecord("HTMLSensitive", StringPrimitive<HTMLSensitive>, kPolyString,
                     SYSFUNC_PRIMITIVE | kPolyBool,
                     "(s) would HTMLEncode() change <s>\nsee HTMLEncode(), Asc()"),
        OneArgRecord("HTMLEncodeEx", StringPrimitive<Encode<ETextNotation::HtmlEx>>, kPolyString,
                     kStringResult,
                     "(s) <s> in HTML notation, all non printables ( < blank) to blank\nsee "
                     "HTMLEncode()"),
        OneArgRecord("StrEncode", StringPrimitive<Encode<ETextNotation::Str>>, kPolyString,
                     kStringResult,
                     "(s) <s> in printable notation\nsee Asc(), CHR(), URLEncode(), HTMLEncode(), "
                     "OEMDecode(), URLEncrypt(),\nSQLEncode()"),
        OneArgRecord("URLEncode", StringPrimitive<Encode<ETextNotation::Url>>, kPolyString,
                     kStringResult,
                     "(s) <s> in URL notation\nsee URLEncodeEx(), UTF8Encode(), Asc(), CHR(), "
                     "URLDecode(), StrEncode(), HTMLEncode(), OEMDecode(),\nURLEncrypt(), "
                     "SQLEncode()"),
        OneArgRecord("URLEncodeEx", pURLEncodeEx, kPolyString, kStringResult, kURLEncodeExHelp),
        OneArgRecord("OutLookEncode", pURLEncodeEx, kPolyString, kStringResult,
                     "*!* now URLEncodeEx()"),
        OneArgRecord("UTF8Encode", StringPrimitive<Encode<ETextNotation::Utf8Url>>, kPolyString,
                     kStringResult, "(s) <s> in UTF-8 notation\nsee URLEncode()"),
        OneArgRecord("URLDecode", StringPrimitive<URLDecode>, kPolyString, kStringResult,
                     "(s) URL decoded string from <s>\nsee HTMLEncode(), OEMDecode(), "
                     "URLDecrypt(), HTMLSensitive(), WideCharToMultiByte()"),
        OneArgRecord("SQLEncode", StringPrimitive<Encode<ETextNotation::Sql>>, kPolyString,
                     kStringResult,
                     "(s) <s> encoded for SQL database\nsee HTMLEncode(), URLEncode()"),
        OneArgRecord("OEMDecode", StringPrimitive<OEMDecode>, kPolyString, kStringResult,
                     "(sOEM) converted string from <sOEM>\nsee StrClone(), Upper(), Lower(), "
                     "HTMLEncode(), URLDecode(), WideCharToMultiByte()"),
    };
    // The records are static, so the span remains valid for callers after the return.
    return table;
}
