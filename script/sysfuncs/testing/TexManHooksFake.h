#pragma once

// A recording fake of the texture manager, installed for the life of the object: slots the test
// adds (with pixels of their own, bottom-up as the manager keeps them) or leaves free, names for
// FindTex, and every call recorded as "FindTex name" or "EnsureDibSection n".
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "script/sysfuncs/TexManHooks.h"

namespace sysfunctest {

class CTexManHooksFake {
public:
    CTexManHooksFake() {
        CTexManHooks hooks;
        hooks.m_fnSlotCount = [this] {
            std::lock_guard lock(m_mutex);
            return int32_t(m_slots.size());
        };
        hooks.m_fnSlot = [this](int32_t nSlot, CTexSlot& slot) {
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
        m_prev = SetTexManHooks(std::move(hooks));
    }
    ~CTexManHooksFake() { SetTexManHooks(std::move(m_prev)); }
    CTexManHooksFake(const CTexManHooksFake&) = delete;
    CTexManHooksFake& operator=(const CTexManHooksFake&) = delete;

    // A used slot of nBits (8 or 16) per pixel, rows padded to 4 bytes, every byte nFill.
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
    };
    CTexManHooks m_prev;
    std::mutex m_mutex;
    std::vector<CSlot> m_slots;  // a slot's pixel buffer keeps its place when the table grows
    std::map<std::string, int32_t> m_names;
    std::vector<std::string> m_calls;
};

}  // namespace sysfunctest
