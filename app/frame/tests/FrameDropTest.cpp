// Files dropped on the main frame: what lies under the point decides where each goes, later
// files land near the first, a visit stops the drop, and Shift drops links.
#include "app/frame/FrameDrop.h"

#include <gtest/gtest.h>

#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/WindowsPortFake.h"
#include "testsupport/TempFolder.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Drives HandleDroppedFiles and its helpers with services that touch neither disk nor screen. The
// recorder answers each question from a field the test sets beforehand and writes each effect as a
// short text into m_notes, in call order. A test fills the fields, makes one drop and compares the
// whole list, so a missing, extra or misplaced call fails it. Points and trace lines go into lists
// of their own. The last tests leave the recorder aside and run DropLinkPath and the program's own
// services.
class CRecordingDrop : public IFrameDropServices {
public:
    bool ShiftDown() override { return m_bShift; }
    // Counts upward instead of drawing, so a test knows each offset in advance. The check on 20
    // pins the range from which the offsets -10 to +9 come.
    int32_t Random(int32_t nRange) override {
        EXPECT_EQ(nRange, 20);
        return m_nRandom++ % nRange;
    }
    // A path with "dir" anywhere in it counts as a folder, so test names must avoid those letters
    // unless a refusal is wanted.
    bool PlainLocalFile(const std::string& strPath) override { return strPath.find("dir") == std::string::npos; }
    // Only builds a name. The changed path lets the notes show whether the link or the file itself
    // went on.
    std::optional<std::string> CreateLink(const std::string& strPath) override {
        return "links\\" + strPath + ".LNK";
    }
    CDropItem ItemAt(int32_t, int32_t) override { return m_item; }
    // The note comes before the check for a routine, so "routine ..." appears in the expected
    // lists even where the actor has none and the answer is nullopt.
    std::optional<EDropAnswer> ActorDropRoutine(void*, const std::string& strPath) override {
        Note("routine " + strPath);
        if (!m_bRoutine) return std::nullopt;
        return m_refused.count(strPath) ? EDropAnswer::Skip : EDropAnswer::GoOn;
    }
    void ServantHook(void*, const std::string& strPath) override { Note("servant " + strPath); }
    void OfferFile(void*, const std::string& strPath) override { Note("offer " + strPath); }
    EDropAnswer FurnitureDropTarget(void*, const std::string& strPath, int32_t, int32_t) override {
        Note("furniture " + strPath);
        return m_refused.count(strPath) ? EDropAnswer::Skip : EDropAnswer::GoOn;
    }
    bool Visiting() override { return m_bVisiting; }
    uint32_t VisitRights() override { return m_nRights; }
    // The user always agrees here, so an allowed visit goes on to SendToHost.
    bool AskSendToHost(const std::string& strPath) override {
        Note("ask " + strPath);
        return true;
    }
    void SendToHost(const std::string& strPath, int32_t, int32_t) override { Note("send " + strPath); }
    void Problem(int32_t nId) override { Note("problem " + std::to_string(nId)); }
    EDropAnswer ExtDropHook(const std::string& strPath, int32_t, int32_t) override {
        Note("hook " + strPath);
        return m_refused.count(strPath) ? EDropAnswer::Skip : EDropAnswer::GoOn;
    }
    void AddThing(const std::string& strPath, int32_t x, int32_t y) override {
        Note("thing " + strPath);
        m_points.push_back({x, y});
    }
    void Trace(const std::string& strLine) override { m_traces.push_back(strLine); }

    void Note(std::string str) { m_notes.push_back(std::move(str)); }

    bool m_bShift = false;
    int32_t m_nRandom = 0;
    CDropItem m_item;
    bool m_bRoutine = false;
    // Shared by the actor's routine, the furniture and the hook. Only the key's presence counts,
    // not its value.
    std::map<std::string, int> m_refused;
    bool m_bVisiting = false;
    uint32_t m_nRights = 0;
    std::vector<std::string> m_notes;
    std::vector<std::pair<int32_t, int32_t>> m_points;
    std::vector<std::string> m_traces;
};

using Notes = std::vector<std::string>;
const std::vector<std::string> kThree = {"a.txt", "b.txt", "c.txt"};

