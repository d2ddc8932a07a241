// Links of things come from hosts and from internet shortcut files. The shortcut's text is read
// as the file would give it; whatever the link, only a web address or a room link without control
// characters may be handed on.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/shell/ShellWeb.h"
#include "spaces/ThingMenu.h"

namespace {

bool HasScheme(const std::string& s) {
    std::string strLower;
    for (char c : s.substr(0, 8)) strLower += char(std::tolower(static_cast<unsigned char>(c)));
    return strLower.rfind("http://", 0) == 0 || strLower.rfind("https://", 0) == 0 ||
           strLower.rfind("room://", 0) == 0;
}

void Check(const std::string& strLink) {
    if (!IsOpenableThingLink(strLink)) return;
    if (!HasScheme(strLink)) abort();
    for (char c : strLink)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    std::string_view text(reinterpret_cast<const char*>(pData), nSize);
    Check(std::string(text));
    if (std::optional<std::string> url = ParseInternetShortcut(text)) Check(*url);
    return 0;
}
