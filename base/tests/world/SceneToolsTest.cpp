/*
 * Checks the geometry and scene helpers with tables of inputs at and just past their limits. Most
 * of them work on their arguments alone; clamping a rectangle also needs the view size, which a
 * fixture supplies through an installed fake scene. Outputs are often preset to values the
 * function would not produce, so a test can tell a written result from one left alone. Computed
 * camera positions are compared with a tolerance, since their normalisation is approximate.
 */
#include "base/world/SceneTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "base/testing/ScenePortFake.h"

namespace {

TEST(Misctool, ThingKindNames) {
    struct Case { int nKind; const char* pszName; };
    // The names end at kind 12; anything outside the known kinds, zero and negatives included,
    // gives "unknown" rather than a null pointer.
    for (auto [nKind, pszName] : std::initializer_list<Case>{
             {1, "actor"}, {4, "floor"}, {9, "flmenu"}, {12, "shadow"}, {13, "unknown"},
             {0, "unknown"}, {-1, "unknown"}}) {
        SCOPED_TRACE(nKind);
        EXPECT_STREQ(ThingKindName(nKind), pszName);
    }
}

TEST(Misctool, CheckPolygonLimits) {
    std::vector<CVector> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 2, 0}};
    std::vector<float> uv(10, 0.5f);
    struct Case { const char* pszWhat; int nCount; float fX; float fU; bool bUv; int nExpect; };
    // Three or four vertices are accepted. The limits themselves are still valid, -95,000 for a
    // coordinate and 1 for a texture value, and NaN is refused. Texture values count only when
    // they are passed, so the same 1.0001 fails with them and passes without.
    for (auto c : std::initializer_list<Case>{
             {"triangle", 3, 0, 0.5f, true, 1},
             {"quad without texture", 4, 0, 0.5f, false, 1},
             {"five vertices", 5, 0, 0.5f, true, 0},
             {"two vertices", 2, 0, 0.5f, true, 0},
             {"x = 95,001", 4, 95001, 0.5f, true, 0},
             {"x = -95,000", 4, -95000, 0.5f, true, 1},
             {"x = NaN", 4, NAN, 0.5f, true, 0},
             {"u = 1.0001", 4, 0, 1.0001f, true, 0},
             {"u = 1", 4, 0, 1.0f, true, 1},
             {"u = 1.0001 unused", 4, 0, 1.0001f, false, 1}}) {
        SCOPED_TRACE(c.pszWhat);
        // Each case changes its own copies, so a bad value does not carry over into the next.
        std::vector<CVector> v = quad;
        std::vector<float> t = uv;
        v[2].x = c.fX;
        t[5] = c.fU;
        EXPECT_EQ(CheckPolygon(c.nCount, v.data(), c.bUv ? t.data() : nullptr), c.nExpect);
    }
    // The count is valid here; the missing vertices alone cause the 0.
    EXPECT_EQ(CheckPolygon(3, nullptr, nullptr), 0);
}

TEST(Misctool, PointInPolygonWindingAndEdges) {
    std::vector<CPoint2D> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The same corners in reverse order, to show that the winding direction makes no difference.
    std::vector<CPoint2D> clockwise(square.rbegin(), square.rend());
    // A U open at the top: the notch between x 4..6 above y 3 is outside.
    std::vector<CPoint2D> u = {{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 3}, {4, 3}, {4, 10},
                               {0, 10}};
    struct Case {
        const char* pszWhat; const std::vector<CPoint2D>* pOutline; CPoint2D point; bool bFlag;
        int nExpect;
    };
    // The answer is 1 inside and 0 outside; -1 for a point on an edge comes only with the flag.
    // Fractions are dropped before the edge check, so (5.7, 0.4) is treated as (5, 0) and lies on
    // the bottom edge.
    for (auto c : std::initializer_list<Case>{
             {"centre, counter-clockwise", &square, {5, 5}, false, 1},
             {"centre, clockwise", &clockwise, {5, 5}, false, 1},
             {"centre with the flag", &square, {5, 5}, true, 1},
             {"outside to the right", &square, {11, 5}, false, 0},
             {"outside below", &square, {5, -1}, true, 0},
             {"on the right edge with the flag", &square, {10, 5}, true, -1},
             {"on the bottom edge, fraction dropped", &square, {5.7, 0.4}, true, -1},
             // Without the flag the right edge counts as inside, the left one as outside.
             {"on the right edge without the flag", &square, {10, 5}, false, 1},
             {"on the left edge without the flag", &square, {0, 5}, false, 0},
             {"concave, in the left arm", &u, {2, 8}, false, 1},
             {"concave, in the notch", &u, {5, 8}, false, 0},
             {"concave, below the notch", &u, {5, 1}, false, 1},
             {"concave, in the right arm", &u, {8, 8}, true, 1}}) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(PointInPolygon(*c.pOutline, c.point, c.bFlag), c.nExpect);
    }
    // An outline without points contains nothing, whatever the flag.
    EXPECT_EQ(PointInPolygon({}, {0, 0}, true), 0);
}

