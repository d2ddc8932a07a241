// Texts of other programs: the remote-control text, the room-contact text, a new-space
// description and a command file. A call text that passes is always "__Roco", a name and one
// list without a second "(" outside quotes; nothing else passes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/frame/OtherPrograms.h"

namespace {

void Check(bool bHolds) {
    if (!bHolds) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (std::optional<std::string> call = RemoteCallText(text)) {
        Check(call->starts_with("__Roco") && call->back() == ')');
        bool bQuoted = false;
        int nOpen = 0;
        for (char c : *call) {
            if (c == '"') bQuoted = !bQuoted;
            if (c == '(' && !bQuoted) ++nOpen;
            Check(static_cast<unsigned char>(c) >= 0x20);
        }
        Check(nOpen == 1 && !bQuoted);
        Check(RemoteCallText(call->substr(6)) == call);
    }
    if (std::optional<CRoomContact> contact = ParseRoomContact(text)) {
        Check(contact->strAddress.size() < 17);
        Check(contact->strAddress.size() + 1 + contact->strScript.size() == size);
    }
    const CNewSpaceFile desc = ParseNewSpaceFile(text);
    for (const std::string* p : {&desc.strFolder, &desc.strName, &desc.strBackup})
        Check(p->find('\n') == std::string::npos &&
              (p->empty() || (p->back() != ' ' && p->back() != '\r')));
    if (std::optional<std::string> request = CommandFileRequest(text))
        Check(request->find('\n') != std::string::npos);
    return 0;
}
