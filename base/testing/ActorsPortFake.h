#pragma once

// A recording fake of the actors port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/ActorsPort.h"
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

class CActorsPortFake : public CNullActorsPort {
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
    std::function<bool(void* pActor, int32_t nPart, CVector& position)> m_fnActorPartPosition;
    std::function<bool(void* pMesh, CMeshArrayView& view)> m_fnMeshArrays;
    std::function<bool(const char* pszPath, CComponentImage& image)> m_fnLoadVTGFile;
    std::function<bool(CAssembly& assembly, const char* pszText)> m_fnParseAssemblyHeader;
    std::function<bool(SubPartMesh& part, const uint8_t* pData, size_t nLength, size_t& nUsed)>
        m_fnSubPartFromPackage;
    bool ActorPartPosition(void* pActor, int32_t nPart, CVector& position) override {
        m_rec.Record("ActorPartPosition", nPart);
        return m_fnActorPartPosition ? m_fnActorPartPosition(pActor, nPart, position)
                                     : CNullActorsPort::ActorPartPosition(pActor, nPart, position);
    }
    bool MeshArrays(void* pMesh, CMeshArrayView& view) override {
        m_rec.Record("MeshArrays");
        return m_fnMeshArrays ? m_fnMeshArrays(pMesh, view)
                              : CNullActorsPort::MeshArrays(pMesh, view);
    }
    bool LoadVTGFile(const char* pszPath, CComponentImage& image) override {
        m_rec.Record("LoadVTGFile", OrNull(pszPath));
        return m_fnLoadVTGFile ? m_fnLoadVTGFile(pszPath, image)
                               : CNullActorsPort::LoadVTGFile(pszPath, image);
    }
    bool ParseAssemblyHeader(CAssembly& assembly, const char* pszText) override {
        m_rec.Record("ParseAssemblyHeader");
        return m_fnParseAssemblyHeader ? m_fnParseAssemblyHeader(assembly, pszText)
                                       : CNullActorsPort::ParseAssemblyHeader(assembly, pszText);
    }
    bool SubPartFromPackage(SubPartMesh& part, const uint8_t* pData, size_t nLength,
                            size_t& nUsed) override {
        m_rec.Record("SubPartFromPackage", nLength);
        return m_fnSubPartFromPackage
                   ? m_fnSubPartFromPackage(part, pData, nLength, nUsed)
                   : CNullActorsPort::SubPartFromPackage(part, pData, nLength, nUsed);
    }
    // [h8 end]
};

}  // namespace basetest
