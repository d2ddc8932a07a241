// The log-in command text comes from the community server. Whatever it holds, the reader keeps
// every field within its limit, never lets a field hold a separator, takes the same text the
// same way twice, and reads a text with a separator added in front and behind as the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "actors/world/CommunityLogIn.h"

namespace {

void Check(bool bHolds) {
    if (!bHolds) abort();
}

bool Same(const std::optional<CLogInCommand>& a, const std::optional<CLogInCommand>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return a->m_dwAddress == b->m_dwAddress && a->m_strNickName == b->m_strNickName &&
           a->m_strHouse == b->m_strHouse && a->m_strLanguage == b->m_strLanguage &&
           a->m_dwAddress2 == b->m_dwAddress2 && a->m_strTicket == b->m_strTicket &&
           a->m_dwFlags == b->m_dwFlags && a->m_info == b->m_info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<CLogInCommand> command = ParseLogInCommand(text);
    if (command) {
        Check(!command->m_strNickName.empty() &&
              command->m_strNickName.size() <= kLogInNickNameMax);
        Check(!command->m_strHouse.empty() && command->m_strHouse.size() <= kLogInHouseMax);
        Check(!command->m_strLanguage.empty() &&
              command->m_strLanguage.size() <= kLogInLanguageMax);
        Check(!command->m_strTicket.empty() && command->m_strTicket.size() <= kLogInCommandMax);
        for (const std::string* p : {&command->m_strNickName, &command->m_strHouse,
                                     &command->m_strLanguage, &command->m_strTicket})
            Check(p->find('|') == std::string::npos);
        if (command->m_info) Check(!command->m_info->empty());
    }
    Check(Same(command, ParseLogInCommand(text)));
    if (size + 2 <= kLogInCommandMax && text.find('\0') == std::string_view::npos)
        Check(Same(command, ParseLogInCommand("|" + std::string(text) + "|")));
    return 0;
}
