// The showcases below a temporary base folder with the real script system: item kinds, the
// rescan of a fixture folder with its pictures, sizes and rows, the saved list, the program-wide
// list with recording windows, the folder watch through a queue run by hand, moving items and the
// menus' commands through the scripted dialog runner, and applying items to the user.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

#include "base/content/Store.h"
#include "base/image/Dib.h"
#include "base/settings/Registry.h"
#include "base/testing/CallRecorder.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/text/TextTools.h"
#include "platform/files/Path.h"
#include "platform/threads/TaskQueue.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/ShowcaseFolders.h"
#include "spaces/ShowcaseItems.h"
#include "spaces/Showcases.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace fs = std::filesystem;
using toolkittest::CDlgStep;

namespace {

// Checks the showcases from the inside out: first the item list alone, then the saved list as
// text, then open showcases with fake windows. The item tests fill a folder, let Rescan read it,
// and check the layout that ItemSize and Arrange work out from fixed text metrics. The Showcases
// fixture puts its own window factory and task queue in place of the program's. A change in a
// watched folder therefore waits in m_queue until a test runs it, and a closing window reports
// back through ShowcaseWindowGone. Dialogs are answered from scripts queued before the command
// that opens them.
void WriteFile(const fs::path& path, const std::string& strContent) {
    // Missing folders are made first, since an ofstream does not make them and fails without a
    // word.
    fs::create_directories(path.parent_path());
    // Binary mode keeps the content byte for byte. The stream closes at the end of the statement,
    // so the file is complete when the caller goes on.
    std::ofstream(path, std::ios::binary) << strContent;
}

// A missing file reads as an empty string, so a comparison with real content also shows that the
// file exists.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The tests tell pictures apart by their size, so the pixels do not matter. A failed ASSERT leaves
// this helper only, and the test itself goes on.
void WriteThumb(const fs::path& path, int32_t w, int32_t h) {
    DIBHandle hDIB = DIBCreate(w, h, 16);
    ASSERT_TRUE(hDIB);
    ASSERT_NE(DIBSave(hDIB, path.c_str()), 0);
}

// An actor file: a store container, with a thumbnail of the size or none.
void WriteActorFile(const fs::path& path, int32_t nThumb) {
    CStoreCreator creator(path.c_str(), kStoreActor);
    ASSERT_EQ(creator.AddBuffer("x", 1, "BODY", 0), 0);
    DIBHandle hDIB = nThumb ? DIBCreate(nThumb, nThumb, 16) : DIBHandle();
    // The handle is empty for a size of 0, and the container is then committed without a
    // thumbnail.
    if (hDIB) {
        ASSERT_EQ(creator.AddThumbnail(hDIB.Lock(), DIBBits(hDIB.Lock())), 0);
    }
    ASSERT_EQ(creator.Commit(), 0);
}

// Text is 8 pixels a character unless a width is given, one line 13 high.
class CMetrics : public IShowcaseMetrics {
public:
    std::pair<int32_t, int32_t> TextExtent(const std::string& s) override {
        // Looks up the text as shown and not the file name. Without an entry "Zed" is 3 × 8 = 24
        // wide.
        auto it = m_widths.find(s);
        return {it != m_widths.end() ? it->second : int32_t(8 * s.size()), 13};
    }
    int32_t LabelHeight() override { return 13; }
    int32_t IconHeight() override { return 32; }
    // Lets a test choose the width of one text and so hit the limits of the layout exactly.
    std::map<std::string, int32_t> m_widths;
};

TEST(ShowcaseKinds, FileKindsByExtension) {
    struct Case {
        const char* ext;
        int kind;
    };
    // The extension is compared without regard to case. Unknown ones, an empty one and ".thumb"
    // fall back to kind 2, which Rescan does not list.
    for (auto [ext, kind] : std::initializer_list<Case>{{".jpg", 3},
                                                        {".JPEG", 3},
                                                        {".jpe", 3},
                                                        {".Bmp", 3},
                                                        {".uni", 4},
                                                        {".UNI", 4},
                                                        {".post", 5},
                                                        {".actor", 9},
                                                        {".ACTOR", 9},
                                                        {".txt", 2},
                                                        {"", 2},
                                                        {".thumb", 2}}) {
        SCOPED_TRACE(ext);
        EXPECT_EQ(GetFileKind(ext), kind);
    }
    EXPECT_EQ(ShowcaseKind(1).nFlags, 0x20002u);
    EXPECT_EQ(ShowcaseKind(6).nFlags, 0x20001u);
    EXPECT_EQ(ShowcaseKind(9).nFlags, 0x20080u);
    EXPECT_STREQ(ShowcaseKind(8).pszName, "Tool");
}

class ShowcaseItemsTest : public ::testing::Test {
protected:
    // A new folder and an empty list for each test; neither the script system nor a window is
    // needed at this level.
    testsupport::CTempFolder m_folder;
    CShowcaseItems m_items;
    CMetrics m_metrics;
};

TEST_F(ShowcaseItemsTest, RescanListsFoldersFirstAndKeepsItsItems) {
    const fs::path f = m_folder.Path();
    WriteFile(f / "a.uni", "");
    WriteFile(f / "B.UNI", "");
    WriteFile(f / "c.post", "");
    WriteThumb(f / "c.thumb", 20, 30);
    WriteFile(f / "d.actor", "not a container");
    WriteFile(f / "e.txt", "");
    fs::create_directory(f / "Zed");
    // Set before the rescan, because it is the rescan that takes folders in or leaves them out.
    m_items.m_bShowFolders = true;
    m_items.Rescan(f);
    m_items.Arrange(m_metrics, 400);
    // After the folder the names follow without regard to case, so B stands between a and c. The
    // text file is left out, and c.thumb serves as the picture of c.post.
    EXPECT_EQ(m_items.ShownOrder(), (std::vector<std::string>{"Zed", "a", "B", "c", "d"}));
    const CShowcaseItem* pPosture = m_items.FindByFile("c.post");
    ASSERT_NE(pPosture, nullptr);
    EXPECT_EQ(pPosture->m_nKind, kShowcaseKindPosture);
    EXPECT_EQ(pPosture->m_nPicWidth, 20);
    // The file d.actor is no container, but the attempt to read its picture counts as a load. The
    // .uni files and the folder cause none.
    EXPECT_EQ(m_items.m_nPictureLoads, 2u);  // the thumbnail and the actor file

    std::map<std::string, const CShowcaseItem*> before;
    // Keeps the address of each item, to find out below whether the second rescan reuses the
    // objects.
    for (const CShowcaseItem* p = m_items.First(); p; p = p->m_pNext) before[p->m_strFile] = p;
    WriteFile(f / "A2.uni", "");
    fs::remove(f / "B.UNI");
    m_items.Rescan(f);
    m_items.Arrange(m_metrics, 400);
    EXPECT_EQ(m_items.ShownOrder(), (std::vector<std::string>{"Zed", "a", "A2", "c", "d"}));
    // Files that are still there must keep their very objects, because others hold pointers to
    // them and they carry their loaded pictures. B.UNI is not asked for, as its item is gone and
    // the saved address is dead.
    for (const char* psz : {"Zed", "a.uni", "c.post", "d.actor"}) {
        SCOPED_TRACE(psz);
        EXPECT_EQ(m_items.FindByFile(psz), before[psz]);
    }
    // Still 2: the surviving items were not loaded again, and the new A2.uni needs no picture.
    EXPECT_EQ(m_items.m_nPictureLoads, 2u);
    // Without the show-folders flag the folder goes.
    m_items.m_bShowFolders = false;
    m_items.Rescan(f);
    EXPECT_EQ(m_items.FindByFile("Zed"), nullptr);
}

TEST_F(ShowcaseItemsTest, ActorPicturesFromTheFileOrBlank) {
    WriteActorFile(m_folder.Path() / "thumb.actor", 48);
    WriteActorFile(m_folder.Path() / "plain.actor", 0);
    testsupport::CRegistryScope registry;
    m_items.Rescan(m_folder.Path());
    CShowcaseItem* pThumb = m_items.FindByFile("thumb.actor");
    CShowcaseItem* pPlain = m_items.FindByFile("plain.actor");
    ASSERT_TRUE(pThumb && pPlain);
    m_items.EnsurePicture(*pThumb);
    m_items.EnsurePicture(*pPlain);
    EXPECT_EQ(pThumb->m_nPicWidth, 48);
    // Without a thumbnail in the file the item gets a blank picture, 64 wide by default.
    EXPECT_EQ(pPlain->m_nPicWidth, 64);
    RegPutString("Settings", "SmallThumbs", "1");
    // The blank picture is made again with the setting on, and 64 becomes 32.
    m_items.ReloadPicture(*pPlain);
    EXPECT_EQ(pPlain->m_nPicHeight, 32);
}

TEST_F(ShowcaseItemsTest, SizesAndRows) {
    const fs::path f = m_folder.Path();
    struct Case {
        const char* file;
        int32_t textWidth;
        int32_t w, h;
        bool twoLines;
    };
    // A text as wide as a step no longer fits it: 50 takes 80, but 80 already takes 120, as does
    // 119. At 170 the item stays 160 wide and wraps the text into two lines, which makes it 50
    // high.
    for (const Case& c : std::initializer_list<Case>{{"n80.uni", 80, 120, 25, false},
                                                     {"n119.uni", 119, 120, 25, false},
                                                     {"n50.uni", 50, 80, 25, false},
                                                     {"n170.uni", 170, 160, 50, true}}) {
        SCOPED_TRACE(c.file);
        WriteFile(f / c.file, "");
        m_items.Rescan(f);
        CShowcaseItem* p = m_items.FindByFile(c.file);
        ASSERT_NE(p, nullptr);
        // The width is filed under the shown text, which is known only after the rescan has made
        // the item.
        m_metrics.m_widths[p->ShownText()] = c.textWidth;
        EXPECT_EQ(m_items.ItemSize(*p, m_metrics), std::make_pair(c.w, c.h));
        EXPECT_EQ((p->m_nState & kItemTwoLines) != 0, c.twoLines);
        // The next round's rescan then finds its own file alone.
        fs::remove(f / c.file);
    }
    // A picture 200 high gives 75; one 20 high with the 13 of the label gives 50 (33 → 25 × 2).
    WriteFile(f / "tall.post", "");
    WriteThumb(f / "tall.thumb", 40, 200);
    WriteFile(f / "low.post", "");
    WriteThumb(f / "low.thumb", 40, 20);
    m_items.Rescan(f);
    // With a picture the width is the picture's 40 and not a step of the text widths.
    EXPECT_EQ(m_items.ItemSize(*m_items.FindByFile("tall.post"), m_metrics),
              std::make_pair(40, 75));
    EXPECT_EQ(m_items.ItemSize(*m_items.FindByFile("low.post"), m_metrics), std::make_pair(40, 50));
}

TEST_F(ShowcaseItemsTest, HeightsAreNormalised) {
    struct Case {
        int32_t h, expect;
    };
    // A folder's icon is as high as the strip's icons, plus the label.
    class CIcons : public CMetrics {
    public:
        int32_t IconHeight() override { return m_nIcon; }
        int32_t m_nIcon = 0;
    } metrics;
    fs::create_directory(m_folder.Path() / "F");
    m_items.m_bShowFolders = true;
    m_items.Rescan(m_folder.Path());
    // The heights fit h / 25 + 1 steps of 25, with 3 as the most. 37 gives 1 + 1 steps and so 50,
    // 62 gives 2 + 1 and so 75, and 100 would give 5 but is held at 75.
    for (auto [h, expect] :
         std::initializer_list<Case>{{7, 25}, {12, 25}, {37, 50}, {62, 75}, {100, 75}}) {
        SCOPED_TRACE(h);
        // The label's 13 is taken off because ItemSize adds it again. For a height of 7 the icon
        // is -6, which does no harm since it is only a number in a sum.
        metrics.m_nIcon = h - 13;
        EXPECT_EQ(m_items.ItemSize(*m_items.First(), metrics).second, expect);
    }
    metrics.m_nIcon = 0;  // 13 → 25
    EXPECT_EQ(m_items.ItemSize(*m_items.First(), metrics), std::make_pair(80, 25));
    // Exactly 25 already counts as the next step, so a height never keeps its own multiple of 25.
    metrics.m_nIcon = 12;  // 25 → 50
    EXPECT_EQ(m_items.ItemSize(*m_items.First(), metrics).second, 50);
}

TEST_F(ShowcaseItemsTest, RowsBreakAfterFoldersTallItemsAndTheWidth) {
    const fs::path f = m_folder.Path();
    fs::create_directory(f / "A");
    WriteFile(f / "b.uni", "");
    WriteFile(f / "c.post", "");
    WriteThumb(f / "c.thumb", 40, 60);  // 73 high → 75
    WriteFile(f / "d.uni", "");         // 25 high after a 75-high item: a new row
    WriteFile(f / "e.uni", "");
    WriteFile(f / "g.uni", "");
    m_items.m_bShowFolders = true;
    m_items.Rescan(f);
    // Room for 213 pixels. With a margin of 1 and gaps of 3, two items of 80 end at 164, and a
    // third would reach 247.
    m_items.Arrange(m_metrics, 130 + 80 + 3);
    auto rc = [&](const char* psz) { return m_items.FindByFile(psz)->m_rc; };
    EXPECT_EQ(rc("A"), (CRectL{1, 1, 81, 51}));       // the icon (32) and the label: 45 → 50
    EXPECT_EQ(rc("b.uni"), (CRectL{1, 54, 81, 79}));  // a file after a folder: a new row
    // A taller item may join a row that has begun, at 81 + 3 = 84. It sets the height of the row,
    // so the next one starts at 129 + 3 = 132.
    EXPECT_EQ(rc("c.post"), (CRectL{84, 54, 124, 129}));
    EXPECT_EQ(rc("d.uni"), (CRectL{1, 132, 81, 157}));
    EXPECT_EQ(rc("e.uni"), (CRectL{84, 132, 164, 157}));
    EXPECT_EQ(rc("g.uni"), (CRectL{1, 160, 81, 185}));  // the width is used up
}

TEST_F(ShowcaseItemsTest, PressDragAndRelease) {
    WriteFile(m_folder.Path() / "a.uni", "");
    m_items.Rescan(m_folder.Path());
    m_items.Arrange(m_metrics, 400);
    // The item covers 1 to 81 across and 1 to 26 down, so (10, 10) hits it and (200, 10) misses.
    CShowcaseItem* pItem = m_items.HitTest(10, 10);
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(m_items.HitTest(200, 10), nullptr);
    CShowcaseItem* pReleased = nullptr;
    m_items.Press(pItem, 10, 10);
    // Both axes move by 4 here, one of them backwards, and the button press still counts as a
    // click. The 5 pixels down in the next round start a drag.
    EXPECT_FALSE(m_items.Move(14, 6));  // 4 pixels is no drag
    EXPECT_EQ(m_items.Release(pReleased), EShowcaseRelease::eActivate);
    EXPECT_EQ(pReleased, pItem);
    m_items.Press(pItem, 10, 10);
    EXPECT_TRUE(m_items.Move(10, 15));
    // Once the drag has begun, the item is no longer pressed but carried, so its release is a drop
    // and not an activation.
    EXPECT_EQ(m_items.m_pPressed, nullptr);
    EXPECT_EQ(m_items.Release(pReleased), EShowcaseRelease::eDrop);
    EXPECT_EQ(pReleased, pItem);
    // The release before used up the dragged item, so a second one finds nothing to act on.
    EXPECT_EQ(m_items.Release(pReleased), EShowcaseRelease::eNothing);
    // An item that goes in a rescan is never kept by the mouse.
    m_items.Press(pItem, 10, 10);
    fs::remove(m_folder.Path() / "a.uni");
    m_items.Rescan(m_folder.Path());
    // The rescan deleted the item, and a pointer kept here would point to freed memory.
    EXPECT_EQ(m_items.m_pPressed, nullptr);
}

TEST(ShowcaseList, SavedListFormatAndReading) {
    const std::vector<CShowcaseIdentity> list = {
        {"t3", false, 1, ""}, {"t2", true, 1, "sub"}, {"t1", false, INT32_MAX, ""}};
    // A group has four fields: title, root flag, type and sub-folder, with "." for no sub-folder.
    // The largest int32_t goes out as 2147483647 and reads back unchanged.
    EXPECT_EQ(FormatShowcaseList(list), "t3;0;1;.;t2;1;1;sub;t1;0;2147483647;.;");
    const std::vector<CShowcaseIdentity> back = ParseShowcaseList(FormatShowcaseList(list));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_TRUE(back[1].SameAs(list[1]));
    EXPECT_TRUE(back[2].SameAs(list[2]));
    // A cut group ends the reading; so does a number that is none.
    EXPECT_EQ(ParseShowcaseList("t3;0;1;.;t2;1;1").size(), 1u);
    // The bad number stands in the first group, so the good second group is not reached and the
    // list is empty.
    EXPECT_EQ(ParseShowcaseList("t3;x;1;.;t2;1;1;.;").size(), 0u);
    // A ";" inside a title is saved as "_", and what follows still reads.
    const std::string strSaved =
        FormatShowcaseList({{"a;b", false, 2, "s;t"}, {"c", false, 3, ""}});
    // A ";" left in the title would give the group a fifth field and shift all that follow. With
    // "_" in its place, both groups keep their four.
    const std::vector<CShowcaseIdentity> semis = ParseShowcaseList(strSaved);
    ASSERT_EQ(semis.size(), 2u);
    EXPECT_EQ(semis[0].m_strTitle, "a_b");
    EXPECT_EQ(semis[0].m_strSub, "s_t");
    // The type of the second group comes out right, so the reading was still in step after the
    // first.
    EXPECT_EQ(semis[1].m_nType, 3);
    // Title, root flag, type and sub-folder are joined by "_", and an empty sub-folder is itself
    // written as "_". That is why this name ends in two.
    EXPECT_EQ(ShowcasePlacementName({"T", true, 4, ""}), "T_1_4__");
    EXPECT_EQ(ShowcasePlacementName({"T", false, 4, "s"}), "T_0_4_s");
    CShowcaseIdentity a{"Poses", false, 1, "Sub"}, b{"POSES", false, 1, "sub"},
        c{"Poses", false, 1, ""};
    // Title and sub-folder are compared without regard to case, while having a sub-folder or not
    // makes a different showcase.
    EXPECT_TRUE(a.SameAs(b));
    EXPECT_FALSE(a.SameAs(c));
}

TEST(ShowcaseList, NewNamesAndSubFolders) {
    // Slashes of both kinds become "_", so a typed name cannot lead into another folder.
    EXPECT_EQ(ShowcaseNewName("a/b"), "a_b");
    EXPECT_EQ(ShowcaseNewName("a\\b"), "a_b");
    // These names mean no file or the folder itself or the one above, so the answer is empty and
    // the caller must treat it as a refusal.
    for (const char* psz : {"", ".", ".."}) EXPECT_EQ(ShowcaseNewName(psz), "") << psz;
    testsupport::CTempFolder folder;
    const std::string strType = folder.Path().string() + "/";
    EXPECT_EQ(ShowcaseSubFolder(strType, "Sub"), folder.Path() / "Sub");
    EXPECT_TRUE(fs::is_directory(folder.Path() / "Sub"));
    // The last path starts inside the folder, goes back out with the first ".." and leaves it with
    // the second, so looking at the start of a path is not enough.
    for (const char* psz : {"..\\x", "/etc", "C:\\x", "a\\..\\..\\x"}) {
        SCOPED_TRACE(psz);
        EXPECT_EQ(ShowcaseSubFolder(strType, psz), fs::path());
    }
    // An unknown type has an empty folder, and a sub-folder of it must not turn into a path
    // relative to the working folder.
    EXPECT_EQ(ShowcaseSubFolder("", "Sub"), fs::path());
}

// ---- the open showcases with recording windows ----

class CFakeWindow : public IShowcaseWindow {
public:
    CFakeWindow(CShowcase& showcase, basetest::CCallRecorder& rec)
        : m_showcase(showcase), m_rec(rec) {}
    void BringBack() override { m_rec.Record("BringBack", m_showcase.Identity().m_strTitle); }
    void ShowShowcase(bool bShow) override {
        m_rec.Record("Show", m_showcase.Identity().m_strTitle, bShow);
    }
    void DestroyShowcase() override {
        // The title is recorded first, so that nothing here touches the showcase after
        // ShowcaseWindowGone has taken it off the list.
        m_rec.Record("Destroy", m_showcase.Identity().m_strTitle);
        ShowcaseWindowGone(m_showcase);
    }
    // Does the layout that a window on screen would do, at a fixed width of 400, so order and
    // rectangles follow each redraw.
    void RedrawItems() override {
        CMetrics metrics;
        m_showcase.Items().Arrange(metrics, 400);
    }

private:
    CShowcase& m_showcase;
    basetest::CCallRecorder& m_rec;
};

class Showcases : public sysfunctest::CBaseFolderScriptTest {
protected:
    void SetUp() override {
        CBaseFolderScriptTest::SetUp();
        // From here on the folder watches post into this queue. Nothing runs until a test calls
        // RunPending, so a list changes only when the test lets it.
        SetShowcaseQueue(&m_queue);
        // The factory hands out a plain pointer and the fixture keeps the ownership. A window that
        // was destroyed in a test therefore remains a valid object until the fixture goes.
        SetShowcaseWindowFactory([this](CShowcase& showcase) {
            m_windows.push_back(std::make_unique<CFakeWindow>(showcase, m_rec));
            m_rec.Record("Window", showcase.Identity().m_strTitle);
            return m_windows.back().get();
        });
        // The hook runs on the thread that posts. Taking the lock before the notify keeps a post
        // from falling between the check and the wait in WaitForPost, where it would be missed.
        m_queue.SetWakeHook([this] {
            std::lock_guard guard(m_lock);
            m_posted.notify_all();
        });
        // The type numbers come from the registration itself, so the tests do not depend on how
        // many types exist already.
        m_nPostures = AddType("Poses", "Postures\\");
        m_nExpressions = AddType("Faces", "Expressions\\");
    }
    void TearDown() override {
        // Closing comes first, because it ends the watchers. After that nothing posts any more,
        // and the queue, the factory and the hook can be taken away.
        SaveAndCloseShowcases();
        SetShowcaseWindowFactory(nullptr);
        SetShowcaseQueue(nullptr);
        m_queue.SetWakeHook({});
        CBaseFolderScriptTest::TearDown();
    }
    // Registers a type the way a script does, through the system function, and gives back the
    // number it answers with.
    static int32_t AddType(const char* pszName, const char* pszPath) {
        const SysfuncRecord* pRecord = SysfuncLookupName("UIAddShowcaseType");
        const CPoly args[2] = {CPoly::String(pszName, uint32_t(std::strlen(pszName))),
                               CPoly::String(pszPath, uint32_t(std::strlen(pszPath)))};
        CPoly result;
        if (pRecord) SimCallSysfunc(*pRecord, result, 2, args);
        return result.IntValue();
    }
    // Opens a plain showcase, not a root one. Without a sub-folder it shows the type's own folder.
    std::shared_ptr<CShowcase> Open(const std::string& strTitle, int32_t nType,
                                    std::optional<std::string> sub = std::nullopt) {
        return std::static_pointer_cast<CShowcase>(OpenShowcase(strTitle, false, nType, sub));
    }
    // Waits until the queue holds a task; a deadline only so that a broken watch fails.
    bool WaitForPost() {
        std::unique_lock guard(m_lock);
        // The condition is checked before the first wait, so a task posted earlier is found at
        // once.
        return m_posted.wait_for(guard, std::chrono::seconds(30),
                                 [&] { return m_queue.PendingCount() > 0; });
    }
    // The titles in the order of the open list, which has the newest first.
    std::vector<std::string> Titles() {
        std::vector<std::string> out;
        for (const auto& p : OpenShowcases()) out.push_back(p->Identity().m_strTitle);
        return out;
    }

