// The space access, rights, settings and room-choice dialogs and the house information page
// through the scripted dialog runner, over the real agency (a temporary base folder with three
// rooms), the real rooms-window entries and settings store, with the space manager, the shell,
// the sound, the puppet table's size and the clock faked.
#include "spaces/SpaceSettingsDlg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/settings/Registry.h"
#include "base/shell/ShellWeb.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/Clock.h"
#include "scene/SceneEnter.h"
#include "spaces/Agency.h"
#include "spaces/HouseWnd.h"
#include "spaces/SpaceAccessDlg.h"
#include "spaces/SpacesPortImpl.h"
#include "spaces/testing/TestGuids.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace fs = std::filesystem;

namespace {

using basetest::CActorsPortFake;
using basetest::CShellPortFake;
using basetest::CSoundPortFake;
using basetest::CSpacesPortFake;
using basetest::CToolkitPortFake;
using toolkittest::CDlgRun;
using toolkittest::CDlgStep;
using toolkittest::CScriptedView;
using Lines = std::vector<std::string>;

using spacestest::Guid;
using spacestest::GuidText;

// Decimal on purpose: the fake's call log prints the flag word that way, so an expected line built
// from a hex constant has to be turned into the same form, 0x21 into "33".
std::string Flags(uint32_t n) { return std::to_string(n); }

// Compares by prefix, so a name also catches longer names that begin with it: "RemoveSpace"
// returns "RemoveSpaceContents" lines too. The order of the calls is kept.
Lines Starting(const Lines& calls, const std::string& strName) {
    Lines out;
    for (const std::string& s : calls)
        if (s.rfind(strName, 0) == 0) out.push_back(s);
    return out;
}

// Fixture for the dialog tests. Reads by the space manager are answered from m_records and the
// rooms window reads its entries from the registry, so AddRecord fills both. Writes are logged but
// change neither, which means that a dialog opened again in the same test still sees the values
// given to AddRecord. Dialogs take their steps from scripts queued in m_runner beforehand, in the
// order in which the dialogs open: a nested dialog's script is added after that of the dialog that
// opens it.
class SpaceDialogsTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        // The base folder and the agency's registry value have to be in place before AgencyCreate,
        // which works from them. They lead to "AG" inside the temporary folder, where the room
        // files are put.
        platform::SetBaseFolder(m_base.Path());
        RegPutString(kAgencySection, kAgencyValue, "AG\\");
        AgencyCreate();
        // The three rooms are bare files with a single letter in them; the tests need no more than
        // their names. They are created out of alphabetical order, so the sorted list expected in
        // the room-choice test is not just the order of creation.
        for (const char* pszRoom : {"Hall", "LivingRoomB", "Attic"}) {
            fs::create_directories(m_base.Path() / "AG" / "TSX");
            std::ofstream(m_base.Path() / "AG" / "TSX" / (std::string(pszRoom) + ".ROM")) << "r";
        }
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        SetSetting("Communication\\ServerURL1", "http://srv");
        // An unknown GUID gives nullopt, which is how the tests get a space without a record. The
        // map is keyed by the GUID's text, the same text that GuidText gives for a test number.
        m_spaces.Set(&CSpacesPortFake::m_fnReadSpaceKey,
                     [this](const platform::GUID& guid) -> std::optional<CSpaceKeyRecord> {
                         auto it = m_records.find(platform::GuidToText(guid));
                         if (it == m_records.end()) return std::nullopt;
                         return it->second;
                     });
        m_spaces.Set(&CSpacesPortFake::m_fnIsSpaceLoaded, [this](const platform::GUID& guid) {
            return m_loaded.count(platform::GuidToText(guid)) != 0;
        });
        // Accepts the write and reports success without touching m_records. The password is copied
        // here because the call log holds its length and not its text.
        m_spaces.Set(&CSpacesPortFake::m_fnWriteSpaceRecordValues,
                     [this](const platform::GUID&, const CSpaceKeyValues& values) {
                         if (values.m_strPassword) m_passwords.push_back(*values.m_strPassword);
                         return true;
                     });
        // These answers read the fixture's members at the time of the call, so a test can change
        // m_nSlots, m_bVoice or m_bOffline halfway through and the next dialog follows.
        m_actors.Set(&CActorsPortFake::m_fnPuppetSlotCount, [this] { return m_nSlots; });
        m_sound.Set(&CSoundPortFake::m_fnVoiceAvailable, [this] { return m_bVoice; });
        m_shell.Set(&CShellPortFake::m_fnWorksOffline, [this] { return m_bOffline; });
        SpaceSettingsInit();
    }
    // Takes things down in the reverse direction of SetUp: the settings dialogs' state first, then
    // the rooms window, then the agency, and the base folder last, as the others were set up on
    // top of it.
    void TearDown() override {
        SpaceSettingsExit();
        // A test may have installed callbacks that hold references to its local variables. Those
        // are gone by now, so the callbacks must be dropped before the entries are cleared.
        SetRoomsFrameCalls(std::nullopt);
        ClearRoomsEntries();
        // The current space is global state. Left set, it would give the access dialog of the next
        // test a space that the test did not choose.
        SceneLocation().current = {};
        AgencyDelete();
        platform::SetBaseFolder({});
        // Loads the English pack again because LoadNumberedStrings may have switched to a pack in
        // the temporary folder, and later tests expect the English texts.
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        // Looks for the word that AddRecord uses as its password, which is also part of "open
        // sesame". A new test gets this check as long as its password contains that word.
        EXPECT_EQ(Trace().find("sesame"), std::string::npos) << "the password is never traced";
        ReportTest::TearDown();
    }

    // A record the space manager answers, and the same record in the rooms window's list.
    void AddRecord(uint32_t n, const std::string& strName, uint32_t nFlags,
                   const std::string& strRoom = "Hall") {
        // Calling this again with the same number replaces the record, which the tables of cases
        // rely on. Password, comment and path are the same for each record, so the expected write
        // lines can name them as constants: length 6 for the password and "quiet" for the comment.
        CSpaceKeyRecord record;
        record.m_guid = Guid(n);
        record.m_strName = strName;
        record.m_nFlags = nFlags;
        record.m_strBrom = strRoom;
        record.m_strPassword = "sesame";
        record.m_strComment = "quiet";
        record.m_strPath = "C:\\SPACE";
        m_records[GuidText(n)] = record;
        // The rooms window does not notice these values by itself. A test that opens a dialog from
        // an entry has to call LoadRoomsEntries after its last AddRecord.
        const std::string strKey = RegBasePath() + "\\SPID\\" + GuidText(n);
        RegPutStringKey(strKey, "PATH", record.m_strPath);
        RegPutStringKey(strKey, "NAME", strName);
        RegPutStringKey(strKey, "COMMENT", record.m_strComment);
        RegPutStringKey(strKey, "PASSWORD", record.m_strPassword);
        RegPutStringKey(strKey, "BROM", strRoom);
        RegPutDWordKey(strKey, "FLAGS", nFlags);
    }
    // The space's ".SPT" in the agency.
    void MakeSpaceFile(uint32_t n) {
        // The item is named by the GUID's text, which ties the file to the space. With it present,
        // changing the room leads to a question first, since there are contents to lose.
        char szGuid[64] = {};
        GUIDToString(Guid(n), szGuid);
        ASSERT_NE(TheAgency()->CreateItem(0, szGuid, kAgencySPC), nullptr);
    }
    // The numbered strings "<n>" (and "<n:%d>", "<n:%s>" for the formats) as the pack.
    void LoadNumberedStrings() {
        const fs::path folder = m_base.Path() / "res" / "tt";
        fs::create_directories(folder);
        std::ofstream out(folder / "strings.txt");
        // Each string shows its own number, so an expected text tells which strings were joined
        // and in what order, whatever the wording of a language. 1125 takes a number and 1133 a
        // name: with 7 the first becomes "<1125:7>".
        for (uint32_t n = 1119; n <= 1195; ++n) {
            const char* pszPlace = n == 1125 ? ":%d" : n == 1133 ? ":%s" : "";
            out << n << "\t<" << n << pszPlace << ">\n";
        }
        // Closed before loading, as text still in the stream's buffer would be missing from the
        // file that the pack is read from.
        out.close();
        std::string strError;
        ASSERT_TRUE(platform::LoadResourcePack("tt", &strError)) << strError;
    }
    // The writes since the start of the test or since the last TakeCalls, oldest first. Tests that
    // compare the whole list inside a loop empty the log before each case.
    Lines Writes() { return Starting(m_spaces->m_rec.Calls(), "WriteSpaceRecordValues"); }
    // Builds the line that the fake logs for a write. "-" stands for a value that the caller left
    // unset, which is different from an empty one, and the password appears as its length:
    // "sesame" is "6", an empty password "0", an unset one "-".
    std::string Write(uint32_t n, const std::string& strPath, const std::string& strName,
                      const std::string& strRoom, uint32_t nFlags, const std::string& strPassword,
                      const std::string& strComment) {
        return "WriteSpaceRecordValues " + GuidText(n) + " " + strPath + " " + strName + " " +
               strRoom + " " + Flags(nFlags) + " " + strPassword + " " + strComment;
    }
    // Counts from 0 among the runs of one template. nSeen goes up just for matching runs because
    // the template is compared first. When there is no such run the test is marked as failed and
    // gets an empty run, so the remaining checks still execute.
    CDlgRun RunOf(uint32_t nTemplate, size_t nIndex = 0) {
        size_t nSeen = 0;
        for (const CDlgRun& run : m_runner->Runs())
            if (run.m_nTemplate == nTemplate && nSeen++ == nIndex) return run;
        ADD_FAILURE() << "no run " << nIndex << " of template " << nTemplate;
        return {};
    }
    size_t RunsOf(uint32_t nTemplate) {
        // Held in a variable so that begin and end belong to the same container.
        auto runs = m_runner->Runs();
        return size_t(std::count_if(runs.begin(), runs.end(), [&](const CDlgRun& run) {
            return run.m_nTemplate == nTemplate;
        }));
    }
    // The settings dialog of an entry of the rooms window.
    CSpaceSettingsDlg& OpenFromEntry(uint32_t n) {
        // Kept in the fixture so that a test can read the dialog's fields after it has ended. The
        // next call replaces the object, so a reference from an earlier call must not be used
        // after that.
        m_dlg = std::make_unique<CSpaceSettingsDlg>();
        m_dlg->m_guid = Guid(n);
        m_nResult = m_dlg->DoModal();
        return *m_dlg;
    }

    // Declared first and so destroyed last: the registry scope and the temporary folder outlive
    // the fakes and the dialog below them.
    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"spacedlg"};
    // The clock stands still at 0xFF, which the house information page puts into its address as
    // "r=ff". It has to come before the scope that refers to it.
    platform::CManualClock m_clock{0xFF};
    platform::CScopedClock m_clockScope{m_clock};
    basetest::CPortFake<CSpacesPortFake> m_spaces;
    basetest::CPortFake<CActorsPortFake> m_actors;
    basetest::CPortFake<CSoundPortFake> m_sound;
    basetest::CPortFake<CShellPortFake> m_shell;
    basetest::CPortFake<CToolkitPortFake> m_toolkit;
    toolkittest::CScriptedRunnerScope m_runner;
    std::map<std::string, CSpaceKeyRecord> m_records;
    std::set<std::string> m_loaded;
    // Passwords in clear text, in the order written, for tests that need more than the length in
    // the log.
    Lines m_passwords;
    // Size of the puppet table, the upper limit for the number of visitors. At 64 it leaves small
    // maxima alone and cuts a stored 200.
    int32_t m_nSlots = 64;
    bool m_bVoice = true;
    bool m_bOffline = false;
    std::unique_ptr<CSpaceSettingsDlg> m_dlg;
    int m_nResult = 0;
};

