/*
 * Builds the dialogs' texts from resource strings and the callers' arguments. Both composers fetch
 * a format through DialogString and fill it with FormatMessageArgs, which bounds the length with
 * CutToRoom. A place in a translation that fits no argument shows up in the text as it stands.
 */
#include "ui/toolkit/dialogs/MessageText.h"

#include <charconv>
#include <vector>

#include "platform/process/LastError.h"
#include "platform/files/ResourcePack.h"

namespace {

constexpr int32_t kFileProblemString = 956;

// The room counts a terminating NUL: at 512, a text of 511 characters passes, while one of 512
// becomes 509 plus ">" and a line break.
void CutToRoom(std::string& str, size_t nRoom) {
    if (nRoom == 0 || str.size() < nRoom) return;
    if (nRoom < 4) {
        str.resize(nRoom - 1);
        return;
    }
    str.resize(nRoom - 3);
    str += ">\n";
}

}  // namespace

std::string DialogString(uint32_t nId) { return platform::ResourceString(nId).value_or(""); }

// from_chars stops at the first foreign character, so "12x" fails the end test; "+5" and
// "2147483648" fail as well.
bool ParseDecimalInt(std::string_view text, int32_t& nValue) {
    const char* pEnd = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), pEnd, nValue);
    return ec == std::errc() && p == pEnd;
}

std::string FormatMessageArgs(std::string_view strFormat, std::span<const char* const> args,
                              size_t nRoom) {
    std::string strOut;
    size_t nArg = 0;
    for (size_t i = 0; i < strFormat.size(); ++i) {
        char ch = strFormat[i];
        if (ch != '%' || i + 1 >= strFormat.size()) {
            strOut += ch;
            continue;
        }
        char conv = strFormat[i + 1];
        const char* pszArg = nArg < args.size() ? args[nArg] : nullptr;
        int32_t nValue = 0;
        if (conv == '%') {
            strOut += '%';
        } else if (conv == 's' && pszArg) {
            strOut += pszArg;
            ++nArg;
        } else if (conv == 'd' && pszArg && ParseDecimalInt(pszArg, nValue)) {
            strOut += std::to_string(nValue);
            ++nArg;
        } else {
            // The argument is not used up: "%d of %s" with the one argument "abc" gives "%d of
            // abc".
            strOut += ch;
            strOut += conv;
        }
        ++i;
        // Enough is known once the room is passed.
        if (strOut.size() > nRoom) break;
    }
    CutToRoom(strOut, nRoom);
    return strOut;
}

std::string ComposeMessageText(int32_t nString, const char* pszArg1, const char* pszArg2) {
    std::string strFormat = nString < 0 ? std::string() : DialogString(uint32_t(nString));
    // The string goes back unformatted, so "%%" keeps both signs and no room applies.
    if (!pszArg1) return strFormat;
    std::vector<const char*> args{pszArg1};
    if (pszArg2) args.push_back(pszArg2);
    return FormatMessageArgs(strFormat, args, kMessageTextRoom);
}

std::string FileProblemText(const std::string& strName, uint32_t nSystemError) {
    std::string strFormat = DialogString(kFileProblemString);
    // The cut may leave a lone "%" at the end, which the formatter prints as it is.
    if (strFormat.size() >= kFileProblemFormatRoom) strFormat.resize(kFileProblemFormatRoom - 1);
    std::string strSystem = platform::SystemErrorText(nSystemError);
    if (strSystem.size() >= kMessageTextRoom) strSystem.resize(kMessageTextRoom - 1);
    const char* args[] = {strName.c_str(), strSystem.c_str()};
    return FormatMessageArgs(strFormat, args, kSharedTextRoom);
}