    testsupport::CRegistryScope m_registry;
    platform::CTaskQueue m_queue;
    std::mutex m_lock;
    std::condition_variable m_posted;
    basetest::CCallRecorder m_rec;
    std::vector<std::unique_ptr<CFakeWindow>> m_windows;
    int32_t m_nPostures = 0;
    int32_t m_nExpressions = 0;
};

TEST_F(Showcases, OpenBringsBackTheSameIdentity) {
    // An empty title opens the actors showcase whatever the type says, so the 7 does not matter.
    std::shared_ptr<CShowcase> pActors = Open("", 7);
    ASSERT_NE(pActors, nullptr);
    EXPECT_EQ(pActors->Identity().m_nType, kActorsShowcaseType);
    EXPECT_FALSE(pActors->Identity().m_strTitle.empty());
    EXPECT_EQ(pActors->Folder(), platform::BaseFolder() / "Actors");
    std::shared_ptr<CShowcase> pPoses = Open("Poses", m_nPostures);
    EXPECT_EQ(pPoses->Folder(), platform::BaseFolder() / "Showcases" / "Postures");
    // The title differs only in case, so it is the same showcase. The open window is brought back
    // and no second one is made.
    EXPECT_EQ(Open("POSES", m_nPostures), pPoses);
    EXPECT_EQ(m_rec.Calls().back(), "BringBack Poses");
    // Another sub-folder is another window; one leaving the type's folder shows nothing.
    std::shared_ptr<CShowcase> pSub = Open("Sub", m_nPostures, "Sub");
    EXPECT_NE(pSub, pPoses);
    EXPECT_TRUE(fs::is_directory(pPoses->Folder() / "Sub"));
    // The window opens all the same, but with an empty folder, so there is nothing to list.
    EXPECT_EQ(Open("Out", m_nPostures, "..\\..\\Out")->Folder(), fs::path());
    // An unknown type still has its window, with nothing in it.
    std::shared_ptr<CShowcase> pUnknown = Open("None", 999);
    ASSERT_NE(pUnknown, nullptr);
    EXPECT_EQ(pUnknown->Items().Count(), 0u);
}

TEST_F(Showcases, SavedAtLogOutAndOpenedAgainInReverse) {
    const int32_t nT1 = kActorsShowcaseType;
    Open("t1", nT1);
    std::static_pointer_cast<CShowcase>(OpenShowcase("t2", true, m_nPostures, "sub"));
    Open("t3", m_nPostures);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"t3", "t2", "t1"}));
    SaveAndCloseShowcases();
    EXPECT_TRUE(OpenShowcases().empty());
    const std::string strSaved = RegGetString("Selections", "Showcases", "");
    EXPECT_EQ(strSaved, "t3;0;" + std::to_string(m_nPostures) + ";.;t2;1;" +
                            std::to_string(m_nPostures) + ";sub;t1;0;2147483647;.;");
    // Reopening goes through the text from its start and puts each showcase in front of those
    // before. t3 is opened first and so ends up last.
    ReopenShowcases(strSaved);
    EXPECT_EQ(Titles(), (std::vector<std::string>{"t1", "t2", "t3"}));
    SaveAndCloseShowcases();
    EXPECT_EQ(RegGetString("Selections", "Showcases", "x"),
              "t1;0;2147483647;.;t2;1;" + std::to_string(m_nPostures) + ";sub;t3;0;" +
                  std::to_string(m_nPostures) + ";.;");
    // With nothing open an empty list is saved over the old one. The default "x" below tells an
    // empty value from a missing one.
    SaveAndCloseShowcases();
    EXPECT_EQ(RegGetString("Selections", "Showcases", "x"), "");
}