// ---- the flag word ----

TEST_F(SpaceDialogsTest, FlagWordRulesGoBothWays) {
    // The word is put together from a mode bit, the rights and the maximum shifted by 16: mode 2
    // gives 0x8, the rights 0x420 and nine visitors 0x90000, together 0x90428. In the next line
    // the mask 0x1FF0 cuts the rights, and in the third 200 becomes 64, which is 0x400000.
    EXPECT_EQ(SpaceFlagsOf(2, 0x20 | 0x400, 9), 0x00090428u);
    EXPECT_EQ(SpaceFlagsOf(1, 0xFFFFFFFF, 7), 0x80071FF0u) << "rights are masked";
    EXPECT_EQ(SpaceFlagsOf(4, 0, 200), 0x00400001u) << "the maximum is capped at the table";
    struct Case {
        uint32_t nFlags;
        int32_t nMode;
    };
    // Several mode bits can be set at once, so their rank matters: 0x80000000 wins over the rest,
    // then 0x4, then 0x8. Without any of these the mode is 4, even when 0x1 is missing or only
    // rights are set.
    for (auto [nFlags, nMode] : std::initializer_list<Case>{
             {0x8000000C, 1}, {0xC, 3}, {0x8, 2}, {0x4, 3}, {0x1, 4}, {0, 4}, {0x1FF0, 4}}) {
        SCOPED_TRACE(nFlags);
        EXPECT_EQ(SpaceEntryMode(nFlags), nMode);
    }
    // Visitors, mode bits and the bit 0x2000 all drop out: 0x2FFF masked with 0x1FF0 leaves
    // 0x0FF0.
    EXPECT_EQ(SpaceRightsOfFlags(0x80FF2FFF), 0x0FF0u);
    EXPECT_EQ(SpaceMaxVisitors(200u << 16), 64) << "a stored 200 shows the table's 64";
    EXPECT_EQ(SpaceMaxVisitors(9u << 16 | 0x8), 9);
    // With a table smaller than the stored maximum the table decides: 9 is shown as 5.
    m_nSlots = 5;
    EXPECT_EQ(SpaceMaxVisitors(9u << 16), 5);
}

