#pragma once

// A recording fake of the actors port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/ActorsPort.h"
#include "base/testing/CallRecorder.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
#include <memory>
#include <optional>
#include <string>
#include <utility>
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

namespace basetest {

class CActorsPortFake : public CNullActorsPort {
public:
    CCallRecorder m_rec;
    // [h2]
    // [h2 end]
    // [h3]
    // [h3 end]
    // [h4]
    // [h4 end]
    // [h5]
    // [h5 end]
    // [h6]
    std::function<std::optional<std::pair<std::string, std::string>>(const std::string&,
                                                                     const std::string&)>
        m_fnActorChoiceDlg;
    std::function<CUIActor()> m_fnOwnActor;
    std::function<bool(const CPoly&, const std::shared_ptr<void>&)> m_fnOwnerInteract;
    std::function<void(const std::shared_ptr<void>&)> m_fnActorInfoCard;
    std::function<bool()> m_fnStudioOpen;
    std::function<void(EStudioDlg)> m_fnStudioDlg;
    std::function<std::optional<std::string>()> m_fnSoulChoiceDlg;
    std::function<void(const std::string&)> m_fnSetStudioSoul;

    std::optional<std::pair<std::string, std::string>> ActorChoiceDlg(
        const std::string& strTemplate, const std::string& strOutfit) override {
        m_rec.Record("ActorChoiceDlg", strTemplate, strOutfit);
        return m_fnActorChoiceDlg ? m_fnActorChoiceDlg(strTemplate, strOutfit)
                                  : CNullActorsPort::ActorChoiceDlg(strTemplate, strOutfit);
    }
    CUIActor OwnActor() override {
        m_rec.Record("OwnActor");
        return m_fnOwnActor ? m_fnOwnActor() : CNullActorsPort::OwnActor();
    }
    bool OwnerInteract(const CPoly& interact, const std::shared_ptr<void>& pActor) override {
        m_rec.Record("OwnerInteract");
        return m_fnOwnerInteract ? m_fnOwnerInteract(interact, pActor)
                                 : CNullActorsPort::OwnerInteract(interact, pActor);
    }
    void ActorInfoCard(const std::shared_ptr<void>& pActor) override {
        m_rec.Record("ActorInfoCard");
        if (m_fnActorInfoCard) m_fnActorInfoCard(pActor);
    }
    bool StudioOpen() override {
        m_rec.Record("StudioOpen");
        return m_fnStudioOpen ? m_fnStudioOpen() : CNullActorsPort::StudioOpen();
    }
    void StudioDlg(EStudioDlg dlg) override {
        m_rec.Record("StudioDlg", int(dlg));
        if (m_fnStudioDlg) m_fnStudioDlg(dlg);
    }
    std::optional<std::string> SoulChoiceDlg() override {
        m_rec.Record("SoulChoiceDlg");
        return m_fnSoulChoiceDlg ? m_fnSoulChoiceDlg() : CNullActorsPort::SoulChoiceDlg();
    }
    void SetStudioSoul(const std::string& strSoul) override {
        m_rec.Record("SetStudioSoul", strSoul);
        if (m_fnSetStudioSoul) m_fnSetStudioSoul(strSoul);
    }
    // [h6 end]
    // [h7]
    // [h7 end]
    // [h8]
    // [h8 end]
};

}  // namespace basetest
