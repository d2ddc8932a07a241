#pragma once

// The actor model as the source editor sees it through the actors' port, recorded: every call of
// the caches and of the own actor is written as one line ("get posture Sit", "apply Sit",
// "changed" ...), and the answers come from the fields. Installed for the life of the object.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/ports/Port.h"
#include "base/testing/ActorsPortFake.h"
#include "script/compiler/SrcEdit.h"
#include "script/runtime/AtomTable.h"

class CSrcEditActorFake {
public:
    CSrcEditActorFake() : m_guard(&InstallActorsPort, MakePort()) {}
    CSrcEditActorFake(const CSrcEditActorFake&) = delete;
    CSrcEditActorFake& operator=(const CSrcEditActorFake&) = delete;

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
    std::shared_ptr<IActorsPort> MakePort() {
        auto p = std::make_shared<basetest::CActorsPortFake>();
        p->m_fnDropPosture = [this](uint32_t n) { Note("drop posture", n); };
        p->m_fnCompilePostureForEditor = [this](uint32_t n, void*) {
            return Note("get posture", n), m_bCompiles;
        };
        p->m_fnDropTemplate = [this](uint32_t n) { Note("drop template", n); };
        p->m_fnCompileTemplateForEditor = [this](uint32_t n, void*) {
            return Note("get template", n), m_bCompiles;
        };
        p->m_fnStudioActorPresent = [this] { return m_bActor; };
        p->m_fnStudioActorResetJoints = [this] { m_calls.push_back("reset"); };
        p->m_fnStudioActorRefreshBox = [this](CSrcEditBox& box) {
            m_calls.push_back("box");
            box = m_boxes.empty() ? CSrcEditBox{} : m_boxes.front();
            if (m_boxes.size() > 1) m_boxes.erase(m_boxes.begin());
            return true;
        };
        p->m_fnStudioActorApplyPosture = [this](uint32_t n) {
            return Note("apply", n), m_bApplies;
        };
        p->m_fnStudioActorReplaceTemplate = [this](uint32_t n) {
            return Note("replace", n), m_bReplaces;
        };
        p->m_fnStudioActorReferenceHeight = [this] { return m_dReferenceHeight; };
        p->m_fnStudioActorOrientation = [this] { return m_angles; };
        p->m_fnStudioActorMeasuredParts = [this] { return m_parts; };
        p->m_fnStudioActorPartPosition = [this](int n) {
            return m_positions[size_t(n) % m_positions.size()];
        };
        p->m_fnStudioActorMarkChanged = [this] { m_calls.push_back("changed"); };
        p->m_fnStudioActorSoul = [this](CPoly& soul, CScriptClass*& pClass, CPoly* pBlock) {
            m_calls.push_back("soul");
            soul = m_soul;
            pClass = m_pSoulClass;
            pBlock[0] = m_block[0];
            pBlock[1] = m_block[1];
            return m_pSoulClass != nullptr;
        };
        return p;
    }
    void Note(const char* pszWhat, uint32_t nAtom) {
        m_calls.push_back(std::string(pszWhat) + " " + GetAtomText(nAtom));
    }
    CScopedPort<IActorsPort> m_guard;
};
