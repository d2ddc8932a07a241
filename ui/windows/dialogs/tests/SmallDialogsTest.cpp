// The small dialogs' logic through the toolkit's scripted runner, and the texts of the transfer
// progress dialog.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <algorithm>

#include "actors/model/PartLook.h"
#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "base/settings/Registry.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "net/wire/VisitPayloads.h"
#include "net/xfer/FileThing.h"
#include "net/xfer/XferJob.h"
#include "platform/files/Path.h"
#include "rooms/testing/RoomFakes.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "spaces/Agency.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"
#include "ui/windows/dialogs/SmallDialogs.h"
#include "ui/windows/dialogs/XferProgress.h"

namespace {

using toolkittest::CDlgStep;
using Bytes = std::vector<uint8_t>;

// Fixture for the dialogs' logic without real windows: the scripted runner takes the place of the
// current modal runner, and the base folder becomes a temporary one. A test queues a script with
// AddScript, calls DoModal, then reads the dialog's fields and LastRun. The m_afterInit of a run
// holds the controls as they were before the first scripted step.
class SmallDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // SetModalRunner hands back the runner it replaces; it is kept so that TearDown can
        // restore it for later tests.
        m_pPrevRunner = SetModalRunner(m_pRunner);
        platform::SetBaseFolder(m_base.Path());
    }
    void TearDown() override {
        // The base folder is process-wide state. It is cleared here while m_base still exists,
        // because the fixture's members are destroyed only after TearDown.
        platform::SetBaseFolder({});
        SetModalRunner(m_pPrevRunner);
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"smalldlg"};
    std::shared_ptr<toolkittest::CScriptedDialogRunner> m_pRunner =
        std::make_shared<toolkittest::CScriptedDialogRunner>();
    std::shared_ptr<IModalRunner> m_pPrevRunner;
};

}  // namespace

TEST_F(SmallDialogs, TheSoulListComesFromItsFileOrTheTwoDefaults) {
    EXPECT_EQ(SoulListEntries("Base\r\nFoo\n"), (std::vector<std::string>{"Base", "Foo"}));
    // The middle line holds nothing but a carriage return. It counts as empty and is dropped, so
    // three lines give two entries.
    EXPECT_EQ(SoulListEntries("A\n\r\nB"), (std::vector<std::string>{"A", "B"}));
    {
        roomstest::CTraceLogCapture trace;
        // No list file exists yet, so the dialog traces the missing name and falls back to its two
        // default entries. No script is queued either, and such a run comes back as cancelled.
        CSoulSelDlg dlg;
        EXPECT_EQ(dlg.DoModal(), kDlgCancel);
        EXPECT_TRUE(trace.Has("NF __SoulList.txt\n"));
        EXPECT_EQ(m_pRunner->LastRun().m_afterInit.Entries(kSoulListId),
                  (std::vector<std::string>{"amb_female", "amb_male"}));
    }
    // Written only after the first dialog has ended, so the dialogs below are the ones that find
    // the file.
    m_base.Write(kSoulListFile, "Base\r\nFoo\n");
    struct Case {
        const char* pszName;
        std::vector<CDlgStep> steps;
        int nResult;
        std::string strSoul;
    };
    // The result is the entry with "Soul" in front: Base gives SoulBase. A double click ends the
    // dialog with OK by itself, without a button press. With nothing selected OK is refused and
    // the result stays empty.
    for (const Case& c : std::initializer_list<Case>{
             {"OK on Base", {CDlgStep::Select(kSoulListId, "Base"), CDlgStep::Press(kIdOK)}, kDlgOK,
              "SoulBase"},
             {"a double click", {CDlgStep::DoubleClick(kSoulListId, "Foo")}, kDlgOK, "SoulFoo"},
             {"OK without a selection stays",
              {CDlgStep::Press(kIdOK),
               CDlgStep::Check([](toolkittest::CScriptedView& view) {
                   // Runs between the OK press and the closing step. It shows that OK did not end
                   // the dialog, which the kDlgCancel of this case alone would not tell from an
                   // early end.
                   EXPECT_FALSE(view.Ended());
               }),
               CDlgStep::Close()},
              kDlgCancel, ""}}) {
        SCOPED_TRACE(c.pszName);
        // The script has to be queued before DoModal, which plays it and returns only when the run
        // is over.
        m_pRunner->AddScript(c.steps);
        CSoulSelDlg dlg;
        EXPECT_EQ(dlg.DoModal(), c.nResult);
        EXPECT_EQ(dlg.m_strSoul, c.strSoul);
        EXPECT_FALSE(m_pRunner->LastRun().m_bUnfinished);
        EXPECT_EQ(m_pRunner->LastRun().m_afterInit.Entries(kSoulListId),
                  (std::vector<std::string>{"Base", "Foo"}));
    }
}

