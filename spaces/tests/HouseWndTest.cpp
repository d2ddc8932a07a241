// The rooms window's display-free side over a real settings store and the real popup-menu host,
// with the space manager, the peer link, the shell and the dialogs faked.
#include "spaces/HouseWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ports/ShellPort.h"
#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/ResourcePack.h"
#include "platform/storage/RegistryStore.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "scene/SceneInit.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "spaces/SpacesPortImpl.h"
#include "spaces/testing/TestGuids.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/dialogs/ModalDlg.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

using basetest::CActorsPortFake;
using basetest::CPeerPortFake;
using basetest::CShellPortFake;
using basetest::CSpacesPortFake;
using basetest::CToolkitPortFake;
using toolkittest::CDlgStep;
using Lines = std::vector<std::string>;

using spacestest::Guid;
using spacestest::GuidText;

// Widths that tests can predict: 7 pixels a character.
int32_t Width(ERoomFont, std::string_view text) { return int32_t(text.size()) * 7; }

// A log frame that records what its opener asks of it.
class CLogFrameFake : public ILogFrame {
public:
    // Stays true until Close runs, which is how a second click on the log icon finds a live frame
    // to activate instead of opening another.
    bool IsOpen() override { return m_bOpen; }
    void Activate() override { ++m_nActivated; }
    // Only clears the flag. The log test keeps its own shared_ptr to the frame, so it can still
    // read the flag after the entries have let go of theirs.
    void Close() override { m_bOpen = false; }
    void AddLines(std::string_view, uint32_t, int32_t) override {}
    bool m_bOpen = true;
    int m_nActivated = 0;
};

// Where a space record's visitors come from: the spaces the test opened.
struct CFakeSpace {
    // Editing this list changes nothing in an entry by itself; the entry picks it up on the next
    // load, update or FillRoomInfo.
    std::vector<CSpaceVisitor> visitors;
};

// Fixture that joins three sources: records written to the registry, spaces the test opens in
// m_open, and counters fed by the frame callbacks. A test usually writes records, opens spaces,
// calls LoadRoomsEntries, and then checks the global entries. Tests about geometry skip the
// registry and use MakeEntries instead.
class HouseWndTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        // Most expected rectangles assume this height: visitor lines are 14 pixels tall and 16
        // apart, and the page arrows are 14-pixel squares.
        SetRoomsVisitorFontHeight(14);
        // A CSpaceRecord pointer is only a handle here. It really points at a CFakeSpace, so it
        // may be passed back to the faked port functions below but never dereferenced as a
        // CSpaceRecord. A space absent from m_open is reported as null, which stands for a space
        // that is not open.
        m_spaces.Set(&CSpacesPortFake::m_fnFindSpace, [this](const platform::GUID& guid) {
            for (auto& [n, space] : m_open)
                if (Guid(n) == guid) return reinterpret_cast<CSpaceRecord*>(&space);
            return static_cast<CSpaceRecord*>(nullptr);
        });
        m_spaces.Set(&CSpacesPortFake::m_fnGetNrVisitorNM, [](const CSpaceRecord* p) {
            return int32_t(reinterpret_cast<const CFakeSpace*>(p)->visitors.size());
        });
        m_spaces.Set(&CSpacesPortFake::m_fnSpaceVisitors,
                     [](CSpaceRecord* p) { return reinterpret_cast<CFakeSpace*>(p)->visitors; });
        // Reads the member at call time, so a test can start or stop visiting halfway through by
        // setting m_bVisiting.
        m_peer.Set(&CPeerPortFake::m_fnVisiting, [this] { return m_bVisiting; });
        // Installing these calls is what makes the rooms window count as existing; a test that
        // resets them to nullopt plays the case without a window.
        CRoomsFrameCalls calls;
        calls.m_fnRedraw = [this] { ++m_nRedraws; };
        calls.m_fnRecalcLayout = [this] { ++m_nLayouts; };
        calls.m_fnMinimize = [this] { ++m_nMinimized; };
        SetRoomsFrameCalls(calls);
    }
    // The frame calls capture this fixture, and the entries and the current space are globals. All
    // three are reset here so that the next test neither calls into a dead object nor starts with
    // old rooms.
    void TearDown() override {
        SetRoomsFrameCalls(std::nullopt);
        ClearRoomsEntries();
        SceneLocation().current = {};
        ReportTest::TearDown();
    }

    static std::string SpaceKey(uint32_t n) { return RegBasePath() + "\\SPID\\" + GuidText(n); }
    // The defaults give an open room with a path. Passing both an empty name and an empty path
    // gives the kind of record that loading deletes. The password is a distinctive word because a
    // test searches the trace for it.
    static void WriteRecord(uint32_t n, const std::string& strName, uint32_t nFlags = 0,
                            const std::string& strPath = "C:\\SPACE") {
        RegPutStringKey(SpaceKey(n), "PATH", strPath);
        RegPutStringKey(SpaceKey(n), "NAME", strName);
        RegPutStringKey(SpaceKey(n), "COMMENT", "comment");
        RegPutStringKey(SpaceKey(n), "PASSWORD", "sesame");
        RegPutStringKey(SpaceKey(n), "BROM", "Hall");
        RegPutDWordKey(SpaceKey(n), "FLAGS", nFlags);
    }
    // Entries made directly, laid out in the grid.
    static void MakeEntries(size_t nCount) {
        // Entry i gets GUID i + 1 and the name "Space i". Nothing is read from the registry or
        // from m_open, so a test that needs visitors or pages fills those fields itself. The grid
        // layout has to come after the last entry is added, because rows and columns depend on the
        // total count.
        ClearRoomsEntries();
        for (size_t i = 0; i < nCount; ++i) {
            RoomsWndEntry entry;
            entry.m_guid = Guid(uint32_t(i + 1));
            entry.m_strName = "Space " + std::to_string(i);
            RoomsEntries().m_entries.push_back(std::move(entry));
        }
        LayoutRoomsGrid(RoomsEntries());
    }
    // Both the name and the address carry the index: visitor 2 is "V2" at 0x0A000003. Tests can
    // therefore tell which visitor ended up in which line.
    static std::vector<CSpaceVisitor> Visitors(size_t nCount) {
        std::vector<CSpaceVisitor> visitors;
        for (size_t i = 0; i < nCount; ++i) {
            CSpaceVisitor visitor;
            visitor.m_strNickName = "V" + std::to_string(i);
            visitor.m_dwIPAddr = 0x0A000001 + uint32_t(i);
            visitors.push_back(visitor);
        }
        return visitors;
    }
    // The visible cells painted as the window paints them.
    static void Paint(int32_t nScrollX = 0, int32_t nScrollY = 0, int32_t nCols = 4,
                      int32_t nRows = 3) {
        // Cells with a negative entry index are the legend and have no card. LayoutRoomCard stores
        // the rectangles that RoomsHitTest later compares with, so a test must paint before it
        // hit-tests, and must paint again after changing the scroll position.
        for (const CRoomPaintCell& cell : RoomsPaintPlan(nScrollX, nScrollY, nCols, nRows))
            if (cell.nEntry >= 0)
                LayoutRoomCard(RoomsEntries().m_entries[size_t(cell.nEntry)], cell.x, cell.y,
                               RoomsVisitorFontHeight(), Width);
    }

    testsupport::CRegistryScope m_registry;
    basetest::CPortFake<CSpacesPortFake> m_spaces;
    basetest::CPortFake<CPeerPortFake> m_peer;
    basetest::CPortFake<CActorsPortFake> m_actors;
    // Keyed by the number that Guid() turns into a GUID. A std::map keeps its elements in place
    // when others are added, so the handles given out by the find function stay valid until that
    // very space is erased.
    std::map<uint32_t, CFakeSpace> m_open;
    bool m_bVisiting = false;
    int m_nRedraws = 0;
    int m_nLayouts = 0;
    int m_nMinimized = 0;
};

