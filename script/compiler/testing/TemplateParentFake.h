#pragma once

// A recording fake of the template cache as PARENT asks it (the actors' port): templates held by
// atom, every asked atom recorded in order. Installed for the life of the object.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/ports/Port.h"
#include "base/testing/ActorsPortFake.h"
#include "script/compiler/TemplateCompile.h"

namespace compilertest {

class CTemplateParentFake {
public:
    CTemplateParentFake() : m_guard(&InstallActorsPort, MakePort()) {}
    CTemplateParentFake(const CTemplateParentFake&) = delete;
    CTemplateParentFake& operator=(const CTemplateParentFake&) = delete;

    void Add(uint32_t nAtom, const TemplateArrays& arrays) {
        std::lock_guard lock(m_mutex);
        m_templates[nAtom] = arrays;
    }
    std::vector<uint32_t> Asked() const {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }

private:
    std::shared_ptr<IActorsPort> MakePort() {
        auto pPort = std::make_shared<basetest::CActorsPortFake>();
        pPort->m_fnTemplateParentArrays = [this](uint32_t nAtom, TemplateArrays& out) {
            std::lock_guard lock(m_mutex);
            m_asked.push_back(nAtom);
            auto it = m_templates.find(nAtom);
            if (it == m_templates.end()) return false;
            out = it->second;
            return true;
        };
        return pPort;
    }

    mutable std::mutex m_mutex;
    std::map<uint32_t, TemplateArrays> m_templates;
    std::vector<uint32_t> m_asked;
    CScopedPort<IActorsPort> m_guard;
};

}  // namespace compilertest