// The link comes from a peer: only a web address is shown and followed.
TEST_F(SmallDialogs, TheWarningFollowsOnlyAWebLinkInBrowserMode) {
    basetest::CPortFake<basetest::CShellPortFake> shell;
    // Collects the calls of all five runs below. The single comparison at the end therefore also
    // shows that none of the four refused links was followed.
    std::vector<std::pair<std::string, bool>> navigated;
    shell.Set(&basetest::CShellPortFake::m_fnMainFrameNavigate,
              [&](const std::string& strUrl, bool bBrowser) { navigated.emplace_back(strUrl, bBrowser); });
    // None of these is a web address: an empty link, a script, a local file and a bare scheme with
    // no host. For each the link text stays empty and OK is disabled, while the message is still
    // shown.
    for (const char* pszLink : {"", "javascript:x", "file:///etc/passwd", "http:"}) {
        SCOPED_TRACE(pszLink);
        m_pRunner->AddScript({CDlgStep::Close()});
        CWarningDlg dlg;
        dlg.m_strMessage = "Get the package";
        dlg.m_strLink = pszLink;
        EXPECT_EQ(dlg.DoModal(), kDlgCancel);
        const toolkittest::CViewState& after = m_pRunner->LastRun().m_afterInit;
        EXPECT_FALSE(after.Control(kIdOK).m_bEnabled);
        EXPECT_EQ(after.Control(kWarningLinkId).m_strText, "");
        EXPECT_EQ(after.Control(kWarningTextId).m_strText, "Get the package");
        EXPECT_EQ(after.m_icons.at(kDlgIconId), ESystemIcon::Warning);
    }
    m_pRunner->AddScript({CDlgStep::Press(kIdOK)});
    CWarningDlg dlg;
    dlg.m_strLink = "http://a/b";
    EXPECT_EQ(dlg.DoModal(), kDlgOK);
    EXPECT_TRUE(m_pRunner->LastRun().m_afterInit.Control(kIdOK).m_bEnabled);
    EXPECT_EQ(m_pRunner->LastRun().m_afterInit.Control(kWarningLinkId).m_strText, "http://a/b");
    // The true is the browser flag: the link is opened in browser mode, and exactly once.
    EXPECT_EQ(navigated, (std::vector<std::pair<std::string, bool>>{{"http://a/b", true}}));
}

