// The page shown in the main view decides what the page-into-the-room command copies, and a
// typed address where it goes: only a web page is rendered, only an absolute path of this
// machine is copied, and a name without a dot, slash or backslash is only ever searched for.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/frame/FrameAddress.h"
#include "app/frame/FrameCommands.h"
#include "base/text/TextTools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const EFileToRoom kind = FileToRoomKind(text);
    if (kind == EFileToRoom::WebPage && !StrStartsWithNoCase(text, "HTTP://")) abort();
    if (const auto path = LocalPathOfUrl(text); path && !path->is_absolute()) abort();
    const EAddressKind address = AddressKind(text);
    if (address == EAddressKind::Navigate && !StrStartsWithNoCase(text, "HTTP://") &&
        text.find_first_of("./\\") == std::string::npos)
        abort();
    if (StrStartsWithNoCase(text, "ROOM://") && address != EAddressKind::VisitSearch) abort();
    return 0;
}