TEST_F(Showcases, OneNewFileIsOneRescan) {
    std::shared_ptr<CShowcase> p = Open("Poses", m_nPostures);
    // Opening a showcase reads its folder once, and the later counts build on this.
    ASSERT_EQ(p->RescanCount(), 1u);
    WriteFile(p->Folder() / "one.uni", "");
    ASSERT_TRUE(WaitForPost());
    // Making the file and writing it may be more than one event for the watch, but a single task
    // is posted.
    EXPECT_EQ(m_queue.RunPending(), 1u);
    EXPECT_EQ(p->Items().ShownOrder(), std::vector<std::string>{"one"});
    // Closing joins the watcher: nothing arrives afterwards.
    p->Window()->DestroyShowcase();
    EXPECT_EQ(m_queue.PendingCount(), 0u);
    // One rescan from opening and one from the new file.
    EXPECT_EQ(p->RescanCount(), 2u);
}

TEST_F(Showcases, ManyNewFilesCoalesce) {
    std::shared_ptr<CShowcase> p = Open("Poses", m_nPostures);
    for (int i = 0; i < 50; ++i) WriteFile(p->Folder() / ("f" + std::to_string(i) + ".uni"), "");
    // How many tasks 50 files make depends on timing, so the loop runs until all are listed and
    // does not count on a number of posts.
    while (p->Items().Count() < 50) {
        ASSERT_TRUE(WaitForPost());
        m_queue.RunPending();
    }
    // Files that arrive close together share a rescan; one rescan per file would give at least 51
    // with the first.
    EXPECT_LT(p->RescanCount(), 50u);
    EXPECT_EQ(p->Items().Count(), 50u);
}