// ---- the descriptions ----

TEST_F(SpaceDialogsTest, DescriptionsFollowModeRightsAndRoom) {
    LoadNumberedStrings();
    struct Case {
        uint32_t nRights;
        const char* pszText;
    };
    // The four listed rights come in the fixed order 1127 (0x20), 1128 (0x100), 1134 (0x400), 1129
    // (0x200) after the opening 1126. Two are joined by a comma alone; from three on, 1130
    // replaces the last comma. 0x10 and 0x800 add sentences of their own, 1192 and 1195, and do
    // not bring in 1126. 0x40 has no text, yet still brings in 1126, and with no rights the
    // maximum stands alone.
    for (auto [nRights, pszText] : std::initializer_list<Case>{
             {0x20 | 0x100 | 0x200, "<1125:7>. <1126><1127>, <1128> <1130> <1129>."},
             {0x20 | 0x200, "<1125:7>. <1126><1127>, <1129>."},
             {0x100 | 0x200, "<1125:7>. <1126><1128>, <1129>."},
             {0x200, "<1125:7>. <1126><1129>."},
             {0x20 | 0x100 | 0x400 | 0x200,
              "<1125:7>. <1126><1127>, <1128>, <1134> <1130> <1129>."},
             {0x10, "<1125:7>. <1192>"},
             {0x10 | 0x800, "<1125:7>. <1192> <1195>"},
             {0x400 | 0x800, "<1125:7>. <1126><1134>. <1195>"},
             {0x40, "<1125:7>. <1126>."},
             {0, "<1125:7>."}}) {
        SCOPED_TRACE(nRights);
        EXPECT_EQ(SpaceRightsText(nRights, 7), pszText);
    }
    // The string numbers do not follow the mode numbers, so each of the four is checked.
    EXPECT_EQ(SpaceEntryText(1), "<1123>");
    EXPECT_EQ(SpaceEntryText(2), "<1121>");
    EXPECT_EQ(SpaceEntryText(3), "<1124>");
    EXPECT_EQ(SpaceEntryText(4), "<1122>");
    EXPECT_EQ(SpaceRoomText("Hall"), "<1133:Hall>");

    // The dialog paints them into its three placeholders, whose rectangles it keeps.
    AddRecord(1, "Garden", SpaceFlagsOf(3, 0x10, 12));
    LoadRoomsEntries();
    // Has to be set before the dialog opens, since the rectangle is taken over during its set-up.
    // Index 1 of m_rcTexts belongs to 1293, the second of the three placeholders 1292, 1293 and
    // 1295.
    m_runner->SetControlRect(1293, {200, 176, 436, 252});
    m_runner->AddScript({CDlgStep::Close()});
    CSpaceSettingsDlg& dlg = OpenFromEntry(1);
    const CDlgRun run = RunOf(kSpaceSettingsTemplate);
    EXPECT_EQ(run.m_afterInit.Control(1292).m_strText, "<1124>");
    EXPECT_EQ(run.m_afterInit.Control(1293).m_strText, "<1125:12>. <1192>");
    EXPECT_EQ(run.m_afterInit.Control(1295).m_strText, "<1133:Hall>");
    EXPECT_EQ(run.m_afterInit.m_strCaption, "<1136>");
    EXPECT_TRUE(run.m_afterInit.HasNote("Picture ROOM 15 15"));
    EXPECT_EQ(dlg.m_rcTexts[1], (CRectL{200, 176, 436, 252}));
}

// ---- the access dialog ----

TEST_F(SpaceDialogsTest, AccessDialogOpensOnTheModeOfTheCurrentSpace) {
    struct Case {
        uint32_t nFlags;
        int nRadio;
        bool bEdit, bDetails;
    };
    // The first two cases carry 0x8 as well, to show that the higher-ranking mode picks the
    // button. The password field can be edited in password mode alone, though the stored password
    // is filled in for each mode, and the details button is disabled in mode 1.
    for (auto [nFlags, nRadio, bEdit, bDetails] :
         std::initializer_list<Case>{{0x80000008, 1210, false, false},
                                     {0x0000000C, 1211, false, true},
                                     {0x00000008, 1145, true, true},
                                     {0x00000000, 1150, false, true}}) {
        SCOPED_TRACE(nFlags);
        AddRecord(1, "Garden", nFlags);
        SceneLocation().current = Guid(1);
        m_runner->AddScript({CDlgStep::Close()});
        RunSpaceAccessDlg();
        const CDlgRun run = m_runner->LastRun();
        EXPECT_EQ(run.m_nTemplate, kSpaceAccessTemplate);
        EXPECT_EQ(run.m_afterInit.m_strCaption, "Garden");
        EXPECT_EQ(run.m_afterInit.Control(101).m_strText, "sesame");
        // Checks the whole group, so a second button left checked would fail as well.
        for (int nId : {1210, 1145, 1211, 1150})
            EXPECT_EQ(run.m_afterInit.Control(nId).m_bChecked, nId == nRadio) << nId;
        EXPECT_EQ(run.m_afterInit.Control(101).m_bEnabled, bEdit);
        EXPECT_EQ(run.m_afterInit.Control(1214).m_bEnabled, bDetails);
        EXPECT_TRUE(run.m_afterInit.Control(1214).m_bShown);
    }
    EXPECT_TRUE(Writes().empty()) << "cancel writes nothing";
}

