#pragma once

// A recording fake of the scene's texture manager, in the scene port for the life of the object
// (joining a scene port fake already installed, so that a test's other scene fakes keep their
// answers): slots the test adds (with pixels of their own, bottom-up as the manager keeps them)
// or leaves free, names for the look-ups, a reference count per slot, and every call but the
// slot reads and the reference counting recorded as its name and arguments ("FindTex name",
// "EnsureDibSection n", "GetTex name quiet", ...). A reference given back that was never taken
// fails the test.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/testing/PortFake.h"
#include "base/testing/ScenePortFake.h"

namespace sysfunctest {

class CTexManHooksFake {
public:
    CTexManHooksFake() {
        basetest::CScenePortFake& hooks = *m_port;
        hooks.m_fnTexSlotCount = [this] {
            std::lock_guard lock(m_mutex);
            return int32_t(m_slots.size());
        };
        hooks.m_fnTexSlot = [this](int32_t nSlot, CTexSlot& slot) {
            std::lock_guard lock(m_mutex);
            if (nSlot < 0 || size_t(nSlot) >= m_slots.size()) return false;
            slot = m_slots[size_t(nSlot)].slot;
            return true;
        };
        hooks.m_fnFindTex = [this](const std::string& strName) {
            std::lock_guard lock(m_mutex);
            m_calls.push_back("FindTex " + strName);
            auto it = m_names.find(strName);
            return it == m_names.end() ? -1 : it->second;
        };
        hooks.m_fnEnsureDibSection = [this](int32_t nSlot) {
            std::lock_guard lock(m_mutex);
            m_calls.push_back("EnsureDibSection " + std::to_string(nSlot));
            if (nSlot < 0 || size_t(nSlot) >= m_slots.size()) return false;
            CSlot& s = m_slots[size_t(nSlot)];
            if (!s.bSectionOk) return false;
            s.slot.m_nKind |= 1;
            return true;
        };
        AddNamedForms(hooks);
    }
    CTexManHooksFake(const CTexManHooksFake&) = delete;
    CTexManHooksFake& operator=(const CTexManHooksFake&) = delete;

    // A used slot of nBits (8, 16 or 24) per pixel, rows padded to 4 bytes, every byte nFill.
    int32_t AddSlot(const std::string& strName, int32_t nWidth, int32_t nHeight, int nBits,
                    uint8_t nFill = 0) {
        std::lock_guard lock(m_mutex);
        CSlot& s = m_slots.emplace_back();
        s.slot.m_nWidth = nWidth;
        s.slot.m_nHeight = nHeight;
        s.slot.m_nStride = int32_t(DIBRowBytes(nWidth, nBits));
        s.slot.m_header.biWidth = nWidth;
        s.slot.m_header.biHeight = nHeight;
        s.slot.m_header.biBitCount = uint16_t(nBits);
        s.slot.m_bUsed = true;
        s.pixels.assign(size_t(s.slot.m_nStride) * size_t(nHeight), nFill);
        s.slot.m_pPixels = s.pixels.data();
        int32_t nIndex = int32_t(m_slots.size() - 1);
        if (!strName.empty()) m_names[strName] = nIndex;
        return nIndex;
    }
    int32_t AddFreeSlot() {
        std::lock_guard lock(m_mutex);
        m_slots.emplace_back();
        return int32_t(m_slots.size() - 1);
    }
    // The slot's pixels cannot be had for drawing.
    void RefuseSection(int32_t nSlot) {
        std::lock_guard lock(m_mutex);
        m_slots[size_t(nSlot)].bSectionOk = false;
    }
    // The slot's image goes away (the manager unloads it).
    void Unload(int32_t nSlot) {
        std::lock_guard lock(m_mutex);
        m_slots[size_t(nSlot)].slot = CTexSlot{};
    }
    int32_t RefCount(int32_t nSlot) {
        std::lock_guard lock(m_mutex);
        return m_slots[size_t(nSlot)].nRefs;
    }
    // The scene port fake the members are in.
    basetest::CScenePortFake& Port() { return *m_port; }
    std::vector<uint8_t>& Pixels(int32_t nSlot) { return m_slots[size_t(nSlot)].pixels; }
    const CTexSlot& Slot(int32_t nSlot) { return m_slots[size_t(nSlot)].slot; }
    std::vector<std::string> TakeCalls() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_calls, {});
    }

