#pragma once

// A recording fake of the spaces port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/SpacesPort.h"
#include "base/testing/CallRecorder.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

namespace basetest {

class CSpacesPortFake : public CNullSpacesPort {
public:
    CCallRecorder m_rec;
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    std::function<bool(const char* pszName, int nItemType, std::string& strPath)> m_fnFindItemFile;
    std::function<bool(const char* pszName, std::string& strPath)> m_fnFindTexturePath;
    std::function<std::shared_ptr<CTriMesh>(const char* pszName)> m_fnLoadSurface;
    std::function<DIBHandle(const char* pszName)> m_fnLoadTextureDib;
    bool FindItemFile(const char* pszName, int nItemType, std::string& strPath) override {
        m_rec.Record("FindItemFile", OrNull(pszName), nItemType);
        return m_fnFindItemFile ? m_fnFindItemFile(pszName, nItemType, strPath)
                                : CNullSpacesPort::FindItemFile(pszName, nItemType, strPath);
    }
    bool FindTexturePath(const char* pszName, std::string& strPath) override {
        m_rec.Record("FindTexturePath", OrNull(pszName));
        return m_fnFindTexturePath ? m_fnFindTexturePath(pszName, strPath)
                                   : CNullSpacesPort::FindTexturePath(pszName, strPath);
    }
    std::shared_ptr<CTriMesh> LoadSurface(const char* pszName) override {
        m_rec.Record("LoadSurface", OrNull(pszName));
        return m_fnLoadSurface ? m_fnLoadSurface(pszName) : CNullSpacesPort::LoadSurface(pszName);
    }
    DIBHandle LoadTextureDib(const char* pszName) override {
        m_rec.Record("LoadTextureDib", OrNull(pszName));
        return m_fnLoadTextureDib ? m_fnLoadTextureDib(pszName)
                                  : CNullSpacesPort::LoadTextureDib(pszName);
    }
    // [h8 end]
};

}  // namespace basetest
