#pragma once

// The scene's answers to lower code, installed by SceneInit: so far the texture manager's
// members, answered by the one manager; the other members keep their Null answers until their
// parts of the scene are built.
#include <memory>

#include "base/ports/ScenePort.h"

class CTexMan;

class CScenePortImpl : public CNullScenePort {
public:
    explicit CScenePortImpl(std::shared_ptr<CTexMan> pTexMan);

    int32_t TexSlotCount() override;
    bool TexSlot(int32_t nSlot, CTexSlot& slot) override;
    int32_t FindTex(const std::string& strName) override;
    bool EnsureDibSection(int32_t nSlot) override;
    int32_t AccessTex16(const std::string& strName) override;
    int32_t AccessTex8(const std::string& strName) override;
    int32_t AccessTex24(const std::string& strName) override;
    int32_t AccessAgencyTex(int32_t nBits, const std::string& strName, int32_t nFlag) override;
    int32_t AccessTintedTex(const std::string& strName, int32_t nKeyColour) override;
    void FreeTexByName(const std::string& strName) override;
    void FreeUnusedTex() override;
    int32_t GetLitTex(int32_t nSlot, double dBrightness) override;
    int32_t GetMissingTex(int32_t nBits) override;
    int32_t GetTex(const std::string& strName, bool bQuiet) override;
    void AddTexRef(int32_t nSlot) override;
    void ReleaseTexRef(int32_t nSlot) override;
    // Into the resource cache (nothing while its tables are closed).
    void AddBinToRemoteCache(const char* pszInfo, int nType, const uint8_t* pData,
                             size_t nLength) override;

private:
    std::mutex m_mutex;
    std::shared_ptr<CTexMan> m_pTexMan;
};
