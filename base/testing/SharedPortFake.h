#pragma once

// The recording fake of one port as several callers' fakes share it: the first of them installs
// it for its scope, the others (a scene's buffers and its chunks, say) fill in their members of
// the one already installed. Each puts its members back to unset when it ends.
#include <functional>
#include <memory>
#include <optional>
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
        if (m_pFake) return;
        m_pFake = std::make_shared<Fake>();
        m_guard.emplace(fnInstall, m_pFake);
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
    std::optional<CScopedPort<I>> m_guard;
};

}  // namespace basetest
