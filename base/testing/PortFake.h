#pragma once

// A test's use of a port's recording fake. The fakes of one test share one fake per port: when a
// fake of that kind is installed already, this use joins it and leaves it installed; else it
// installs a new one for its own life. What a use changes on the fake (Set, Own, Keep) goes back
// to what it was when the use ends, so a fake that outlives it never calls into it and the
// test's other uses keep their members whatever order they were made in. Each use has its own
// record of calls for the fakes built on it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/ports/ActorsPort.h"
#include "base/ports/GeometryPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/Port.h"
#include "base/ports/RoomsPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/WindowsPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/testing/CallRecorder.h"

namespace basetest {

// The installer and the accessor of each port, found from its interface.
template <class I>
struct CPortAccess;

template <>
struct CPortAccess<IActorsPort> {
    static std::shared_ptr<IActorsPort> Install(std::shared_ptr<IActorsPort> p) {
        return InstallActorsPort(std::move(p));
    }
    static std::shared_ptr<IActorsPort> Get() { return ActorsPort(); }
};
IActorsPort* PortInterfaceOf(IActorsPort*);

template <>
struct CPortAccess<IGeometryPort> {
    static std::shared_ptr<IGeometryPort> Install(std::shared_ptr<IGeometryPort> p) {
        return InstallGeometryPort(std::move(p));
    }
    static std::shared_ptr<IGeometryPort> Get() { return GeometryPort(); }
};
IGeometryPort* PortInterfaceOf(IGeometryPort*);

template <>
struct CPortAccess<IPeerPort> {
    static std::shared_ptr<IPeerPort> Install(std::shared_ptr<IPeerPort> p) {
        return InstallPeerPort(std::move(p));
    }
    static std::shared_ptr<IPeerPort> Get() { return PeerPort(); }
};
IPeerPort* PortInterfaceOf(IPeerPort*);

template <>
struct CPortAccess<IRoomsPort> {
    static std::shared_ptr<IRoomsPort> Install(std::shared_ptr<IRoomsPort> p) {
        return InstallRoomsPort(std::move(p));
    }
    static std::shared_ptr<IRoomsPort> Get() { return RoomsPort(); }
};
IRoomsPort* PortInterfaceOf(IRoomsPort*);

template <>
struct CPortAccess<IScenePort> {
    static std::shared_ptr<IScenePort> Install(std::shared_ptr<IScenePort> p) {
        return InstallScenePort(std::move(p));
    }
    static std::shared_ptr<IScenePort> Get() { return ScenePort(); }
};
IScenePort* PortInterfaceOf(IScenePort*);

template <>
struct CPortAccess<IScriptPort> {
    static std::shared_ptr<IScriptPort> Install(std::shared_ptr<IScriptPort> p) {
        return InstallScriptPort(std::move(p));
    }
    static std::shared_ptr<IScriptPort> Get() { return ScriptPort(); }
};
IScriptPort* PortInterfaceOf(IScriptPort*);

template <>
struct CPortAccess<IShellPort> {
    static std::shared_ptr<IShellPort> Install(std::shared_ptr<IShellPort> p) {
        return InstallShellPort(std::move(p));
    }
    static std::shared_ptr<IShellPort> Get() { return ShellPort(); }
};
IShellPort* PortInterfaceOf(IShellPort*);

template <>
struct CPortAccess<ISoundPort> {
    static std::shared_ptr<ISoundPort> Install(std::shared_ptr<ISoundPort> p) {
        return InstallSoundPort(std::move(p));
    }
    static std::shared_ptr<ISoundPort> Get() { return SoundPort(); }
};
ISoundPort* PortInterfaceOf(ISoundPort*);
template <>
struct CPortAccess<IWindowsPort> {
    static std::shared_ptr<IWindowsPort> Install(std::shared_ptr<IWindowsPort> p) {
        return InstallWindowsPort(std::move(p));
    }
    static std::shared_ptr<IWindowsPort> Get() { return WindowsPort(); }
};
IWindowsPort* PortInterfaceOf(IWindowsPort*);

template <>
struct CPortAccess<ISpacesPort> {
    static std::shared_ptr<ISpacesPort> Install(std::shared_ptr<ISpacesPort> p) {
        return InstallSpacesPort(std::move(p));
    }
    static std::shared_ptr<ISpacesPort> Get() { return SpacesPort(); }
};
ISpacesPort* PortInterfaceOf(ISpacesPort*);

template <>
struct CPortAccess<IToolkitPort> {
    static std::shared_ptr<IToolkitPort> Install(std::shared_ptr<IToolkitPort> p) {
        return InstallToolkitPort(std::move(p));
    }
    static std::shared_ptr<IToolkitPort> Get() { return ToolkitPort(); }
};
IToolkitPort* PortInterfaceOf(IToolkitPort*);

// The port interface a fake implements.
template <class Fake>
using PortInterface =
    std::remove_pointer_t<decltype(PortInterfaceOf(static_cast<Fake*>(nullptr)))>;

template <class Fake>
class CPortFake {
public:
    using Interface = PortInterface<Fake>;

    CPortFake() : m_pFake(std::dynamic_pointer_cast<Fake>(CPortAccess<Interface>::Get())) {
        if (m_pFake) return;
        m_pFake = std::make_shared<Fake>();
        m_guard.emplace(&CPortAccess<Interface>::Install, m_pFake);
    }
    // Joins or installs, and keeps these members to put back at the end: those the user
    // changes through the fake itself.
    template <class M, class... Ms>
    explicit CPortFake(M Fake::*pMember, Ms Fake::*... pMembers) : CPortFake() {
        Keep(pMember, pMembers...);
    }
    ~CPortFake() {
        for (auto it = m_restore.rbegin(); it != m_restore.rend(); ++it) (*it)();
    }
    CPortFake(const CPortFake&) = delete;
    CPortFake& operator=(const CPortFake&) = delete;

    Fake& operator*() const { return *m_pFake; }
    Fake* operator->() const { return m_pFake.get(); }
    Fake& Port() const { return *m_pFake; }

    // Sets a member of the fake until this use ends.
    template <class M, class V>
    void Set(M Fake::*pMember, V&& value) {
        Own(pMember) = M(std::forward<V>(value));
    }
    // A member of the fake that this use fills in; it is put back when the use ends.
    template <class M>
    M& Own(M Fake::*pMember) {
        Keep(pMember);
        return (*m_pFake).*pMember;
    }
    // Members that this use changes through the fake itself: put back when it ends.
    template <class... M>
    void Keep(M Fake::*... pMembers) {
        (m_restore.push_back([pFake = m_pFake, pMembers, prev = (*m_pFake).*pMembers]() mutable {
             (*pFake).*pMembers = std::move(prev);
         }),
         ...);
    }

    std::vector<std::string> Calls() const { return m_rec.Calls(); }
    std::vector<std::string> TakeCalls() { return m_rec.TakeCalls(); }

protected:
    CCallRecorder m_rec;

private:
    std::shared_ptr<Fake> m_pFake;
    std::optional<CScopedPort<Interface>> m_guard;
    std::vector<std::function<void()>> m_restore;
};

}  // namespace basetest
