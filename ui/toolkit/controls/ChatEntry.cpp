/*
 * Works out the chat line's first text, hands it to the shell port with the caret position and
 * length limit, and keeps the last sent line for scripts under a lock.
 */
#include "ui/toolkit/controls/ChatEntry.h"

#include <algorithm>
#include <mutex>

#include "base/ports/ShellPort.h"

std::string ChatEntryText(uint32_t nChar, const std::optional<std::string>& strText) {
    // A given text wins even when it is empty; the character is then ignored.
    if (strText) return *strText;
    if (nChar == 0) return {};
    return std::string(1, static_cast<char>(nChar & 0xFFu));  // one ANSI character
}

int BeginChatEntry(uint32_t nChar, const std::optional<std::string>& strText) {
    const std::string str = ChatEntryText(nChar, strText);
    // The caret goes to 1, or to 0 when the text is empty.
    ShellPort()->StartChatEntry(str, std::min<int32_t>(1, static_cast<int32_t>(str.size())), kChatEntryLimit);
    return 1;
}

int TextInputInit() { return 1; }
int TextInputExit() { return 1; }

namespace {

std::mutex g_lastInputLock;
std::string g_strLastInput;

}  // namespace

std::string LastInputLine() {
    std::lock_guard lock(g_lastInputLock);
    // The copy is made while the lock is held, so a writer cannot change it midway.
    return g_strLastInput;
}

void SetLastInputLine(const std::string& strLine) {
    std::lock_guard lock(g_lastInputLock);
    g_strLastInput = strLine.substr(0, kLastInputLine - 1);
}