TEST_F(SpaceDialogsTest, AccessDialogWritesTheModeKeepingRightsAndMaximum) {
    const uint32_t nRights = 0x20 | 0x400;
    // Goes from mode 1 to mode 4: 0x80090420 becomes 0x00090421. Path, room, password and comment
    // stay unset in the write, so this dialog hands over just the name and the flag word.
    AddRecord(1, "Garden", 0x80000000 | nRights | 9u << 16);
    SceneLocation().current = Guid(1);
    m_runner->AddScript({CDlgStep::Press(1150), CDlgStep::Press(kIdOK)});
    EXPECT_EQ(RunSpaceAccessDlg(), kDlgOK);
    EXPECT_EQ(Writes(), Lines{Write(1, "-", "Garden", "-", 0x1 | nRights | 9u << 16, "-", "-")})
        << "no password outside password mode";

    // Each mode sets its bit and clears the other three; everything else stays.
    struct Case {
        int nRadio;
        uint32_t nMode;
        const char* pszPassword;
    };
    for (auto [nRadio, nMode, pszPassword] : std::initializer_list<Case>{
             {1210, 0x80000000, "-"}, {1145, 0x8, "6"}, {1211, 0x4, "-"}, {1150, 0x1, "-"}}) {
        SCOPED_TRACE(nRadio);
        // Starts with the four mode bits set together, so a bit that is not cleared shows up in
        // the result. 0x40000000 belongs to neither mode, rights nor maximum and must survive:
        // choosing 1211 gives 0x40050424. Password mode writes length 6, the stored password that
        // nobody edited.
        AddRecord(1, "Garden", 0x8000000D | 0x40000000 | nRights | 5u << 16);
        m_spaces->m_rec.TakeCalls();
        m_runner->AddScript({CDlgStep::Press(nRadio), CDlgStep::Press(kIdOK)});
        RunSpaceAccessDlg();
        EXPECT_EQ(Writes(),
                  Lines{Write(1, "-", "Garden", "-", nMode | 0x40000000 | nRights | 5u << 16,
                              pszPassword, "-")});
    }

    // Password mode: blanks are stripped, a password of blanks cannot be confirmed.
    AddRecord(1, "Garden", 0x80000000 | nRights | 9u << 16);
    m_spaces->m_rec.TakeCalls();
    // The OK button follows the text as it is typed: disabled for three blanks, enabled again once
    // something else is there. The last text has 14 characters and is written with 11, as the
    // blanks at both ends go and the one in the middle stays.
    m_runner->AddScript(
        {CDlgStep::Press(1145), CDlgStep::Type(101, "   "),
         CDlgStep::Check([](CScriptedView& view) {
             EXPECT_FALSE(view.Control(kIdOK).m_bEnabled);
             EXPECT_TRUE(view.Control(101).m_bEnabled);
         }),
         CDlgStep::Type(101, "  open sesame "),
         CDlgStep::Check([](CScriptedView& view) { EXPECT_TRUE(view.Control(kIdOK).m_bEnabled); }),
         CDlgStep::Press(kIdOK)});
    EXPECT_EQ(RunSpaceAccessDlg(), kDlgOK);
    EXPECT_EQ(Writes(), Lines{Write(1, "-", "Garden", "-", 0x8 | nRights | 9u << 16, "11", "-")});
    EXPECT_EQ(m_passwords.back(), "open sesame");

    // The record keeps 31 characters: a longer password would never open the door again.
    m_spaces->m_rec.TakeCalls();
    m_runner->AddScript({CDlgStep::Press(1145), CDlgStep::Type(101, std::string(40, 'k')),
                         CDlgStep::Press(kIdOK)});
    EXPECT_EQ(RunSpaceAccessDlg(), kDlgOK);
    EXPECT_EQ(m_passwords.back(), std::string(31, 'k'));
}

TEST_F(SpaceDialogsTest, AccessDialogRefusesAnEmptyPasswordAndFillsTheMaximum) {
    AddRecord(1, "Garden", 0x8);
    // Changes just the record that the space manager answers; the registry copy keeps its
    // password. The access dialog reads the former, so it opens in password mode with an empty
    // field.
    m_records[GuidText(1)].m_strPassword = "";
    SceneLocation().current = Guid(1);
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    RunSpaceAccessDlg();
    // OK raises problem 1008 and does not end the dialog, so the script runs out while it is still
    // open.
    EXPECT_TRUE(m_runner->LastRun().m_bUnfinished) << "the dialog stays open";
    EXPECT_EQ(Starting(m_toolkit->m_rec.Calls(), "ProblemDlg"),
              Lines{"ProblemDlg 1008 null null null null"});
    EXPECT_TRUE(Writes().empty());

    // A stored maximum of 0 becomes "DefMaxNumVis", at most the puppet table's size.
    struct Case {
        const char* pszDefault;
        int32_t nSlots;
        uint32_t nMax;
    };
    // The two cases without a setting must come first, because a value written by a later case
    // stays in the registry. Without the setting the default is 7, so a table of 5 gives 5 and one
    // of 64 gives 7; "40" with a table of 20 gives 20. The flag word for 7 is 0x70021.
    for (auto [pszDefault, nSlots, nMax] : std::initializer_list<Case>{
             {nullptr, 5, 5}, {nullptr, 64, 7}, {"3", 64, 3}, {"40", 20, 20}}) {
        SCOPED_TRACE(nSlots);
        if (pszDefault) RegPutString("Settings", "DefMaxNumVis", pszDefault);
        m_nSlots = nSlots;
        AddRecord(1, "Garden", 0x1 | 0x20);
        m_spaces->m_rec.TakeCalls();
        m_runner->AddScript({CDlgStep::Press(kIdOK)});
        RunSpaceAccessDlg();
        EXPECT_EQ(Writes(), Lines{Write(1, "-", "Garden", "-", 0x21 | nMax << 16, "-", "-")});
    }
}

TEST_F(SpaceDialogsTest, AccessDialogWithoutARecordWritesNothing) {
    // No record was added for this GUID. The dialog still opens and ends with OK, but it has no
    // name or flags to build a write from; the log shows the single attempt to read them.
    SceneLocation().current = Guid(9);
    m_runner->AddScript({CDlgStep::Press(1211), CDlgStep::Press(kIdOK)});
    EXPECT_EQ(RunSpaceAccessDlg(), kDlgOK);
    EXPECT_EQ(Starting(m_spaces->m_rec.Calls(), "ReadSpaceKey"),
              Lines{"ReadSpaceKey " + GuidText(9)});
    EXPECT_TRUE(Writes().empty());
}

