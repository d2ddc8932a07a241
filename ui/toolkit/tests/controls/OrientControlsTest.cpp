/*
 * Checks the arithmetic and state behind two direction pickers without a window: an 80 by 80 dial
 * whose angles run clockwise from straight up, and a shaded sphere whose light can be dragged. The
 * dial's tests feed in mouse points, typed text and packed messages, and read the notices recorded
 * by its host callbacks. The sphere's tests check colours and directions, then alternate dragging
 * and drawing, because a new direction is reported by the next drawing. The dragging flag is
 * static, so a test that starts a drag has to end it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/toolkit/controls/Rotator.h"
#include "ui/toolkit/controls/SphereView.h"

namespace {

TEST(RotatorAngleAt, DirectionsFromTheCentre) {
    struct Case { int x, y, nAngle; };
    // Angles are cut to whole degrees: (39, 0) is 1 left and 40 up, about 1.4 degrees short of
    // 360, so 358.6 becomes 358. The casts below turn -20 into 65516, so the function has to
    // recognise wrapped negatives.
    const Case cases[] = {
        {70, 40, 90}, {40, 75, 180}, {5, 40, 270}, {40, 5, 0},
        {39, 0, 358},   // just left of straight up
        {40, 40, 90},   // the centre itself counts as right of it
        {-20, 40, 270}, // negative x is taken as 0
        {40, -30, 0},   // above the control: y = 0
        {-5, -5, 315},  // both negative: the corner
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RotatorAngleAt(static_cast<uint16_t>(c.x), static_cast<uint16_t>(c.y)), c.nAngle)
            << c.x << "," << c.y;
    }
}

TEST(RotatorKnob, CentresAndRectangle) {
    // The knob's centre runs on a circle of radius 33 about (40, 40), so angle 0 gives y = 40 - 33
    // = 7.
    EXPECT_EQ(RotatorKnobCentre(0), (CRotatorPoint{40, 7}));
    EXPECT_EQ(RotatorKnobCentre(90), (CRotatorPoint{73, 40}));
    EXPECT_EQ(RotatorKnobCentre(180), (CRotatorPoint{40, 73}));
    EXPECT_EQ(RotatorKnobCentre(270), (CRotatorPoint{7, 40}));
    // Half the knob's size is cut down: left is 40 - 6 = 34 and top 7 - 6 = 1; adding 13 and 12
    // gives the other edges.
    EXPECT_EQ(RotatorKnobRect(0, 13, 12), (CRotatorRect{34, 1, 47, 13}));
    EXPECT_EQ(RotatorRadialPoint(90, 80), (CRotatorPoint{120, 40}));
}

TEST(RotatorEdit, AcceptsWholeAnglesOnly) {
    struct Case { const char* psz; int nAngle; };  // -1: ignored
    const Case cases[] = {{"0", 0}, {"360", 360}, {"45", 45}, {"400", -1}, {"-5", -1},
                          {"", -1}, {"12a", -1}, {"0000000090", 9}};  // cut to 9 characters
    for (const Case& c : cases) {
        std::optional<int32_t> n = ParseRotatorEdit(c.psz);
        EXPECT_EQ(n.value_or(-1), c.nAngle) << c.psz;
    }
    // The id fills the high word and the angle the low one: 300 is 0x012C, and -1 keeps its low 16
    // bits, 0xFFFF.
    EXPECT_EQ(PackRotatorNotice(7, 300), 0x0007012Cu);
    EXPECT_EQ(PackRotatorNotice(2, -1), 0x0002FFFFu);
}

TEST(RotatorSector, OnlyForARealRange) {
    EXPECT_FALSE(RotatorHasSector(0, 0));
    EXPECT_FALSE(RotatorHasSector(-1, 90));
    EXPECT_TRUE(RotatorHasSector(90, 180));
    EXPECT_TRUE(RotatorHasSector(0, 90));
}

// A rotator whose edit behaves as the platform's: writing it fires its change notice.
struct RotatorFixture {
    std::vector<uint32_t> notices;
    std::vector<std::string> edits;
    std::vector<std::pair<int, int>> knobMoves;
    int nBackgrounds = 0;
    // Declared after the records, so that they exist before the callbacks writing to them are
    // handed over.
    CRotator rot{7, Host()};

    CRotator::CHost Host() {
        CRotator::CHost h;
        h.m_fnWriteEdit = [this](const std::string& s) {
            edits.push_back(s);
            // Setting an angle thus re-enters the rotator from inside its own setter, and the
            // tests check that one notice still results.
            rot.OnEditChanged(s);
        };
        h.m_fnMoveKnob = [this](int a, int b) { knobMoves.emplace_back(a, b); };
        h.m_fnRedrawBackground = [this] { ++nBackgrounds; };
        h.m_fnNotifyParent = [this](uint32_t w) { notices.push_back(w); };
        return h;
    }
};

TEST(RotatorMessages, SetMessagesRewriteTheEditAndNotifyOnce) {
    RotatorFixture f;
    // The angle is the low word alone; the 0xABCD above it must be dropped.
    f.rot.SetAngleMessage(0xABCD0000u | 120);
    EXPECT_EQ(f.rot.Angle(), 120);
    EXPECT_EQ(f.edits, (std::vector<std::string>{"120"}));
    EXPECT_EQ(f.notices, (std::vector<uint32_t>{PackRotatorNotice(7, 120)}));
    // The knob callback gets the old angle, then the new one.
    EXPECT_EQ(f.knobMoves.front(), (std::pair<int, int>{0, 120}));

    f.notices.clear();
    f.rot.SetRangeMessage(0xFFFFu | (200u << 16), 30);  // start -1, end 200
    EXPECT_EQ(f.rot.RangeStart(), -1);
    EXPECT_EQ(f.rot.RangeEnd(), 200);
    EXPECT_EQ(f.rot.Angle(), 30);
    EXPECT_EQ(f.nBackgrounds, 1);
    EXPECT_EQ(f.notices, (std::vector<uint32_t>{PackRotatorNotice(7, 30)}));
}

TEST(RotatorMessages, TypedTextOutsideTheRangeChangesNothing) {
    RotatorFixture f;
    f.rot.OnEditChanged("400");
    f.rot.OnEditChanged("-5");
    f.rot.OnEditChanged("");
    EXPECT_EQ(f.rot.Angle(), 0);
    EXPECT_TRUE(f.notices.empty());
    f.rot.OnEditChanged("360");
    EXPECT_EQ(f.rot.Angle(), 360);
    EXPECT_EQ(f.notices, (std::vector<uint32_t>{PackRotatorNotice(7, 360)}));
}

TEST(RotatorMessages, DragFromTheKnobNotifiesTwicePerStep) {
    RotatorFixture f;
    EXPECT_FALSE(f.rot.ButtonDown(40, 40, 13, 12));  // the centre is not the knob
    EXPECT_FALSE(CRotator::Dragging());
    f.rot.MouseMove(70, 40);
    EXPECT_TRUE(f.notices.empty());

    ASSERT_TRUE(f.rot.ButtonDown(40, 7, 13, 12));
    EXPECT_TRUE(CRotator::Dragging());
    f.rot.MouseMove(70, 40);
    EXPECT_EQ(f.rot.Angle(), 90);
    EXPECT_EQ(f.rot.KnobAngle(), 90);
    EXPECT_EQ(f.notices, (std::vector<uint32_t>(2, PackRotatorNotice(7, 90))));
    EXPECT_TRUE(f.rot.ButtonUp());
    EXPECT_FALSE(CRotator::Dragging());
    EXPECT_FALSE(f.rot.ButtonUp());
}

TEST(SphereShade, LightFromTheViewerAndFromBehind) {
    const CSphereLook look;
    EXPECT_EQ(SphereShade({0, 0, 1}, {0, 0, 1}, look), 0xFFFFFFu);   // 150 + 200 + 20, limited
    EXPECT_EQ(SphereShade({0, 0, 1}, {0, 0, -1}, look), 0x141414u);  // ambient only
    // Side lit at 60 degrees: diffuse 0.5, the reflection points away from the viewer.
    const double s = std::sqrt(3.0) / 2;
    EXPECT_EQ(SphereShade({0, 0, 1}, {s, 0, 0.5}, look), 0x5F5F5Fu);  // trunc(75 + 20 + 200*0.5^25)
}

TEST(SphereGradient, RowFormula) {
    // Colours are 0xBBGGRR: 0x78008C is red 140, green 0, blue 120. A row adds row / height of the
    // difference, so even the last row stops short of the bottom colour.
    const uint32_t top = 0x000000, bottom = 0x78008C;
    EXPECT_EQ(GradientRow(top, bottom, 0, 50), 0x000000u);
    EXPECT_EQ(GradientRow(top, bottom, 25, 50), 0x3C0046u);  // (70, 0, 60)
    EXPECT_EQ(GradientRow(top, bottom, 49, 50), 0x750089u);  // trunc(137.2), trunc(117.6)
    EXPECT_EQ(GradientRow(0xFF0000, 0x000000, 1, 3), 0xAA0000u);  // falling channel: 255 - 85
}

TEST(SphereDirection, NormaliseAndTurn) {
    const CSphereVec v = NormaliseDirection({0, 0, 0});
    EXPECT_EQ(v.z, 1.0);
    const CSphereVec n = NormaliseDirection({3, 0, 4});
    EXPECT_DOUBLE_EQ(n.x, 0.6);
    EXPECT_DOUBLE_EQ(n.z, 0.8);
    // The last argument is pixels per radian: 10 / 20.0 turns the light by 0.5.
    const CSphereVec t = TurnDirection({0, 0, 1}, 10, 0, 20.0);
    EXPECT_NEAR(t.x, std::sin(0.5), 1e-12);
    EXPECT_NEAR(t.z, std::cos(0.5), 1e-12);
    EXPECT_EQ(t.y, 0.0);
    const CSphereVec u = TurnDirection({0, 0, 1}, 0, 20, 20.0);  // a drag down lights from below
    EXPECT_NEAR(u.y, std::sin(1.0), 1e-12);
    EXPECT_EQ(SphereMouseWord(65534), -1);
    EXPECT_EQ(SphereMouseWord(3000), 3000);
}

TEST(SphereView, DragStartsAtTheSecondMoveAndDoubleClickResets) {
    CSphereView view;
    std::vector<std::vector<double>> calls;
    view.m_fnOnChange = [&](double x, double y, double z) { calls.push_back({x, y, z}); };
    view.Draw(40, 30, false, false);
    ASSERT_EQ(calls.size(), 1u);
    // Half the shorter side less one: 30 / 2 - 1 = 14.
    EXPECT_EQ(view.Radius(), 14);

    view.Draw(40, 30, true, false);  // pressed: no last position
    // The first move after the press only stores its position; the second turns the light by the
    // 10 pixels between them.
    EXPECT_FALSE(view.DragMove(10, 10));
    EXPECT_TRUE(view.DragMove(20, 10));
    EXPECT_NEAR(view.m_dir.x, std::sin(0.5), 1e-12);
    EXPECT_TRUE(view.RedrawPending());
    view.Draw(40, 30, true, false);
    ASSERT_EQ(calls.size(), 2u);

    // This sets (0, -1, 0), not the head-on (0, 0, 1) of a new view.
    view.DoubleClick();
    EXPECT_EQ(calls.size(), 2u);  // the callback waits for the drawing
    view.Draw(40, 30, false, false);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls.back(), (std::vector<double>{0, -1, 0}));
}

TEST(SphereView, PictureKeepsFirstSizeAndTinyControlShowsBackground) {
    CSphereView view;
    const std::vector<uint32_t>& px = view.Draw(20, 20, false, false);
    ASSERT_EQ(px.size(), 400u);
    EXPECT_EQ(px[10 * 20 + 10], 0xFFFFFFu);                       // the centre, lit head-on
    EXPECT_EQ(px[0], GradientRow(0, 0x78008C, 0, 20));            // a corner: background
    EXPECT_EQ(px[19 * 20], GradientRow(0, 0x78008C, 19, 20));
    // A later size is ignored, so a caller must not derive the pixel count from the size it passes
    // here.
    EXPECT_EQ(view.Draw(60, 60, false, false).size(), 400u);

    CSphereView tiny;
    const std::vector<uint32_t>& t = tiny.Draw(2, 2, false, false);
    // With 2 / 2 - 1 = 0 there is no sphere, and both rows are plain gradient.
    EXPECT_EQ(tiny.Radius(), 0);
    EXPECT_EQ(t, (std::vector<uint32_t>{0, 0, GradientRow(0, 0x78008C, 1, 2),
                                        GradientRow(0, 0x78008C, 1, 2)}));
}

}  // namespace
