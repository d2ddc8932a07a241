#pragma once

// The agency as the texture manager reaches it, through a spaces port fake for the life of the
// object: pictures the test puts in by name (pixel bytes from their position, so copies can be
// told apart), or any name at all; every load asked is recorded as "dib name", every store as
// "store name bits".
#include <cstdint>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"

namespace scenetest {

// The byte at offset i of row y of a test picture.
inline uint8_t PatternByte(int32_t i, int32_t y) { return uint8_t(i * 7 + y * 13 + 1); }

// A picture of the size and depth with pattern bytes; 8-bit pictures get the colour table
// entry i = (blue i, green 255 - i, red i / 2).
inline DIBHandle PatternDib(int32_t nWidth, int32_t nHeight, int nBits) {
    DIBHandle hDIB = DIBCreate(nWidth, nHeight, nBits);
    uint8_t* pHeader = hDIB.Lock();
    if (nBits == 8)
        for (int i = 0; i < 256; ++i) {
            uint8_t* p = pHeader + kDIBHeaderSize + 4 * i;
            p[0] = uint8_t(i);
            p[1] = uint8_t(255 - i);
            p[2] = uint8_t(i / 2);
        }
    uint8_t* pBits = DIBBits(pHeader);
    uint64_t nRow = DIBRowBytes(nWidth, nBits);
    for (int32_t y = 0; y < nHeight; ++y)
        for (uint64_t i = 0; i < nRow; ++i) pBits[y * nRow + i] = PatternByte(int32_t(i), y);
    return hDIB;
}

class CTexAgencyFake {
public:
    struct CPicture {
        int32_t nWidth;
        int32_t nHeight;
        int nBits;
    };

    CTexAgencyFake() {
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnLoadTextureDib, [this](const char* pszName) {
            m_asked.push_back(std::string("dib ") + pszName);
            auto it = m_pictures.find(pszName);
            if (it != m_pictures.end())
                return PatternDib(it->second.nWidth, it->second.nHeight, it->second.nBits);
            return m_bAnyName ? PatternDib(4, 4, 16) : DIBHandle();
        });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnStoreTextureDib,
                     [this](const std::string& strName, const DIBHandle& hDIB, bool) {
                         m_asked.push_back("store " + strName + " " +
                                           std::to_string(DIBBitCount(hDIB.Lock())));
                         return 1;
                     });
    }

    void Add(const std::string& strName, int32_t nWidth, int32_t nHeight, int nBits) {
        m_pictures[strName] = {nWidth, nHeight, nBits};
    }
    void Remove(const std::string& strName) { m_pictures.erase(strName); }
    std::vector<std::string> TakeAsked() { return std::exchange(m_asked, {}); }

    bool m_bAnyName = false;  // every name not put in loads a 4 × 4 16-bit picture

private:
    std::map<std::string, CPicture> m_pictures;
    std::vector<std::string> m_asked;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
};

}  // namespace scenetest