TEST_F(SpaceDialogsTest, DetailsSetMaximumAndRightsOnlyWhenTheAccessDialogEndsWithOk) {
    // The stored maximum of 200 is larger than the table of 24 set below, and 0x10 is a right
    // whose box is disabled here because there is no voice.
    AddRecord(1, "Garden", 0x1 | 0x20 | 0x40 | 0x10 | 200u << 16);
    SceneLocation().current = Guid(1);
    m_nSlots = 24;
    m_bVoice = false;
    // Steps for the nested rights dialog, used twice. They can check the same starting values both
    // times because the first round ends without a write. 40 lies outside the range 1..31, so the
    // first OK marks the field and leaves the dialog open; the second OK, with a valid number,
    // ends it.
    auto details = [](const char* pszMax) {
        return std::vector<CDlgStep>{
            CDlgStep::Check([](CScriptedView& view) {
                EXPECT_EQ(view.Text(1146), "24") << "the stored maximum, at most the table";
                EXPECT_TRUE(view.Control(1147).m_bChecked);
                EXPECT_TRUE(view.Control(1290).m_bChecked);
                EXPECT_FALSE(view.Control(1290).m_bEnabled) << "no voice on this machine";
                EXPECT_TRUE(view.Control(1291).m_bEnabled);
                EXPECT_TRUE(view.HasNote("IntegerRange 1146 1..31"));
            }),
            CDlgStep::Type(1146, "40"),
            CDlgStep::Press(kIdOK),
            CDlgStep::Check([](CScriptedView& view) {
                EXPECT_TRUE(view.HasNote("Invalid 1146"));
                EXPECT_FALSE(view.Ended());
            }),
            CDlgStep::Type(1146, pszMax),
            CDlgStep::Tick(1147, false),
            CDlgStep::Tick(1193),
            CDlgStep::Tick(1291),
            CDlgStep::Press(kIdOK)};
    };
    // Cancelled: nothing written at all.
    m_runner->AddScript({CDlgStep::Press(1214), CDlgStep::Close()});
    m_runner->AddScript(details("12"));
    RunSpaceAccessDlg();
    // The rights dialog itself ended with OK. Its result is held by the access dialog and is lost
    // when that one is closed.
    EXPECT_EQ(RunOf(kSpaceRightsTemplate).m_nResult, kDlgOK);
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Starting(m_sound->m_rec.Calls(), "VoiceCheckAvailable"),
              Lines{"VoiceCheckAvailable 0"});

    m_runner->AddScript({CDlgStep::Press(1214), CDlgStep::Press(kIdOK)});
    m_runner->AddScript(details("12"));
    RunSpaceAccessDlg();
    // Unticking 1147 removes 0x20, and ticking 1193 and 1291 adds 0x200 and 0x800. 0x10 stays
    // although its box is disabled, and 0x40, which these steps do not touch, stays too. With 12
    // visitors the word is 0x000C0A51.
    EXPECT_EQ(Writes(), Lines{Write(1, "-", "Garden", "-",
                                    0x1 | 0x40 | 0x10 | 0x200 | 0x800 | 12u << 16, "-", "-")});
}

TEST_F(SpaceDialogsTest, ChoiceOnlyUseTakesThePresetAndWritesNothing) {
    AddRecord(1, "Garden", 0x80000000);
    SceneLocation().current = Guid(1);
    // With m_bWrite off the fields serve as input before DoModal and as result after it. The
    // current space is given another mode and another name on purpose, so that a value taken from
    // its record would show.
    CSpaceAccessDlg dlg;
    dlg.m_bWrite = false;
    dlg.m_nMode = kSpaceModePassword;
    dlg.m_strPassword = "  pw  ";
    dlg.m_strName = "Den";
    m_runner->AddScript({CDlgStep::Check([](CScriptedView& view) {
                             EXPECT_FALSE(view.Control(1214).m_bShown);
                             EXPECT_TRUE(view.Control(1145).m_bChecked);
                             EXPECT_FALSE(view.Control(1210).m_bChecked);
                             EXPECT_TRUE(view.Control(kIdOK).m_bEnabled);
                             EXPECT_EQ(view.m_strCaption, "Den");
                         }),
                         CDlgStep::Press(1214), CDlgStep::Type(101, " next "),
                         CDlgStep::Press(kIdOK)});
    EXPECT_EQ(dlg.DoModal(), kDlgOK);
    EXPECT_EQ(dlg.m_nMode, kSpaceModePassword);
    EXPECT_EQ(dlg.m_strPassword, "next");
    EXPECT_EQ(RunsOf(kSpaceRightsTemplate), 0u) << "no details in choice-only use";
    EXPECT_TRUE(Writes().empty());
    EXPECT_TRUE(Starting(m_spaces->m_rec.Calls(), "ReadSpaceKey").empty())
        << "the current space's record has no say in another space's choice";

    // A preset password of blanks keeps OK disabled.
    CSpaceAccessDlg blanks;
    blanks.m_bWrite = false;
    blanks.m_nMode = kSpaceModePassword;
    blanks.m_strPassword = "   ";
    m_runner->AddScript({CDlgStep::Close()});
    blanks.DoModal();
    EXPECT_FALSE(m_runner->LastRun().m_afterInit.Control(kIdOK).m_bEnabled);
}

// ---- the settings dialog ----

TEST_F(SpaceDialogsTest, NewSpacesProposeTheRoomsInTurnAndNumberTheirNames) {
    std::vector<std::string> rooms;
    // These GUIDs have no record, so each counts as a new space. The turn moves on with each
    // opening, even when the dialog is closed without OK, and starts again at the first room after
    // the third.
    for (int i = 0; i < 4; ++i) {
        m_runner->AddScript({CDlgStep::Close()});
        EXPECT_FALSE(RunSpaceSettingsForGuid(GuidText(100 + uint32_t(i))));
        rooms.push_back(m_runner->LastRun().m_afterInit.Control(1295).m_strText);
    }
    EXPECT_EQ(rooms, (Lines{"The space is built from the room LivingRoomA.",
                            "The space is built from the room LivingRoomB.",
                            "The space is built from the room LivingRoomC.",
                            "The space is built from the room LivingRoomA."}));

    // "DefRoomCount" 0: the name alone; accepted, the count goes up and numbers the next one.
    m_spaces->m_rec.TakeCalls();
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    std::optional<CRoomChoice> choice = RunSpaceSettingsForGuid(GuidText(7));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->m_strName, "My space");
    // A new space starts in mode 1 with no rights and the default of seven visitors: 0x80000000
    // plus 7 shifted by 16.
    EXPECT_EQ(choice->m_nSpaceFlags, 0x80070000u);
    EXPECT_TRUE(choice->m_bOfferHouseInfo == false) << "the proposed name is no change";
    EXPECT_EQ(m_runner->LastRun().m_afterInit.Control(176).m_strText, "My space");
    EXPECT_FALSE(m_runner->LastRun().m_afterInit.Control(1041).m_bShown);
    EXPECT_EQ(RegGetString("Settings", "DefRoomCount", ""), "1");
    // This is the fifth opening, so after A, B, C, A the turn is at LivingRoomB. The password is
    // written as empty, shown as length 0, and the comment as empty text, not as unset.
    EXPECT_EQ(Writes(), Lines{Write(7, "-", "My space", "LivingRoomB", 0x80070000, "0", "")});

    // The count of 1 left by the previous space turns the proposal into "My space (1)". Typing
    // another name leaves the count alone, so the same number is proposed again next time, and the
    // changed name is what makes the choice offer the house information.
    m_runner->AddScript({CDlgStep::Type(176, "Den"), CDlgStep::Press(kIdOK)});
    choice = RunSpaceSettingsForGuid(GuidText(8));
    EXPECT_EQ(m_runner->LastRun().m_afterInit.Control(176).m_strText, "My space (1)");
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->m_strName, "Den");
    EXPECT_TRUE(choice->m_bOfferHouseInfo);
    EXPECT_EQ(RegGetString("Settings", "DefRoomCount", ""), "1") << "a renamed proposal";
    EXPECT_TRUE(Starting(m_spaces->m_rec.Calls(), "RemoveSpaceContents").empty());
}

