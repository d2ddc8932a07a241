/*
 * Stands in for the geometry, scene, actors and spaces ports at once: the constructor puts
 * handlers on the four fakes and the destructor takes them off. The handlers keep what they were
 * given in the public vectors and answer from the public switches, from m_agencyFiles or with a
 * made-up result. Meshes are tokens that carry text, so a test can follow one from a file or name
 * to where it ends up. Set the switches first, run the store, then read the vectors.
 */
#pragma once

// What the store container reaches through the ports, for tests: meshes, component bitmaps and
// the resource cache record what they were given; the agency answers from a table.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/files/FileTools.h"
#include "base/content/Store.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/GeometryPortFake.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"

namespace basetest {

class CStorePortsFake {
public:
    struct CCacheAdd {
        std::string strInfo;
        int nType;
        std::string strBytes;
    };

    CStorePortsFake() {
        m_geometry->m_fnReadMeshFile = [this](const char* pszPath) -> std::shared_ptr<CTriMesh> {
            // The file's text is noted before the switch is looked at, so a refused read still
            // leaves its entry.
            m_meshFiles.push_back(FileToText(pszPath));
            if (!m_bMeshReads) return nullptr;
            return Token(m_meshFiles.back());
        };
        m_scene->m_fnAddBinToRemoteCache = [this](const char* pszInfo, int nType,
                                                  const uint8_t* pData, size_t nLength) {
            // Copied by length, so zero bytes are kept and the entry outlives the caller's buffer.
            m_cache.push_back(
                {pszInfo, nType, std::string(reinterpret_cast<const char*>(pData), nLength)});
        };
        m_actors->m_fnLoadVTGFile = [this](const char* pszPath, CComponentImage& image) {
            std::string strText = FileToText(pszPath);
            m_componentFiles.push_back(strText);
            image.mask.assign(strText.begin(), strText.end());
            image.hPicture = DIBCreate(1, 1, 16);
            return true;
        };
        m_actors->m_fnParseAssemblyHeader = [this](CAssembly&, const char* pszText) {
            m_assemblyTexts.push_back(pszText);
            return m_bAssemblyParses;
        };
        m_actors->m_fnSubPartFromPackage = [this](SubPartMesh& part, const uint8_t* pData,
                                                  size_t nLength, size_t& nUsed) {
            // Takes exactly m_nPartBytes from the front and reports that in nUsed. A caller
            // stepping by nUsed through 7 bytes, at the default of 3, gets two parts and is
            // refused on the last byte. A refusal records nothing and leaves nUsed alone.
            if (nLength < m_nPartBytes) return false;
            m_parts.emplace_back(&part,
                                 std::string(reinterpret_cast<const char*>(pData), m_nPartBytes));
            nUsed = m_nPartBytes;
            return true;
        };
        m_spaces->m_fnFindItemFile = [this](const char* pszName, int nType, std::string& strPath) {
            // Type 2 and name hat are noted as "item 2 hat", found or not. The type plays no part
            // in the lookup, so items and textures share one table of names.
            m_asked.push_back("item " + std::to_string(nType) + " " + pszName);
            return Lookup(pszName, strPath);
        };
        m_spaces->m_fnFindTexturePath = [this](const char* pszName, std::string& strPath) {
            m_asked.push_back(std::string("texture ") + pszName);
            return Lookup(pszName, strPath);
        };
        m_spaces->m_fnLoadSurface = [this](const char* pszName) -> std::shared_ptr<CTriMesh> {
            m_asked.push_back(std::string("surface ") + pszName);
            // Does not look at m_agencyFiles and always gives a mesh; the prefix sets it apart
            // from a token read from a file that holds the bare name.
            return Token(std::string("agency ") + pszName);
        };
        m_spaces->m_fnLoadTextureDib = [this](const char* pszName) {
            m_asked.push_back(std::string("dib ") + pszName);
            return DIBCreate(2, 3, 24);
        };
    }
    // The handlers hold this object's address, so they must be gone before its records are.
    ~CStorePortsFake() {
        m_geometry->m_fnReadMeshFile = nullptr;
        m_scene->m_fnAddBinToRemoteCache = nullptr;
        m_actors->m_fnLoadVTGFile = nullptr;
        m_actors->m_fnParseAssemblyHeader = nullptr;
        m_actors->m_fnSubPartFromPackage = nullptr;
        m_spaces->m_fnFindItemFile = nullptr;
        m_spaces->m_fnFindTexturePath = nullptr;
        m_spaces->m_fnLoadSurface = nullptr;
        m_spaces->m_fnLoadTextureDib = nullptr;
    }
    CStorePortsFake(const CStorePortsFake&) = delete;
    CStorePortsFake& operator=(const CStorePortsFake&) = delete;

    // The text a mesh token was made from.
    static std::string TokenText(const std::shared_ptr<CTriMesh>& pMesh) {
        // Valid only for a non-null pointer made by Token, because the address is read as a
        // std::string.
        return *reinterpret_cast<const std::string*>(pMesh.get());
    }

    bool m_bMeshReads = true;
    bool m_bAssemblyParses = true;
    size_t m_nPartBytes = 3;
    std::map<std::string, std::string> m_agencyFiles;  // name to path
    std::vector<std::string> m_meshFiles;
    std::vector<std::string> m_componentFiles;
    std::vector<std::string> m_assemblyTexts;
    std::vector<std::pair<SubPartMesh*, std::string>> m_parts;
    std::vector<CCacheAdd> m_cache;
    std::vector<std::string> m_asked;

private:
    static std::string FileToText(const char* pszPath) {
        std::string strText = FileToString(pszPath);
        if (!strText.empty()) strText.pop_back();  // the counted NUL
        return strText;
    }
    // An opaque mesh the tests can tell apart by the text it holds.
    static std::shared_ptr<CTriMesh> Token(std::string strText) {
        auto pText = std::make_shared<std::string>(std::move(strText));
        // The aliasing constructor shares ownership with pText, so the last release destroys a
        // std::string and never a CTriMesh. The pointer must not be used as a mesh.
        return std::shared_ptr<CTriMesh>(pText, reinterpret_cast<CTriMesh*>(pText.get()));
    }
    // Leaves strPath as it was when the name is unknown.
    bool Lookup(const char* pszName, std::string& strPath) const {
        auto it = m_agencyFiles.find(pszName);
        if (it == m_agencyFiles.end()) return false;
        strPath = it->second;
        return true;
    }

    CPortFake<CGeometryPortFake> m_geometry;
    CPortFake<CScenePortFake> m_scene;
    CPortFake<CActorsPortFake> m_actors;
    CPortFake<CSpacesPortFake> m_spaces;
};

}  // namespace basetest
