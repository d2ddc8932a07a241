#pragma once

// Starting the chat line from a typed character, and the text-input module's start and end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

constexpr int32_t kChatEntryLimit = 950;

// The chat line's first text: the given text, else the character (none for code 0).
std::string ChatEntryText(uint32_t nChar, const std::optional<std::string>& strText);
// Puts the text into the main frame's chat line, caret after the first character, focus in it.
int BeginChatEntry(uint32_t nChar, const std::optional<std::string>& strText = std::nullopt);

// The last line the user sent from the chat entry, kept for scripts; at most
// kLastInputLine - 1 characters are kept. Any thread.
constexpr size_t kLastInputLine = 960;
std::string LastInputLine();
void SetLastInputLine(const std::string& strLine);

int TextInputInit();
int TextInputExit();
