// Room-description texts from outside (content packages, room editors): every byte sequence
// scans to its end; strings stay inside the text buffer, the line count only grows and the value
// readers never fail without a report.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/AppHooks.h"
#include "rooms/Room.h"
#include "rooms/RoomDesc.h"
#include "script/runtime/AtomTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool bSymbols = SymbolsInit();
    if (!bSymbols) abort();
    static int nReports = 0;
    static bool bHook = [] {
        unsetenv("XDG_RUNTIME_DIR");
        MainViewWindow = 1;
        SetMessageBoxHook([](const std::string&, const std::string&, uint32_t) {
            ++nReports;
            return 1;
        });
        return true;
    }();
    (void)bHook;
    std::string strText(reinterpret_cast<const char*>(data), size);
    CRoom room;
    room.BeginScan(strText.c_str());
    int32_t nLine = 1;
    // Each token takes at least one byte, and the end comes once more.
    for (size_t i = 0; i <= size + 1; ++i) {
        int32_t nKind = room.ScanToken();
        const CRoomToken& tok = room.DescState()->m_token;
        if (room.DescState()->m_nLine < nLine) abort();
        nLine = room.DescState()->m_nLine;
        if (nKind == kTokString && (tok.nLength < 0 || size_t(tok.nLength) >= kRoomDescTextRoom ||
                                    strlen(tok.pszText) > size_t(tok.nLength)))
            abort();
        (void)room.TokenText();
        if (nKind == kTokEnd) return 0;
        if (data[i % (size ? size : 1)] % 5 == 0) {
            int nBefore = nReports;
            CVector v;
            if (!room.ReadVector(v) && nReports == nBefore) abort();
            if (room.DescState()->m_token.nKind == kTokEnd) return 0;
        } else if (nKind != kTokInt && room.ReadWord(1) == 0 && *room.DescText()) {
            abort();
        }
    }
    abort();  // the scan never reached the end
}