TEST_F(Showcases, MoveToTheNewestOtherShowcaseOfTheType) {
    toolkittest::CScriptedRunnerScope runner;
    std::shared_ptr<CShowcase> pOther = Open("Poses", m_nPostures);
    // The same type with a sub-folder, so each of the two showcases can be the other's target.
    std::shared_ptr<CShowcase> pSource = Open("Sub", m_nPostures, "Sub");
    WriteFile(pSource->Folder() / "p.post", "new");
    WriteThumb(pSource->Folder() / "p.thumb", 8, 8);
    WriteFile(pOther->Folder() / "p.post", "old");
    // Read by hand instead of waiting for the watch, whose tasks stay in the queue unrun during
    // this test.
    pSource->Rescan();
    const CShowcaseItem* pItem = pSource->Items().FindByFile("p.post");
    ASSERT_NE(pItem, nullptr);
    // The target exists and the question is declined: both stay.
    runner->AddScript({CDlgStep::Press(kIdCancel)});
    pSource->MoveItemToOtherShowcase(*pItem);
    EXPECT_EQ(ReadFile(pOther->Folder() / "p.post"), "old");
    EXPECT_EQ(ReadFile(pSource->Folder() / "p.post"), "new");
    // Accepted: the file and its thumbnail move, and the source lists it no more at once.
    runner->AddScript({CDlgStep::Press(kIdOK)});
    // The item is still valid, since the declined move changed neither the files nor the list.
    pSource->MoveItemToOtherShowcase(*pItem);
    EXPECT_EQ(ReadFile(pOther->Folder() / "p.post"), "new");
    EXPECT_FALSE(fs::exists(pSource->Folder() / "p.post"));
    EXPECT_TRUE(fs::exists(pOther->Folder() / "p.thumb"));
    EXPECT_FALSE(fs::exists(pSource->Folder() / "p.thumb"));
    // The source drops the item as part of the move and does not wait for its watch.
    EXPECT_EQ(pSource->Items().Count(), 0u);
    EXPECT_EQ(runner->RunCount(), 2u);
    // No other showcase of the type: nothing happens.
    WriteFile(pOther->Folder() / "q.uni", "q");
    pOther->Rescan();
    pSource->Window()->DestroyShowcase();
    // The actors showcase is open but has another type, so it is not a target. With the source
    // closed, none is left.
    std::shared_ptr<CShowcase> pActors = Open("", 0);
    pOther->MoveItemToOtherShowcase(*pOther->Items().FindByFile("q.uni"));
    EXPECT_TRUE(fs::exists(pOther->Folder() / "q.uni"));
}

