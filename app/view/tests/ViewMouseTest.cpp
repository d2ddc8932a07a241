// The view's mouse over recording services: when a press becomes a drag, the double click's
// reuse of the click's pick (the clock injected), what a click on each kind of item does, the
// drag's rights, edge zones and drops, and the button handlers' switches and hooks.
#include "app/view/ViewMouse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/view/ViewPort.h"
#include "app/view/tests/ViewMouseFake.h"
#include "base/ports/ShellPort.h"

namespace {

using viewtest::CFakeGroup;

// Positions are compared as text, such as "10 0 20", which keeps the expectations short and shows
// the whole vector on a failure.
std::string P(const CVector& v) {
    char sz[64];
    std::snprintf(sz, sizeof(sz), "%g %g %g", v.x, v.y, v.z);
    return sz;
}

size_t ViewMouseCount(const std::vector<std::string>& calls, const std::string& strPrefix) {
    // rfind with position 0 can match at the start alone, so this counts lines that begin with the
    // prefix. "Step" therefore covers StepForward and StepBackward together.
    return size_t(std::count_if(calls.begin(), calls.end(),
                                [&](const std::string& s) { return s.rfind(strPrefix, 0) == 0; }));
}

class ViewMouse : public ::testing::Test {
protected:
    // Whatever point a drag starts from, the item found there is m_group. Its number of 120 makes
    // it a thing; numbers below 100 are furniture in these tests.
    ViewMouse() { m_s.item = CViewPick{2, &m_group, {}}; }
    // A press on a movable thing under the grab cursor starts its drag.
    void StartDrag(int32_t x, int32_t y) {
        m_s.cursor = EViewCursor::Grab;
        m_mouse.OnLButtonDown(0, x, y);
        // A failed ASSERT leaves just this helper, and the calling test runs on.
        ASSERT_EQ(m_mouse.Dragged(), &m_group);
    }