TEST_F(HouseWndTest, TheGridIsRowsByTruncatedRootAndFillsRowByRow) {
    struct Case {
        int32_t nCount, nRows, nCols;
    };
    // Rows are the square root of the count rounded down, but at least 1; columns are the count
    // divided by the rows, rounded up. For 7: the root 2.6 gives 2 rows, and 7 / 2 gives 4
    // columns. For 0 the single row remains, with no columns.
    for (auto [nCount, nRows, nCols] : std::initializer_list<Case>{{0, 1, 0},
                                                                   {1, 1, 1},
                                                                   {3, 1, 3},
                                                                   {5, 2, 3},
                                                                   {7, 2, 4},
                                                                   {8, 2, 4},
                                                                   {9, 3, 3},
                                                                   {10, 3, 4},
                                                                   {15, 3, 5},
                                                                   {16, 4, 4}}) {
        SCOPED_TRACE(nCount);
        const CRoomsGridSize size = RoomsGridSize(nCount);
        EXPECT_EQ(size.nRows, nRows);
        EXPECT_EQ(size.nCols, nCols);
    }
    // Seven entries make 2 rows of 4, so entry 4 starts the second row and cell (1, 3) stays
    // empty.
    MakeEntries(7);
    std::vector<std::pair<int32_t, int32_t>> cells;
    for (const RoomsWndEntry& entry : RoomsEntries().m_entries)
        cells.emplace_back(entry.m_nRow, entry.m_nCol);
    EXPECT_EQ(cells, (std::vector<std::pair<int32_t, int32_t>>{
                         {0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}}));
}

TEST_F(HouseWndTest, TheLegendTakesTheFirstEmptyCellOfTheLastRowOnly) {
    struct Case {
        size_t nCount;
        int32_t nLegendX, nLegendY;  // -1: none
    };
    // With 5 entries the grid is 2 by 3 and the last entry sits in cell (1, 1), so the legend goes
    // to (1, 2). With 6 or 3 entries the last row is full and there is no room for it.
    for (auto [nCount, x, y] : std::initializer_list<Case>{{5, 2 * kRoomCellWidth, kRoomCellHeight},
                                                           {6, -1, -1},
                                                           {7, 3 * kRoomCellWidth, kRoomCellHeight},
                                                           {3, -1, -1}}) {
        SCOPED_TRACE(nCount);
        MakeEntries(nCount);
        std::vector<CRoomPaintCell> legends;
        // The plan is asked for 5 columns and 3 rows, more than any of these grids has, so no free
        // cell is lost to clipping, and cells outside the grid would show up as surplus legends.
        for (const CRoomPaintCell& cell : RoomsPaintPlan(0, 0, 5, 3))
            if (cell.nEntry < 0) legends.push_back(cell);
        if (x < 0) {
            EXPECT_TRUE(legends.empty());
        } else {
            ASSERT_EQ(legends.size(), 1u);
            EXPECT_EQ(legends[0].x, x);
            EXPECT_EQ(legends[0].y, y);
        }
    }
}

