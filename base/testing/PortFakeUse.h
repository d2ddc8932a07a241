#pragma once

// The recording fake of a port as one part of a test uses it: the fake already installed when
// a fixture put one in (so that the fakes of one test share it and none hides another's
// members), else a new one installed for the life of this object. Members set through Set come
// back to what they were when this object ends.
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/ports/Port.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"

namespace basetest {

template <class Fake>
struct CPortOf;

template <>
struct CPortOf<CToolkitPortFake> {
    using Port = IToolkitPort;
    static std::shared_ptr<Port> Install(std::shared_ptr<Port> p) {
        return InstallToolkitPort(std::move(p));
    }
    static std::shared_ptr<Port> Get() { return ToolkitPort(); }
};

template <>
struct CPortOf<CShellPortFake> {
    using Port = IShellPort;
    static std::shared_ptr<Port> Install(std::shared_ptr<Port> p) {
        return InstallShellPort(std::move(p));
    }
    static std::shared_ptr<Port> Get() { return ShellPort(); }
};

template <>
struct CPortOf<CSoundPortFake> {
    using Port = ISoundPort;
    static std::shared_ptr<Port> Install(std::shared_ptr<Port> p) {
        return InstallSoundPort(std::move(p));
    }
    static std::shared_ptr<Port> Get() { return SoundPort(); }
};

template <>
struct CPortOf<CSpacesPortFake> {
    using Port = ISpacesPort;
    static std::shared_ptr<Port> Install(std::shared_ptr<Port> p) {
        return InstallSpacesPort(std::move(p));
    }
    static std::shared_ptr<Port> Get() { return SpacesPort(); }
};

template <class Fake>
class CPortFakeUse {
public:
    using Port = typename CPortOf<Fake>::Port;

    CPortFakeUse() : m_pFake(std::dynamic_pointer_cast<Fake>(CPortOf<Fake>::Get())) {
        if (m_pFake) return;
        m_pFake = std::make_shared<Fake>();
        m_guard.emplace(&CPortOf<Fake>::Install, m_pFake);
    }
    ~CPortFakeUse() {
        for (auto it = m_restore.rbegin(); it != m_restore.rend(); ++it) (*it)();
    }
    CPortFakeUse(const CPortFakeUse&) = delete;
    CPortFakeUse& operator=(const CPortFakeUse&) = delete;

    Fake* operator->() const { return m_pFake.get(); }
    Fake& operator*() const { return *m_pFake; }

    // Sets a member of the fake until this object ends.
    template <class Fn, class F>
    void Set(Fn Fake::*pMember, F&& fn) {
        Fn prev = std::exchange((*m_pFake).*pMember, Fn(std::forward<F>(fn)));
        m_restore.push_back([pFake = m_pFake, pMember, prev = std::move(prev)]() mutable {
            (*pFake).*pMember = std::move(prev);
        });
    }

private:
    std::shared_ptr<Fake> m_pFake;
    std::optional<CScopedPort<Port>> m_guard;
    std::vector<std::function<void()>> m_restore;
};

using CToolkitFakeUse = CPortFakeUse<CToolkitPortFake>;
using CShellFakeUse = CPortFakeUse<CShellPortFake>;
using CSoundFakeUse = CPortFakeUse<CSoundPortFake>;
using CSpacesFakeUse = CPortFakeUse<CSpacesPortFake>;

}  // namespace basetest
