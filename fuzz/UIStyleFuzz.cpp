// User-interface style files, which are content items other users may send: the input is the
// whole file (a zlib stream holding a compound file). Whatever the bytes, the load answers 0 or
// 1, every picture it keeps is a sound DIB whose recorded size is its own, and no inflated file
// is left behind.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/files/Path.h"
#include "platform/files/TempFile.h"
#include "platform/threads/Clock.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"

namespace {

namespace fs = std::filesystem;

struct CFuzzPlace {
    CFuzzPlace() : m_folder(platform::CreatePrivateFolder(platform::TempFolder(), "StyleFuzz")) {
        if (m_folder.empty()) abort();
        // Inflated files go to a folder of our own, so that others' files are never counted.
        fs::create_directory(m_folder / "tmp");
        setenv("TMPDIR", (m_folder / "tmp").c_str(), 1);
        m_spaces.m_strFolder = m_folder.string() + "/";
        platform::SetBaseFolder(m_folder);
    }
    ~CFuzzPlace() {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }
    fs::path m_folder;
    toolkittest::CSpaceManHooksFake m_spaces;
    // The load's pauses pass on a clock of our own, without sleeping.
    platform::CManualClock m_clock;
    platform::CScopedClock m_clockScope{m_clock};
};

bool Sound(const StyleDIB& pDIB, int32_t nWidth, int32_t nHeight) {
    if (!pDIB) return nWidth == 0 && nHeight == 0;
    return DIBHolds(*pDIB) && DIBWidth(pDIB->Lock()) == nWidth &&
           DIBHeight(pDIB->Lock()) == nHeight;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CFuzzPlace place;
    {
        std::ofstream out(place.m_folder / "STANDARD.style", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) abort();
    }
    // No name: the settings are never written.
    int nResult = LoadUIStyle(nullptr);
    if (nResult != 0 && nResult != 1) abort();
    for (int32_t n = 0; n < kStylePictureCount; ++n) {
        const CStyleSubPicture& pic = StylePicture(n);
        if (!Sound(pic.m_pDIB, pic.m_nWidth, pic.m_nHeight)) abort();
        if (pic.m_nWidth > pic.cx || pic.m_nHeight > pic.cy) abort();
    }
    const CStyleToolbars& bars = StyleToolbars();
    for (const StyleDIB& pRow : bars.m_rows)
        if (pRow && !Sound(pRow, bars.m_nWidth, bars.m_nHeight)) abort();
    if (bars.m_nButtons < 0) abort();
    for (const char* pszName : kPinPictureNames) {
        const CPinPicture* pPin = FindPinPicture(pszName);
        if (nResult == 1 && !pPin) abort();
        if (pPin && pPin->m_pDIB && !DIBHolds(*pPin->m_pDIB)) abort();
    }
    for (const auto& entry : fs::directory_iterator(platform::TempFolder()))
        if (entry.path().filename().string().starts_with("Q7")) abort();
    // The next input loads anew.
    ResetUIStyleDefaults();
    return 0;
}