TEST_F(SpaceDialogsTest, DeleteButtonShowsOnlyForAnExistingSpaceOfTheRoomsWindow) {
    AddRecord(1, "Garden", 0x1);
    AddRecord(2, "Entry", 0x1);
    const platform::GUID entry = *platform::GuidFromText(kDefaultEntryGuidText);
    // Files a readable record under the default entry's GUID, so that this space differs from the
    // first in its GUID and not in lacking a record.
    m_records[platform::GuidToText(entry)] = m_records[GuidText(2)];
    RegPutStringKey(RegBasePath() + "\\SPID\\" + platform::GuidToText(entry), "PATH", "C:\\E");
    RegPutStringKey(RegBasePath() + "\\SPID\\" + platform::GuidToText(entry), "NAME", "Entry");
    LoadRoomsEntries();

    struct Case {
        platform::GUID guid;
        bool bNew, bRegistry, bDelete, bRoom;
    };
    // Deleting needs an existing space that came from the rooms window and is not the default
    // entry. The room button is disabled just for a space opened from its record. The last GUID
    // has neither record nor entry and still opens, because it is marked as new.
    for (auto [guid, bNew, bRegistry, bDelete, bRoom] :
         std::initializer_list<Case>{{Guid(1), false, false, true, true},
                                     {entry, false, false, false, true},
                                     {Guid(1), false, true, false, false},
                                     {Guid(5), true, false, false, true}}) {
        SCOPED_TRACE(platform::GuidToText(guid));
        // Set up by hand because OpenFromEntry offers no way to set the two flags.
        CSpaceSettingsDlg dlg;
        dlg.m_guid = guid;
        dlg.m_bNewSpace = bNew;
        dlg.m_bFromRegistry = bRegistry;
        m_runner->AddScript({CDlgStep::Close()});
        dlg.DoModal();
        const CDlgRun run = m_runner->LastRun();
        EXPECT_EQ(run.m_afterInit.m_nResult, 0) << "the dialog opened";
        EXPECT_EQ(run.m_afterInit.Control(1041).m_bShown, bDelete);
        EXPECT_EQ(run.m_afterInit.Control(1278).m_bEnabled, bRoom);
    }
}

TEST_F(SpaceDialogsTest, MissingRecordOrEntryKeepsTheDialogShut) {
    // The space manager could answer this GUID, but an opening from the rooms window depends on
    // the window's own list, which is still empty.
    AddRecord(1, "Garden", 0x1);
    // No rooms window entries were read: the entry is missing.
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    const CSpaceSettingsResult result = RunSpaceSettingsForEntry(Guid(1));
    EXPECT_FALSE(result.m_bOk);
    CSpaceSettingsDlg dlg;
    dlg.m_guid = Guid(3);
    // The other way in: here the record is asked for, and Guid(3) has none.
    dlg.m_bFromRegistry = true;
    // The OK step is there to show that it is not reached: had the dialog opened, it would have
    // ended with OK instead of cancel.
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    EXPECT_EQ(dlg.DoModal(), kDlgCancel);
    for (const CDlgRun& run : m_runner->Runs())
        EXPECT_EQ(run.m_afterInit.m_nResult, kDlgCancel) << "ended in its set-up";
    EXPECT_TRUE(Writes().empty());
}

TEST_F(SpaceDialogsTest, DeletingRefusesALoadedSpaceAndOtherwiseRemovesItAfterTheQuestion) {
    AddRecord(1, "Garden", 0x1);
    LoadRoomsEntries();
    int nRebuilds = 0;
    CRoomsFrameCalls calls;
    // Counts redraws as the sign that the entries were rebuilt. The callbacks refer to a local
    // variable, which is why TearDown removes them.
    calls.m_fnRedraw = [&] { ++nRebuilds; };
    calls.m_fnRecalcLayout = [] {};
    SetRoomsFrameCalls(calls);

    m_loaded.insert(GuidText(1));
    // The first script drives the settings dialog, the second the information box that the delete
    // button opens. The settings dialog goes on after the box and needs its own closing step.
    m_runner->AddScript({CDlgStep::Press(kIdSettingsDelete), CDlgStep::Close()});
    m_runner->AddScript({CDlgStep::Press(kIdCancel)});
    OpenFromEntry(1);
    EXPECT_EQ(RunOf(kInfoDlgTemplate).m_afterInit.Control(kIdInfoText).m_strText,
              "The space cannot be deleted while it is open. Leave the space first.");
    EXPECT_TRUE(Starting(m_spaces->m_rec.Calls(), "RemoveSpace").empty());

    // Declined, then accepted.
    m_loaded.clear();
    // One opening with two presses of the button: the first question is cancelled and the dialog
    // stays, the second is confirmed. No step closes the settings dialog, as an accepted deletion
    // ends it with OK by itself.
    m_runner->AddScript({CDlgStep::Press(kIdSettingsDelete), CDlgStep::Press(kIdSettingsDelete)});
    m_runner->AddScript({CDlgStep::Press(kIdCancel)});
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    CSpaceSettingsDlg& dlg = OpenFromEntry(1);
    EXPECT_EQ(m_nResult, kDlgOK);
    EXPECT_TRUE(dlg.m_bChanged);
    // Because the search goes by prefix, this one line also shows that RemoveSpaceContents was not
    // called and that the declined question removed nothing.
    EXPECT_EQ(Starting(m_spaces->m_rec.Calls(), "RemoveSpace"),
              Lines{"RemoveSpace " + GuidText(1)});
    EXPECT_TRUE(Writes().empty()) << "no OK steps after a deletion";
    EXPECT_GE(nRebuilds, 1) << "the rooms window rebuilt its entries";
}