TEST_F(Showcases, EditRenameCopyAndDelete) {
    basetest::CPortFake<basetest::CShellPortFake> shell;
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    toolkittest::CScriptedRunnerScope runner;
    std::shared_ptr<CShowcase> pFaces = Open("Faces", m_nExpressions);
    std::shared_ptr<CShowcase> pPoses = Open("Poses", m_nPostures);
    WriteFile(pFaces->Folder() / "smile.post", "s");
    WriteFile(pPoses->Folder() / "sit.post", "p");
    WriteThumb(pPoses->Folder() / "sit.thumb", 8, 8);
    WriteFile(pPoses->Folder() / "stand.post", "q");
    WriteFile(pPoses->Folder() / "x.uni", "u");
    pFaces->Rescan();
    pPoses->Rescan();
    const std::string strSit = "sit.post";
    const std::string strSmile = "smile.post";
    const std::string strUni = "x.uni";
    // The command gets the name of the file it was chosen on, and a command for the empty space
    // gets null.
    pFaces->RunCommand(kCmdShowcaseEdit, &strSmile);
    pPoses->RunCommand(kCmdShowcaseEdit, &strSit);
    pPoses->RunCommand(kCmdShowcaseEdit, &strUni);
    std::vector<std::string> edits;
    for (const std::string& s : shell->m_rec.Calls())
        if (s.starts_with("PostEditor")) edits.push_back(s.substr(0, 12));
    // The editor depends on the showcase as well as on the file: a .post opens 2 among the
    // expressions and 3 among the postures. The .uni opens 1. The cut at 12 characters keeps just
    // the call's name and this number.
    EXPECT_EQ(edits, (std::vector<std::string>{"PostEditor 2", "PostEditor 3", "PostEditor 1"}));

    // Rename onto an existing name: the problem, then the dialog again with a new name.
    runner->AddScript({CDlgStep::Type(kIdEntryEdit, "stand"), CDlgStep::Press(kIdOK)});
    // Both scripts have to be ready beforehand, because the command does not return until its last
    // dialog is closed.
    runner->AddScript({CDlgStep::Type(kIdEntryEdit, "perch"), CDlgStep::Press(kIdOK)});
    pPoses->RunCommand(kCmdShowcaseRename, &strSit);
    std::vector<std::string> problems;
    for (const std::string& s : toolkit->m_rec.Calls())
        if (s.starts_with("ProblemDlg")) problems.push_back(s.substr(0, 15));
    EXPECT_EQ(problems, std::vector<std::string>{"ProblemDlg 1096"});
    EXPECT_EQ(ReadFile(pPoses->Folder() / "perch.post"), "p");
    EXPECT_TRUE(fs::exists(pPoses->Folder() / "perch.thumb"));
    EXPECT_FALSE(fs::exists(pPoses->Folder() / "sit.post"));
    EXPECT_FALSE(fs::exists(pPoses->Folder() / "sit.thumb"));
    // The file whose name was asked for is untouched, so the refused rename did not overwrite it.
    EXPECT_EQ(ReadFile(pPoses->Folder() / "stand.post"), "q");

    // Copy keeps the original; a name with a slash stays in the folder.
    pPoses->Rescan();
    const std::string strPerch = "perch.post";
    runner->AddScript({CDlgStep::Type(kIdEntryEdit, "../up"), CDlgStep::Press(kIdOK)});
    pPoses->RunCommand(kCmdShowcaseCopy, &strPerch);
    // The slash became "_", and the original's extension was added to the typed name.
    EXPECT_TRUE(fs::exists(pPoses->Folder() / ".._up.post"));
    EXPECT_TRUE(fs::exists(pPoses->Folder() / "perch.post"));

    // Delete of a posture leaves its thumbnail, which is not listed.
    runner->AddScript({CDlgStep::Press(kIdOK)});
    pPoses->RunCommand(kCmdShowcaseDelete, &strPerch);
    EXPECT_FALSE(fs::exists(pPoses->Folder() / "perch.post"));
    EXPECT_TRUE(fs::exists(pPoses->Folder() / "perch.thumb"));
    pPoses->Rescan();
    EXPECT_EQ(pPoses->Items().FindByFile("perch.thumb"), nullptr);
}

