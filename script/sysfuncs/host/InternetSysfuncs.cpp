/*
 * Serves script calls for web requests, internet options, cookies, host names and text
 * conversions: it turns the script arguments into plain values, asks the platform or the text
 * helpers, and wraps the result as a new script value. StringArg and NumberArg treat an optional
 * argument of the wrong type like a missing one. Both HTTP functions get their target through
 * TargetArg and HttpTargetOf; a failed request leaves its code in the last error, while a refused
 * URL shows only in the return value.
 */
#include "script/sysfuncs/host/InternetSysfuncs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/crypt/Scrambler.h"
#include "base/crypt/UrlEncrypt.h"
#include "platform/process/LastError.h"
#include "platform/web/WebRequest.h"
#include "platform/text/WideText.h"
#include "script/compiler/Routine.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/strings/StringPrimitive.h"
#include "script/sysfuncs/core/Sysfunc.h"

using namespace sysfuncs;

namespace {

constexpr size_t kTargetPartMax = 1024;
constexpr uint64_t kMaxDocumentDefault = 64ull * 1024 * 1024;
// What HTTPCheck asks for when its third argument is missing or no number: the status code.
constexpr int32_t kQueryStatusCode = 19;
constexpr size_t kServerUrlMax = 256;
constexpr size_t kCookieMax = 4096;

bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // The casts matter: toupper does not accept the negative values that characters
               // above 127 have where char is signed.
               return std::toupper(uint8_t(a)) == std::toupper(uint8_t(b));
           });
}

// Nothing for a missing argument or one that is no STRING, so that callers can tell an absent text
// from an empty one.
std::optional<std::string_view> StringArg(const CPoly* pArgs, uint32_t nArgs, uint32_t i) {
    if (i >= nArgs || pArgs[i].m_nTag != kPolyString) return std::nullopt;
    return TextOf(pArgs[i]);
}

// INT, or REAL rounded; other types count as not given.
std::optional<int64_t> NumberArg(const CPoly* pArgs, uint32_t nArgs, uint32_t i) {
    if (i >= nArgs) return std::nullopt;
    if (pArgs[i].m_nTag == kPolyInt) return pArgs[i].IntValue();
    // NaN and the infinities count as not given. The clamp keeps the conversion inside int64_t,
    // which ends near 9.22e18. In the default rounding mode halves go to the even neighbour, so
    // 2.5 gives 2.
    if (pArgs[i].m_nTag == kPolyReal && std::isfinite(pArgs[i].RealValue()))
        return int64_t(std::nearbyint(std::clamp(pArgs[i].RealValue(), -9e18, 9e18)));
    return std::nullopt;
}

// The body cap for HTTPGet, in bytes. An empty setting, a zero or anything left after the number
// gives the 64 MiB default: "1000" gives 1000, but "10k" stops at the k and falls back.
uint64_t MaxDocument() {
    std::string strCap = SettingsRead("Internet", "MaxDocument", "");
    char* pEnd = nullptr;
    unsigned long long n = std::strtoull(strCap.c_str(), &pEnd, 10);
    return strCap.empty() || *pEnd || n == 0 ? kMaxDocumentDefault : n;
}

// The first argument may have any type and counts by its text. The second is an object path only
// as a STRING; with NIL there the URL is split at its first slash instead.
std::optional<platform::CHttpTarget> TargetArg(const CPoly* pArgs, uint32_t nArgs) {
    std::string strUrl = pArgs[0].m_nTag == kPolyString ? std::string(TextOf(pArgs[0]))
                                                        : std::string(pArgs[0].AsText());
    return HttpTargetOf(strUrl, StringArg(pArgs, nArgs, 1));
}

