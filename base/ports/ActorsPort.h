#pragma once

// The port of subsystem 9 actor model, 10 actors in the world: what lower code needs of actors: the owner's actor, templates and postures of live actors, souls, servants and puppets.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Port.h"
#include "base/Vector.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
#include <optional>
#include <utility>

#include "base/ports/UIFuncTypes.h"
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

// [h2 fwd]
// [h2 fwd end]
// [h3 fwd]
// [h3 fwd end]
// [h4 fwd]
// [h4 fwd end]
// [h5 fwd]
// [h5 fwd end]
// [h6 fwd]
struct CPoly;
// [h6 fwd end]
// [h7 fwd]
// [h7 fwd end]
// [h8 fwd]
// [h8 fwd end]

class IActorsPort {
public:
    virtual ~IActorsPort() = default;
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    // ---- what the user-interface functions reach of the actors, on the main thread ----
    // The actor choice dialog from a template and an outfit name: the chosen pair on OK.
    virtual std::optional<std::pair<std::string, std::string>> ActorChoiceDlg(
        const std::string& strTemplate, const std::string& strOutfit) = 0;
    // The user's own actor; a null object without one.
    virtual CUIActor OwnActor() = 0;
    // The own actor performs the interaction with the actor; its result.
    virtual bool OwnerInteract(const CPoly& interact, const std::shared_ptr<void>& pActor) = 0;
    // Opens the actor's information card when the object is a live actor.
    virtual void ActorInfoCard(const std::shared_ptr<void>& pActor) = 0;
    // The actor studio: whether it is open, its dialogs, the soul choice dialog (the class name
    // on OK) and the studio's soul.
    virtual bool StudioOpen() = 0;
    virtual void StudioDlg(EStudioDlg dlg) = 0;
    virtual std::optional<std::string> SoulChoiceDlg() = 0;
    virtual void SetStudioSoul(const std::string& strSoul) = 0;
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// The answers while the owner is not installed.
class CNullActorsPort : public IActorsPort {
public:
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    std::optional<std::pair<std::string, std::string>> ActorChoiceDlg(const std::string&,
                                                                      const std::string&) override {
        return std::nullopt;
    }
    CUIActor OwnActor() override { return {}; }
    bool OwnerInteract(const CPoly&, const std::shared_ptr<void>&) override { return false; }
    void ActorInfoCard(const std::shared_ptr<void>&) override {}
    bool StudioOpen() override { return false; }
    void StudioDlg(EStudioDlg) override {}
    std::optional<std::string> SoulChoiceDlg() override { return std::nullopt; }
    void SetStudioSoul(const std::string&) override {}
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IActorsPort> InstallActorsPort(std::shared_ptr<IActorsPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IActorsPort> ActorsPort();
bool ActorsPortInstalled();