private:
    struct CSlot {
        CTexSlot slot;
        std::vector<uint8_t> pixels;
        bool bSectionOk = true;
        int32_t nRefs = 0;
    };

    template <class... A>
    void Record(const char* pszName, const A&... args) {
        std::ostringstream line;
        line << pszName;
        ((line << ' ' << args), ...);
        m_calls.push_back(line.str());
    }
    int32_t Named(const std::string& strName) {
        auto it = m_names.find(strName);
        return it == m_names.end() ? -1 : it->second;
    }
    // Each named form answers the slot of its name ("Missing" for the placeholder), -1 when
    // the test added none; AccessTex16 and CreateTextTex make a slot as the manager does.
    void AddNamedForms(basetest::CScenePortFake& hooks) {
        auto lookUp = [this](const char* pszCall, const std::string& strName, auto... args) {
            std::lock_guard lock(m_mutex);
            Record(pszCall, strName, args...);
            return Named(strName);
        };
        hooks.m_fnAccessTex16 = [this](const std::string& strName) {
            {
                std::lock_guard lock(m_mutex);
                Record("AccessTex16", strName);
                if (int32_t nSlot = Named(strName); nSlot >= 0) return nSlot;
            }
            return AddSlot(strName, 0, 0, 16);
        };
        hooks.m_fnAccessTex8 = [lookUp](const std::string& strName) {
            return lookUp("AccessTex8", strName);
        };
        hooks.m_fnAccessTex24 = [lookUp](const std::string& strName) {
            return lookUp("AccessTex24", strName);
        };
        hooks.m_fnAccessAgencyTex = [lookUp](int32_t nKind, const std::string& strName,
                                             int32_t nFlag) {
            return lookUp("AccessAgencyTex", strName, nKind, nFlag);
        };
        hooks.m_fnAccessTintedTex = [lookUp](const std::string& strName, int32_t nVariant) {
            return lookUp("AccessTintedTex", strName, nVariant);
        };
        hooks.m_fnCreateTextTex = [this](const std::string& strText, int32_t nBits) {
            {
                std::lock_guard lock(m_mutex);
                Record("CreateTextTex", strText, nBits);
            }
            return AddSlot("", 128, 128, nBits, 0xFF);
        };
        hooks.m_fnFreeTexByName = [this](const std::string& strName) {
            std::lock_guard lock(m_mutex);
            Record("FreeTexByName", strName);
            if (int32_t nSlot = Named(strName); nSlot >= 0) m_slots[size_t(nSlot)].slot = CTexSlot{};
        };
        hooks.m_fnFreeUnusedTex = [this] {
            std::lock_guard lock(m_mutex);
            Record("FreeUnusedTex");
            for (CSlot& s : m_slots)
                if (s.slot.m_bUsed && s.nRefs == 0) s.slot = CTexSlot{};
        };
        hooks.m_fnGetLitTex = [this](int32_t nSlot, double dBrightness) {
            std::lock_guard lock(m_mutex);
            Record("GetLitTex", nSlot, dBrightness);
            return nSlot;
        };
        hooks.m_fnGetMissingTex = [lookUp](int32_t nBits) {
            return lookUp("GetMissingTex", "Missing", nBits);
        };
        hooks.m_fnGetTex = [lookUp](const std::string& strName, bool bQuiet) {
            return lookUp("GetTex", strName, int(bQuiet));
        };
        hooks.m_fnLoadPluginTex = [lookUp](const std::string& strFile) {
            return lookUp("LoadPluginTex", strFile);
        };
        hooks.m_fnLoadPluginTexVariant = [lookUp](const std::string& strName, int32_t nVariant) {
            return lookUp("LoadPluginTexVariant", strName, nVariant);
        };
        hooks.m_fnAddTexRef = [this](int32_t nSlot) {
            std::lock_guard lock(m_mutex);
            if (nSlot < 0 || size_t(nSlot) >= m_slots.size()) {
                ADD_FAILURE() << "reference taken on slot " << nSlot << " that does not exist";
                return;
            }
            ++m_slots[size_t(nSlot)].nRefs;
        };
        hooks.m_fnReleaseTexRef = [this](int32_t nSlot) {
            std::lock_guard lock(m_mutex);
            if (nSlot < 0 || size_t(nSlot) >= m_slots.size() ||
                m_slots[size_t(nSlot)].nRefs == 0) {
                ADD_FAILURE() << "reference of slot " << nSlot << " given back below 0";
                return;
            }
            --m_slots[size_t(nSlot)].nRefs;
        };
    }
    std::mutex m_mutex;
    std::vector<CSlot> m_slots;  // a slot's pixel buffer keeps its place when the table grows
    std::map<std::string, int32_t> m_names;
    std::vector<std::string> m_calls;
    // Last: the port forgets the members before the state they use goes.
    basetest::CPortFake<basetest::CScenePortFake> m_port{
        &basetest::CScenePortFake::m_fnTexSlotCount,
        &basetest::CScenePortFake::m_fnTexSlot,
        &basetest::CScenePortFake::m_fnFindTex,
        &basetest::CScenePortFake::m_fnEnsureDibSection,
        &basetest::CScenePortFake::m_fnAccessTex16,
        &basetest::CScenePortFake::m_fnAccessTex8,
        &basetest::CScenePortFake::m_fnAccessTex24,
        &basetest::CScenePortFake::m_fnAccessAgencyTex,
        &basetest::CScenePortFake::m_fnAccessTintedTex,
        &basetest::CScenePortFake::m_fnCreateTextTex,
        &basetest::CScenePortFake::m_fnFreeTexByName,
        &basetest::CScenePortFake::m_fnFreeUnusedTex,
        &basetest::CScenePortFake::m_fnGetLitTex,
        &basetest::CScenePortFake::m_fnGetMissingTex,
        &basetest::CScenePortFake::m_fnGetTex,
        &basetest::CScenePortFake::m_fnLoadPluginTex,
        &basetest::CScenePortFake::m_fnLoadPluginTexVariant,
        &basetest::CScenePortFake::m_fnAddTexRef,
        &basetest::CScenePortFake::m_fnReleaseTexRef};
};

}  // namespace sysfunctest