CPoly SfHTTPGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    std::optional<platform::CHttpTarget> target = TargetArg(pArgs, nArgs);
    if (!target) return EmptyStringValue();
    platform::CHttpBodyLimit limit;
    limit.m_nCap = MaxDocument();
    // A negative length becomes 0 before the cast, which would turn -1 into the largest unsigned
    // number.
    if (std::optional<int64_t> n = NumberArg(pArgs, nArgs, 2))
        limit.m_nLength = uint64_t(std::max<int64_t>(*n, 0));
    std::optional<std::string_view> data = StringArg(pArgs, nArgs, 3);
    std::string strData(data.value_or(""));
    // The pointer tells whether data was given, not the text: an empty STRING still passes a
    // pointer, while a missing argument or another type passes null.
    platform::CHttpAnswer answer = platform::HttpFetch(*target, data ? &strData : nullptr, limit);
    // An empty document and a failed fetch both give the script an empty string; only the last
    // error set here tells them apart.
    if (answer.m_nError) {
        platform::SetLastError(answer.m_nError);
        return EmptyStringValue();
    }
    return NewStringValue(thread, answer.m_strBody);
}

// Negative results are errors: -2 for a URL of another scheme, -1 for a request that was not sent,
// and the negated header-not-found code when the answer lacks the header asked for.
CPoly SfHTTPCheck(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    std::optional<platform::CHttpTarget> target = TargetArg(pArgs, nArgs);
    if (!target) return CPoly::Int(-2);
    platform::CHttpAnswer answer = platform::HttpHead(*target);
    if (!answer.m_bSent) {
        platform::SetLastError(answer.m_nError);
        return CPoly::Int(-1);
    }
    int64_t nQuery = NumberArg(pArgs, nArgs, 2).value_or(kQueryStatusCode);
    // A query number outside 0 to 65535 is never looked up and ends like a missing header.
    std::optional<std::string> value =
        nQuery < 0 || nQuery > 0xFFFF ? std::nullopt : platform::HttpQueryHeader(answer, uint32_t(nQuery));
    if (!value) {
        platform::SetLastError(platform::kInetErrorHeaderNotFound);
        return CPoly::Int(-int32_t(platform::kInetErrorHeaderNotFound));
    }
    value->resize(std::min<size_t>(value->size(), 32));
    // Only a leading number counts: "200" gives 200, and a header that starts with a letter gives
    // 0.
    return CPoly::Int(std::atoi(value->c_str()));
}

CPoly SfInternetQueryOption(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    int32_t nOption = pArgs[0].GetInt();
    std::optional<std::string> bytes = platform::InternetOption(uint32_t(nOption));
    return bytes ? NewStringValue(thread, *bytes) : EmptyStringValue();
}

CPoly SfInternetSetOption(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyInt || pArgs[1].m_nTag != kPolyString) {
        SysfuncArgTypeError(SfInternetSetOption, pArgs, nArgs);
        return CPoly::Bool(0);
    }
    std::string bytes(TextOf(pArgs[1]));
    // The closing NUL is part of the bytes handed over, so "abc" sets four of them.
    bytes.push_back('\0');
    return CPoly::Bool(platform::SetInternetOption(uint32_t(pArgs[0].IntValue()), bytes));
}

CPoly SfCookie(RuntimeThread& thread, CPoly*, uint32_t) {
    char url[kServerUrlMax];
    GetServerURL(url, sizeof url);
    std::string strCookies = platform::HttpCookiesFor(url);
    // The cut comes before the search, so an "m=" beyond the first 4095 characters is not found.
    if (strCookies.size() > kCookieMax - 1) strCookies.resize(kCookieMax - 1);
    return NewStringValue(thread, CookieAfterM(strCookies));
}

CPoly SfInetName(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // An INT is signed, so an address with its top bit set arrives negative. The cast keeps the
    // bits: -2 becomes 0xFFFFFFFE.
    uint32_t nAddress = uint32_t(pArgs[0].AsInt());
    return NewStringValue(thread, platform::HostNameOfAddress(nAddress));
}

CPoly SfURLEncrypt(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    // A key left out or NIL is accepted and replaced below by the scrambler's own key text; a key
    // of any other type than STRING is a type error.
    bool bKeyFits = nArgs < 2 || pArgs[1].IsNil() || pArgs[1].m_nTag == kPolyString;
    if (pArgs[0].m_nTag != kPolyString || !bKeyFits) {
        SysfuncArgTypeError(SfURLEncrypt, pArgs, nArgs);
        return EmptyStringValue();
    }
    // The key ends at its first NUL, as the scrambler reads it.
    std::string strKey = nArgs >= 2 && pArgs[1].m_nTag == kPolyString
                             ? std::string(TextOf(pArgs[1]))
                             : std::string(ScramblerKeyText());
    return NewStringValue(thread, URLEncryptString(TextOf(pArgs[0]), strKey.c_str()));
}