TEST_F(HouseWndTest, VisitorsArePagedAndNeverMoreThanThirtyTwo) {
    EXPECT_EQ(RoomsLinesPerPage(14), 6);
    EXPECT_EQ(RoomsLinesPerPage(60), 1) << "a huge font still leaves one line";
    EXPECT_EQ(RoomsLinesPerPage(0), 1);

    WriteRecord(1, "Hall");
    m_open[1].visitors = Visitors(13);
    LoadRoomsEntries();
    RoomsWndEntry& entry = RoomsEntries().m_entries.at(0);
    // 13 visitors at 6 lines a page need 13 / 6 rounded up, which is 3 pages.
    EXPECT_EQ(entry.m_nVisitors, 13);
    EXPECT_EQ(entry.m_nLinesPerPage, 6);
    EXPECT_EQ(entry.m_nPages, 3);

    CRoomCardLayout card = LayoutRoomCard(entry, 0, 0, 14, Width);
    EXPECT_FALSE(card.rcBack) << "no << on the first page";
    ASSERT_TRUE(card.rcForward);
    // The arrow is a square as large as the font height, with its right edge at 144.
    EXPECT_EQ(*card.rcForward, (CRectL{144 - 14, 180, 144, 194}));
    ASSERT_EQ(card.lines.size(), 6u);
    // The second line starts one step of 16 below the first at 78. Its width comes from Width:
    // "V1" is 2 characters of 7 pixels, so 14.
    EXPECT_EQ(card.lines[1].second, (CRectL{26, 78 + 16, 26 + 14, 78 + 16 + 14}));
    // RoomsPage returns true only when the page really moved: 0 to 1, 1 to 2, and then false at
    // the last page.
    EXPECT_TRUE(RoomsPage(entry, kRoomHotForward));
    EXPECT_TRUE(RoomsPage(entry, kRoomHotForward));
    EXPECT_FALSE(RoomsPage(entry, kRoomHotForward)) << "no page past the last";
    card = LayoutRoomCard(entry, 0, 0, 14, Width);
    EXPECT_EQ(card.rcBack, (CRectL{28, 180, 42, 194}));
    EXPECT_FALSE(card.rcForward) << "no >> on the last page";
    ASSERT_EQ(card.lines.size(), 1u);
    // The first member of a line is the visitor's index in the whole list, not on the page: page 2
    // starts at 2 * 6 = 12.
    EXPECT_EQ(card.lines[0].first, 12);
    // Laying out a page must empty the rectangles of the other pages, or a click could hit a
    // visitor who is no longer drawn.
    EXPECT_EQ(entry.m_visitors[0].m_rc, CRectL{}) << "lines of other pages have no rectangle";

    // Fewer visitors later: the page comes back into range.
    m_open[1].visitors = Visitors(4);
    // The entry still stands on page 2 while 4 visitors fill only one page, so the refill has to
    // pull the page index back to 0.
    FillRoomInfo(entry);
    EXPECT_EQ(entry.m_nPages, 1);
    EXPECT_EQ(entry.m_nPage, 0);

    m_open[1].visitors = Visitors(40);
    FillRoomInfo(entry);
    // The count itself is cut to 32, not just the drawing, so the pages follow from 32 / 6 rounded
    // up, which is 6. The first 32 visitors are kept in order.
    EXPECT_EQ(entry.m_nVisitors, 32);
    EXPECT_EQ(entry.m_nPages, 6);
    EXPECT_EQ(entry.m_visitors[31].m_strNickName, "V31");
    EXPECT_EQ(entry.m_visitors[31].m_dwIPAddr, 0x0A000001u + 31);
}

TEST_F(HouseWndTest, TheEntryModeFollowsTheAccessFlags) {
    struct Case {
        uint32_t nFlags;
        int32_t nMode;
    };
    // The order of precedence matters: the top bit together with 4 or 8 closes the room, then 4
    // means asking even if 8 is set too, then 8 alone means a password. Thus 0xC asks and does not
    // want a password.
    for (auto [nFlags, nMode] : std::initializer_list<Case>{{0x80000008, kRoomModeClosed},
                                                            {0x80000004, kRoomModeClosed},
                                                            {0x0000000C, kRoomModeAsk},
                                                            {0x4, kRoomModeAsk},
                                                            {0x8, kRoomModePassword},
                                                            {0x1, kRoomModeOpen},
                                                            {0x0, kRoomModeOpen}}) {
        SCOPED_TRACE(nFlags);
        EXPECT_EQ(RoomEntryMode(nFlags), nMode);
        RoomsWndEntry entry;
        entry.m_nFlags = nFlags;
        // The card is laid out at x = 180, so the expected rectangles also show that the strip and
        // the icon move with the cell. An open room gets an empty icon rectangle.
        const CRoomCardLayout card = LayoutRoomCard(entry, 180, 0, 14, Width);
        EXPECT_EQ(card.rcStrip, (CRectL{180, 188, 360, 240}));
        if (nMode == kRoomModeOpen)
            EXPECT_EQ(card.rcModeIcon, CRectL{});
        else
            EXPECT_EQ(card.rcModeIcon, (CRectL{250, 210, 280, 240}));
    }
}