    viewtest::CMouseServicesFake m_s;
    CViewMouse m_mouse{m_s};
    CFakeGroup m_group{120, false, false, {10, 0, 20}};
};

TEST_F(ViewMouse, APressBecomesADragOnlyBeyondFourPixels) {
    struct Case {
        int32_t dx, dy;
        bool bDrag;
    };
    // Each axis is measured alone: {-4, 4} is about 5.7 pixels away in a straight line and still
    // no drag, while 5 pixels on one axis are enough.
    for (auto [dx, dy, bDrag] : std::initializer_list<Case>{
             {3, 0, false}, {-4, 4, false}, {0, -3, false}, {5, 0, true}, {0, -5, true}}) {
        SCOPED_TRACE(std::to_string(dx) + " " + std::to_string(dy));
        CViewMouse mouse(m_s);
        // Under the normal cursor the press itself starts nothing, so a drag seen below must come
        // from the move.
        m_s.cursor = EViewCursor::Normal;
        mouse.OnLButtonDown(0, 100, 100);
        // The lines of the press are thrown away, so the counts below belong to the move.
        m_s.Take();
        mouse.OnMouseMove(0, 100 + dx, 100 + dy);
        EXPECT_EQ(mouse.Dragged() != nullptr, bDrag);
        const std::vector<std::string> calls = m_s.Take();
        // The thing is looked up where the button went down: for {5, 0} at 100 100 and not at 105
        // 100. Otherwise a quick move could grab a neighbour.
        EXPECT_EQ(ViewMouseCount(calls, "ItemUnderCursor 100 100"), bDrag ? 1u : 0u)
            << "the drag starts at the press point";
        EXPECT_EQ(ViewMouseCount(calls, "Capture"), bDrag ? 1u : 0u);
        EXPECT_EQ(ViewMouseCount(calls, "StartTimer 1947 100"), bDrag ? 1u : 0u);
        // Ends the drag without a drop, so m_group keeps its place for the next case.
        mouse.StopTracking(&m_group);
    }
}

TEST_F(ViewMouse, NoDragWhileThingsAreLockedOrForAFixedThing) {
    m_s.bLocked = true;
    m_mouse.OnLButtonDown(0, 100, 100);
    m_mouse.OnMouseMove(0, 120, 100);
    EXPECT_EQ(m_mouse.Dragged(), nullptr);
    m_s.bLocked = false;
    m_group.bFixed = true;
    // The lock is off and the thing is fixed now, so this move of the same press has a reason of
    // its own to start nothing.
    m_mouse.OnMouseMove(0, 130, 100);
    EXPECT_EQ(m_mouse.Dragged(), nullptr);
}

TEST_F(ViewMouse, ADoubleClickWithin300MsReusesTheClicksPick) {
    struct Case {
        uint32_t nAfter;
        size_t nPicks;
    };
    // The limit includes 300 itself. One pick in all means that the double click made none; two
    // mean that it looked again.
    for (auto [nAfter, nPicks] : std::initializer_list<Case>{{250, 1}, {300, 1}, {350, 2}}) {
        SCOPED_TRACE(nAfter);
        m_s.pick = CViewPick{4, nullptr, {50, 0, 60}};
        m_s.nNow = 1000;
        m_mouse.ClickWalk(10, 20, false);
        m_s.nNow = 1000 + nAfter;
        // The scene's answer changes between the two clicks, so the walk's target tells which pick
        // was used: 50 0 60 is the click's, 70 0 80 a new one.
        m_s.pick = CViewPick{4, nullptr, {70, 0, 80}};
        m_mouse.DoubleClickWalk(10, 20, true);
        const std::vector<std::string> calls = m_s.Take();
        EXPECT_EQ(ViewMouseCount(calls, "PickPoint"), nPicks);
        // The reuse covers the point alone. The walk starts at the time of the double click, so
        // 250 ms later the line says "start 1250".
        EXPECT_EQ(calls.back(), nPicks == 1 ? "WalkTo 50 0 60 heading none start " +
                                                  std::to_string(1000 + nAfter) + " run"
                                            : "WalkTo 70 0 80 heading none start " +
                                                  std::to_string(1000 + nAfter) + " run");
    }
}

TEST_F(ViewMouse, AClickOnEachKindOfItem) {
    // The numbers choose the path: furniture with 5 has its click routine asked, a thing with 100
    // does not.
    CFakeGroup owner, other, furniture{5}, thing{100};
    m_s.pOwner = &owner;
    struct Case {
        const char* name;
        CViewPick pick;
        std::optional<bool> actorVerdict, furnVerdict;
        std::vector<std::string> expect;
    };
    // The pick's first number is its kind: 1 an actor, 2 a group, 4 the floor, 6 the panorama. A
    // FALSE from a click routine ends the click there, while an empty answer does not keep
    // furniture from being walked to. A coordinate beyond 1e10 in either direction counts as no
    // hit.
    const std::vector<Case> cases = {
        {"the floor",
         {4, nullptr, {1, 0, 2}},
         {},
         {},
         {"PickPoint 7 8", "WalkTo 1 0 2 heading none start 1000 run"}},
        {"the owner turns to the camera",
         {1, &owner, {3, 0, 4}},
         {},
         {},
         {"PickPoint 7 8", "ActorClick", "FaceCamera"}},
        {"another actor is walked to",
         {1, &other, {3, 0, 4}},
         true,
         {},
         {"PickPoint 7 8", "ActorClick", "WalkTo 3 0 4 heading none start 1000 run"}},
        {"an actor's click routine answers FALSE",
         {1, &other, {3, 0, 4}},
         false,
         {},
         {"PickPoint 7 8", "ActorClick"}},
        {"furniture's routine answers FALSE",
         {2, &furniture, {5, 0, 6}},
         {},
         false,
         {"PickPoint 7 8", "FurnClick"}},
        {"furniture without the routine",
         {2, &furniture, {5, 0, 6}},
         {},
         {},
         {"PickPoint 7 8", "FurnClick", "WalkTo 5 0 6 heading none start 1000 run"}},
        {"a thing asks no furniture routine",
         {2, &thing, {5, 0, 6}},
         {},
         false,
         {"PickPoint 7 8", "WalkTo 5 0 6 heading none start 1000 run"}},
        {"beyond 1e10 is a miss", {4, nullptr, {2e10f, 0, 1}}, {}, {}, {"PickPoint 7 8"}},
        {"beyond -1e10 in z", {4, nullptr, {1, 0, -2e10f}}, {}, {}, {"PickPoint 7 8"}},
        {"the panorama: the floor at the frame's bottom",
         {6, nullptr, {9, 9, 9}},
         {},
         {},
         {"PickPoint 7 8", "PickPoint 7 479", "WalkTo 11 0 12 heading none start 1000 run"}},
    };
    // Set for all cases, yet just the panorama asks for it: its click looks again at the same x in
    // row 479 and walks to the floor found there.
    m_s.bottomPick = CViewPick{4, nullptr, {11, 0, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_s.pick = c.pick;
        m_s.actorVerdict = c.actorVerdict;
        m_s.furnVerdict = c.furnVerdict;
        m_mouse.ClickWalk(7, 8, true);
        EXPECT_EQ(m_s.Take(), c.expect);
    }
    m_s.pick = CViewPick{6, nullptr, {}};
    m_s.bottomPick.reset();
    m_mouse.ClickWalk(7, 8, false);
    // Just the walks are counted, since the picks are recorded whether or not they find something.
    EXPECT_EQ(ViewMouseCount(m_s.Take(), "WalkTo"), 0u) << "the panorama with nothing below";
    m_s.bOwner = false;
    m_s.pick = CViewPick{4, nullptr, {1, 0, 2}};
    m_mouse.ClickWalk(7, 8, false);
    // Without an own actor the click ends before the pick, so the list is empty and not merely
    // free of walks.
    EXPECT_TRUE(m_s.Take().empty()) << "nothing without an own actor";
}

TEST_F(ViewMouse, ADoubleClickOnTheOwnerStepsForwardAndTheSceneDecidesTheRest) {
    CFakeGroup owner;
    m_s.pOwner = &owner;
    m_s.pick = CViewPick{1, &owner, {}};
    m_mouse.DoubleClickWalk(1, 2, false);
    EXPECT_EQ(m_s.Take(),
              (std::vector<std::string>{"PickPoint 1 2", "ActorDblClick", "StepForward"}));
    // From 1000 to 5000 is far beyond the 300 ms in which an earlier pick could be used again.
    m_s.nNow = 5000;
    m_s.pick = CViewPick{6, nullptr, {}};
    m_mouse.DoubleClickWalk(1, 2, false);
    EXPECT_EQ(m_s.Take(), (std::vector<std::string>{"PickPoint 1 2"})) << "the panorama";
    m_s.pick = CViewPick{4, nullptr, {3, 0, 4}};
    // A refusal from the scene drops the walk, so the list ends with the question itself.
    m_s.bExamineAccepts = false;
    m_mouse.DoubleClickWalk(1, 2, false);
    EXPECT_EQ(m_s.Take(), (std::vector<std::string>{"PickPoint 1 2", "ExamineTarget"}))
        << "the scene used the target itself";
}

TEST_F(ViewMouse, ClickUseFiresLinksUsesFeaturesAndTeleportsInsideARegion) {
    CFakeGroup linked{5, false, true}, plain{5};
    struct Case {
        const char* name;
        CViewPick pick;
        int32_t nFeatureType;
        bool bRegion;
        std::vector<std::string> expect;
    };
    // The link comes before the teleport: both objects lie in a region, and the linked one fires
    // without moving the owner. A teleport line shows x and z, so {3, 0, 4} reads "Teleport 3 4".
    // Of the room features just type 3 is used.
    const std::vector<Case> cases = {
        {"a link fires", {2, &linked, {1, 0, 1}}, 3, true, {"FireLink"}},
        {"a plain object in a region", {2, &plain, {1, 0, 2}}, 3, true, {"Teleport 1 2"}},
        {"the floor in a region", {4, nullptr, {3, 0, 4}}, 3, true, {"Teleport 3 4"}},
        {"the floor outside every region", {4, nullptr, {3, 0, 4}}, 3, false, {}},
        {"the floor beyond 1e10", {4, nullptr, {3e10f, 0, 4}}, 3, true, {}},
        {"a room feature of type 3", {3, &plain, {}}, 3, true, {"UseFeature"}},
        {"a room feature of another type", {3, &plain, {}}, 2, true, {}},
        {"a wall", {5, nullptr, {}}, 3, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_s.pick = c.pick;
        m_s.nFeatureType = c.nFeatureType;
        m_s.bRegion = c.bRegion;
        m_mouse.ClickUse(5, 6);
        std::vector<std::string> calls = m_s.Take();
        // ClickUse picks first in all of these cases, so the first line is the pick and is dropped
        // before comparing. The erase needs that line to exist.
        calls.erase(calls.begin());
        EXPECT_EQ(calls, c.expect);
    }
}

TEST_F(ViewMouse, DroppingThreePixelsFromTheStartChangesNothing) {
    StartDrag(100, 100);
    m_s.Take();
    // Three pixels across and two down stay within the press's tolerance, so the thing does not
    // even follow the cursor.
    m_mouse.OnMouseMove(0, 103, 102);
    m_mouse.OnLButtonUp(0, 103, 102);
    const std::vector<std::string> calls = m_s.Take();
    EXPECT_EQ(ViewMouseCount(calls, "TempDrag"), 0u);
    EXPECT_EQ(ViewMouseCount(calls, "DropAt"), 0u);
    EXPECT_EQ(ViewMouseCount(calls, "ReturnToStart"), 0u);
    // The drag has begun all the same, so its capture and its sample timer must be given back
    // although nothing moved.
    EXPECT_EQ(ViewMouseCount(calls, "Release"), 1u);
    EXPECT_EQ(ViewMouseCount(calls, "KillTimer 1947"), 1u);
    EXPECT_EQ(P(m_group.pos), "10 0 20");
    EXPECT_EQ(m_mouse.Dragged(), nullptr);
    // The last dragged thing is still known after the drag has ended, when Dragged() is already
    // null.
    EXPECT_EQ(m_mouse.LastDragged(), &m_group);

    // Away and back again: the thing goes back to where it was.
    StartDrag(100, 100);
    // Fifty pixels away the thing has really moved, so a release 2 and 1 pixels from the press
    // needs an explicit return, unlike the first part of the test.
    m_mouse.OnMouseMove(0, 150, 150);
    m_mouse.OnLButtonUp(0, 102, 101);
    EXPECT_EQ(ViewMouseCount(m_s.Take(), "ReturnToStart"), 1u);
    EXPECT_EQ(P(m_group.pos), "10 0 20");
}

TEST_F(ViewMouse, ADropMovesTheObjectOrPutsItBack) {
    struct Case {
        const char* name;
        bool bHook, bDrop, bThrow;
        int32_t x;
        std::vector<std::string> expect;
    };
    // The order holds on all paths: the button hook first, then the capture is released before any
    // drop, and the sample timer is stopped last, even after an exception. Outside the view the
    // thing is offered to the outside and then returned, and the drag hook is not asked.
    const std::vector<Case> cases = {
        {"dropped",
         true,
         true,
         false,
         300,
         {"ButtonHook 1 0 300 200", "Release", "DragHook 300 200", "DropAt 300 200",
          "KillTimer 1947"}},
        {"the drop fails",
         true,
         false,
         false,
         300,
         {"ButtonHook 1 0 300 200", "Release", "DragHook 300 200", "DropAt 300 200",
          "ReturnToStart", "KillTimer 1947"}},
        {"the drag hook refuses",
         false,
         true,
         false,
         300,
         {"ButtonHook 1 0 300 200", "Release", "DragHook 300 200", "ReturnToStart",
          "KillTimer 1947"}},
        {"outside the view",
         true,
         true,
         false,
         700,
         {"ButtonHook 1 0 700 200", "Release", "DragOut 700 200 from 100 100", "ReturnToStart",
          "KillTimer 1947"}},
        {"an exception",
         true,
         true,
         true,
         300,
         {"ButtonHook 1 0 300 200", "Release", "DragHook 300 200", "DropAt 300 200",
          "Trace C V::DD\n", "KillTimer 1947"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases leave the thing elsewhere, the first one at 300 1 200, so the start is set
        // anew.
        m_group.pos = {10, 0, 20};
        m_s.bDragHookGoesOn = c.bHook;
        m_s.bDropWorks = c.bDrop;
        m_s.bThrowOnDrop = c.bThrow;
        StartDrag(100, 100);
        // This step puts the thing at 300 0 200, so a return to 10 0 20 is a real change and not
        // the untouched start.
        m_mouse.OnMouseMove(0, 300, 200);
        m_s.Take();
        m_mouse.OnLButtonUp(0, c.x, 200);
        EXPECT_EQ(m_s.Take(), c.expect);
        EXPECT_EQ(m_mouse.Dragged(), nullptr) << "the drag ends on every path";
        // After the throw neither a drop nor a return has set the position, so it is not checked.
        if (c.bThrow) continue;
        // The height of 1 marks a real drop. The release at x = 700 lies outside the 640 wide
        // client area, so it leads back to the start as well.
        EXPECT_EQ(P(m_group.pos), c.bHook && c.bDrop && c.x == 300 ? "300 1 200" : "10 0 20");
    }
}

// A thing released outside the view goes to the window there as its file and always back to its
// start; when no window took it, its action dialog follows once the drag has ended.
TEST_F(ViewMouse, AThingDroppedOutsideGoesOutAsItsFileOrToItsActionDialog) {
    m_group.nNumber = 100;
    for (bool bTaken : {true, false}) {
        SCOPED_TRACE(bTaken);
        m_group.pos = {10, 0, 20};
        m_s.bDragOutTaken = bTaken;
        StartDrag(100, 100);
        m_mouse.OnMouseMove(0, 300, 200);
        m_s.Take();
        m_mouse.OnLButtonUp(0, 700, 200);
        std::vector<std::string> expect = {"ButtonHook 1 0 700 200", "Release",
                                           "DragOut 700 200 from 100 100", "ReturnToStart",
                                           "KillTimer 1947"};
        // The dialog comes after KillTimer, so the drag's capture and timer are already gone when
        // it opens.
        if (!bTaken) expect.push_back("ShowDropAction");
        EXPECT_EQ(m_s.Take(), expect);
        EXPECT_EQ(P(m_group.pos), "10 0 20");
    }
}

// The desktop's drag only starts while the button is held: a thing that reaches another program
// leaves at once and goes back; the release that follows belongs to that drag. Over a window of
// this program, furniture, or with the button up nothing leaves before the release.
TEST_F(ViewMouse, AThingOverAnotherProgramLeavesWhileTheButtonIsHeld) {
    // The client area ends at 640, so x = 700 is outside the view but still over this program, and
    // x = 850 is over another one.
    m_s.desktopFrom = 800;
    struct Case {
        const char* name;
        int32_t nNumber;
        int32_t x;
        bool bLeavesAtOnce;
    };
    const Case cases[] = {
        {"a thing over another program", 100, 850, true},
        {"a thing over a window of this program", 100, 700, false},
        {"furniture over another program", 20, 850, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_group.nNumber = c.nNumber;
        m_group.pos = {10, 0, 20};
        StartDrag(100, 100);
        // A first move inside the view displaces the thing, so the return checked below is
        // visible.
        m_mouse.OnMouseMove(0, 300, 200);
        m_s.Take();
        m_mouse.OnMouseMove(0, c.x, 200);
        const std::vector<std::string> calls = m_s.Take();
        const bool bOut =
            std::find(calls.begin(), calls.end(),
                      "DragOut " + std::to_string(c.x) + " 200 from 100 100") != calls.end();
        EXPECT_EQ(bOut, c.bLeavesAtOnce);
        EXPECT_EQ(m_mouse.Dragged() == nullptr, c.bLeavesAtOnce);
        if (c.bLeavesAtOnce) {
            EXPECT_EQ(P(m_group.pos), "10 0 20");
            // The button counts as up although no release has arrived, as the outgoing drag has
            // used up the press. Otherwise the next move could start a drag again.
            EXPECT_FALSE(m_mouse.LeftButton());
            m_mouse.OnMouseMove(0, 300, 200);
            EXPECT_EQ(m_mouse.Dragged(), nullptr) << "no second drag without a press";
            m_mouse.OnLButtonUp(0, c.x, 200);
            // The late release may leave other lines, such as the button hook's, but it must not
            // send the thing out a second time.
            for (const std::string& line : m_s.Take())
                EXPECT_EQ(line.rfind("DragOut", 0), std::string::npos) << line;
            continue;
        }
        // In the other two cases the drag is still running and ends with the ordinary release.
        m_mouse.OnLButtonUp(0, c.x, 200);
        EXPECT_EQ(m_mouse.Dragged(), nullptr);
    }
    // Untaken, the action dialog follows once the drag has ended.
    m_group.nNumber = 100;
    m_s.bDragOutTaken = false;
    StartDrag(100, 100);
    m_mouse.OnMouseMove(0, 300, 200);
    m_s.Take();
    m_mouse.OnMouseMove(0, 850, 200);
    const std::vector<std::string> calls = m_s.Take();
    // back() on an empty vector is undefined, so the test stops here when nothing was recorded.
    ASSERT_FALSE(calls.empty());
    // No release was sent, so the dialog follows the outgoing drag itself.
    EXPECT_EQ(calls.back(), "ShowDropAction");
}

TEST_F(ViewMouse, AVisitorMovesFurnitureOnlyWithTheHostsRight) {
    m_s.bVisiting = true;
    struct Case {
        const char* name;
        int32_t nNumber;
        uint32_t nRights;
        bool bMoves;
        EViewCursor cursor;
    };
    // For a visitor 99 and 100 lie on either side of the border between furniture and things. A
    // thing stays put even with the right 0x200 and shows the refusing cursor; furniture needs
    // that right to move, but keeps the normal cursor without it.
    for (auto [name, nNumber, nRights, bMoves, cursor] : std::initializer_list<Case>{
             {"a thing without the right", 100, 0, false, EViewCursor::NotAllowed},
             {"a thing with the right", 100, 0x200, false, EViewCursor::NotAllowed},
             {"furniture without the right", 99, 0, false, EViewCursor::Normal},
             {"furniture with the right", 99, 0x200, true, EViewCursor::Normal}}) {
        SCOPED_TRACE(name);
        // The record is overwritten in place, so its address, which the item pick holds, stays the
        // same.
        m_group = {nNumber, false, false, {10, 0, 20}};
        m_s.nHostRights = nRights;
        StartDrag(100, 100);
        // StartDrag writes the grab cursor into the field directly, so the last entry of this list
        // was set by the mouse.
        EXPECT_EQ(m_s.cursors.back(), cursor) << "at the drag's start";
        m_mouse.OnMouseMove(0, 300, 200);
        EXPECT_EQ(m_s.cursors.back(), cursor) << "while dragging";
        m_mouse.OnLButtonUp(0, 300, 200);
        const std::vector<std::string> calls = m_s.Take();
        EXPECT_EQ(ViewMouseCount(calls, "TempDrag"), bMoves ? 1u : 0u);
        EXPECT_EQ(ViewMouseCount(calls, "DropAt"), bMoves ? 1u : 0u);
        if (!bMoves) {
            EXPECT_EQ(P(m_group.pos), "10 0 20") << "it stays where it was";
        }
    }
}

TEST_F(ViewMouse, AVisitorsThingDroppedOnTheOwnActorIsTaken) {
    m_s.bVisiting = true;
    m_s.bOnOwnActor = true;
    m_group.nNumber = 100;
    StartDrag(100, 100);
    // The thing is taken without the host's right, which is 0 here: the refusal to move things
    // does not cover picking one up this way.
    m_mouse.OnLButtonUp(0, 300, 200);
    EXPECT_EQ(ViewMouseCount(m_s.Take(), "Inventory"), 1u);
}

TEST_F(ViewMouse, RestingInTheBottomZoneStepsBackOnEveryTick) {
    StartDrag(300, 200);
    m_s.Take();
    // Ten pixels above the lower end of the 480 high client area. The first step comes at once,
    // and the timer brings the following ones.
    m_mouse.OnMouseMove(0, 300, 470);
    EXPECT_EQ(m_mouse.EdgeMove(), EEdgeMove::Backward);
    EXPECT_EQ(m_s.Take(), (std::vector<std::string>{"StepBackward", "StartTimer 1949 100",
                                                    "TempDrag 300 470"}));
    // The ticks are sent by hand and the mouse does not move, so each step here comes from the
    // timer alone.
    for (int i = 0; i < 3; ++i) m_mouse.OnTimer(kEdgeMoveTimer);
    EXPECT_EQ(m_s.Take(),
              (std::vector<std::string>{"StepBackward", "StepBackward", "StepBackward"}));
    // Leaving the zone must stop the timer, or the owner would go on stepping back.
    m_mouse.OnMouseMove(0, 300, 300);
    EXPECT_EQ(ViewMouseCount(m_s.Take(), "KillTimer 1949"), 1u);
    EXPECT_EQ(m_mouse.EdgeMove(), EEdgeMove::None);

    struct Case {
        int32_t x, y;
        EEdgeMove edge;
    };
    // The cursor goes from one zone straight to the next, so the edge move must change without a
    // stop in the middle. The last point checks that it ends again.
    for (auto [x, y, edge] : std::initializer_list<Case>{{5, 200, EEdgeMove::Left},
                                                         {630, 200, EEdgeMove::Right},
                                                         {300, 10, EEdgeMove::Forward},
                                                         {320, 220, EEdgeMove::None}}) {
        m_mouse.OnMouseMove(0, x, y);
        EXPECT_EQ(m_mouse.EdgeMove(), edge) << x << " " << y;
    }
}

TEST_F(ViewMouse, NoEdgeMoveInStageModeOrForAFastCursor) {
    StartDrag(300, 200);
    // The point is the same as in the bottom zone test, so the stage mode alone makes the
    // difference.
    m_s.bStage = true;
    m_mouse.OnMouseMove(0, 300, 470);
    EXPECT_EQ(m_mouse.EdgeMove(), EEdgeMove::None);
    m_s.bStage = false;
    // 3 pixels in a sample: (3 + 0) x 1024 / 100 = 30.
    m_s.at = CUIPoint{103, 100};
    m_mouse.OnTimer(kDragSampleTimer);
    m_mouse.OnMouseMove(0, 300, 471);
    EXPECT_EQ(m_mouse.EdgeMove(), EEdgeMove::None);
    // A sample is measured against the one before it, so 103 to 105 is 2 pixels: 2 x 1024 / 100 =
    // 20 in whole numbers. The limit lies somewhere between this and the 30 above.
    m_s.at = CUIPoint{105, 100};
    m_mouse.OnTimer(kDragSampleTimer);
    m_mouse.OnMouseMove(0, 300, 472);
    EXPECT_EQ(m_mouse.EdgeMove(), EEdgeMove::Backward) << "2 pixels: 20";
}

TEST_F(ViewMouse, StopTrackingEndsOnlyThatObjectsDrag) {
    CFakeGroup other;
    StartDrag(100, 100);
    m_s.Take();
    // The call names an object that is not being dragged, so it must leave the running drag alone.
    m_mouse.StopTracking(&other);
    EXPECT_EQ(m_mouse.Dragged(), &m_group);
    // Enters the bottom zone so that the edge timer runs too, and the end of the drag has two
    // timers to stop.
    m_mouse.OnMouseMove(0, 300, 470);
    m_mouse.StopTracking(&m_group);
    EXPECT_EQ(m_mouse.Dragged(), nullptr);
    const std::vector<std::string> calls = m_s.Take();
    EXPECT_EQ(ViewMouseCount(calls, "Release"), 1u);
    EXPECT_EQ(ViewMouseCount(calls, "KillTimer 1947"), 1u);
    EXPECT_EQ(ViewMouseCount(calls, "KillTimer 1949"), 1u);
    // A tick that was already on its way may still arrive after the stop, and it must not move the
    // owner.
    m_mouse.OnTimer(kEdgeMoveTimer);
    EXPECT_EQ(ViewMouseCount(m_s.Take(), "Step"), 0u);
}

TEST_F(ViewMouse, APendingHandOverIsOfferedWhenTheDragEnds) {
    CFakeGroup given{120}, refused{104};
    // Just the address is used as the actor; the recording service does not look at it.
    int actor = 0;
    // Number 120 is offered and 104 is not, so the number of the pending thing decides and not the
    // drag that happens to end.
    for (auto [pThing, nShown] : {std::pair{&given, 1u}, std::pair{&refused, 0u}}) {
        StartDrag(100, 100);
        m_mouse.SetPendingHandOver(pThing, &actor);
        m_mouse.OnLButtonUp(0, 300, 200);
        EXPECT_EQ(ViewMouseCount(m_s.Take(), "ShowHandOver"), nShown);
    }
    StartDrag(100, 100);
    m_mouse.SetPendingHandOver(&given, &actor);
    // The pending thing is not the dragged one, so this clears the hand-over while the drag of
    // m_group goes on to its release. Without it the pointer of a deleted thing would be offered.
    m_mouse.StopTracking(&given);
    m_mouse.OnLButtonUp(0, 300, 200);
    EXPECT_EQ(ViewMouseCount(m_s.Take(), "ShowHandOver"), 0u) << "a deleted thing is not offered";
}

TEST_F(ViewMouse, TheSwitchesAndTheButtonHook) {
    m_s.pick = CViewPick{4, nullptr, {1, 0, 2}};
    struct Case {
        const char* name;
        bool bInactive, bFailed, bHtml, bHook;
        std::vector<std::string> expect;
    };
    // The switches come before the hook: an inactive scene, a failed entry and HTML mode each end
    // the press before the script is asked. In the hook line the first 1 is the left button and
    // the second 1 the press.
    const std::vector<Case> cases = {
        {"inactive", true, false, false, true, {}},
        {"a failed entry", false, true, false, true, {}},
        {"HTML mode", false, false, true, true, {"Post 1325 1"}},
        {"the hook stops it", false, false, false, false, {"ButtonHook 1 1 5 6"}},
        {"the hook lets it go on",
         false,
         false,
         false,
         true,
         {"ButtonHook 1 1 5 6", "PickPoint 5 6", "WalkTo 1 0 2 heading none start 1000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_s.bInactive = c.bInactive;
        m_s.bFailedEntry = c.bFailed;
        m_s.bHtml = c.bHtml;
        m_s.bHookGoesOn = c.bHook;
        // A new mouse for each case, so that a button held in one does not count in the next.
        CViewMouse mouse(m_s);
        mouse.OnLButtonDown(0, 5, 6);
        EXPECT_EQ(m_s.Take(), c.expect);
        // Just the last case has three lines, and it is the one press that got through, so the
        // size serves as the expected button state.
        EXPECT_EQ(mouse.LeftButton(), c.expect.size() == 3);
    }
    // Unlike the press in the first case, which stays silent, the release, the double click and
    // the right button each give the warning.
    m_s.bInactive = true;
    m_mouse.OnLButtonUp(0, 5, 6);
    m_mouse.OnLButtonDblClk(0, 5, 6);
    EXPECT_FALSE(m_mouse.OnRButtonUp(0, 5, 6));
    EXPECT_EQ(m_s.Take(), (std::vector<std::string>(3, "InactiveWarning")));
}

TEST_F(ViewMouse, TheRightButtonTheMiddleButtonAndTheWheel) {
    EXPECT_TRUE(m_mouse.OnRButtonUp(0, 5, 6)) << "the context menu opens";
    m_s.bGameMode = true;
    EXPECT_FALSE(m_mouse.OnRButtonUp(0, 5, 6)) << "not in game mode";
    m_mouse.OnRButtonDown(0, 5, 6);
    // The two releases give 0 0 and the press gives 0 1. The shot follows the press alone, and
    // comes after the hook.
    EXPECT_EQ(m_s.Take(), (std::vector<std::string>{"ButtonHook 0 0 5 6", "ButtonHook 0 0 5 6",
                                                    "ButtonHook 0 1 5 6", "ShotAt 5 6"}));
    m_s.bHookGoesOn = false;
    // A hook that stops the release also keeps the context menu closed.
    EXPECT_FALSE(m_mouse.OnRButtonUp(0, 5, 6));
    m_s.bHookGoesOn = true;
    m_s.bGameMode = false;

    m_s.pick = CViewPick{4, nullptr, {1, 0, 2}};
    m_s.bRegion = true;
    // The refused release above left its hook line in the list, so the lines are counted by prefix
    // here instead of compared whole.
    m_mouse.OnMButtonDown(kMouseCtrl, 5, 6);
    std::vector<std::string> calls = m_s.Take();
    EXPECT_EQ(ViewMouseCount(calls, "Teleport"), 1u) << "Ctrl: used";
    EXPECT_EQ(ViewMouseCount(calls, "WalkTo"), 1u) << "the click's walk";
    // Shift added to Ctrl replaces the use with two walks, so the owner is not teleported although
    // the point still lies in a region.
    m_mouse.OnMButtonDown(kMouseCtrl | kMouseShift, 5, 6);
    calls = m_s.Take();
    EXPECT_EQ(ViewMouseCount(calls, "Teleport"), 0u);
    EXPECT_EQ(ViewMouseCount(calls, "WalkTo"), 2u) << "a click and a double click, both running";

    m_mouse.OnMouseWheel(120);
    m_mouse.OnMouseWheel(-120);
    // A positive wheel step zooms out and a negative one zooms in.
    EXPECT_EQ(m_s.Take(), (std::vector<std::string>{"Zoom out", "Zoom in"}));
}

TEST_F(ViewMouse, TheGameModeCursorStandsForEveryCursorTheMouseSets) {
    // Set before the drag begins, so the cursor chosen at its start is covered as well as those
    // set while moving.
    m_s.bGameMode = true;
    StartDrag(100, 100);
    m_mouse.OnMouseMove(0, 300, 200);
    // The loop below would pass on an empty list without checking anything.
    ASSERT_FALSE(m_s.cursors.empty());
    for (EViewCursor c : m_s.cursors) EXPECT_EQ(c, EViewCursor::GameMode);
}

}  // namespace

namespace {

// The shell port the view installs hands the space code's calls to the view's mouse.
TEST_F(ViewMouse, TheShellPortReachesTheMouse) {
    // Installs the port. The mouse was built earlier with the fixture, and the calls below must
    // still find it.
    ViewInit();
    StartDrag(100, 100);
    CFakeGroup other;
    // The records are not CPolyGroup objects. The casts just fit the port's signature, and the
    // pointers must come back as the same addresses.
    ShellPort()->StopTracking(reinterpret_cast<CPolyGroup*>(&other));
    EXPECT_EQ(m_mouse.Dragged(), &m_group);
    int actor = 0;
    ShellPort()->SetPendingHandOver(reinterpret_cast<CPolyGroup*>(&other),
                                    reinterpret_cast<CActor*>(&actor));
    // The hand-over names another thing, so ending this drag does not discard it.
    ShellPort()->StopTracking(reinterpret_cast<CPolyGroup*>(&m_group));
    EXPECT_EQ(m_mouse.Dragged(), nullptr);
    // Called directly while no thing is dragged, so offering a hand-over does not depend on a drag
    // still running.
    m_mouse.EndThingDrag(300, 200);
    EXPECT_EQ(ViewMouseCount(m_s.Take(), "ShowHandOver"), 1u) << "the hand-over the port recorded";
    ViewExit();
}

}  // namespace