TEST_F(Showcases, FoldersRenamedDeletedAndMade) {
    toolkittest::CScriptedRunnerScope runner;
    std::shared_ptr<CShowcase> pPoses = Open("Poses", m_nPostures);
    // A new folder opens its own window.
    runner->AddScript({CDlgStep::Type(kIdEntryEdit, "Dance"), CDlgStep::Press(kIdOK)});
    // Null, because the new folder belongs to the showcase itself and not to an item.
    pPoses->RunCommand(kCmdShowcaseNewFolder, nullptr);
    EXPECT_TRUE(fs::is_directory(pPoses->Folder() / "Dance"));
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Dance", "Poses"}));
    EXPECT_EQ(pPoses->Items().ShownOrder(), std::vector<std::string>{"Dance"});
    // With a file inside, the rename has content to carry along and the delete has a folder that
    // is not empty.
    WriteFile(pPoses->Folder() / "Dance" / "a.post", "");
    // Renaming it closes its window.
    const std::string strDance = "Dance";
    runner->AddScript({CDlgStep::Type(kIdEntryEdit, "Ballet"), CDlgStep::Press(kIdOK)});
    pPoses->RunCommand(kCmdShowcaseRename, &strDance);
    EXPECT_TRUE(fs::exists(pPoses->Folder() / "Ballet" / "a.post"));
    EXPECT_FALSE(fs::exists(pPoses->Folder() / "Dance"));
    // The window showed a path that no longer exists, so it is closed and not moved to the new
    // name.
    EXPECT_EQ(Titles(), std::vector<std::string>{"Poses"});
    // Deleting removes its files and the folder.
    const std::string strBallet = "Ballet";
    // Opened again, so that the delete has a window to close too.
    Open("Ballet", m_nPostures, "Ballet");
    runner->AddScript({CDlgStep::Press(kIdOK)});
    pPoses->RunCommand(kCmdShowcaseDelete, &strBallet);
    EXPECT_FALSE(fs::exists(pPoses->Folder() / "Ballet"));
    EXPECT_EQ(Titles(), std::vector<std::string>{"Poses"});
    EXPECT_EQ(pPoses->Items().Count(), 0u);
}