TEST_F(HouseWndTest, TheHitTestFindsEachHotSpotOfPaintedCardsOnly) {
    MakeEntries(5);
    RoomsWndEntry& second = RoomsEntries().m_entries[1];
    second.m_strName = std::string(40, 'N');  // 280 pixels: cut to 170
    // The visitor fields are set by hand, since MakeEntries leaves them alone. On page 1 with 6
    // lines a page, the card shows visitors 6 to 11.
    second.m_nVisitors = 13;
    for (int i = 0; i < 13; ++i) second.m_visitors[size_t(i)].m_strNickName = "Nick";
    second.m_nLinesPerPage = 6;
    second.m_nPages = 3;
    second.m_nPage = 1;
    second.m_bCurrent = true;
    Paint();
    EXPECT_TRUE(second.m_bPainted);
    const int32_t x = kRoomCellWidth;  // the second card's cell
    EXPECT_EQ(second.m_rcHot[0], (CRectL{x + 16, 28, x + 186, 53})) << "cut to 170 pixels";
    struct Case {
        int32_t x, y, nCode, nLine;
    };
    // The first visitor line on the page is 1 * 6 = 6. The point at 78 + 2 * 16 + 5 lies in the
    // third line, hence 8. At 78 + 14 the first line has just ended, because the bottom edge is
    // exclusive, and the next starts 2 pixels lower, so the hit falls to the card itself.
    for (auto [px, py, nCode, nLine] :
         std::initializer_list<Case>{{x + 16, 28, kRoomHotName, -1},
                                     {x + 24, 60, kRoomHotLog, -1},
                                     {x + 141, 77, kRoomHotSettings, -1},
                                     {x + 30, 185, kRoomHotBack, -1},
                                     {x + 140, 185, kRoomHotForward, -1},
                                     {x + 27, 78, kRoomHotVisitor, 6},
                                     {x + 27, 78 + 2 * 16 + 5, kRoomHotVisitor, 8},
                                     {x + 27, 78 + 14, kRoomHotCard, -1},  // the gap between lines
                                     {x + 90, 150, kRoomHotCard, -1}}) {
        SCOPED_TRACE(std::to_string(px) + "," + std::to_string(py));
        const CRoomHit hit = RoomsHitTest(px, py, 0, 0);
        EXPECT_EQ(hit.nEntry, 1);
        EXPECT_EQ(hit.nCode, nCode);
        EXPECT_EQ(hit.nLine, nLine);
    }
    // The legend's cell and a cell past the grid hold no entry.
    EXPECT_EQ(RoomsHitTest(2 * kRoomCellWidth + 20, kRoomCellHeight + 70, 0, 0).nEntry, -1);
    // Five entries make 3 columns, so x at five cell widths is outside the grid altogether.
    EXPECT_EQ(RoomsHitTest(5 * kRoomCellWidth, 10, 0, 0).nEntry, -1);

    // Scrolled one cell right: the first column is not painted and takes no click.
    Paint(kRoomCellWidth, 0, 1, 1);
    EXPECT_FALSE(RoomsEntries().m_entries[0].m_bPainted);
    // The point is in window coordinates and the scroll is added to it: -160 + 180 = 20 falls in
    // the first column. The entry is found there but refused, as it was not in the last paint.
    EXPECT_EQ(RoomsHitTest(-kRoomCellWidth + 20, 30, kRoomCellWidth, 0).nEntry, -1);
    EXPECT_EQ(RoomsHitTest(16, 28, kRoomCellWidth, 0).nCode, kRoomHotName)
        << "the second card now lies at the left edge";
}

TEST_F(HouseWndTest, LoadingReadsTheSpacesListAndDeletesEmptyRecords) {
    WriteRecord(1, "Garden", 0x8);
    // Both the path and the name are empty, which marks the record for deletion while loading.
    WriteRecord(2, "", 0, "");
    // The name is longer than an entry keeps: 80 characters go in and 65 are expected back.
    WriteRecord(3, std::string(80, 'L'), 0x80000000);
    // A key of lower case is read upper-cased; one that names no GUID is left alone.
    RegPutStringKey(RegBasePath() + "\\SPID\\not-a-guid", "PATH", "C:\\X");
    // Must be set before loading, because loading decides which entry is marked current.
    SceneLocation().current = Guid(3);
    LoadRoomsEntries();

    const CRoomsEntries& rooms = RoomsEntries();
    // Four keys are present, but the empty record is removed and the key that is no GUID is
    // skipped.
    ASSERT_EQ(rooms.m_entries.size(), 2u);
    EXPECT_EQ(rooms.m_entries[0].m_guid, Guid(1));
    EXPECT_EQ(rooms.m_entries[0].m_strName, "Garden");
    EXPECT_EQ(rooms.m_entries[0].m_nFlags, 0x8u);
    EXPECT_EQ(rooms.m_entries[0].m_strPassword, "sesame");
    EXPECT_EQ(rooms.m_entries[0].m_strComment, "comment");
    EXPECT_EQ(rooms.m_entries[0].m_strBackRoom, "Hall");
    EXPECT_FALSE(rooms.m_entries[0].m_bCurrent);
    EXPECT_EQ(rooms.m_entries[1].m_strName, std::string(65, 'L'));
    EXPECT_TRUE(rooms.m_entries[1].m_bCurrent);
    EXPECT_EQ(rooms.m_nRows, 1);
    EXPECT_EQ(rooms.m_nCols, 2);

    // Looks in the store itself, since an entry missing from the list would not prove that its key
    // is gone. Record 1 is the counter-check that only the empty one was deleted.
    platform::CRegKey key;
    EXPECT_NE(key.Open(platform::ERegRoot::CurrentUser, SpaceKey(2), platform::ERegAccess::Read),
              platform::ERROR_SUCCESS);
    EXPECT_EQ(key.Open(platform::ERegRoot::CurrentUser, SpaceKey(1), platform::ERegAccess::Read),
              platform::ERROR_SUCCESS);
    EXPECT_NE(Trace().find("Del empty SPID " + GuidText(2) + "\n"), std::string::npos) << Trace();
    EXPECT_EQ(Trace().find("sesame"), std::string::npos) << "the password is never traced";

    // A lower-case key name is read as its upper-case GUID.
    std::string strLower = GuidText(0xABC);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, and char may be signed.
    for (char& c : strLower) c = char(std::tolower(static_cast<unsigned char>(c)));
    RegPutStringKey(RegBasePath() + "\\SPID\\" + strLower, "PATH", "C:\\Y");
    LoadRoomsEntries();
    EXPECT_TRUE(FindRoomsEntry(Guid(0xABC)));
}