CPoly SfGUIDEncode(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyString) return EmptyStringValue();
    std::string_view text = TextOf(pArgs[0]);
    // The braced form is two characters longer and loses only its opening brace here. The closing
    // one may stay, because the parser has its 32 digits before it gets there.
    if (text.size() == platform::kGuidTextLength)
        text.remove_prefix(1);
    else if (text.size() != platform::kGuidTextLength - 2)
        return EmptyStringValue();
    char buf[kGuidTextSize];
    EncodeGUIDText(ParseGuidLenient(text), buf);
    return NewStringValue(thread, buf);
}

CPoly SfGUIDDecode(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // kGuidTextSize counts the closing NUL, which the length of a script string does not.
    constexpr size_t kCompact = kGuidTextSize - 1;
    if (pArgs[0].m_nTag != kPolyString || pArgs[0].Length() != kCompact) return EmptyStringValue();
    std::string text(TextOf(pArgs[0]));
    platform::GUID guid;
    if (!DecodeGUIDText(text.c_str(), guid)) return EmptyStringValue();
    return NewStringValue(thread, platform::GuidToText(guid));
}

CPoly SfWideCharToMultiByte(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[0].m_nTag != kPolyString) {
        SysfuncArgTypeError(SfWideCharToMultiByte, pArgs, nArgs);
        return EmptyStringValue();
    }
    uint32_t nCodePage = nArgs > 1 ? uint32_t(pArgs[1].GetInt()) : 0;
    if (nArgs > 2) (void)pArgs[2].AsSymbolOrInt();  // no flag changes the conversion here
    // Only the first character of the fourth argument is used; a missing, empty or non-STRING one
    // leaves the question mark.
    char cDefault = '?';
    if (std::optional<std::string_view> def = StringArg(pArgs, nArgs, 3); def && !def->empty())
        cDefault = (*def)[0];
    // Units up to the first zero unit, never past the string's own bytes.
    std::string_view bytes = TextOf(pArgs[0]);
    std::u16string units;
    // Each unit is read low byte first, so the bytes 41 00 give U+0041. The bound on i + 1 drops
    // an odd last byte.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char16_t u = char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
        if (u == 0) break;
        units.push_back(u);
    }
    std::optional<std::string> out = platform::WideToCodePage(units, nCodePage, cDefault, bytes.size());
    return out ? NewStringValue(thread, *out) : EmptyStringValue();
}

constexpr auto& Row = SysfuncRangeRecord;
constexpr uint32_t kOptString = kPolyString | kPolyMaskNil;

}  // namespace

std::optional<platform::CHttpTarget> sysfuncs::HttpTargetOf(
    std::string_view url, const std::optional<std::string_view>& object) {
    platform::CHttpTarget target;
    // A text without "://" is taken as starting with the server name.
    if (url.find("://") != std::string_view::npos) {
        if (StartsNoCase(url, "HTTP://")) {
            url.remove_prefix(7);
        } else if (StartsNoCase(url, "HTTPS://")) {
            url.remove_prefix(8);
            target.m_bSecure = true;
        } else {
            return std::nullopt;
        }
    }
    // With an object given, the rest of the URL is the server as it stands, neither split nor cut.
    if (object) {
        target.m_strServer = url;
        target.m_strObject = *object;
        return target;
    }
    size_t nSlash = url.find('/');
    target.m_strServer = url.substr(0, std::min(nSlash, kTargetPartMax));
    if (nSlash != std::string_view::npos)
        target.m_strObject = url.substr(nSlash, kTargetPartMax);
    if (target.m_strObject.empty()) target.m_strObject = "/";
    return target;
}

