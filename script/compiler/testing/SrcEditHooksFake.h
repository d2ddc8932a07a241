#pragma once

// The actor model as the source editor sees it, recorded: every call of the caches and of the
// own actor is written as one line ("get posture Sit", "apply Sit", "changed" ...), and the
// answers come from the fields.
#include <array>
#include <string>
#include <vector>

#include "script/compiler/SrcEdit.h"
#include "script/runtime/AtomTable.h"

class CSrcEditHooksFake {
public:
    // Installs the fake's caches and actor into the hooks that are set, keeping their others.
    CSrcEditHooksFake() {
        CSrcEditHooks hooks = SetSrcEditHooks({});
        m_prev = hooks;
        CSrcEditCacheHooks& c = hooks.m_caches;
        c.m_fnDropPosture = [this](uint32_t n) { Note("drop posture", n); };
        c.m_fnGetPosture = [this](uint32_t n, void*) {
            return Note("get posture", n), m_bCompiles;
        };
        c.m_fnDropTemplate = [this](uint32_t n) { Note("drop template", n); };
        c.m_fnGetTemplate = [this](uint32_t n, void*) {
            return Note("get template", n), m_bCompiles;
        };
        CSrcEditActorHooks& a = hooks.m_actor;
        a.m_fnPresent = [this] { return m_bActor; };
        a.m_fnResetJoints = [this] { m_calls.push_back("reset"); };
        a.m_fnRefreshBox = [this] {
            m_calls.push_back("box");
            CSrcEditBox box = m_boxes.empty() ? CSrcEditBox{} : m_boxes.front();
            if (m_boxes.size() > 1) m_boxes.erase(m_boxes.begin());
            return box;
        };
        a.m_fnApplyPosture = [this](uint32_t n) { return Note("apply", n), m_bApplies; };
        a.m_fnReplaceTemplate = [this](uint32_t n) { return Note("replace", n), m_bReplaces; };
        a.m_fnReferenceHeight = [this] { return m_dReferenceHeight; };
        a.m_fnOrientation = [this] { return m_angles; };
        a.m_fnMeasuredParts = [this] { return m_parts; };
        a.m_fnPartPosition = [this](int n) { return m_positions[size_t(n) % m_positions.size()]; };
        a.m_fnMarkChanged = [this] { m_calls.push_back("changed"); };
        a.m_fnSoul = [this](CPoly& soul, CScriptClass*& pClass, std::array<CPoly, 2>& block) {
            m_calls.push_back("soul");
            soul = m_soul;
            pClass = m_pSoulClass;
            block = m_block;
            return m_pSoulClass != nullptr;
        };
        SetSrcEditHooks(std::move(hooks));
    }
    ~CSrcEditHooksFake() { SetSrcEditHooks(std::move(m_prev)); }
    CSrcEditHooksFake(const CSrcEditHooksFake&) = delete;
    CSrcEditHooksFake& operator=(const CSrcEditHooksFake&) = delete;

    std::vector<std::string> m_calls;
    bool m_bCompiles = true;
    bool m_bActor = true;
    bool m_bApplies = true;
    bool m_bReplaces = true;
    std::vector<CSrcEditBox> m_boxes;  // one per refresh; the last repeats
    double m_dReferenceHeight = 0;
    std::array<double, 2> m_angles{};
    std::array<int, 2> m_parts{-1, -1};
    std::vector<std::array<double, 3>> m_positions{{0, 0, 0}};
    // The soul: none while the class is null.
    CPoly m_soul;
    CScriptClass* m_pSoulClass = nullptr;
    std::array<CPoly, 2> m_block{};

private:
    void Note(const char* pszWhat, uint32_t nAtom) {
        m_calls.push_back(std::string(pszWhat) + " " + GetAtomText(nAtom));
    }
    CSrcEditHooks m_prev;
};