TEST_F(HouseWndTest, UpdatesRefreshWhatTheirFlagsSay) {
    WriteRecord(1, "One");
    WriteRecord(2, "Two");
    m_open[1].visitors = Visitors(1);
    m_open[2].visitors = Visitors(2);
    SceneLocation().current = Guid(1);
    LoadRoomsEntries();
    // These pointers are used only as long as updates refresh entries in place. A rebuild replaces
    // the entries, so after it the test looks them up again.
    RoomsWndEntry* pOne = FindRoomsEntry(Guid(1));
    RoomsWndEntry* pTwo = FindRoomsEntry(Guid(2));
    ASSERT_TRUE(pOne && pTwo);
    EXPECT_TRUE(pOne->m_bCurrent);

    // 1 while visiting: no entry is current.
    m_bVisiting = true;
    m_nRedraws = 0;
    // Marking works without a GUID and must not cause a reload; the layout count is still 0
    // further down.
    UpdateRoomsEntries(kRoomsMarkCurrent, nullptr);
    EXPECT_FALSE(pOne->m_bCurrent);
    EXPECT_EQ(m_nRedraws, 1);
    m_bVisiting = false;

    // 2 and 8 refresh only that space's visitors.
    m_open[1].visitors = Visitors(5);
    m_open[2].visitors = Visitors(6);
    const platform::GUID two = Guid(2);
    UpdateRoomsEntries(kRoomsVisitors, &two);
    // Space 1 now has 5 visitors, but the entry keeps its old count of 1 because the update named
    // only space 2.
    EXPECT_EQ(pOne->m_nVisitors, 1);
    EXPECT_EQ(pTwo->m_nVisitors, 6);
    // Erasing the space makes the handle in its entry dangle. The update that follows must replace
    // it with null before anything uses it, and set the visitor count to 0.
    m_open.erase(2);
    UpdateRoomsEntries(kRoomsSpaceOpened, &two);
    EXPECT_EQ(pTwo->m_nVisitors, 0);
    EXPECT_EQ(pTwo->m_pSpace, nullptr);
    EXPECT_EQ(pOne->m_nVisitors, 1);

    // 4 reads the record again.
    RegPutStringKey(SpaceKey(2), "NAME", "Renamed");
    UpdateRoomsEntries(kRoomsReread, &two);
    EXPECT_EQ(pTwo->m_strName, "Renamed");
    EXPECT_EQ(pOne->m_strName, "One");
    // None of the updates so far changed the number of entries, so the frame had no reason to
    // recalculate its layout.
    EXPECT_EQ(m_nLayouts, 0);

    // -1 and a flag without a GUID reload everything and lay the frame out again.
    WriteRecord(3, "Three");
    UpdateRoomsEntries(kRoomsRebuild, nullptr);
    EXPECT_EQ(RoomsEntries().m_entries.size(), 3u);
    EXPECT_EQ(m_nLayouts, 1);
    RegDeleteSubKey(RegBasePath() + "\\SPID", GuidText(3));
    // The same flag refreshed a single space above; with a null GUID it reloads the list, which is
    // how the deleted record 3 disappears.
    UpdateRoomsEntries(kRoomsVisitors, nullptr);
    EXPECT_EQ(RoomsEntries().m_entries.size(), 2u);
    EXPECT_EQ(m_nLayouts, 2);

    // The spaces port marks the current space only while the window exists.
    CSpacesPortImpl port;
    SceneLocation().current = Guid(2);
    port.UpdateRoomsWnd();
    EXPECT_TRUE(FindRoomsEntry(Guid(2))->m_bCurrent);
    SetRoomsFrameCalls(std::nullopt);
    SceneLocation().current = Guid(1);
    port.UpdateRoomsWnd();
    // Without the frame calls the update does nothing, so the mark stays on space 2 although the
    // current space is now 1.
    EXPECT_TRUE(FindRoomsEntry(Guid(2))->m_bCurrent);
}

TEST_F(HouseWndTest, AVisitorCopyThatCannotLockKeepsNoLines) {
    WriteRecord(1, "One");
    m_open[1].visitors = Visitors(3);
    // A failed lock must leave the entry with no visitors at all instead of a partial or
    // unprotected copy. The trace line is the only other sign of it.
    m_spaces.Set(&CSpacesPortFake::m_fnTryLockBusy, [] { return false; });
    LoadRoomsEntries();
    EXPECT_EQ(RoomsEntries().m_entries.at(0).m_nVisitors, 0);
    EXPECT_NE(Trace().find("C FillRoomInfo\n"), std::string::npos);
}