TEST_F(Showcases, RefreshReloadsALoadedThumbnail) {
    std::shared_ptr<CShowcase> pPoses = Open("Poses", m_nPostures);
    WriteFile(pPoses->Folder() / "sit.post", "");
    WriteThumb(pPoses->Folder() / "sit.thumb", 8, 8);
    pPoses->Rescan();
    EXPECT_EQ(pPoses->Items().FindByFile("sit.post")->m_nPicWidth, 8);
    WriteThumb(pPoses->Folder() / "sit.thumb", 16, 8);
    // The path names the thumbnail, in another case, and still leads to the item of the same base
    // name, sit.post.
    RefreshShowcaseItem((pPoses->Folder() / "SIT.thumb").string(), m_nPostures);
    EXPECT_EQ(pPoses->Items().FindByFile("sit.post")->m_nPicWidth, 16);
    // Another type's path is not this window's.
    WriteThumb(pPoses->Folder() / "sit.thumb", 24, 8);
    RefreshShowcaseItem((pPoses->Folder() / "sit.thumb").string(), m_nExpressions);
    // The file is 24 wide by now, but the type does not match, so the loaded picture of 16 stays.
    EXPECT_EQ(pPoses->Items().FindByFile("sit.post")->m_nPicWidth, 16);
}

TEST_F(Showcases, ShowAllAndTheFrameInitWithoutAProfile) {
    Open("Poses", m_nPostures);
    ShowAllShowcases(true);
    ShowAllShowcases(false);
    // The argument is passed on reversed: true hides the windows and is recorded as 0, false shows
    // them again as 1.
    EXPECT_EQ(m_rec.Calls().at(m_rec.Calls().size() - 2), "Show Poses 0");
    EXPECT_EQ(m_rec.Calls().back(), "Show Poses 1");
    // A saved list is there, but without a profile it must not be opened, so Titles() below still
    // has just the one.
    RegPutString("Selections", "Showcases", "Faces;0;2;.;");
    // The frame's start runs this script function, and the type it adds is found among the paths
    // below.
    Load(
        "FUNCTION __RegisterShowcaseTypes()\n UIAddShowcaseType(\"Tools\", \"Tools\\\\\")\nRETURN "
        "NIL\n");
    EXPECT_EQ(ShowcaseFrameInit(), 1);
    EXPECT_GE(StrArrayFind(ShowcaseTypePaths(), "Tools\\", true), 0);
    EXPECT_EQ(Titles(), std::vector<std::string>{"Poses"});
}

}  // namespace

