#pragma once

// The one way listings (disassembly, syntax trees, trolm output) write text that may hold any
// byte.
#include <cstdint>
#include <string>
#include <string_view>

// Printable ASCII as it is; line ends, tabs and the backslash as \n, \r, \t, \\; any other byte
// as \xHH, so that the text stays on one line of a listing. chQuote, when not 0, is escaped with
// a backslash too (for texts written between quotes).
inline std::string EscapedText(std::string_view text, char chQuote = 0) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string strOut;
    for (char ch : text) {
        auto by = uint8_t(ch);
        if (ch == '\n') {
            strOut += "\\n";
        } else if (ch == '\r') {
            strOut += "\\r";
        } else if (ch == '\t') {
            strOut += "\\t";
        } else if (ch == '\\' || (chQuote && ch == chQuote)) {
            strOut += '\\';
            strOut += ch;
        } else if (by < 32 || by >= 127) {
            strOut += "\\x";
            strOut += kHex[by >> 4];
            strOut += kHex[by & 15];
        } else {
            strOut += ch;
        }
    }
    return strOut;
}