TEST_F(HouseWndTest, SendingAVisitorAwayLooksTheConnectionUpAfterTheQuestion) {
    // Only the address of this variable matters; it serves as the connection handle that the
    // dismissal must receive.
    int nConnection = 0;
    std::vector<void*> dismissed;
    m_spaces.Set(&CSpacesPortFake::m_fnFindVisitor, [&](uint32_t dwAddr) -> void* {
        return dwAddr == 0x0A000001 ? &nConnection : nullptr;
    });
    m_spaces.Set(&CSpacesPortFake::m_fnDismissVisitor,
                 [&](void* p, int32_t) { dismissed.push_back(p); });
    // Each script answers one dialog, in the order they were added: Cancel, OK, OK. The whisper at
    // the end has no script, as it must not open a dialog.
    toolkittest::CScriptedRunnerScope runner;
    runner->AddScript({CDlgStep::Press(kIdCancel)});
    runner->AddScript({CDlgStep::Press(kIdOK)});
    runner->AddScript({CDlgStep::Press(kIdOK)});

    // The result says that the command was recognised, not that it was carried out, so it is true
    // even after Cancel.
    EXPECT_TRUE(RoomsVisitorCommand(kCmdRoomsDismiss, 0x0A000001, "Ann"));  // cancelled
    EXPECT_TRUE(dismissed.empty());
    EXPECT_TRUE(RoomsVisitorCommand(kCmdRoomsDismiss, 0x0A000001, "Ann"));
    EXPECT_EQ(dismissed, std::vector<void*>{&nConnection});
    // The question is answered with OK, but the lookup afterwards finds nobody at this address, so
    // nothing is dismissed.
    EXPECT_TRUE(RoomsVisitorCommand(kCmdRoomsDismiss, 0x0A000002, "Gone"));  // left meanwhile
    EXPECT_EQ(dismissed.size(), 1u);
    ASSERT_EQ(runner->RunCount(), 3u);
    EXPECT_NE(
        runner->LastRun().m_afterInit.Control(kIdInfoText).m_strText.find("send this visitor away"),
        std::string::npos);
    // 167772161 is 0x0A000001 in decimal. Three questions but only two lookups: the cancelled one
    // never reached FindVisitor. Looking up after the answer matters because the visitor may leave
    // while the dialog is open.
    EXPECT_EQ(m_spaces->m_rec.Calls(),
              (Lines{"FindVisitor 167772161", "DismissVisitor 0", "FindVisitor 167772162"}));
    // Every command switches to the room view first; others are not the menu's.
    EXPECT_EQ(m_shell->m_rec.Calls(), (Lines{"SetViewMode 1", "SetViewMode 1", "SetViewMode 1"}));
    EXPECT_FALSE(RoomsVisitorCommand(32962, 0x0A000001, "Ann"));

    // A whisper to a visitor who has gone opens nothing.
    EXPECT_TRUE(RoomsVisitorCommand(kCmdRoomsWhisper, 0x0A000003, "Gone"));
    EXPECT_EQ(runner->RunCount(), 3u);
}

TEST_F(HouseWndTest, TheInformationPageAddressEncodesTheNames) {
    SetSetting("Communication\\ServerURL1", "http://community.test");
    m_spaces.Set(&CSpacesPortFake::m_fnUserName, [] { return std::string("A B"); });
    m_spaces.Set(&CSpacesPortFake::m_fnLanguageCode, [] { return std::string("01"); });
    std::string strLocal = "g003v";
    // Captured by reference, so that emptying strLocal later makes the same fake report that there
    // is no local address.
    m_actors.Set(&CActorsPortFake::m_fnLocalAddrText, [&](std::string& s) {
        s = strLocal;
        return !strLocal.empty();
    });
    // The last parameter of the address is the clock value in hexadecimal: 255 becomes r=ff. A
    // fixed clock makes the whole string comparable.
    platform::CManualClock clock(255);
    platform::CScopedClock scoped(clock);
    // A space turns into + and the ampersand into %26; left as it is, the ampersand would end the
    // ud parameter early.
    EXPECT_EQ(VisitorInfoURL("Cats & Co"),
              "http://community.test/as.dll?ecinfo&ln=01&un=A+B&ud=Cats+%26+Co&in=g003v&r=ff");
    strLocal.clear();
    // The setting replaces the page and the start of the query, while the server part stays. With
    // no local address the in parameter is left out entirely, not sent empty.
    SetSetting("Communication\\ASInfo", "/x?i");
    EXPECT_EQ(VisitorInfoURL("Z"), "http://community.test/x?i&ln=01&un=A+B&ud=Z&r=ff");
}

TEST_F(HouseWndTest, TheVisitorMenuRunsItsCommandForThatLinesVisitor) {
    ASSERT_TRUE(SymbolsInit());
    // Runs whatever tasks are still waiting, so that the later RunPending calls handle only what
    // this test queued.
    platform::MainQueue().RunPending();
    PopupMenuHostInit();
    std::vector<std::string> opened;
    // The opener captures a local vector, so the previous one has to be put back before the test
    // returns.
    RoomsUrlOpener previous = SetRoomsUrlOpener([&](const std::string& strUrl) {
        opened.push_back(strUrl);
        return 1;
    });
    std::vector<uint32_t> items;
    basetest::CPortFake<CToolkitPortFake> toolkit;
    // Records the offered commands and answers at once with the information page, as if the user
    // had chosen it.
    toolkit.Set(&CToolkitPortFake::m_fnPresentPopupMenu,
                [&](const CPopupMenuModel& model, int32_t, int32_t, uint32_t) {
                    for (const CPopupMenuItem& item : model.m_items)
                        items.push_back(item.m_nCommand);
                    return std::optional<uint32_t>(kCmdRoomsInfoPage);
                });
    WriteRecord(1, "One");
    m_open[1].visitors = Visitors(3);
    LoadRoomsEntries();
    RoomsVisitorMenu(0, 2, 300, 400);
    EXPECT_EQ(items,
              (std::vector<uint32_t>{kCmdRoomsDismiss, kCmdRoomsWhisper, kCmdRoomsInfoPage}));
    EXPECT_TRUE(opened.empty()) << "the choice arrives after the menu";
    platform::MainQueue().RunPending();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("&ud=V2&"), std::string::npos) << opened[0];
    // A line past the visitors opens no menu.
    items.clear();
    RoomsVisitorMenu(0, 3, 0, 0);
    EXPECT_TRUE(items.empty());
    SetRoomsUrlOpener(std::move(previous));
    // The host is shut down first, then its remaining tasks are run while the symbols still exist,
    // and only then are the symbols released.
    PopupMenuHostExit();
    platform::MainQueue().RunPending();
    SymbolsExit();
}