TEST_F(SmallDialogs, TheNewPictureAndTheAddressesStartWithTheirFirstChoices) {
    m_pRunner->AddScript({CDlgStep::Press(kIdOK)});
    CNewPictureDlg picture;
    picture.m_strCaption = "New picture";
    picture.m_strName = "Picture";
    EXPECT_EQ(picture.DoModal(), kDlgOK);
    // Read before the next DoModal, which makes another run the last one.
    const toolkittest::CViewState& after = m_pRunner->LastRun().m_afterInit;
    EXPECT_EQ(after.m_strCaption, "New picture");
    EXPECT_EQ(after.m_icons.at(kDlgIconId), ESystemIcon::Question);
    EXPECT_EQ(picture.m_strName, "Picture");

    // The script does nothing but press OK, so the chosen address must come from the selection the
    // dialog makes when it starts.
    m_pRunner->AddScript({CDlgStep::Press(kIdOK)});
    CAddressSelDlg address({platform::MakeAddress(10, 0, 0, 2), platform::MakeAddress(192, 168, 1, 4)});
    EXPECT_EQ(address.DoModal(), kDlgOK);
    EXPECT_EQ(m_pRunner->LastRun().m_afterInit.Entries(kAddressListId),
              (std::vector<std::string>{"10.0.0.2", "192.168.1.4"}));
    EXPECT_EQ(address.m_strChosen, "10.0.0.2") << "the first entry is selected";

    // The steps run after the start state has been recorded. Below, m_afterInit therefore still
    // shows the sounds box ticked, while the dialog's field holds the final false. The other box
    // is not touched and keeps its initial true.
    m_pRunner->AddScript({CDlgStep::Tick(kExportSoundsId, false), CDlgStep::Type(kExportTemplateId, "Ann"),
                          CDlgStep::Press(kIdOK)});
    CActorExportDlg exportDlg;
    EXPECT_EQ(exportDlg.DoModal(), kDlgOK);
    EXPECT_TRUE(m_pRunner->LastRun().m_afterInit.Control(kExportRedistributeId).m_bChecked);
    EXPECT_TRUE(m_pRunner->LastRun().m_afterInit.Control(kExportSoundsId).m_bChecked);
    EXPECT_EQ(exportDlg.m_strTemplate, "Ann");
    EXPECT_TRUE(exportDlg.m_bRedistribute);
    EXPECT_FALSE(exportDlg.m_bSounds);
}

// The offer of a thing's file: its name as the description, and one message of kind 55 to the
// host while visiting, else to the space's visitors.
TEST_F(SmallDialogs, TheFileOfferSendsItsMessageWhereThisClientIs) {
    // Both kinds of separator end the folder part, whatever the platform, and a bare name is kept
    // whole.
    EXPECT_EQ(FileOfferDescription("/any/folder/photo.jpg"), "photo.jpg");
    EXPECT_EQ(FileOfferDescription("C:\\things\\photo.jpg"), "photo.jpg");
    EXPECT_EQ(FileOfferDescription("photo.jpg"), "photo.jpg");

    basetest::CPortFake<basetest::CPeerPortFake> peer;
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    // One buffer serves every message the dialog builds. The sending fakes below copy the bytes
    // out, because a later message would write over an earlier one.
    std::array<uint8_t, kPeerSendBuffer> buf{};
    // The fake captures this by reference, so changing it later redirects the next offer without
    // setting up the port again.
    bool bVisiting = true;
    std::vector<std::pair<std::string, Bytes>> sent;
    // The header the peer link writes is the wire's own.
    peer.Set(&basetest::CPeerPortFake::m_fnCreateMGBuf, [&](int32_t) { return buf.data(); });
    peer.Set(&basetest::CPeerPortFake::m_fnVisiting, [&] { return bVisiting; });
    // Each sending fake labels its bytes with the route taken, so a test can tell the host's
    // message from the visitors' one.
    peer.Set(&basetest::CPeerPortFake::m_fnVisSockSendMsg, [&](const uint8_t* p, size_t n) {
        sent.emplace_back("host", Bytes(p, p + n));
    });
    spaces.Set(&basetest::CSpacesPortFake::m_fnSendToSpaceVisitors,
               [&](const uint8_t* p, size_t n) { sent.emplace_back("visitors", Bytes(p, p + n)); });

    CActor actor;
    actor.m_dwIPAddr = platform::MakeAddress(10, 0, 0, 9);
    // OK sends an offer only for an actor registered as live, so the registration must come before
    // DoModal. The last part of the test removes it again and gets no message.
    RegisterLiveActor(&actor, EActorHolder::Puppet, 0);
    m_pRunner->AddScript({CDlgStep::Press(kIdOK)});
    CFileOfferDlg dlg;
    dlg.m_strPath = (m_base.Path() / "photo.jpg").string();
    dlg.m_pActor = &actor;
    EXPECT_EQ(dlg.DoModal(), kDlgOK);
    const toolkittest::CViewState& after = m_pRunner->LastRun().m_afterInit;
    EXPECT_EQ(after.Control(kOfferDescriptionId).m_strText, "photo.jpg");
    EXPECT_EQ(after.Control(kOfferPathId).m_strText, dlg.m_strPath);
    EXPECT_EQ(after.m_strPicture, kFileOfferPicture);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "host");
    wire::CSendFileVis offer;
    // Reading the bytes back through the wire format checks the layout as well; the fields below
    // mean something only if this succeeds.
    ASSERT_TRUE(wire::Read(sent[0].second, offer));
    EXPECT_EQ(offer.dwTo, actor.m_dwIPAddr);
    EXPECT_EQ(offer.strName, "photo.jpg");
    EXPECT_TRUE(IsFileThingHandle(int32_t(offer.nHandle))) << "the handle names the offered file";

    // At home the offer goes to the visitors; after OK the dialog has nobody left to offer to
    // once the actor is gone.
    bVisiting = false;
    sent.clear();
    // The description field starts with the file's name but can be edited. What is typed here, "my
    // photo", becomes the offered name instead of "photo.jpg".
    m_pRunner->AddScript({CDlgStep::Type(kOfferDescriptionId, "my photo"), CDlgStep::Press(kIdOK)});
    CFileOfferDlg home;
    home.m_strPath = dlg.m_strPath;
    home.m_pActor = &actor;
    EXPECT_EQ(home.DoModal(), kDlgOK);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, "visitors");
    ASSERT_TRUE(wire::Read(sent[0].second, offer));
    EXPECT_EQ(offer.strName, "my photo");
    // The object itself still exists and the next dialog gets its address, so it is the
    // registration that decides, not a null pointer. It also has to end before the local actor
    // goes out of scope, or the registry would keep a dangling address.
    UnregisterLiveActor(&actor);
    sent.clear();
    m_pRunner->AddScript({CDlgStep::Press(kIdOK)});
    CFileOfferDlg gone;
    gone.m_pActor = &actor;
    // Without a live actor OK still closes the dialog normally; only the message is left out.
    EXPECT_EQ(gone.DoModal(), kDlgOK);
    EXPECT_TRUE(sent.empty());
}

