#pragma once

#include <cstdint>

// Token codes of the lexer. A code below 256 is a single character that stands for itself
// (the end of a line is the line feed's code, also for ";").
inline constexpr int32_t kTokEndOfLine = 10;
inline constexpr int32_t kTokInt = 256;
inline constexpr int32_t kTokSymbol = 257;  // "#" and a name; atom 0 for a lone "#"
inline constexpr int32_t kTokName = 258;    // next character after blanks, "(" for a call
inline constexpr int32_t kTokReal = 259;
inline constexpr int32_t kTokString = 260;
inline constexpr int32_t kTokTransString = 261;  // "#" before a string
inline constexpr int32_t kTokNameBrace = 262;    // name before "{"; the brace stays unread
inline constexpr int32_t kTokNameBracket = 263;  // name before "["; the bracket is consumed
inline constexpr int32_t kTokEqual = 264;        // "=" or "=="
inline constexpr int32_t kTokNotEqual = 265;     // "!=" or "<>"
inline constexpr int32_t kTokLess = 266;
inline constexpr int32_t kTokGreater = 267;
inline constexpr int32_t kTokLessEqual = 268;
inline constexpr int32_t kTokGreaterEqual = 269;
inline constexpr int32_t kTokAssign = 270;    // ":="
inline constexpr int32_t kTokParam = 271;     // a name inside a parameter list
inline constexpr int32_t kTokCompound = 272;  // "+=" ...; the value is the operator character
inline constexpr int32_t kTokShiftLeft = 273;
inline constexpr int32_t kTokShiftRight = 274;
inline constexpr int32_t kTokIncrement = 275;
inline constexpr int32_t kTokDecrement = 276;
inline constexpr int32_t kTokFixedSymbol = 277;  // "##" and a name
inline constexpr int32_t kTokEndOfText = 278;

// Sizes of the token text and the tables in the compiler's scratch area.
inline constexpr uint32_t kTokenTextSize = 8000;
inline constexpr uint32_t kMaxStringLength = 7998;
inline constexpr uint32_t kMaxNumberLength = 99;
inline constexpr uint32_t kMaxArgs = 255;
inline constexpr uint32_t kMaxLocals = 333;
inline constexpr uint32_t kMaxStringSetEntries = 256;