TEST_F(SpaceDialogsTest, ChoosingARoomAsksBeforeItEmptiesAnExistingSpace) {
    // The room is stored in lower case while the agency's file is "Hall", so the checks below
    // depend on comparing without regard to case.
    AddRecord(1, "Garden", 0x1, "hall");
    LoadRoomsEntries();

    // Loaded: information 1152, no room list.
    m_loaded.insert(GuidText(1));
    m_runner->AddScript({CDlgStep::Press(kIdSettingsRoom), CDlgStep::Close()});
    m_runner->AddScript({CDlgStep::Press(kIdCancel)});
    OpenFromEntry(1);
    EXPECT_EQ(RunsOf(kRoomListTemplate), 0u);
    EXPECT_EQ(RunOf(kInfoDlgTemplate).m_afterInit.Control(kIdInfoText).m_strText,
              "The room cannot be changed while the space is open. Leave the space first.");
    m_loaded.clear();

    // The ".SPT" exists and the question is declined: the room stays.
    MakeSpaceFile(1);
    // Three dialogs in a row: settings, room list, question. The settings dialog is confirmed with
    // OK after the refusal, to show that the write then still carries the old room.
    m_runner->AddScript({CDlgStep::Press(kIdSettingsRoom), CDlgStep::Press(kIdOK)});
    m_runner->AddScript(
        {CDlgStep::Check([](CScriptedView& view) {
             EXPECT_EQ(view.Entries(kIdRoomList), (Lines{"Attic", "Hall", "LivingRoomB"}));
             EXPECT_EQ(view.Selected(kIdRoomList), "Hall") << "by prefix, any case";
             EXPECT_EQ(view.m_strCaption, "Choose a room");
         }),
         CDlgStep::Select(kIdRoomList, "Attic"), CDlgStep::Press(kIdOK)});
    m_runner->AddScript({CDlgStep::Press(kIdCancel)});
    CSpaceSettingsDlg& declined = OpenFromEntry(1);
    EXPECT_EQ(declined.m_strRoom, "hall");
    EXPECT_FALSE(declined.m_bRoomChanged);
    EXPECT_TRUE(Starting(m_spaces->m_rec.Calls(), "RemoveSpaceContents").empty());
    EXPECT_EQ(Writes(), Lines{Write(1, "-", "Garden", "hall", 0x1, "6", "quiet")});

    // Accepted: the room changes, the contents go, and OK writes BROM once more.
    m_spaces->m_rec.TakeCalls();
    m_runner->AddScript({CDlgStep::Press(kIdSettingsRoom), CDlgStep::Press(kIdOK)});
    m_runner->AddScript({CDlgStep::Select(kIdRoomList, "Attic"), CDlgStep::Press(kIdOK)});
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    CSpaceSettingsDlg& accepted = OpenFromEntry(1);
    EXPECT_TRUE(accepted.m_bRoomChanged);
    // Index 2 is the third settings dialog of this test, after the one for the loaded space and
    // the declined one. The text is taken at the end of the run, since at the start it still named
    // the old room.
    EXPECT_EQ(RunOf(kSpaceSettingsTemplate, 2).m_atEnd.Control(1295).m_strText,
              "The space is built from the room Attic.");
    EXPECT_EQ(Starting(m_spaces->m_rec.Calls(), "RemoveSpaceContents"),
              Lines{"RemoveSpaceContents " + GuidText(1)});
    // Two writes in this order: first the changed room with its flags and the rest of the record,
    // then one with room and flags alone. Whether the name changed is tracked separately from the
    // room, so m_bChanged stays false.
    EXPECT_EQ(Writes(), (Lines{Write(1, "-", "Garden", "Attic", 0x1, "6", "quiet"),
                               Write(1, "-", "-", "Attic", 0x1, "-", "-")}));
    EXPECT_FALSE(accepted.m_bChanged) << "the same name";

    // The same room again (any case), or OK without a selection, changes nothing.
    m_spaces->m_rec.TakeCalls();
    // The entry still says "hall", since the accepted change above was logged and not stored. The
    // unknown name comes last because its extra OK script is left over when no question appears,
    // and no later dialog can pick it up then.
    for (const char* pszPick : {"Hall", "no such room"}) {
        SCOPED_TRACE(pszPick);
        m_runner->AddScript({CDlgStep::Press(kIdSettingsRoom), CDlgStep::Close()});
        m_runner->AddScript({CDlgStep::Select(kIdRoomList, pszPick), CDlgStep::Press(kIdOK)});
        // Were the room to change, the question would be answered with OK.
        if (pszPick != std::string("Hall")) m_runner->AddScript({CDlgStep::Press(kIdOK)});
        CSpaceSettingsDlg& same = OpenFromEntry(1);
        EXPECT_FALSE(same.m_bRoomChanged);
        EXPECT_EQ(same.m_strRoom, "hall");
    }
}

TEST_F(SpaceDialogsTest, EntryAndRightsCommandsKeepTheirChoicesAndRebuildTheTexts) {
    AddRecord(1, "Garden", SpaceFlagsOf(1, 0x20 | 0x40, 9));
    LoadRoomsEntries();
    // The outer script opens the access dialog and then the rights dialog, so their scripts follow
    // in that order. Both start from the values held by the settings dialog, not from a fresh
    // read.
    m_runner->AddScript({CDlgStep::Press(kIdSettingsEntry), CDlgStep::Press(kIdSettingsRights),
                         CDlgStep::Press(kIdOK)});
    m_runner->AddScript({CDlgStep::Check([](CScriptedView& view) {
                             EXPECT_TRUE(view.Control(1210).m_bChecked);
                             EXPECT_EQ(view.Text(101), "sesame");
                             EXPECT_FALSE(view.Control(1214).m_bShown);
                         }),
                         CDlgStep::Press(1145), CDlgStep::Type(101, " door "),
                         CDlgStep::Press(kIdOK)});
    m_runner->AddScript({CDlgStep::Check([](CScriptedView& view) {
                             EXPECT_EQ(view.Text(1146), "9");
                             EXPECT_TRUE(view.Control(1147).m_bChecked);
                             EXPECT_FALSE(view.Control(1148).m_bChecked);
                         }),
                         CDlgStep::Type(1146, "3"), CDlgStep::Tick(1147, false),
                         CDlgStep::Tick(1148), CDlgStep::Tick(1290), CDlgStep::Press(kIdOK)});
    CSpaceSettingsDlg& dlg = OpenFromEntry(1);
    EXPECT_EQ(m_nResult, kDlgOK);
    EXPECT_EQ(dlg.m_nMode, kSpaceModePassword);
    // From 0x60, unticking 1147 takes away 0x20, and ticking 1148 and 1290 adds 0x100 and 0x10,
    // which leaves 0x150. 0x40 passes through untouched.
    EXPECT_EQ(dlg.m_nRights, 0x40u | 0x100 | 0x10) << "the other rights bits stay";
    EXPECT_EQ(dlg.m_nMaxVisitors, 3);
    const CDlgRun run = RunOf(kSpaceSettingsTemplate);
    EXPECT_EQ(run.m_atEnd.Control(1292).m_strText, "Visitors enter with the password.");
    EXPECT_EQ(run.m_atEnd.Control(1293).m_strText,
              "At most 3 visitors at a time. Visitors may take things along. Visitors may talk "
              "by voice.");
    // The texts are painted and not set as control texts by the system, so each change has to ask
    // for a repaint; a lower count would mean that a choice left the old description on the
    // screen.
    EXPECT_GE(run.m_atEnd.m_redraws.at(1292), 3);
    // A single write at the final OK carries the results of both nested dialogs: mode 2, rights
    // 0x150 and three visitors give 0x00030158. The password was typed as " door " and is written
    // without its blanks, hence length 4.
    EXPECT_EQ(Writes(),
              Lines{Write(1, "-", "Garden", "Hall", SpaceFlagsOf(2, 0x150, 3), "4", "quiet")});
    EXPECT_EQ(m_passwords, Lines{"door"});
}

