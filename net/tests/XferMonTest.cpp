// The transfer monitor's display-free part: the layout table, scrolling, and the nodes and items
// that notices and the job lists make, with the jobs' references counted.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/ports/ShellPort.h"
#include "net/HttpJob.h"
#include "net/XferMon.h"
#include "ui/toolkit/dialogs/ModalDlg.h"

namespace {

TEST(XferMonLayout, TheFirstRingTakesTheFourDirectionsThenTheDiagonals) {
    // The client area equals the canvas. Peers sit 100 from the centre (125, 125), first right,
    // up, left and down, with y growing downwards. The diagonals follow, then the eight directions
    // between. Offsets are cut to whole numbers: 100 * cos 45° = 70.7 gives 70, so x is 125 + 70 =
    // 195.
    const CXferMonLayout layout = XferMonLayout(16, 250, 250, 0, 0);
    const std::vector<CXferMonPoint> expected = {
        {225, 125}, {125, 25},  {25, 125}, {125, 225}, {195, 55},  {55, 55},
        {55, 195},  {195, 195}, {217, 87}, {163, 33},  {87, 33},   {33, 87},
        {33, 163},  {87, 217},  {163, 217}, {217, 163}};
    EXPECT_EQ(layout.positions, expected);
    EXPECT_EQ(layout.nCanvasWidth, 250);
    EXPECT_EQ(layout.nCanvasHeight, 250);
}

// The 17th peer opens the second ring at 1.5 times the spacing; the canvas grows once the
// peers' extent passes it, and every peer moves by half the growth.
TEST(XferMonLayout, TheSecondRingGrowsTheCanvasAndMovesEveryNode) {
    const CXferMonLayout seventeen = XferMonLayout(17, 250, 250, 0, 0);
    // The second ring starts on the right again: 125 + 1.5 * 100 = 275.
    EXPECT_EQ(seventeen.positions[16], (CXferMonPoint{275, 125}));
    // From x 25 to 275: an extent of exactly the canvas.
    EXPECT_EQ(seventeen.nCanvasWidth, 250);

    // Peers 18 and 19 go up and left of the centre, to (125, -25) and (-25, 125) before any move.
    // Across, the extent is 275 + 25 = 300, which is 50 more than the canvas, so every x moves by
    // 25. Down, it runs from -25 to 225, exactly 250, so no y moves.
    const CXferMonLayout nineteen = XferMonLayout(19, 100, 100, 0, 0);
    EXPECT_EQ(nineteen.nCanvasWidth, 300);  // x from -25 to 275
    EXPECT_EQ(nineteen.nCanvasHeight, 250);
    for (size_t i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(nineteen.positions[i].x, seventeen.positions[i].x + 25);
        EXPECT_EQ(nineteen.positions[i].y, seventeen.positions[i].y);
    }
    EXPECT_EQ(nineteen.positions[17], (CXferMonPoint{150, -25}));
    EXPECT_EQ(nineteen.positions[18], (CXferMonPoint{0, 125}));
}

// A client area larger than the canvas gets a negative scroll position of half the spare room,
// whatever position was passed in: (250 - 400) / 2 = -75. A side of equal length gives 0 and no
// bar. Each axis is settled on its own.
TEST(XferMonLayout, AClientAreaLargerThanTheCanvasCentresItWithoutABar) {
    struct Case {
        int32_t nWidth, nHeight, nScrollX, nScrollY;
        int32_t nExpectX, nExpectY;
        bool bHorz, bVert;
    };
    // The upper limit of the scroll position is the canvas size itself, not the canvas less the
    // client area, so 400 becomes 250; -5 becomes 0.
    for (const Case& c : {
             Case{400, 250, 7, 0, -75, 0, false, false},
             Case{400, 100, 7, 30, -75, 30, false, true},
             Case{100, 300, 30, 9, 30, -25, true, false},
             Case{100, 100, 400, -5, 250, 0, true, true},  // kept within the range
         }) {
        SCOPED_TRACE(testing::Message() << c.nWidth << "x" << c.nHeight);
        const CXferMonLayout layout = XferMonLayout(4, c.nWidth, c.nHeight, c.nScrollX, c.nScrollY);
        EXPECT_EQ(layout.nScrollX, c.nExpectX);
        EXPECT_EQ(layout.nScrollY, c.nExpectY);
        EXPECT_EQ(layout.bHorzBar, c.bHorz);
        EXPECT_EQ(layout.bVertBar, c.bVert);
    }
}

// A line moves by 1 and a page by 51: 10 + 51 = 61, 60 - 51 = 9. Results are kept from 0 to the
// given maximum of 250, so 240 + 51 stops at 250 and 20 - 51 at 0. Only thumb tracking uses
// nThumb, and it ignores the old position.
TEST(XferMonScroll, LinesPagesThumbsAndEnds) {
    struct Case {
        int nCode;
        int32_t nThumb, nPos, nExpect;
    };
    for (const Case& c : {Case{kScrollLineDown, 0, 10, 11}, Case{kScrollLineUp, 0, 0, 0},
                          Case{kScrollPageDown, 0, 10, 61}, Case{kScrollPageDown, 0, 240, 250},
                          Case{kScrollPageUp, 0, 60, 9}, Case{kScrollPageUp, 0, 20, 0},
                          Case{kScrollThumbTrack, 77, 10, 77}, Case{kScrollTop, 0, 99, 0},
                          Case{kScrollBottom, 0, 3, 250}}) {
        SCOPED_TRACE(c.nCode);
        EXPECT_EQ(XferMonScroll(c.nCode, c.nThumb, c.nPos, 250), c.nExpect);
    }
}

// A progress window that counts its closing and tells its closed-call.
class CRecordingProgress : public IXferProgressWindow {
public:
    explicit CRecordingProgress(std::function<void()> fnClosed) : m_fnClosed(std::move(fnClosed)) {}
    void BringToFront() override { ++m_nFronts; }
    void Close() override {
        ++m_nCloses;
        // The call stays set afterwards, so a second Close makes it again.
        if (m_fnClosed) m_fnClosed();
    }
    std::function<void()> m_fnClosed;
    int m_nFronts = 0;
    int m_nCloses = 0;
};

class XferMonModelTest : public ::testing::Test {
protected:
    // Models are locals of the test bodies and are gone by now, so a job still alive here means
    // that a reference was not given back.
    void TearDown() override { EXPECT_EQ(LiveXferJobs(), 0); }
    // A job held by the caller only (one reference, which the item takes over).
    static XferJob* Job() {
        XferJob* pJob = NewXferJob();
        pJob->m_nRefs = 1;
        return pJob;
    }
};

// Names are compared without regard to case, as the next test shows, so only the user and web bits
// keep these two apart.
TEST_F(XferMonModelTest, AUserAndAWebServerOfOneNameAreTwoNodes) {
    CXferMonModel model;
    model.AddItem("a", "file", Job(), kXferKindUser | kXferKindIn);
    model.AddItem("A", "/x", Job(), kXferKindHttp | kXferKindIn);
    ASSERT_EQ(model.Nodes().size(), 2u);
    EXPECT_EQ(model.Nodes()[0]->m_nKind, 9);
    EXPECT_EQ(model.Nodes()[1]->m_nKind, 10);
}

TEST_F(XferMonModelTest, TwoJobsOfOnePeerShareANodeThatGoesWithTheLast) {
    CXferMonModel model;
    XferJob* pGet = Job();
    XferJob* pSend = Job();
    pGet->m_nRefs += 1;  // the test looks at both after the model dropped them
    pSend->m_nRefs += 1;
    model.AddItem("Bob", "get.txt", pGet, kXferKindUser | kXferKindIn);
    model.AddItem("bob", "send.txt", pSend, kXferKindUser | kXferKindOut);
    ASSERT_EQ(model.Nodes().size(), 1u);
    // Refers into the model and is valid only while the node has an item left.
    const XferMonNode& node = *model.Nodes()[0];
    // The node keeps the spelling of the job that made it.
    EXPECT_EQ(node.m_strName, "Bob");
    // A node's kind gathers the bits of its items: 9 from the get and 5 from the send make 13.
    EXPECT_EQ(node.m_nKind, kXferKindUser | kXferKindIn | kXferKindOut);
    ASSERT_EQ(node.m_items.size(), 2u);
    EXPECT_EQ(node.m_items.front()->m_strText, "get.txt");
    EXPECT_EQ(node.m_items.back()->m_strText, "send.txt");

    // Notices that match nothing change nothing: another name, no shared kind bit, another job.
    XferJob* pOther = Job();
    // Removal needs all three to fit: the name, at least one common kind bit and the very same
    // job. Each notice here fails in exactly one of them.
    for (const CXferNotice& notice : {CXferNotice{"carl", "", pGet, kXferKindUser},
                                      CXferNotice{"bob", "", pGet, kXferKindHttp},
                                      CXferNotice{"bob", "", pOther, kXferKindUser}}) {
        EXPECT_FALSE(model.RemoveItem(notice));
        EXPECT_EQ(model.Nodes().size(), 1u);
        EXPECT_EQ(model.Nodes()[0]->m_items.size(), 2u);
    }
    // The model never took this job over, so the test's reference is the only one.
    ReleaseXferJob(pOther);

    // The notice carries an empty item text although the item shows "get.txt": the text plays no
    // part in the match. The name is matched without regard to case.
    EXPECT_TRUE(model.RemoveItem({"BOB", "", pGet, kXferKindUser}));
    EXPECT_EQ(pGet->m_nRefs, 1) << "the item's reference went with it";
    // One item is left, so the node stays; removing the second takes the node with it.
    ASSERT_EQ(model.Nodes().size(), 1u);
    EXPECT_TRUE(model.RemoveItem({"bob", "", pSend, kXferKindUser}));
    EXPECT_TRUE(model.Nodes().empty());
    // These are the extra references taken at the start, and giving them back frees both jobs.
    ReleaseXferJob(pGet);
    ReleaseXferJob(pSend);
}

TEST_F(XferMonModelTest, TheFillTakesTheListsJobsWithTheirCollectedReferences) {
    XferJob* pClientGet = NewXferJob();
    pClientGet->m_nGet = 1;
    pClientGet->m_strPeerNick = "host";
    pClientGet->m_strFile = "by-name.txt";
    // A job with a handle shows its m_strTarget, where the get by name above shows m_strFile. With
    // no peer name set, its node is named after m_strUser.
    XferJob* pClientHandle = NewXferJob();
    pClientHandle->m_nGet = 1;
    pClientHandle->m_nHandle = 4;
    pClientHandle->m_strUser = "alice";
    pClientHandle->m_strTarget = "C:\\in\\handle.txt";
    XferJob* pServer = NewXferJob();
    pServer->m_nDirection = 1;
    pServer->m_strUser = "bob";
    pServer->m_strFile = "served.txt";
    auto* pHttp = new HttpJob;
    pHttp->m_strLabel = pHttp->m_strPeerNick = "example";
    pHttp->m_strObject = pHttp->m_strFile = "/a.txt";
    AddXFClientJob(pClientGet);
    AddXFClientJob(pClientHandle);
    AddXFServerJob(pServer);
    AddHttpJob(pHttp);
    {
        // The inner scope ends the model while the test still runs, after the lists have let the
        // jobs go, so the items hold the last references.
        CXferMonModel model;
        model.Fill();
        struct Expect {
            const char* pszName;
            int32_t nKind;
            const char* pszText;
        };
        // The fill takes web jobs first, then client jobs, then server jobs. Within a list the
        // newest comes first, so alice, added after host, stands before it.
        const std::vector<Expect> expected = {{"example", 10, "/a.txt"},
                                              {"alice", 9, "C:\\in\\handle.txt"},
                                              {"host", 9, "by-name.txt"},
                                              {"bob", 5, "served.txt"}};
        ASSERT_EQ(model.Nodes().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            const XferMonNode& node = *model.Nodes()[i];
            EXPECT_EQ(node.m_strName, expected[i].pszName);
            EXPECT_EQ(node.m_nKind, expected[i].nKind);
            ASSERT_EQ(node.m_items.size(), 1u);
            EXPECT_EQ(node.m_items.front()->m_strText, expected[i].pszText);
        }
        // Collecting already counted a reference for the item, which takes it over; a third here
        // would mean that the fill added one of its own and leaked it.
        EXPECT_EQ(pServer->m_nRefs, 2) << "the list's and the item's";
        DelXFClientJob(pClientGet);
        DelXFClientJob(pClientHandle);
        DelXFServerJob(pServer);
        DelHttpJob(pHttp);
        EXPECT_EQ(LiveXferJobs(), 4) << "the items keep the jobs";
    }
}

// Closing the monitor with a progress window open: the window closes, the job is released.
TEST_F(XferMonModelTest, AnItemClosesItsProgressWindowAndReleasesItsJobWhenItGoes) {
    // Declared outside the model's scope so that the closes can still be counted after the item is
    // gone.
    std::shared_ptr<CRecordingProgress> pWindow;
    {
        CXferMonModel model;
        XferMonItem& item = model.AddItem("h", "/a", Job(), 10);
        // The callback must not hold a plain pointer to the item, since the window can outlive it.
        // Once the item is gone the lock fails and the callback does nothing.
        std::weak_ptr<XferMonItem*> self = item.m_pSelf;
        pWindow = std::make_shared<CRecordingProgress>([self] {
            if (auto p = self.lock(); p && *p) (*p)->m_pProgress.reset();
        });
        item.m_pProgress = pWindow;
        // The user closing the window clears the item's field.
        pWindow->Close();
        EXPECT_EQ(item.m_pProgress, nullptr);
        // The same window is put back so that the end of the scope finds one open and has to close
        // it.
        item.m_pProgress = pWindow;
    }
    // One close by hand and one by the item as the model went.
    EXPECT_EQ(pWindow->m_nCloses, 2);
}

TEST_F(XferMonModelTest, TheLayoutPlacesTheNodesAndTheHitAreaFindsThem) {
    CXferMonModel model;
    model.AddItem("a", "x", Job(), 9);
    model.AddItem("b", "y", Job(), 9);
    // Two peers take the first ring's right and upper places, (225, 125) and (125, 25). The model
    // also keeps the scroll position of the layout: (250 - 400) / 2 = -75.
    model.Layout(400, 500);
    EXPECT_EQ(model.Nodes()[0]->m_nX, 225);
    EXPECT_EQ(model.Nodes()[1]->m_nY, 25);
    EXPECT_EQ(model.m_nScrollX, -75);
    // Painting normally sets the hit area; nothing is painted here, so it is filled in by hand as
    // left, top, right, bottom.
    model.Nodes()[1]->m_rcHit = {10, 20, 30, 40};
    EXPECT_EQ(model.NodeAt(15, 25), model.Nodes()[1].get());
    // The right edge is outside: x 30 misses an area that ends at 30.
    EXPECT_EQ(model.NodeAt(30, 25), nullptr);
}

}  // namespace
