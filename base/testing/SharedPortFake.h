#pragma once

// The recording fake of one port as several test helpers of a fixture share it: when the port's
// installed implementation is already such a fake, that one is used and stays installed; else a
// new one is installed until this scope ends. A helper fills in its members through Own, and
// they go back to unset when it ends, since the fake may outlive it. (The port's interface may
// be named as a second argument; it is deduced from the installer.)
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/ports/Port.h"

namespace basetest {

template <class Fake, class... Interface>
class CSharedPortFake {
public:
    template <class I>
    CSharedPortFake(std::shared_ptr<I> (*fnInstall)(std::shared_ptr<I>),
                    std::shared_ptr<I> (*fnInstalled)())
        : m_pFake(std::dynamic_pointer_cast<Fake>(fnInstalled())) {
        if (m_pFake) return;
        m_pFake = std::make_shared<Fake>();
        m_pGuard = std::make_shared<CScopedPort<I>>(fnInstall, m_pFake);
    }
    ~CSharedPortFake() {
        for (auto& fnReset : m_resets) fnReset();
    }
    CSharedPortFake(const CSharedPortFake&) = delete;
    CSharedPortFake& operator=(const CSharedPortFake&) = delete;

    Fake& operator*() const { return *m_pFake; }
    Fake* operator->() const { return m_pFake.get(); }

    // A member of the fake that this user fills in and unsets again at its end.
    template <class F>
    std::function<F>& Own(std::function<F> Fake::*pMember) {
        m_resets.push_back([this, pMember] { (*m_pFake).*pMember = nullptr; });
        return (*m_pFake).*pMember;
    }

private:
    std::shared_ptr<Fake> m_pFake;
    std::vector<std::function<void()>> m_resets;
    std::shared_ptr<void> m_pGuard;  // the installation, when this scope made the fake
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