TEST(FrameDrop, FilesOnTheOwnFloorBecomeThingsNearTheDropPoint) {
    CRecordingDrop drop;
    drop.m_nRandom = 0;
    // The first file draws no random number. The second draws 0 and 1 and lands at 90, 191; the
    // third draws 2 and 3 and lands at 92, 193, since offsets count from the drop point and not
    // from the file before.
    HandleDroppedFiles(kThree, 100, 200, drop);
    EXPECT_EQ(drop.m_notes, (Notes{"hook a.txt", "thing a.txt", "hook b.txt", "thing b.txt",
                                   "hook c.txt", "thing c.txt"}));
    ASSERT_EQ(drop.m_points.size(), 3u);
    EXPECT_EQ(drop.m_points[0], (std::pair<int32_t, int32_t>{100, 200}));
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_GE(drop.m_points[i].first, 90);
        EXPECT_LE(drop.m_points[i].first, 109);
        EXPECT_GE(drop.m_points[i].second, 190);
        EXPECT_LE(drop.m_points[i].second, 209);
    }
    // The extremes of the random range: -10 and +9.
    CRecordingDrop edges;
    // The second file's x draws 19, giving 19 - 10 = 9. The counter then wraps, 20 % 20 = 0, and y
    // becomes -10. This holds only while x is drawn before y and the first file draws nothing.
    edges.m_nRandom = 19;
    HandleDroppedFiles({"a", "b"}, 0, 0, edges);
    ASSERT_EQ(edges.m_points.size(), 2u);
    EXPECT_EQ(edges.m_points[1], (std::pair<int32_t, int32_t>{9, -10}));
}

TEST(FrameDrop, WhatLiesUnderThePointDecides) {
    // Only the addresses of these two matter; the recorder ignores the pointers it is given.
    int actor = 0, group = 0;
    struct Case {
        const char* pszName;
        CDropItem item;
        bool bRoutine;
        std::vector<std::string> refused;
        Notes notes;
    };
    using K = CDropItem::EKind;
    // The list type is spelled out because a bare nested brace list gives the loop no type to
    // deduce. In the furniture rows the last number decides: 12 asks the furniture first, 100 goes
    // straight to the hook.
    for (const Case& c : std::initializer_list<Case>{
             {"a visitor's actor: one offer per file",
              {K::Actor, &actor, false, false, -1}, false, {},
              {"routine a.txt", "offer a.txt", "routine b.txt", "offer b.txt", "routine c.txt",
               "offer c.txt"}},
             {"its drop routine refuses one file",
              {K::Actor, &actor, false, false, -1}, true, {"b.txt"},
              {"routine a.txt", "offer a.txt", "routine b.txt", "routine c.txt", "offer c.txt"}},
             {"a servant",
              {K::Actor, &actor, false, true, -1}, true, {},
              {"routine a.txt", "servant a.txt", "routine b.txt", "servant b.txt",
               "routine c.txt", "servant c.txt"}},
             {"the own actor is the floor",
              {K::Actor, &actor, true, false, -1}, true, {},
              {"hook a.txt", "thing a.txt", "hook b.txt", "thing b.txt", "hook c.txt",
               "thing c.txt"}},
             {"furniture refuses one file",
              {K::Furniture, &group, false, false, 12}, false, {"a.txt"},
              {"furniture a.txt", "furniture b.txt", "hook b.txt", "thing b.txt",
               "furniture c.txt", "hook c.txt", "thing c.txt"}},
             {"a thing is no furniture",
              {K::Furniture, &group, false, false, 100}, false, {"c.txt"},
              {"hook a.txt", "thing a.txt", "hook b.txt", "thing b.txt", "hook c.txt"}}}) {
        SCOPED_TRACE(c.pszName);
        CRecordingDrop drop;
        drop.m_item = c.item;
        drop.m_bRoutine = c.bRoutine;
        for (const std::string& s : c.refused) drop.m_refused[s] = 1;
        HandleDroppedFiles(kThree, 50, 50, drop);
        // A refusal skips the remaining steps for that one file; the files after it still run
        // through all of theirs.
        EXPECT_EQ(drop.m_notes, c.notes);
    }
}

