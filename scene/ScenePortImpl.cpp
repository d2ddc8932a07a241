#include "scene/ScenePortImpl.h"

#include <utility>
#include <vector>

#include "scene/ResCache.h"
#include "scene/TexMan.h"

CScenePortImpl::CScenePortImpl(std::shared_ptr<CTexMan> pTexMan) : m_pTexMan(std::move(pTexMan)) {}

int32_t CScenePortImpl::TexSlotCount() {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->Count();
}

bool CScenePortImpl::TexSlot(int32_t nSlot, CTexSlot& slot) {
    std::lock_guard lock(m_mutex);
    const CTexMan& tm = *m_pTexMan;
    if (!tm.Valid(nSlot)) return false;
    slot = CTexSlot{};
    slot.m_pPixels = tm.BitsTable()[nSlot];
    slot.m_nStride = tm.StrideTable()[nSlot];
    slot.m_nWidth = tm.WidthTable()[nSlot];
    slot.m_nHeight = tm.HeightTable()[nSlot];
    slot.m_nKind = tm.Kind(nSlot);
    slot.m_bUsed = tm.Occupied(nSlot);
    // A section has no header field, but its image still carries the header the readers need.
    if (slot.m_bUsed) slot.m_header = CDIBInfoHeader::Read(tm.Handle(nSlot).Lock());
    return true;
}

int32_t CScenePortImpl::FindTex(const std::string& strName) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->FindTex(strName);
}

bool CScenePortImpl::EnsureDibSection(int32_t nSlot) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->EnsureDibSection(nSlot) != 0;
}

int32_t CScenePortImpl::AccessTex16(const std::string& strName) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->AccessTex16(strName);
}

int32_t CScenePortImpl::AccessTex8(const std::string& strName) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->AccessTex8(strName);
}

int32_t CScenePortImpl::AccessTex24(const std::string& strName) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->AccessTex24(strName);
}

int32_t CScenePortImpl::AccessAgencyTex(int32_t nBits, const std::string& strName, int32_t) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->AccessAgencyTex(nBits, strName);
}

int32_t CScenePortImpl::AccessTintedTex(const std::string& strName, int32_t nKeyColour) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->AccessTintedTex(strName, uint32_t(nKeyColour));
}

void CScenePortImpl::FreeTexByName(const std::string& strName) {
    std::lock_guard lock(m_mutex);
    m_pTexMan->FreeTexByName(strName);
}

void CScenePortImpl::FreeUnusedTex() {
    std::lock_guard lock(m_mutex);
    m_pTexMan->FreeUnusedTex();
}

int32_t CScenePortImpl::GetLitTex(int32_t nSlot, double dBrightness) {
    return CTexMan::AdaptTex(nSlot, dBrightness, 0.0);
}

int32_t CScenePortImpl::GetMissingTex(int32_t nBits) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->GetMissingTex(nBits);
}

int32_t CScenePortImpl::GetTex(const std::string& strName, bool bQuiet) {
    std::lock_guard lock(m_mutex);
    return m_pTexMan->GetTex(strName, bQuiet);
}

void CScenePortImpl::AddTexRef(int32_t nSlot) {
    std::lock_guard lock(m_mutex);
    m_pTexMan->AddRefTex(nSlot);
}

void CScenePortImpl::ReleaseTexRef(int32_t nSlot) {
    std::lock_guard lock(m_mutex);
    m_pTexMan->ReleaseTex(nSlot);
}

void CScenePortImpl::AddBinToRemoteCache(const char* pszInfo, int nType, const uint8_t* pData,
                                         size_t nLength) {
    // The cache scrambles what it stores in place; the caller's bytes stay its own.
    std::vector<uint8_t> bytes(pData, pData + (pData ? nLength : 0));
    ::AddBinToRemoteCache(pszInfo, nType, bytes.data(), bytes.size());
}
