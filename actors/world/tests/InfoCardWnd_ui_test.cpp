// The actor card's window under Xvfb with the shipped style: the information card's buttons
// (none but a hidden OK for a servant), the close box ending the modal loop with 2, and a talk
// window that, closed, tells its actor.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/timer.h>

#include <memory>

#include "actors/world/Actor.h"
#include "actors/world/ActorWindowHooks.h"
#include "actors/world/testing/PoseFixture.h"
#include "actors/world/ui/InfoCardWnd_ui.h"
#include "platform/files/ResourcePack.h"
#include "script/runtime/AtomTable.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

// Runs real card windows on actors owned by the fixture. The information card is made by hand and
// run modally, while a talk window comes from the actor's BeginTalk, which relies on the hooks
// that SetUp installs. CInfoCardWnd::Current() tells each test whether a window is still up.
// Windows end by Destroy, by the close box or with their actor, and the fixture lets wx finish
// them before the style goes.
class InfoCardWndUi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        StyleInit(false);
        ASSERT_TRUE(SymbolsInit());
        InstallInfoCardWindows();
    }
    void TearDown() override {
        RemoveInfoCardWindows();
        for (auto& p : m_actors) UnregisterLiveActor(p.get());
        m_actors.clear();
        // wx deletes a destroyed top-level window only in idle time, so one idle pass frees them
        // here, while symbols and style still exist.
        wxTheApp->ProcessIdle();
        SymbolsExit();
        StyleExit();
    }
    CActor* MakeActor(const char* pszName, bool bServant) {
        std::shared_ptr<CActor> pActor = NewActorObject();
        pActor->SetTemplate(Symbols.Add("Posed"), actorworldtest::PoseTemplate(3));
        pActor->m_atomName = Symbols.Add(pszName);
        pActor->m_bServant = bServant ? 1 : 0;
        pActor->UpdatePartCorners();
        RegisterLiveActor(pActor.get(), bServant ? EActorHolder::Servant : EActorHolder::Puppet,
                          int32_t(m_actors.size()));
        m_actors.push_back(pActor);
        return pActor.get();
    }
    std::vector<std::shared_ptr<CActor>> m_actors;
};

// Null counts as not shown, and so does a control without width.
bool Shown(wxWindow* pWindow) { return pWindow && pWindow->IsShown() && pWindow->GetSize().x > 0; }

TEST_F(InfoCardWndUi, InformationCardButtonsAndCloseBox) {
    CActor* pAnna = MakeActor("Anna", false);
    auto* pWnd = new CInfoCardWnd(CInfoCard(pAnna, std::nullopt, true));
    ASSERT_TRUE(pWnd->CreateCard(nullptr));
    EXPECT_EQ(CInfoCardWnd::Current(), pWnd);
    EXPECT_EQ(pWnd->GetSize().y, kCardTallHeight);
    for (int32_t nId : {kCardOkId, kCardInfoPageId, kCardSiteId}) {
        SCOPED_TRACE(nId);
        wxWindow* pButton = pWnd->Control(nId);
        ASSERT_NE(pButton, nullptr);
        EXPECT_TRUE(Shown(pButton));
        EXPECT_FALSE(pButton->GetLabel().empty());
    }
    // The close box ends the modal loop with 2.
    pWnd->CallAfter([pWnd] { pWnd->CloseBox(); });
    wxTimer failSafe;
    // Should the close get lost, OK ends the loop after ten seconds, and the test fails on the
    // code instead of hanging.
    failSafe.Bind(wxEVT_TIMER, [pWnd](wxTimerEvent&) { pWnd->Command(kCardOkId); });
    failSafe.StartOnce(10000);
    EXPECT_EQ(pWnd->RunModal(), kCardEndClosed);
    // The handler holds the raw window pointer, so the timer stops before Destroy.
    failSafe.Stop();
    pWnd->Destroy();
    EXPECT_EQ(CInfoCardWnd::Current(), nullptr);

    CActor* pButler = MakeActor("Butler", true);
    auto* pServant = new CInfoCardWnd(CInfoCard(pButler, std::nullopt, true));
    ASSERT_TRUE(pServant->CreateCard(nullptr));
    EXPECT_EQ(pServant->Control(kCardInfoPageId), nullptr);
    EXPECT_EQ(pServant->Control(kCardSiteId), nullptr);
    EXPECT_FALSE(Shown(pServant->Control(kCardOkId)));
    pServant->Destroy();
}

TEST_F(InfoCardWndUi, ClosedTalkWindowTellsItsActor) {
    CActor* pAnna = MakeActor("Anna", false);
    ASSERT_EQ(pAnna->BeginTalk(false), 0);
    ASSERT_EQ(pAnna->m_TalkWnds.size(), 1u);
    auto* pWnd = static_cast<CInfoCardWnd*>(pAnna->m_TalkWnds[0]);
    ASSERT_EQ(pWnd, CInfoCardWnd::Current());
    EXPECT_EQ(pWnd->Card().Kind(), ECardKind::Talk);
    EXPECT_EQ(pWnd->Card().TalkIndex(), 0);
    EXPECT_EQ(pWnd->GetSize().y, kCardHeight);
    pWnd->CloseBox();
    // The slot is emptied, not removed, so the index that a card keeps stays valid.
    EXPECT_EQ(pAnna->m_TalkWnds[0], nullptr);
    EXPECT_EQ(CInfoCardWnd::Current(), nullptr);
}

TEST_F(InfoCardWndUi, ActorThatGoesClosesTheTalkWindow) {
    CActor* pAnna = MakeActor("Anna", false);
    ASSERT_EQ(pAnna->BeginTalk(false), 0);
    ASSERT_NE(CInfoCardWnd::Current(), nullptr);
    UnregisterLiveActor(pAnna);
    // The fixture holds the owning pointer, so pAnna must not be used after this.
    m_actors.clear();  // the actor's end destroys its talk window
    EXPECT_EQ(CInfoCardWnd::Current(), nullptr);
}

}  // namespace
