#include "rooms/ContentName.h"

std::optional<std::string> OutsideContentName(std::string_view name) {
    if (name.size() > kOutsideNameLimit) return std::nullopt;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
    auto isSep = [](char c) { return c == '\\' || c == '/'; };
    std::string out;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        // Rooted at the base folder; a backslash keeps the host from reading it as its own root.
        name.remove_prefix(2);
        while (!name.empty() && isSep(name[0])) name.remove_prefix(1);
        out = "\\";
    } else if (!name.empty() && name[0] == '/') {
        return std::nullopt;  // a host path
    } else if (name.size() >= 2 && isSep(name[0]) && isSep(name[1])) {
        return std::nullopt;  // a network share
    }
    size_t nStart = 0;
    while (nStart <= name.size()) {
        size_t nEnd = nStart;
        while (nEnd < name.size() && !isSep(name[nEnd])) ++nEnd;
        if (name.substr(nStart, nEnd - nStart) == "..") return std::nullopt;
        nStart = nEnd + 1;
    }
    return out.append(name);
}
