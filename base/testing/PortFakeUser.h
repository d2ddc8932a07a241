#pragma once

// A test's fake of one caller's view of a port: it sets members of the port's recording fake
// for its lifetime. When a recording fake of that port is installed already (another view's),
// it joins it, so views of one port held together each keep their members; else it installs
// one. Each member set is put back at the end.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/ports/Port.h"
#include "base/testing/CallRecorder.h"

namespace basetest {

template <class Fake, class I, std::shared_ptr<I> (*Install)(std::shared_ptr<I>),
          std::shared_ptr<I> (*Get)()>
class CPortFakeUser {
public:
    CPortFakeUser() : m_pFake(std::dynamic_pointer_cast<Fake>(Get())) {
        if (!m_pFake) {
            m_pFake = std::make_shared<Fake>();
            m_guard.emplace(Install, m_pFake);
        }
    }
    ~CPortFakeUser() {
        for (auto it = m_restore.rbegin(); it != m_restore.rend(); ++it) (*it)();
    }
    CPortFakeUser(const CPortFakeUser&) = delete;
    CPortFakeUser& operator=(const CPortFakeUser&) = delete;

    template <class F, class V>
    void Set(F Fake::*pMember, V&& value) {
        F prev = std::exchange((*m_pFake).*pMember, F(std::forward<V>(value)));
        m_restore.push_back([p = m_pFake, pMember, prev = std::move(prev)]() mutable {
            (*p).*pMember = std::move(prev);
        });
    }
    Fake& Port() { return *m_pFake; }

private:
    std::shared_ptr<Fake> m_pFake;
    std::optional<CScopedPort<I>> m_guard;
    std::vector<std::function<void()>> m_restore;
};

}  // namespace basetest

namespace basetest {

// The base of such a view: its own record of calls, and Set for the port fake's members.
template <class Fake, class I, std::shared_ptr<I> (*Install)(std::shared_ptr<I>),
          std::shared_ptr<I> (*Get)()>
class CPortView {
public:
    CPortView(const CPortView&) = delete;
    CPortView& operator=(const CPortView&) = delete;
    std::vector<std::string> Calls() const { return m_rec.Calls(); }
    std::vector<std::string> TakeCalls() { return m_rec.TakeCalls(); }

    // Sets a member of the port fake for this view's lifetime.
    template <class F, class V>
    void Set(F Fake::*pMember, V&& value) {
        m_port.Set(pMember, std::forward<V>(value));
    }
    Fake& Port() { return m_port.Port(); }

protected:
    CPortView() = default;
    CCallRecorder m_rec;
    CPortFakeUser<Fake, I, Install, Get> m_port;
};

}  // namespace basetest