TEST(FrameDrop, AVisitStopsTheDropAfterItsFirstFile) {
    CRecordingDrop refused;
    refused.m_bVisiting = true;
    // All eight low bits are set and 0x100 is not, so no lower right can stand in for the one that
    // allows sending.
    refused.m_nRights = 0xFF;
    HandleDroppedFiles(kThree, 5, 5, refused);
    EXPECT_EQ(refused.m_notes, Notes{"problem 865"}) << "once for three files";

    CRecordingDrop allowed;
    allowed.m_bVisiting = true;
    allowed.m_nRights = 0x100;
    HandleDroppedFiles(kThree, 5, 5, allowed);
    // Even a file that was sent ends the drop: b.txt and c.txt are not asked about.
    EXPECT_EQ(allowed.m_notes, (Notes{"ask a.txt", "send a.txt"}));
}

TEST(FrameDrop, ShiftDropsLinksAndOnlyPlainFilesGo) {
    CRecordingDrop drop;
    drop.m_bShift = true;
    HandleDroppedFiles({"a.txt", "some dir", std::string(300, 'x')}, 5, 5, drop);
    // The hook already sees the link's path, so the link is made before the hook is asked. Files
    // turned away earlier leave a trace line but no note.
    EXPECT_EQ(drop.m_notes, (Notes{"hook links\\a.txt.LNK", "thing links\\a.txt.LNK"}));
    EXPECT_EQ(drop.m_traces.size(), 2u) << "the folder and the long name";
}

TEST(FrameDrop, LinkNamesComeFromTheFilesTitle) {
    struct Case {
        const char* pszPath;
        std::optional<std::string> expect;
    };
    // The title starts after the last slash or backslash and loses only its last suffix, so "my
    // file.tar.gz" keeps ".tar". A leading dot starts no suffix, "|" and "?" turn into "_", and a
    // path without a file name yields no link.
    for (const Case& c : std::initializer_list<Case>{
             {"/home/u/report.txt", "/h/Link to report.LNK"},
             {"C:\\docs\\my file.tar.gz", "/h/Link to my file.tar.LNK"},
             {"/tmp/a|b?.doc", "/h/Link to a_b_.LNK"},
             {"/tmp/.hidden", "/h/Link to .hidden.LNK"},
             {"/tmp/..", std::nullopt},
             {"/tmp/", std::nullopt}}) {
        SCOPED_TRACE(c.pszPath);
        EXPECT_EQ(DropLinkPath("/h", "Link to ", c.pszPath), c.expect);
    }
}

// The running program's link goes into the house's folder, which is made when it is gone.
TEST(FrameDrop, ShiftDropMakesTheMissingHouseFolder) {
    testsupport::CTempFolder temp("frame-drop-link");
    // This only composes the path. The folder must not exist yet, or the test would not show that
    // CreateLink makes it.
    const std::filesystem::path house = temp.Path() / "house";
    const std::string strFile = temp.Write("report.txt", "r").string();
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    spaces->m_fnSpaceFolder = [&] { return house; };
    const std::optional<std::string> strLink = MakeFrameDropServices()->CreateLink(strFile);
    ASSERT_TRUE(strLink.has_value());
    EXPECT_EQ(std::filesystem::path(*strLink).parent_path(), house);
    // The check follows symbolic links, so it also holds for a link that leads to report.txt.
    EXPECT_TRUE(std::filesystem::is_regular_file(*strLink));
}

// The program's own services hand a file dropped on another user's actor to the file-offer
// dialog, with that actor.
TEST(FrameDropServices, AFileOnAnotherUsersActorOpensTheOfferDialog) {
    basetest::CPortFake<basetest::CWindowsPortFake> windows;
    // An int lends its address as the actor. It may be passed on and compared, but not used as a
    // CActor.
    int nActor = 0;
    CActor* pOffered = nullptr;
    // The recorded call text holds only the path, so the actor pointer is caught separately here.
    windows->m_fnFileOfferDlg = [&](const std::string&, CActor* pActor) { pOffered = pActor; };
    MakeFrameDropServices()->OfferFile(&nActor, "/home/u/photo.jpg");
    EXPECT_EQ(windows->m_rec.Calls(), std::vector<std::string>{"FileOfferDlg /home/u/photo.jpg"});
    EXPECT_EQ(static_cast<void*>(pOffered), static_cast<void*>(&nActor));
}

}  // namespace