TEST_F(HouseWndTest, TheTooltipOpensAfterHalfASecondAndClosesWhenTheSpotChanges) {
    CRoomsHover hover;
    const CRoomHit name{0, kRoomHotName, -1};
    const CRoomHit icon2{0, kRoomHotSettings, -1};
    const CRoomHit card{0, kRoomHotCard, -1};
    // The first step on a spot starts its clock. The tooltip needs more than 500 milliseconds, so
    // 1500 is still too early and 1501 opens it.
    EXPECT_FALSE(hover.Step(name, 1000).openText);
    EXPECT_FALSE(hover.Step(name, 1499).openText);
    EXPECT_FALSE(hover.Step(name, 1500).openText);
    CRoomsHover::CStep step = hover.Step(name, 1501);
    EXPECT_EQ(step.openText, 1111u);
    EXPECT_FALSE(hover.Step(name, 3000).openText) << "one tooltip while the spot stays";
    // Moving to another spot closes the open tooltip and starts a new wait at 3001; by 3503 it has
    // lasted 502 milliseconds.
    step = hover.Step(icon2, 3001);
    EXPECT_TRUE(step.bClose);
    EXPECT_FALSE(step.openText);
    EXPECT_FALSE(hover.Step(icon2, 3002).openText) << "the clock starts again";
    EXPECT_EQ(hover.Step(icon2, 3503).openText, 1112u);
    // The plain card has no tooltip text, so this step closes the old one and nothing takes its
    // place.
    step = hover.Step(card, 3600);
    EXPECT_TRUE(step.bClose);
    EXPECT_FALSE(hover.TipOpen());
    struct Case {
        int32_t nCode;
        uint32_t nText;
    };
    // A result of 0 means that the spot has no tooltip.
    for (auto [nCode, nText] : std::initializer_list<Case>{
             {1, 1111}, {2, 1112}, {3, 1113}, {5, 1114}, {7, 1171}, {8, 1172}, {0, 0}}) {
        SCOPED_TRACE(nCode);
        EXPECT_EQ(RoomHotTooltip(nCode), nText);
    }
}

TEST_F(HouseWndTest, ConfirmRemoteLeaveAsksOnlyWhileVisiting) {
    ASSERT_TRUE(SymbolsInit());
    ASSERT_TRUE(SceneInit());
    toolkittest::CScriptedRunnerScope runner;
    // Discards the calls recorded during initialisation, so that the checks below can compare the
    // complete lists.
    m_shell->m_rec.TakeCalls();
    m_spaces->m_rec.TakeCalls();

    // Visiting and cancelled: nothing else happens.
    m_bVisiting = true;
    runner->AddScript({CDlgStep::Press(kIdCancel)});
    // The function returns 0 here and also when nobody was asked, so the result cannot tell the
    // two apart; the empty call records do.
    EXPECT_EQ(ConfirmRemoteLeave(Guid(7)), 0);
    ASSERT_EQ(runner->RunCount(), 1u);
    EXPECT_NE(
        runner->LastRun().m_afterInit.Control(kIdInfoText).m_strText.find("visiting another house"),
        std::string::npos);
    EXPECT_TRUE(m_shell->m_rec.Calls().empty());
    EXPECT_TRUE(m_spaces->m_rec.Calls().empty());

    // Not visiting: no question, the room view and the entry of that space.
    m_bVisiting = false;
    EXPECT_EQ(ConfirmRemoteLeave(Guid(7)), 0);
    EXPECT_EQ(runner->RunCount(), 1u);
    EXPECT_EQ(m_shell->m_rec.Calls(), Lines{"SetViewMode 1"});
    EXPECT_EQ(m_spaces->m_rec.Calls(), Lines{"GetSpacePathByGuid " + GuidText(7)});

    // Silenced: visiting goes on without a question.
    m_bVisiting = true;
    // With this value set, the question counts as answered with yes and no dialog runs.
    RegPutString("HelpFlags", "ConfRemoteLeave", "1");
    CSpacesPortImpl port;
    EXPECT_TRUE(port.RemoteLeaveQuestion());
    EXPECT_EQ(runner->RunCount(), 1u);
    SceneExit();
    SymbolsExit();
}

