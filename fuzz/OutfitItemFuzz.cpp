// Outfit items arrive in actor packages from other users. An item that reads is written again
// and must read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "actors/model/PartLook.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/files/File.h"
#include "platform/testing/HostControl.h"

namespace {

// Compares member by member, so padding between fields cannot cause a mismatch. The text fields
// are compared over their full length, including what follows the terminating zero.
bool SameLook(const PartLook& a, const PartLook& b) {
    return a.m_szSurface == b.m_szSurface && a.m_szSecond == b.m_szSecond &&
           a.m_aszTexture == b.m_aszTexture && a.m_nScaleX == b.m_nScaleX &&
           a.m_nScaleY == b.m_nScaleY && a.m_nScaleZ == b.m_nScaleZ && a.m_nRed == b.m_nRed &&
           a.m_nGreen == b.m_nGreen && a.m_nBlue == b.m_nBlue && a.m_nFlags == b.m_nFlags &&
           a.m_nLight == b.m_nLight;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static platformtest::CMemoryFile inFile("outfit_in");
    static platformtest::CMemoryFile outFile("outfit_out");
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;  // the file problem reports
    inFile.Fill(pData, nSize);
    COutfitItem item;
    if (!LoadOutfitItem(inFile.Path(), item)) return 0;
    // A zero in the last byte proves that the text ends inside its field; a field filled to the
    // brim with no terminator aborts.
    for (const PartLook& look : item.m_looks)
        if (look.m_szSurface.back() || look.m_szSecond.back()) abort();
    if (!StoreOutfitItem(outFile.Path(), item)) abort();
    COutfitItem back;
    // The same loader that may refuse the input above must accept what StoreOutfitItem wrote.
    if (!LoadOutfitItem(outFile.Path(), back)) abort();
    // The look counts must match before the loop below, which indexes back.m_looks up to item's
    // count and would run past the end of a shorter list.
    if (back.m_looks.size() != item.m_looks.size() || back.m_strPicture != item.m_strPicture ||
        back.m_strComment != item.m_strComment)
        abort();
    for (size_t i = 0; i < item.m_looks.size(); ++i)
        if (!SameLook(back.m_looks[i], item.m_looks[i])) abort();
    return 0;
}