TEST(XferProgressTexts, RateAmountsAndTimeAreFormattedSafely) {
    // The pace is the inverse of the rate: 1 / 0.5 gives 2.0 KB/s. A pace of zero has no inverse,
    // so zero and negative values are shown as 0.0.
    EXPECT_EQ(XferRateText(0.5), "2.0 KB/s");
    EXPECT_EQ(XferRateText(0.0), "0.0 KB/s") << "before the first byte";
    EXPECT_EQ(XferRateText(-1.0), "0.0 KB/s");
    const std::string strTime = XferTimeLine(3725);
    // 3725 seconds are 1 * 3600 + 2 * 60 + 5, hence 01:02:05. Only the last nine characters, a
    // space and the eight of the time, are compared, which leaves the label in front open.
    EXPECT_EQ(strTime.substr(strTime.size() - 9), " 01:02:05");
    // A negative remaining time is shown as zero and not with a minus sign.
    EXPECT_EQ(XferTimeLine(-5).substr(XferTimeLine(-5).size() - 9), " 00:00:00");
    // The status joins both amounts, the rate followed by a line break, and the time at the very
    // end. Both amounts are above 2147483647, so formatting them as signed 32-bit numbers would
    // print negative values.
    const std::string strStatus = XferStatusText(3000000000u, 4000000000u, 0.5, 3725);
    EXPECT_NE(strStatus.find("3000000000"), std::string::npos) << "unsigned above 2^31";
    EXPECT_NE(strStatus.find("4000000000"), std::string::npos);
    EXPECT_NE(strStatus.find("2.0 KB/s\r\n"), std::string::npos);
    EXPECT_EQ(strStatus.substr(strStatus.size() - 9), " 01:02:05");
    // The direction flag picks the heading: an incoming user transfer has its own, an outgoing one
    // gets the general text.
    EXPECT_EQ(XferHeadingString(kXferKindUser | kXferKindIn), kStrXferHeadingIn);
    EXPECT_EQ(XferHeadingString(kXferKindUser | kXferKindOut), kStrXferHeadingOther);
}

