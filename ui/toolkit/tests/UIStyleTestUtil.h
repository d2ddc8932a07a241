#pragma once

// Style files made in the test: a compound file written with our own writer, then packed into
// one zlib stream, as the content store keeps them.
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/image/Dib.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/storage/CompoundFile.h"

namespace toolkittest {

using reporttest::ReadFile;

inline void WriteBytes(const std::filesystem::path& path, const std::string& strBytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << strBytes;
}

inline std::string Deflate(const std::string& strData) {
    uLongf nSize = compressBound(uLong(strData.size()));
    std::string strOut(nSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(strOut.data()), &nSize,
                  reinterpret_cast<const Bytef*>(strData.data()), uLong(strData.size()),
                  Z_BEST_COMPRESSION) != Z_OK)
        return {};
    strOut.resize(nSize);
    return strOut;
}

// The bytes of a BMP file of the picture, through a scratch file in folder.
inline std::string BmpBytes(const DIBHandle& hDIB, const std::filesystem::path& folder) {
    std::filesystem::path file = folder / "picture.bmp";
    if (!DIBSave(hDIB, file.string().c_str())) return {};
    std::string strBytes = ReadFile(file);
    std::filesystem::remove(file);
    return strBytes;
}

// A picture whose pixel at (x, y) (from the top) is red x, green y, blue 100, at nBits 24 or 16.
inline DIBHandle PatternPicture(int nWidth, int nHeight, int nBits) {
    DIBHandle h = DIBCreate(nWidth, nHeight, nBits);
    uint8_t* pBits = DIBBits(h.Lock());
    uint64_t nRow = DIBRowBytes(nWidth, nBits);
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            uint8_t* p = pBits + nRow * (nHeight - 1 - y);
            if (nBits == 24)
                Put24(p + 3 * x, uint8_t(x), uint8_t(y), 100);
            else
                dib::Put16(p + 2 * x, Pack565(uint8_t(x), uint8_t(y), 100));
        }
    return h;
}

// The 16-bit pixel at (x, y) from the top of a 16-bit picture.
inline uint16_t Pixel16(const DIBHandle& h, int x, int y) {
    const uint8_t* pHeader = h.Lock();
    const uint8_t* pBits = DIBBits(pHeader);
    int nHeight = DIBHeight(pHeader);
    return dib::Get16(pBits + DIBRowBytes(DIBWidth(pHeader), 16) * (nHeight - 1 - y) + 2 * x);
}

struct CStyleFixture {
    std::map<std::string, std::string> m_streams;
    std::map<std::string, std::map<std::string, std::string>> m_storages;

    // The compound file's bytes, written through a scratch file in folder.
    std::string CompoundBytes(const std::filesystem::path& folder) const {
        using namespace platform;
        std::filesystem::path file = folder / "style.cfb";
        {
            std::unique_ptr<CStorage> pRoot;
            if (StgFailed(CompoundFile::Create(
                    file.string(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &pRoot)))
                return {};
            auto write = [](CStorage& storage, const std::string& strName,
                            const std::string& strData) {
                std::unique_ptr<CStream> pStream;
                if (StgFailed(storage.CreateStream(
                        strName, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &pStream)))
                    return false;
                return StgSucceeded(pStream->Write(strData.data(), uint32_t(strData.size())));
            };
            for (const auto& [strName, strData] : m_streams)
                if (!write(*pRoot, strName, strData)) return {};
            for (const auto& [strName, streams] : m_storages) {
                std::unique_ptr<CStorage> pStorage;
                if (StgFailed(pRoot->CreateStorage(
                        strName, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &pStorage)))
                    return {};
                for (const auto& [strStream, strData] : streams)
                    if (!write(*pStorage, strStream, strData)) return {};
                pStorage->Commit();
            }
            pRoot->Commit();
        }
        std::string strBytes = ReadFile(file);
        std::filesystem::remove(file);
        return strBytes;
    }
    // The style file as the store keeps it.
    std::string StyleBytes(const std::filesystem::path& folder) const {
        return Deflate(CompoundBytes(folder));
    }
};

}  // namespace toolkittest
