#include "rooms/ContentName.h"

std::optional<std::string> OutsideContentName(std::string_view name) {
    if (name.size() > kOutsideNameLimit) return std::nullopt;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        name.remove_prefix(2);
    auto isSep = [](char c) { return c == '\\' || c == '/'; };
    // A slash starts a host path and two backslashes a network share: neither is content.
    if (!name.empty() && name[0] == '/') return std::nullopt;
    if (name.size() >= 2 && isSep(name[0]) && isSep(name[1])) return std::nullopt;
    size_t nStart = 0;
    while (nStart <= name.size()) {
        size_t nEnd = nStart;
        while (nEnd < name.size() && !isSep(name[nEnd])) ++nEnd;
        if (name.substr(nStart, nEnd - nStart) == "..") return std::nullopt;
        nStart = nEnd + 1;
    }
    return std::string(name);
}