platform::GUID sysfuncs::ParseGuidLenient(std::string_view text) {
    size_t nAt = 0;
    // The position moves on even when the character is no hexadecimal digit, so one bad character
    // spoils its own digit and the later ones keep their places.
    auto digit = [&]() -> uint32_t {
        if (nAt >= text.size()) return 0;
        uint32_t n = 0;
        return HexDigitValue(text[nAt++], n) ? n : 0;
    };
    // Skips one "-" at most; a second in a row is read as a digit of value 0. The high digit is
    // fetched in its own statement because two calls within one expression could run in either
    // order.
    auto pair = [&]() -> uint32_t {
        if (nAt < text.size() && text[nAt] == '-') ++nAt;
        uint32_t nHigh = digit();
        return (nHigh << 4) | digit();
    };
    // The first pair is the most significant: "01020304" gives 0x01020304 for Data1, whatever the
    // machine's byte order.
    auto field = [&](int nPairs) {
        uint32_t n = 0;
        for (int i = 0; i < nPairs; ++i) n = (n << 8) | pair();
        return n;
    };
    platform::GUID guid;
    guid.Data1 = field(4);
    guid.Data2 = uint16_t(field(2));
    guid.Data3 = uint16_t(field(2));
    for (uint8_t& b : guid.Data4) b = uint8_t(pair());
    return guid;
}

std::string_view sysfuncs::CookieAfterM(std::string_view cookies) {
    size_t nAt = cookies.find("m=");
    // The test for npos must come first, since npos + 2 wraps round to 1 and would return nearly
    // the whole text.
    return nAt == std::string_view::npos ? std::string_view() : cookies.substr(nAt + 2);
}

std::span<SysfuncRecord> InternetSysfuncTable() {
    // Static because the returned span refers to these rows after the function has ended.
    static SysfuncRecord table[] = {
        Row("HTTPGet", SfHTTPGet, 1, {0, 0, 0, 0}, kPolyString, 0,
            "(sURL/sServer, [sObject], [nLength]) fetches document as string. Use <nLength>, IF "
            "LastError() = 12150 // ERROR_HTTP_HEADER_NOT_FOUND\nsee HTTPCheck(), HTTPGetFile(), "
            "HTTPParseURL(), InternetQueryOption()"),
        Row("HTTPCheck", SfHTTPCheck, 1, {0, 0, 0}, kPolyInt, 0,
            "(sURL/sServer, [sObject], [nQuery]) fetches document <nQuery>/HTTP_QUERY_STATUS_CODE "
            "/ <0 on error\nsee HTTPGet(), HTTPParseURL(), InternetQueryOption()"),
        Row("InternetQueryOption", SfInternetQueryOption, 1, {0}, kPolyString, CAP_QUERY,
            "(nOption) raw bytes of the internet option <nOption>\nsee InternetSetOption()"),
        Row("InternetSetOption", SfInternetSetOption, 2, {kPolyInt, kPolyString}, kPolyBool,
            CAP_SYSTEM,
            "(nOption, sData) sets the internet option <nOption>\nsee InternetQueryOption()"),
        Row("Cookie", SfCookie, 0, {}, kPolyString, 0, "() cookie of active community server"),
        Row("inet_name", SfInetName, 1, {0}, kPolyString, 0,
            "(nAddr) host name by address\nsee inet_ntoa(), inet_addr()"),
        Row("URLEncrypt", SfURLEncrypt, 1, {kPolyString, kOptString}, kPolyString, 0,
            "(s, [sPassword]) <s> in URL notation\nsee URLEncode(), URLDecrypt()"),
        Row("GUIDEncode", SfGUIDEncode, 1, {0}, kPolyString, 0, "(sGUID)"),
        Row("GUIDDecode", SfGUIDDecode, 1, {0}, kPolyString, 0, "(sGUID)"),
        Row("WideCharToMultiByte", SfWideCharToMultiByte, 1, {kPolyString, 0, 0, 0}, kPolyString,
            0,
            "(s, [nCodePage], [nFlags], [sDefaultChar]) <s> in Mulitbyte notation\nsee "
            "URLEncode(), OEMDecode()"),
    };
    return table;
}
