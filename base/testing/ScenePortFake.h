#pragma once

// A recording fake of the scene port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/ScenePort.h"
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
#include <string>
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

namespace basetest {

class CScenePortFake : public CNullScenePort {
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
    // The texture manager. Slot reads and reference counts are not recorded: they come in
    // every draw.
    std::function<int32_t()> m_fnTexSlotCount;
    std::function<bool(int32_t, CTexSlot&)> m_fnTexSlot;
    std::function<int32_t(const std::string&)> m_fnFindTex;
    std::function<bool(int32_t)> m_fnEnsureDibSection;
    std::function<int32_t(const std::string&)> m_fnAccessTex16;
    std::function<int32_t(const std::string&)> m_fnAccessTex8;
    std::function<int32_t(const std::string&)> m_fnAccessTex24;
    std::function<int32_t(int32_t, const std::string&, int32_t)> m_fnAccessAgencyTex;
    std::function<int32_t(const std::string&, int32_t)> m_fnAccessTintedTex;
    std::function<int32_t(const std::string&, int32_t)> m_fnCreateTextTex;
    std::function<void(const std::string&)> m_fnFreeTexByName;
    std::function<void()> m_fnFreeUnusedTex;
    std::function<int32_t(int32_t, double)> m_fnGetLitTex;
    std::function<int32_t(int32_t)> m_fnGetMissingTex;
    std::function<int32_t(const std::string&, bool)> m_fnGetTex;
    std::function<int32_t(const std::string&)> m_fnLoadPluginTex;
    std::function<int32_t(const std::string&, int32_t)> m_fnLoadPluginTexVariant;
    std::function<void(int32_t)> m_fnAddTexRef;
    std::function<void(int32_t)> m_fnReleaseTexRef;

    int32_t TexSlotCount() override {
        return m_fnTexSlotCount ? m_fnTexSlotCount() : CNullScenePort::TexSlotCount();
    }
    bool TexSlot(int32_t nSlot, CTexSlot& slot) override {
        return m_fnTexSlot ? m_fnTexSlot(nSlot, slot) : CNullScenePort::TexSlot(nSlot, slot);
    }
    int32_t FindTex(const std::string& strName) override {
        m_rec.Record("FindTex", strName);
        return m_fnFindTex ? m_fnFindTex(strName) : CNullScenePort::FindTex(strName);
    }
    bool EnsureDibSection(int32_t nSlot) override {
        m_rec.Record("EnsureDibSection", nSlot);
        return m_fnEnsureDibSection ? m_fnEnsureDibSection(nSlot)
                                    : CNullScenePort::EnsureDibSection(nSlot);
    }
    int32_t AccessTex16(const std::string& strName) override {
        m_rec.Record("AccessTex16", strName);
        return m_fnAccessTex16 ? m_fnAccessTex16(strName) : CNullScenePort::AccessTex16(strName);
    }
    int32_t AccessTex8(const std::string& strName) override {
        m_rec.Record("AccessTex8", strName);
        return m_fnAccessTex8 ? m_fnAccessTex8(strName) : CNullScenePort::AccessTex8(strName);
    }
    int32_t AccessTex24(const std::string& strName) override {
        m_rec.Record("AccessTex24", strName);
        return m_fnAccessTex24 ? m_fnAccessTex24(strName) : CNullScenePort::AccessTex24(strName);
    }
    int32_t AccessAgencyTex(int32_t nKind, const std::string& strName, int32_t nFlag) override {
        m_rec.Record("AccessAgencyTex", strName, nKind, nFlag);
        return m_fnAccessAgencyTex ? m_fnAccessAgencyTex(nKind, strName, nFlag)
                                   : CNullScenePort::AccessAgencyTex(nKind, strName, nFlag);
    }
    int32_t AccessTintedTex(const std::string& strName, int32_t nVariant) override {
        m_rec.Record("AccessTintedTex", strName, nVariant);
        return m_fnAccessTintedTex ? m_fnAccessTintedTex(strName, nVariant)
                                   : CNullScenePort::AccessTintedTex(strName, nVariant);
    }
    int32_t CreateTextTex(const std::string& strText, int32_t nBits) override {
        m_rec.Record("CreateTextTex", strText, nBits);
        return m_fnCreateTextTex ? m_fnCreateTextTex(strText, nBits)
                                 : CNullScenePort::CreateTextTex(strText, nBits);
    }
    void FreeTexByName(const std::string& strName) override {
        m_rec.Record("FreeTexByName", strName);
        if (m_fnFreeTexByName) m_fnFreeTexByName(strName);
    }
    void FreeUnusedTex() override {
        m_rec.Record("FreeUnusedTex");
        if (m_fnFreeUnusedTex) m_fnFreeUnusedTex();
    }
    int32_t GetLitTex(int32_t nSlot, double dBrightness) override {
        m_rec.Record("GetLitTex", nSlot, dBrightness);
        return m_fnGetLitTex ? m_fnGetLitTex(nSlot, dBrightness)
                             : CNullScenePort::GetLitTex(nSlot, dBrightness);
    }
    int32_t GetMissingTex(int32_t nBits) override {
        m_rec.Record("GetMissingTex", nBits);
        return m_fnGetMissingTex ? m_fnGetMissingTex(nBits) : CNullScenePort::GetMissingTex(nBits);
    }
    int32_t GetTex(const std::string& strName, bool bQuiet) override {
        m_rec.Record("GetTex", strName, int(bQuiet));
        return m_fnGetTex ? m_fnGetTex(strName, bQuiet) : CNullScenePort::GetTex(strName, bQuiet);
    }
    int32_t LoadPluginTex(const std::string& strFile) override {
        m_rec.Record("LoadPluginTex", strFile);
        return m_fnLoadPluginTex ? m_fnLoadPluginTex(strFile)
                                 : CNullScenePort::LoadPluginTex(strFile);
    }
    int32_t LoadPluginTexVariant(const std::string& strName, int32_t nVariant) override {
        m_rec.Record("LoadPluginTexVariant", strName, nVariant);
        return m_fnLoadPluginTexVariant ? m_fnLoadPluginTexVariant(strName, nVariant)
                                        : CNullScenePort::LoadPluginTexVariant(strName, nVariant);
    }
    void AddTexRef(int32_t nSlot) override {
        if (m_fnAddTexRef) m_fnAddTexRef(nSlot);
    }
    void ReleaseTexRef(int32_t nSlot) override {
        if (m_fnReleaseTexRef) m_fnReleaseTexRef(nSlot);
    }
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

}  // namespace basetest