namespace {

// The copy-class dialog on a real source store and agency in the test's base folder.
class CopyClassDialog : public SmallDialogs {
protected:
    // Brings up the symbols, then the agency with its registry value already set, then the source
    // store. The source file must be on disk before AkashaInit, which is given the *.uni pattern
    // to read. A failed ASSERT leaves only this function, so m_bOpen is set last, and TearDown
    // shuts down only what was opened completely.
    void Open(const char* pszScripts) {
        ASSERT_TRUE(SymbolsInit());
        RegPutString(kAgencySection, kAgencyValue, "AG\\");
        AgencyCreate();
        ASSERT_NE(TheAgency(), nullptr);
        m_base.Write("trolm/system.uni", pszScripts);
        ASSERT_TRUE(AkashaInit((m_base.Path() / "TARN2.AKA").c_str(),
                               (m_base.Path() / "trolm").string().append("\\*.uni").c_str()));
        m_bOpen = true;
    }
    void TearDown() override {
        if (m_bOpen) {
            // The source's compiled template goes with its store.
            TemplateCache::DropAll();
            // The store goes before the agency, the reverse of the order in Open.
            AkashaExit();
            AgencyDelete();
        }
        // The base part comes last, so the base folder stays set while the store and the agency
        // shut down.
        SmallDialogs::TearDown();
    }
    // The names of the classes in the store, turned from atoms into text. They are sorted, so the
    // comparisons do not depend on the order in which the store lists them.
    static std::vector<std::string> Classes() {
        std::vector<std::string> names;
        for (uint16_t nAtom : TheAkasha()->ListOf(kSourceClass)) names.push_back(Symbols.Text(nAtom));
        std::sort(names.begin(), names.end());
        return names;
    }

    bool m_bOpen = false;
};

}  // namespace

// Without a name or without a compiled TEMPLATE of the source the dialog stays open and copies
// nothing.
TEST_F(CopyClassDialog, CopyingAClassNeedsBothNamesAndTheSourcesTemplate) {
    // Neither class has a TEMPLATE. Only the last case fills in both names and so gets as far as
    // the template check, which reports error 553 for Loner.
    Open("CLASS Ann\nEXPORTED\nr\nCLASS Loner\nEXPORTED\nr\n");

    roomstest::CTraceLogCapture trace;
    struct Case {
        const char* pszName;
        const char* pszSource;
        const char* pszNewName;
        bool bError;
    };
    for (const Case& c : std::initializer_list<Case>{{"no new name", "Ann", "", false},
                                                      {"no source", "", "Bob", false},
                                                      {"no template", "Loner", "Bob", true}}) {
        SCOPED_TRACE(c.pszName);
        // The capture keeps growing over the three cases. The search below starts at this length,
        // so an error traced by an earlier case is not counted for the current one.
        const size_t nTraceBefore = trace.Text().size();
        // Starts as false, so the test also fails if the script never reaches its check.
        bool bStayed = false;
        m_pRunner->AddScript({CDlgStep::Type(kCopySourceId, c.pszSource),
                              CDlgStep::Type(kCopyNewNameId, c.pszNewName), CDlgStep::Press(kIdOK),
                              CDlgStep::Check([&](toolkittest::CScriptedView& view) {
                                  bStayed = !view.Ended();
                              }),
                              CDlgStep::Close()});
        CCopyClassDlg dlg;
        EXPECT_EQ(dlg.DoModal(), kDlgCancel);
        EXPECT_TRUE(bStayed);
        EXPECT_EQ(m_pRunner->LastRun().m_afterInit.Entries(kCopySourceId),
                  (std::vector<std::string>{"Ann", "Loner"}));
        const bool bError = trace.Text().find("ErrorStr Loner 553", nTraceBefore) != std::string::npos;
        EXPECT_EQ(bError, c.bError);
    }
    EXPECT_EQ(Classes(), (std::vector<std::string>{"Ann", "Loner"})) << "nothing copied";
}

