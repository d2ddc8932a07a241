#pragma once

// What the store container calls of later subsystems: the triangle mesh, the resource cache,
// the actor model's readers and the agency's own lookups. Each owner installs its members at
// start-up; an unset member answers "nothing there", so the reader reports the entry as not
// readable.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Dib.h"

class CTriMesh;
class CAssembly;
class SubPartMesh;

// A component bitmap as its loader gives it: a 16-bit picture and its mask.
struct CComponentImage {
    DIBHandle hPicture;
    std::vector<uint8_t> mask;
};

struct CStoreHooks {
    // A new mesh read from the file; null when the read fails.
    std::function<std::shared_ptr<CTriMesh>(const char* pszPath)> m_fnReadMeshFile;
    // Stores bytes in the resource cache under the information field and resource type.
    std::function<void(const char* pszInfo, int nType, const uint8_t* pData, size_t nLength)>
        m_fnAddBinToRemoteCache;
    // The component-bitmap loader at 16 bits; false on failure.
    std::function<bool(const char* pszPath, CComponentImage& image)> m_fnLoadVTGFile;
    std::function<bool(CAssembly& assembly, const char* pszText)> m_fnParseAssemblyHeader;
    // Parses one outfit part from the bytes; the count consumed in nUsed.
    std::function<bool(SubPartMesh& part, const uint8_t* pData, size_t nLength, size_t& nUsed)>
        m_fnSubPartFromPackage;
    // The agency's own lookups, used when a name is not in the container.
    std::function<bool(const char* pszName, int nItemType, std::string& strPath)> m_fnFindItemFile;
    std::function<bool(const char* pszName, std::string& strPath)> m_fnFindTexturePath;
    std::function<std::shared_ptr<CTriMesh>(const char* pszName)> m_fnLoadSurface;
    std::function<DIBHandle(const char* pszName)> m_fnLoadTextureDib;
};
// Installs the hooks and returns the ones they replace.
CStoreHooks SetStoreHooks(CStoreHooks hooks);
const CStoreHooks& StoreHooks();

// Resource types of the cache.
inline constexpr int kResourceSurface = 2;
inline constexpr int kResourcePicture = 10;
inline constexpr int kResourceComponent = 14;
