// The part looks of an actor package's first-format outfit come from other users. A record that
// decodes keeps every text inside its field, and written out as a descriptor item it decodes to
// the same look.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <vector>

#include "actors/model/PartLook.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/testing/HostControl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static platformtest::CMemoryFile outFile("look_out");
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;  // the file problem reports
    PartLook look;
    if (!PartLookFromRecord(std::span<const uint8_t>(pData, nSize), look)) {
        if (nSize >= kPartLookSize) abort();
        return 0;
    }
    if (look.m_szSurface.back() || look.m_szSecond.back()) abort();
    for (const auto& szTexture : look.m_aszTexture)
        if (szTexture.back()) abort();
    if (!StoreGraphDescItem(outFile.Path(), look)) abort();
    std::ifstream in(outFile.Path(), std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    PartLook back;
    if (!PartLookFromRecord(bytes, back)) abort();
    if (back.m_szSurface != look.m_szSurface || back.m_aszTexture != look.m_aszTexture ||
        back.m_nScaleX != look.m_nScaleX || back.m_nScaleY != look.m_nScaleY ||
        back.m_nScaleZ != look.m_nScaleZ || back.m_nRed != look.m_nRed ||
        back.m_nGreen != look.m_nGreen || back.m_nBlue != look.m_nBlue ||
        back.m_nFlags != look.m_nFlags || back.m_nLight != look.m_nLight)
        abort();
    return 0;
}