TEST_F(SpaceDialogsTest, OkNeedsANameAndMarksARenameAsAChange) {
    AddRecord(1, "Garden", 0x1);
    LoadRoomsEntries();
    // An empty name raises problem 1170 and the dialog stays open with nothing written, so the
    // script ends unfinished.
    m_runner->AddScript({CDlgStep::Type(176, ""), CDlgStep::Press(kIdOK)});
    OpenFromEntry(1);
    EXPECT_EQ(Starting(m_toolkit->m_rec.Calls(), "ProblemDlg"),
              Lines{"ProblemDlg 1170 null null null null"});
    EXPECT_TRUE(m_runner->LastRun().m_bUnfinished);
    EXPECT_TRUE(Writes().empty());

    struct Case {
        const char* pszName;
        bool bChanged;
    };
    // The comparison ignores case, so "GARDEN" is no rename, yet the new spelling is written all
    // the same. Each case starts from "Garden" again because the writes are not stored.
    for (auto [pszName, bChanged] :
         std::initializer_list<Case>{{"Garden", false}, {"GARDEN", false}, {"Park", true}}) {
        SCOPED_TRACE(pszName);
        m_runner->AddScript(
            {CDlgStep::Type(176, pszName), CDlgStep::Type(1277, "loud"), CDlgStep::Press(kIdOK)});
        EXPECT_EQ(OpenFromEntry(1).m_bChanged, bChanged);
        EXPECT_EQ(Writes().back(), Write(1, "-", pszName, "Hall", 0x1, "6", "loud"));
    }
}

// ---- the openers ----

TEST_F(SpaceDialogsTest, OpenersRunTheDialogsThroughThePortAndTheRoomsWindow) {
    AddRecord(1, "Garden", 0x4);
    LoadRoomsEntries();
    // The real implementation of the port, called directly. Calls that the dialogs make through
    // the port still reach the fake and its log.
    CSpacesPortImpl port;

    // The rooms window's settings icon runs the dialog for its entry; a rename offers the page.
    m_runner->AddScript({CDlgStep::Type(176, "Park"), CDlgStep::Press(kIdOK)});
    // A click on the settings icon of the entry at index 0, which is the one space added above.
    RoomsClick(CRoomHit{0, kRoomHotSettings, -1});
    EXPECT_EQ(RunOf(kSpaceSettingsTemplate).m_afterInit.Control(176).m_strText, "Garden");
    EXPECT_EQ(Starting(m_spaces->m_rec.Calls(), "HouseInfoPage"), Lines{"HouseInfoPage"});

    // A GUID with a record opens from the record, with the room button disabled.
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    // Still "Garden" after the rename to "Park", as the fake did not store it. The settings dialog
    // hands back the flags as stored, without filling in a maximum.
    std::optional<CRoomChoice> choice = port.RoomChoiceDlg(GuidText(1));
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->m_nSpaceFlags, 0x4u);
    EXPECT_EQ(choice->m_strName, "Garden");
    EXPECT_FALSE(RunOf(kSpaceSettingsTemplate, 1).m_afterInit.Control(1278).m_bEnabled);
    EXPECT_FALSE(port.RoomChoiceDlg("not a guid"));

    // The access dialog of the current space.
    SceneLocation().current = Guid(1);
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    port.AccessDlg();
    EXPECT_EQ(m_runner->LastRun().m_nTemplate, kSpaceAccessTemplate);
    // Unlike the settings dialog before it, the access dialog fills in the missing maximum: 0x4
    // becomes 0x70004.
    EXPECT_EQ(Writes().back(), Write(1, "-", "Garden", "-", 0x4 | 7u << 16, "-", "-"));
}

TEST_F(SpaceDialogsTest, HouseInfoPageAsksUnlessOfflineAndNavigatesTheBrowser) {
    m_bOffline = true;
    // Offline the call returns 1 at once. That it did not navigate either is covered by the empty
    // log checked after the declined question.
    EXPECT_EQ(ShowHouseInfoPage(), 1);
    EXPECT_EQ(m_runner->RunCount(), 0u) << "no question offline";

    m_bOffline = false;
    m_runner->AddScript({CDlgStep::Press(kIdCancel)});
    // Cancelling gives 0, so a caller can tell a refusal from the offline case.
    EXPECT_EQ(ShowHouseInfoPage(), 0);
    EXPECT_EQ(m_runner->LastRun().m_afterInit.Control(kIdInfoText).m_strText,
              "Bring the listing of your house on the community server up to date now?");
    EXPECT_TRUE(Starting(m_shell->m_rec.Calls(), "MainFrameNavigate").empty());

    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    CSpacesPortImpl port;
    EXPECT_TRUE(port.HouseInfoPage());
    // The address is joined from the server set in SetUp, the built-in page path and the clock's
    // value in hex, 0xFF as "ff".
    EXPECT_EQ(Starting(m_shell->m_rec.Calls(), "MainFrameNavigate"),
              Lines{"MainFrameNavigate http://srv/as.dll?echinfo&r=ff 1"});
    // The setting replaces the built-in page path, while the server in front and the clock value
    // at the end stay. The log holds the earlier navigation too, so the last line is the one to
    // compare.
    SetSetting("Communication\\ASHouseInfo2", "/house?x=1");
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    ShowHouseInfoPage();
    EXPECT_EQ(Starting(m_shell->m_rec.Calls(), "MainFrameNavigate").back(),
              "MainFrameNavigate http://srv/house?x=1&r=ff 1");
}

}  // namespace
