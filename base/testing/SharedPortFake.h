#pragma once

// A port's recording fake for a scope, shared by the test helpers of one fixture: when the
// port's installed implementation is already such a fake, that one is used and stays installed;
// else a new one is installed until the scope ends. A helper that sets members of a shared fake
// clears them at its end, since the fake may outlive it.
#include <memory>

#include "base/Port.h"

namespace basetest {

template <class Fake>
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
    CSharedPortFake(const CSharedPortFake&) = delete;
    CSharedPortFake& operator=(const CSharedPortFake&) = delete;

    Fake* operator->() const { return m_pFake.get(); }
    Fake& operator*() const { return *m_pFake; }

private:
    std::shared_ptr<Fake> m_pFake;
    std::shared_ptr<void> m_pGuard;  // the installation, when this scope made the fake
};

}  // namespace basetest
