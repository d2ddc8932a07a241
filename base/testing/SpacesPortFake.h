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
    std::function<std::string()> m_fnItemFolder;
    std::string ItemFolder() override {
        m_rec.Record("ItemFolder");
        return m_fnItemFolder ? m_fnItemFolder() : CNullSpacesPort::ItemFolder();
    }
    std::function<std::string(int, int)> m_fnAgencyItemFolder;
    std::string AgencyItemFolder(int nLocation, int nItemType) override {
        m_rec.Record("AgencyItemFolder", nLocation, nItemType);
        return m_fnAgencyItemFolder ? m_fnAgencyItemFolder(nLocation, nItemType)
                                    : CNullSpacesPort::AgencyItemFolder(nLocation, nItemType);
    }
    std::function<std::string()> m_fnAgencyKeptFolder;
    std::string AgencyKeptFolder() override {
        m_rec.Record("AgencyKeptFolder");
        return m_fnAgencyKeptFolder ? m_fnAgencyKeptFolder() : CNullSpacesPort::AgencyKeptFolder();
    }
    std::function<void()> m_fnAgencyFilesChanged;
    void AgencyFilesChanged() override {
        m_rec.Record("AgencyFilesChanged");
        if (m_fnAgencyFilesChanged) m_fnAgencyFilesChanged();
    }
    // [h3 end]
    // [h4]
    std::function<bool(const std::string&, int32_t&, int32_t&)> m_fnSurfaceSize;
    bool SurfaceSize(const std::string& strName, int32_t& nFaces, int32_t& nVertices) override {
        m_rec.Record("SurfaceSize", strName);
        return m_fnSurfaceSize ? m_fnSurfaceSize(strName, nFaces, nVertices)
                               : CNullSpacesPort::SurfaceSize(strName, nFaces, nVertices);
    }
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
