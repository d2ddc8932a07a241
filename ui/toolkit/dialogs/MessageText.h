#pragma once

// The texts of the problem and information dialogs: resource strings used as formats of the
// callers' texts. Translations are outside input, so the formatter never reads an argument a
// place does not fit.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The room of a composed message and of the file-problem text, as the bounded formatter cuts.
inline constexpr size_t kMessageTextRoom = 512;
inline constexpr size_t kSharedTextRoom = 32000;
// The file-problem format is read into this many bytes (its terminating NUL included).
inline constexpr size_t kFileProblemFormatRoom = 256;

// A resource string of the dialogs; empty when the pack lacks it.
std::string DialogString(uint32_t nId);
// A whole text that is a decimal 32-bit integer.
bool ParseDecimalInt(std::string_view text, int32_t& nValue);

// "%s" takes the next argument, "%d" the next argument that is a decimal 32-bit integer,
// "%%" prints "%". Any other place, and a place whose argument is missing or does not fit, is
// printed as it stands. A result that does not fit nRoom bytes is cut to nRoom - 3 characters
// followed by ">" and a line break.
std::string FormatMessageArgs(std::string_view strFormat, std::span<const char* const> args,
                              size_t nRoom);
// String nString formatted with the arguments into kMessageTextRoom; without a first argument
// the string itself. A missing string gives an empty text.
std::string ComposeMessageText(int32_t nString, const char* pszArg1, const char* pszArg2);
// String 956 with the file's name and the system's text for the error code.
std::string FileProblemText(const std::string& strName, uint32_t nSystemError);