TEST(Misctool, PolygonCentroidOfSquareAndDegenerateOutlines) {
    double x[] = {0, 2, 2, 0}, y[] = {0, 0, 2, 2};
    double cx = -1, cy = -1, area = -1;
    // A return of 0 means success here; the other codes name the reason for a failure.
    EXPECT_EQ(PolygonCentroid(x, y, 4, &cx, &cy, &area), 0);
    EXPECT_DOUBLE_EQ(cx, 1.0);
    EXPECT_DOUBLE_EQ(cy, 1.0);
    // The sign of the area depends on the winding direction, so only its size is compared.
    EXPECT_DOUBLE_EQ(std::fabs(area), 4.0);

    // A triangle off the origin: centroid is the mean of its corners.
    double tx[] = {3, 9, 3}, ty[] = {1, 1, 7};
    // The corners average to (3 + 9 + 3) / 3 = 5 and (1 + 1 + 7) / 3 = 3, and the area is 6 × 6 /
    // 2 = 18.
    EXPECT_EQ(PolygonCentroid(tx, ty, 3, &cx, &cy, &area), 0);
    EXPECT_DOUBLE_EQ(cx, 5.0);
    EXPECT_DOUBLE_EQ(cy, 3.0);
    EXPECT_DOUBLE_EQ(std::fabs(area), 18.0);

    // The presets show what each failure leaves alone. Too few points give 1 and leave the area
    // unwritten; points on one line give 2 and write an area of 0, but no centre.
    cx = cy = area = -1;
    EXPECT_EQ(PolygonCentroid(x, y, 2, &cx, &cy, &area), 1);
    EXPECT_EQ(area, -1);
    double lx[] = {0, 1, 2}, ly[] = {0, 1, 2};
    EXPECT_EQ(PolygonCentroid(lx, ly, 3, &cx, &cy, &area), 2);
    EXPECT_EQ(area, 0.0);
    EXPECT_EQ(cx, -1);
}

TEST(Misctool, CameraTargetStraightAboveGoesBelowTheEye) {
    // The view is vertical, so it gives no sideways direction to build the up vector from. The
    // target ends up 10 below the eye, 2 - 10 = -8, although it was given above.
    CVector eye{1, 2, 3}, target{1, 50, 3}, up;
    CameraTargetAndUp(eye, target, up, 10.0);
    EXPECT_FLOAT_EQ(target.x, 1);
    EXPECT_FLOAT_EQ(target.y, -8);
    EXPECT_FLOAT_EQ(target.z, 3);
    EXPECT_FLOAT_EQ(up.x, 1);
    EXPECT_NEAR(up.y, -8, 1e-6);
    // The up result is a point, the new target plus the up direction, which is why 1 is added to
    // the target's z of 3.
    EXPECT_NEAR(up.z, 3 + 1, 0.01);  // up is (0, 0, dy), dy about 1
}

TEST(Misctool, CameraUpIsPerpendicularToTheView) {
    // The view vector has length 13, so a distance of 26 doubles it and moves the target to (6, 8,
    // 24).
    CVector eye{0, 0, 0}, target{3, 4, 12}, up;
    CVector& result = CameraTargetAndUp(eye, target, up, 26.0);
    EXPECT_EQ(&result, &up);
    // The seed-table normalisation is close, not exact.
    EXPECT_NEAR(target.x, 6, 0.02);
    EXPECT_NEAR(target.y, 8, 0.02);
    EXPECT_NEAR(target.z, 24, 0.05);
    CVector view, vUp;
    VecSub(target, eye, view);
    // The target has to be subtracted first, because up comes back as a point and not as a
    // direction.
    VecSub(up, target, vUp);
    // Dividing by the view length of 26 turns the product into about the cosine of the angle, so
    // the tolerance does not depend on the distance.
    EXPECT_NEAR(VecDot(view, vUp) / 26.0, 0.0, 0.005);
    EXPECT_NEAR(std::sqrt(double(vUp.LengthSq())), 1.0, 0.005);
    // Perpendicular alone would also allow a vector pointing down or sideways; for this view the
    // upright one has a y of about 0.95.
    EXPECT_GT(vUp.y, 0.9);
}

class ClampRectTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_scene->m_fnViewSize = [] { return CSceneViewSize{640, 480}; };
    }
    // Must stay declared before m_guard: members are initialised in declaration order, and the
    // guard is given this pointer. The guard is also destroyed first, while the fake still exists.
    std::shared_ptr<basetest::CScenePortFake> m_scene =
        std::make_shared<basetest::CScenePortFake>();
    CScopedPort<IScenePort> m_guard{&InstallScenePort, m_scene};
};

TEST_F(ClampRectTest, ClampsToTheViewAndMarksEmptyRectangles) {
    struct Case { const char* pszWhat; CViewRect in; CViewRect expect; };
    // A rectangle with no width or height left gets the mark in nLeft only; the other edges keep
    // their clamped values. For example -50 to -5 becomes 0 to 0, which is empty.
    for (auto c : std::initializer_list<Case>{
             {"overlapping", {-10, 100, 50, 600}, {0, 100, 50, 480}},
             {"inside", {1, 2, 3, 4}, {1, 2, 3, 4}},
             {"left of the view", {-50, 10, -5, 20}, {kEmptyRectMark, 10, 0, 20}},
             {"below the view", {10, 500, 20, 600}, {kEmptyRectMark, 480, 20, 480}}}) {
        SCOPED_TRACE(c.pszWhat);
        CViewRect r = c.in;
        ClampRectToView(r);
        EXPECT_EQ(r.nLeft, c.expect.nLeft);
        EXPECT_EQ(r.nTop, c.expect.nTop);
        EXPECT_EQ(r.nRight, c.expect.nRight);
        EXPECT_EQ(r.nBottom, c.expect.nBottom);
    }
    // The same rectangle came back unchanged from the table above, so the mark now comes only from
    // the missing view size.
    m_scene->m_fnViewSize = nullptr;
    CViewRect r{1, 2, 3, 4};
    ClampRectToView(r);  // no scene: nothing is visible
    EXPECT_EQ(r.nLeft, kEmptyRectMark);
}

TEST(Misctool, ActorPreviewSizeHasNoObjectAndAFixedDistance) {
    int nActor = 0;
    // Starts out non-null, so that the null checked below must have been written by the call.
    const void* pPreview = &nActor;
    double dDistance = 0;
    ActorPreviewSize(&nActor, 1, 2, &pPreview, &dDistance);
    EXPECT_EQ(pPreview, nullptr);
    EXPECT_EQ(dDistance, 250.0);
}

TEST(Misctool, SubtreeHoldsRootSearchesBelowTheNodeOnly) {
    // 1 has children 2 and 3; 3 has child 0. 4 is 1's sibling; 5's sibling is 0.
    std::vector<CTreeLink> tree = {{-1, -1}, {4, 2}, {3, -1}, {-1, 0}, {-1, -1}, {0, -1}};
    struct Case { int32_t nNode; int nExpect; };
    // Each entry holds the next sibling and then the first child. From 1 the search goes to child
    // 2, its sibling 3 and that one's child 0. Node 5 reaches 0 only as its own sibling, which
    // does not count. Node 0 holds itself, and 6 and -1 lie outside the table.
    for (auto [nNode, nExpect] : std::initializer_list<Case>{
             {0, 1}, {1, 1}, {3, 1}, {2, 0}, {4, 0}, {5, 0}, {6, 0}, {-1, 0}}) {
        SCOPED_TRACE(nNode);
        EXPECT_EQ(SubtreeHoldsRoot(tree, nNode), nExpect);
    }
    // A table that links back on itself ends.
    std::vector<CTreeLink> loop = {{-1, -1}, {-1, 2}, {1, 2}};
    // Node 1 has child 2, whose sibling is 1 again. The search has to end by itself and answer 0,
    // since 0 is never reached.
    EXPECT_EQ(SubtreeHoldsRoot(loop, 1), 0);
}

}  // namespace
