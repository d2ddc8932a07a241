#pragma once

// One recording fake per port in a test, shared by the fakes of the callers that set its
// members: a second fake that installed a port of its own would hide the members the first one
// set. The first user installs the port fake for its lifetime; later users set members on it.
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/Port.h"

namespace basetest {

template <class Fake, class I>
class CSharedPortFake {
public:
    using Installer = std::shared_ptr<I> (*)(std::shared_ptr<I>);
    using Getter = std::shared_ptr<I> (*)();

    CSharedPortFake(Installer fnInstall, Getter fnGet)
        : m_pFake(std::dynamic_pointer_cast<Fake>(fnGet())) {
        if (!m_pFake) {
            m_pFake = std::make_shared<Fake>();
            m_guard.emplace(fnInstall, m_pFake);
        }
    }
    Fake* operator->() const { return m_pFake.get(); }

private:
    std::shared_ptr<Fake> m_pFake;
    std::optional<CScopedPort<I>> m_guard;
};

// The members a fake set on shared port fakes, emptied again when it ends, so that a port fake
// that outlives it never calls into it.
class CFakeMembers {
public:
    CFakeMembers() = default;
    CFakeMembers(const CFakeMembers&) = delete;
    CFakeMembers& operator=(const CFakeMembers&) = delete;
    ~CFakeMembers() { Clear(); }

    template <class R, class... A, class F>
    void Set(std::function<R(A...)>& member, F&& fn) {
        member = std::forward<F>(fn);
        m_clears.push_back([&member] { member = nullptr; });
    }
    void Clear() {
        for (auto& fnClear : m_clears) fnClear();
        m_clears.clear();
    }

private:
    std::vector<std::function<void()>> m_clears;
};

}  // namespace basetest