// OK copies the class's text under the new name, its header renamed, and the looks of the
// template's parts to the new owner; the source keeps both, and a look of a part the template
// does not have stays behind.
TEST_F(CopyClassDialog, OkCopiesTheClassAndItsTemplatesLooks) {
    // Ann has a class and a template with three parts. Loner is there to show that a class which
    // is not copied stays in the list as it was.
    Open(
        "CLASS Ann\nEXPORTED\nr\nCLASS Loner\nEXPORTED\nr\n"
        "TEMPLATE Ann\nPART HEAD\nPART NECK\nPART BODY\n"
        "JOINT N FROM ORIGIN\nTO HEAD\nJOINT M FROM HEAD\nTO NECK\nJOINT S FROM NECK\nTO BODY\n");
    auto look = [](const char* pszSurface, const char* pszTexture) {
        PartLook l;
        l.SetSurface(pszSurface);
        l.SetTexture(0, pszTexture);
        return l;
    };
    // BODY has no look; TAIL is not a part of the template.
    const std::vector<std::tuple<const char*, const char*, const char*>> looks = {
        {"HEAD", "ball", "skin"}, {"NECK", "tube", "scarf"}, {"TAIL", "whip", "fur"}};
    // The looks are stored under the pair of owner and part. The agency accepts TAIL too, although
    // Ann's template has no such part.
    for (const auto& [pszPart, pszSurface, pszTexture] : looks)
        ASSERT_TRUE(TheAgency()->StoreGraphDesc("Ann", pszPart, look(pszSurface, pszTexture)));
    const char* pszAnn = TheAkasha()->RetrieveSource(kSourceClass, "Ann", nullptr);
    ASSERT_NE(pszAnn, nullptr);
    // Copied at once, because the pointer belongs to the store and the dialog writes to that store
    // before the texts are compared.
    const std::string strAnn = pszAnn;

    roomstest::CTraceLogCapture trace;
    // There is no closing step here: the OK press itself has to end the dialog.
    m_pRunner->AddScript({CDlgStep::Type(kCopySourceId, "Ann"),
                          CDlgStep::Type(kCopyNewNameId, "Bob"), CDlgStep::Press(kIdOK)});
    CCopyClassDlg dlg;
    ASSERT_EQ(dlg.DoModal(), kDlgOK);
    EXPECT_EQ(dlg.m_strSource, "Ann");
    EXPECT_EQ(dlg.m_strNewName, "Bob");
    EXPECT_EQ(trace.Text().find("ErrorStr"), std::string::npos) << trace.Text();

    EXPECT_EQ(Classes(), (std::vector<std::string>{"Ann", "Bob", "Loner"}));
    const char* pszBob = TheAkasha()->RetrieveSource(kSourceClass, "Bob", nullptr);
    ASSERT_NE(pszBob, nullptr);
    std::string strExpected = strAnn;
    // Only the first "Ann", the one in the header, is replaced: "CLASS Ann" becomes "CLASS Bob".
    // The rest of the text must match the source character for character.
    strExpected.replace(strExpected.find("Ann"), 3, "Bob");
    EXPECT_EQ(std::string(pszBob), strExpected);
    pszAnn = TheAkasha()->RetrieveSource(kSourceClass, "Ann", nullptr);
    ASSERT_NE(pszAnn, nullptr);
    EXPECT_EQ(std::string(pszAnn), strAnn);

    for (const char* pszOwner : {"Ann", "Bob"}) {
        for (const auto& [pszPart, pszSurface, pszTexture] : looks) {
            SCOPED_TRACE(std::string(pszOwner) + " " + pszPart);
            PartLook copied;
            // False for one of the six pairs only, Bob's TAIL. Ann's own TAIL is still expected,
            // since copying takes nothing away from the source.
            const bool bCopied = std::string(pszPart) != "TAIL" || std::string(pszOwner) == "Ann";
            ASSERT_EQ(TheAgency()->LoadGraphDesc(pszOwner, pszPart, copied), bCopied);
            if (!bCopied) continue;
            EXPECT_EQ(copied.Surface(), pszSurface);
            EXPECT_EQ(copied.Texture(0), pszTexture);
        }
        PartLook none;
        // BODY is a part of the template but never got a look, so the copy must not invent one for
        // the new owner.
        EXPECT_FALSE(TheAgency()->LoadGraphDesc(pszOwner, "BODY", none)) << pszOwner;
    }
}