TEST_F(HouseWndTest, ClicksOpenTheLogTheSettingsAndPages) {
    WriteRecord(1, "One");
    m_open[1].visitors = Visitors(13);
    LoadRoomsEntries();
    Paint();

    // Icon 1: a log frame titled with the space's name, then brought back while it lives.
    auto pFrame = std::make_shared<CLogFrameFake>();
    m_shell.Set(&CShellPortFake::m_fnOpenLogFrame,
                [&](const std::string&, const std::string&) -> std::shared_ptr<ILogFrame> {
                    return pFrame;
                });
    RoomsClick({0, kRoomHotLog, -1});
    RoomsClick({0, kRoomHotLog, -1});
    // Two clicks but one opening: the second found the frame in the entry still open and activated
    // it. The second argument is the registry key WPOS below the space's record.
    EXPECT_EQ(m_shell->m_rec.Calls(),
              Lines{"OpenLogFrame One " + RegBasePath() + "\\SPID\\" + GuidText(1) + "\\WPOS"});
    EXPECT_EQ(pFrame->m_nActivated, 1);
    EXPECT_EQ(RoomsEntries().m_entries[0].m_pLogFrame, pFrame);
    // The entries' deletion closes it.
    ClearRoomsEntries();
    EXPECT_FALSE(pFrame->m_bOpen);
    LoadRoomsEntries();
    Paint();
    m_shell->m_rec.TakeCalls();

    // Icon 2 without the settings dialog installed: the room view and nothing else.
    RoomsClick({0, kRoomHotSettings, -1});
    EXPECT_EQ(m_shell->m_rec.TakeCalls(), Lines{"SetViewMode 1"});
    std::vector<std::string> shown;
    // The GUID is stored before the result is built, so the size is 1 on the first run and 2 on
    // the second. Only the second run therefore reports a change.
    SetSpaceSettingsRunner([&](const platform::GUID& guid) {
        shown.push_back(platform::GuidToText(guid));
        return CSpaceSettingsResult{true, shown.size() == 2};
    });
    SceneLocation().current = Guid(1);
    // 70 characters, so that the caption has to be cut to 65.
    m_spaces.Set(&CSpacesPortFake::m_fnGetSpaceNameByGuid,
                 [](const platform::GUID&) { return std::string(70, 'S'); });
    m_spaces->m_rec.TakeCalls();
    RoomsClick({0, kRoomHotSettings, -1});
    RoomsClick({0, kRoomHotSettings, -1});
    // The runner captures the local list, so it is removed as soon as the clicks are done.
    SetSpaceSettingsRunner(nullptr);
    EXPECT_EQ(shown, (Lines{GuidText(1), GuidText(1)}));
    const std::string strCaption = "SetSpaceCaption " + std::string(65, 'S');
    EXPECT_EQ(m_shell->m_rec.Calls(),
              (Lines{"SetViewMode 1", strCaption, "SetViewMode 1", strCaption}));
    // Both runs set the caption, so only this count shows the difference between a run with a
    // change and one without.
    Lines spaces = m_spaces->m_rec.Calls();
    EXPECT_EQ(std::count(spaces.begin(), spaces.end(), "HouseInfoPage"), 1)
        << "the house page only after a change";

    // The name minimises and enters; the page arrows page and redraw.
    RoomsClick({0, kRoomHotName, -1});
    EXPECT_EQ(m_nMinimized, 1);
    m_nRedraws = 0;
    RoomsClick({0, kRoomHotForward, -1});
    EXPECT_EQ(RoomsEntries().m_entries[0].m_nPage, 1);
    RoomsClick({0, kRoomHotBack, -1});
    RoomsClick({0, kRoomHotBack, -1});
    EXPECT_EQ(RoomsEntries().m_entries[0].m_nPage, 0);
    // Three arrow clicks give three redraws, though the last one was already at page 0 and moved
    // nothing: the redraw does not depend on whether the page changed.
    EXPECT_EQ(m_nRedraws, 3);
}

TEST_F(HouseWndTest, TheScrollLayoutClampsAndShowsTheBarsThatAreNeeded) {
    MakeEntries(10);  // 3 rows, 4 columns: 720 x 720
    // A cell is 180 by 240. The window holds 3 columns and 2 rows, and one more of each is counted
    // as visible because a scrolled position can show parts of it.
    CRoomsScroll s = RoomsRecalcLayout(540, 480, 0, 0);
    EXPECT_EQ(s.nTotalWidth, 720);
    EXPECT_EQ(s.nTotalHeight, 720);
    EXPECT_TRUE(s.bHorzBar);
    EXPECT_TRUE(s.bVertBar);
    EXPECT_EQ(s.nRangeX, 540);
    EXPECT_EQ(s.nRangeY, 480);
    EXPECT_EQ(s.nVisCols, 4);
    EXPECT_EQ(s.nVisRows, 3);
    // The window is larger than the grid on both axes. The horizontal position 900 is clamped to
    // the total width of 720 and -5 to 0; because the clamped x is not 0 the horizontal bar stays,
    // so the user can scroll back.
    s = RoomsRecalcLayout(800, 800, 900, -5);
    EXPECT_EQ(s.nScrollX, 720);
    EXPECT_EQ(s.nScrollY, 0);
    EXPECT_TRUE(s.bHorzBar) << "a scrolled window keeps its bar";
    EXPECT_FALSE(s.bVertBar);
    // An empty grid has one row but no columns, so its width and horizontal range are 0.
    MakeEntries(0);
    s = RoomsRecalcLayout(540, 480, 0, 0);
    EXPECT_EQ(s.nRangeX, 0);
    EXPECT_FALSE(s.bHorzBar);
}

TEST_F(HouseWndTest, TheCaptionNamesTheHouseTypeOnlyWhenBothAskForIt) {
    // First the caption with the setting absent, as the baseline for the second check.
    EXPECT_EQ(RoomsCaption(), "My spaces");
    RegPutString("Settings", "ShowHouseType", "1");
    EXPECT_EQ(RoomsCaption(), "My spaces") << "the user flag 0x40 is missing";
}

}  // namespace