namespace {

TEST_F(Showcases, ApplyingScriptsAndPostures) {
    Load("FUNCTION Before()\nRETURN 1\n");
    const fs::path script =
        m_folder.Write("Tools/Imported.uni", "FUNCTION Imported()\nRETURN 42\n");
    EXPECT_EQ(ApplyFileByKind(script.string(), kShowcaseKindInteraction), 1);
    // Applying the file compiled it into the running script system, so its function can be called
    // at once.
    EXPECT_EQ(Call("Imported"), "42");
    // A posture without an owner actor: nothing happens, and the answer is 1.
    const fs::path posture = m_folder.Write("p.post", "not a posture");
    EXPECT_EQ(ApplyFileByKind(posture.string(), kShowcaseKindPosture), 1);
    // The given kind decides and not the extension: the same .post as a plain file is simply
    // answered with 1.
    EXPECT_EQ(ApplyFileByKind(posture.string(), kShowcaseKindFile), 1);
    // An actor file becomes the owner's body: the owner module keeps the file for the user.
    const fs::path actor = m_folder.Path() / "Actors" / "me.actor";
    fs::create_directories(actor.parent_path());
    WriteActorFile(actor, 0);
    EXPECT_EQ(ApplyFileByKind(actor.string(), kShowcaseKindActor), 1);
    // The path is stored in the settings, so the choice of body outlasts the session.
    EXPECT_EQ(RegGetString("Owner", "OwnerActorFile", ""), actor.string());
}

}  // namespace
