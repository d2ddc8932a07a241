// A visited host names the files of its things: any name must give a sign and an icon texture
// (or the no-icon picture) without touching a file, and never run the slot tables full.
#include <cstdint>
#include <string>

#include "scene/SceneInit.h"
#include "scene/TexMan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool bStarted = (SceneInit(), TheTexMan() != nullptr);
    if (!bStarted) return 0;
    CTexMan& tm = *TheTexMan();
    std::string strPath(reinterpret_cast<const char*>(data), size);
    tm.CreateSignTex(16, strPath);
    tm.LoadIconTex(16, strPath);
    tm.FreeUnusedTex();
    return 0;
}
