// The part adjustment's rules on an owner actor record with a compiled skeleton: the keep-
// proportions rules and the size floor, scroll requests within their limits, edits' numbers, and
// a change spread to the head group or to a part's descendants in both templates, the meshes and
// the worn list.
#include "actors/model/studio/PartAdjust.h"

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

#include "actors/model/studio/tests/StudioOwnerFixture.h"
#include "ui/toolkit/dialogs/ModalDlg.h"

namespace {

using namespace studioownertest;
using Vec = std::array<float, 3>;

Vec Of(const TemplateVec& v) { return {v[0], v[1], v[2]}; }
Vec SizeOf(const CPartAdjust& adjust) {
    return {adjust.Exact(EAdjustValue::Size, 0), adjust.Exact(EAdjustValue::Size, 1),
            adjust.Exact(EAdjustValue::Size, 2)};
}
// Reads just the first vertex as a sample of the mesh, so the part must have its vertices
// allocated. Comparing it with the (1, 2, 3) of an untouched part shows the factor a change
// applied on each axis.
Vec Vertex(CActor* pActor, int32_t nPart) {
    const CVector& v = CStudioOwnerTest::Parts(pActor)[size_t(nPart)].m_pVerts[0];
    return {v.x, v.y, v.z};
}

TEST(PartAdjustRules, AnEditReadsItsLeadingNumber) {
    struct Case {
        const char* text;
        float expect;
    };
    // Reading stops at the first character that cannot continue the number, so "12.5cm" gives
    // 12.5. Text without a leading number gives 0, and so do "inf" and "1e99", the latter because
    // it is beyond the range of a float. No infinity can therefore reach a part's size.
    for (auto [text, expect] : std::initializer_list<Case>{{"20", 20.0f},
                                                           {"12.5cm", 12.5f},
                                                           {"-3", -3.0f},
                                                           {".5", 0.5f},
                                                           {"1e2", 100.0f},
                                                           {"abc", 0.0f},
                                                           {"", 0.0f},
                                                           {"-", 0.0f},
                                                           {"inf", 0.0f},
                                                           {"1e99", 0.0f}}) {
        SCOPED_TRACE(text);
        EXPECT_FLOAT_EQ(AdjustLeadingNumber(text), expect);
    }
}

TEST(PartAdjustRules, ControlsAndRanges) {
    // An edit and its slider lead to each other by control number: slider 1023 names edit 1022,
    // and edit 1037 names slider 1038. The two lookups are separate, so 1004, which is an edit,
    // gives a null pointer when asked for as a slider.
    EXPECT_EQ(AdjustSlider(1023)->nEdit, 1022);
    EXPECT_EQ(AdjustEdit(1037)->nSlider, 1038);
    EXPECT_EQ(AdjustEdit(1037)->value, EAdjustValue::From);
    EXPECT_EQ(AdjustSlider(1004), nullptr);
    // The size slider starts at 1 while a scroll request may go down to 0. The size floor closes
    // that gap, as the "slider top" case below shows.
    EXPECT_EQ(AdjustSliderRange(EAdjustValue::Size).nMin, 1);
    EXPECT_EQ(AdjustScrollLimits(EAdjustValue::Size).nMin, 0);
    EXPECT_EQ(AdjustScrollLimits(EAdjustValue::Origin).nMax, 50);
    EXPECT_EQ(AdjustScrollLimits(EAdjustValue::From).nMin, -30);
}

class PartAdjustTest : public CStudioOwnerTest {};

TEST_F(PartAdjustTest, KeepProportionsAndTheSizeFloor) {
    // The upper arm measures (10, 20, 40).
    struct Case {
        const char* what;
        bool bKeep;
        int nId;  // an edit with text, else a slider with code and thumb
        const char* text;
        int nCode;
        int32_t nThumb;
        Vec expect;
    };
    // With proportions kept, the factor of the changed axis goes to the other two: x from 10 to 20
    // doubles all three, y from 20 to 10 halves them. "abc" reads as 0, which takes each axis to 0
    // and then up to the floor, hence (1, 1, 1) and not (1, 2, 4). Without proportions the floor
    // touches the changed axis alone. Page down moves z by 11, from 40 to 51.
    for (const Case& c : std::initializer_list<Case>{
             {"x typed", true, 1004, "20", 0, 0, {20, 40, 80}},
             {"y slider", true, 1023, nullptr, kScrollThumbPosition, 10, {5, 10, 20}},
             {"z typed", true, 1024, "80", 0, 0, {20, 40, 80}},
             {"letters", true, 1004, "abc", 0, 0, {1, 1, 1}},
             {"letters, free", false, 1022, "x1", 0, 0, {10, 1, 40}},
             {"slider top", false, 1007, nullptr, kScrollTop, 0, {1, 20, 40}},
             {"page down", false, 1025, nullptr, kScrollPageDown, 0, {10, 20, 51}},
         }) {
        SCOPED_TRACE(c.what);
        // Puts the owner back on the shared template before each case. Without this a case would
        // start from the sizes the previous one left behind and not from (10, 20, 40).
        Templates(Owner()) = CActorTemplates{m_pShared, nullptr};
        CPartAdjust adjust(Owner());
        adjust.m_bKeepProportions = c.bKeep;
        ASSERT_TRUE(adjust.Select(kLUpperArm));
        // The ratio comes from the sizes at selection, here 20 / 10, before the change below is
        // made.
        EXPECT_FLOAT_EQ(adjust.SizeRatios()[0], 2.0f);
        if (c.text)
            adjust.EditChanged(*AdjustEdit(c.nId), c.text);
        else
            EXPECT_TRUE(adjust.Scroll(*AdjustSlider(c.nId), c.nCode, c.nThumb));
        EXPECT_EQ(SizeOf(adjust), c.expect);
        EXPECT_EQ(Of(TPart(kLUpperArm).size), c.expect);
        EXPECT_EQ(adjust.Slider(EAdjustValue::Size, 0), int32_t(c.expect[0]));
        // The edit being handled is cleared again by the time the call returns, for typed text as
        // well as for sliders.
        EXPECT_EQ(adjust.EditInProgress(), 0);
    }
    // Checked after the loop, so it covers the changes of all the cases: each was written to a
    // template of the actor's own.
    EXPECT_EQ(Of(m_pShared->Arrays().parts[kLUpperArm].size), (Vec{10, 20, 40}))
        << "the shared template stays as it was";
}

TEST_F(PartAdjustTest, ScrollRequestsStayWithinTheirLimits) {
    CPartAdjust adjust(Owner());
    ASSERT_TRUE(adjust.Select(kLUpperArm));  // FROM point (-2, 0, 0)
    const CAdjustControl& fromX = *AdjustSlider(1034);
    struct Step {
        int nCode;
        int32_t nExpect;
    };
    // A page is 11 and a line is 1. The third page up would reach -35 and stops at -30; the last
    // line down starts at the upper limit and stays at 30. The steps build on each other, so their
    // order matters.
    for (auto [nCode, nExpect] : std::initializer_list<Step>{{kScrollPageUp, -13},
                                                             {kScrollPageUp, -24},
                                                             {kScrollPageUp, -30},
                                                             {kScrollLineDown, -29},
                                                             {kScrollBottom, 30},
                                                             {kScrollLineDown, 30}}) {
        adjust.Scroll(fromX, nCode, 0);
        EXPECT_EQ(adjust.Slider(EAdjustValue::From, 0), nExpect);
        EXPECT_FLOAT_EQ(TPart(kLUpperArm).from[0], float(nExpect));
    }
}

TEST_F(PartAdjustTest, OriginControlsFollowTheSwitch) {
    CPartAdjust adjust(Owner());
    ASSERT_TRUE(adjust.Select(kHead));
    // Cleared first, so that the flag found set afterwards comes from the call, which sets it even
    // while it answers false.
    StudioState().bModified = false;
    EXPECT_FALSE(adjust.UpdateOriginControls());
    EXPECT_TRUE(StudioState().bModified);
    adjust.m_bOriginFollows = false;
    EXPECT_TRUE(adjust.UpdateOriginControls());
    // With the switch off the origin takes its own value. The template keeps the exact 7.5 while
    // the slider, which holds whole numbers, shows 7.
    adjust.EditChanged(*AdjustEdit(1026), "7.5");
    EXPECT_FLOAT_EQ(TPart(kHead).centre[0], 7.5f);
    EXPECT_EQ(adjust.Slider(EAdjustValue::Origin, 0), 7);
    // Selecting -1 is refused and also drops the earlier selection, so the head is no longer the
    // current part.
    EXPECT_FALSE(adjust.Select(-1));
    EXPECT_EQ(adjust.Part(), -1);
}

TEST_F(PartAdjustTest, TheHeadGroupFollowsHead) {
    CPartAdjust adjust(Owner());
    ASSERT_TRUE(adjust.Select(kHead));
    // Proportions are kept by default, so x from 20 to 40 doubles the whole head. The jaw, as a
    // head part, takes the factor 2 in its size, its origin and its FROM point. The origins follow
    // too and stay at half the size: 20 for the head's 40.
    adjust.EditChanged(*AdjustEdit(1004), "40");

    EXPECT_EQ(Of(TPart(kHead).size), (Vec{40, 40, 40}));
    EXPECT_EQ(Of(TPart(kHead).centre), (Vec{20, 20, 20}));
    EXPECT_EQ(Of(TPart(kJaw).size), (Vec{20, 8, 16}));
    EXPECT_EQ(Of(TPart(kJaw).centre), (Vec{10, 4, 8}));
    EXPECT_EQ(Of(TPart(kJaw).from), (Vec{0, -16, 4}));
    EXPECT_EQ(Of(TPart(kNeck).size), (Vec{6, 4, 6})) << "the neck is no head part";
    for (int32_t n : {kHead, kJaw}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Of(OPart(n).size), Of(TPart(n).size));
        EXPECT_EQ(Of(OPart(n).centre), Of(TPart(n).centre));
        EXPECT_EQ(Of(OPart(n).from), Of(TPart(n).from));
        EXPECT_EQ(Vertex(Owner(), n), (Vec{2, 4, 6}));
        // The header 100 is the one the meshes start with. Scaled parts move to a new one, which
        // the head and the jaw share, while the neck keeps 100.
        EXPECT_NE(Parts(Owner())[size_t(n)].m_nHeader, 100);
        EXPECT_EQ(Of(Worn(n)->m_size), Of(TPart(n).size));
        EXPECT_EQ(Of(Worn(n)->m_origin), Of(TPart(n).centre));
    }
    EXPECT_EQ(Parts(Owner())[kHead].m_nHeader, Parts(Owner())[kJaw].m_nHeader);
    EXPECT_EQ(Vertex(Owner(), kNeck), (Vec{1, 2, 3}));
    EXPECT_EQ(Parts(Owner())[kNeck].m_nHeader, 100);
    EXPECT_EQ(Of(m_pShared->Arrays().parts[kHead].size), (Vec{20, 20, 20}))
        << "neither the actor's template nor its base is the shared one";

    // The calls are looked up one by one, so neither their order nor further calls between them
    // matter here.
    const std::vector<std::string> calls = m_pActors->m_rec.TakeCalls();
    for (const char* pszCall :
         {"UpdatePartCorners 3", "BoxStale", "MarkChanged", "FlagUpdate", "UpdateParts 1 1"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), pszCall), calls.end()) << pszCall;
}

TEST_F(PartAdjustTest, DescendantsTakeTheFactorsOfTheirAncestor) {
    CPartAdjust adjust(Owner());
    adjust.m_bHeadGroup = false;
    adjust.m_bKeepProportions = false;
    ASSERT_TRUE(adjust.Select(kLUpperArm));
    // Only y changes, by 30 / 20 = 1.5, and the descendants take that factor on the same axis. The
    // hand's FROM point ends at -12 and its first vertex goes from (1, 2, 3) to (1, 3, 3). The
    // factor is applied once per part, not once per level of the skeleton.
    adjust.Scroll(*AdjustSlider(1023), kScrollThumbPosition, 30);  // y 20 -> 30

    EXPECT_EQ(Of(TPart(kLUpperArm).size), (Vec{10, 30, 40}));
    EXPECT_EQ(Of(TPart(kLForearm).size), (Vec{8, 24, 8}));
    EXPECT_EQ(Of(TPart(kLHand).size), (Vec{6, 9, 2}));
    EXPECT_EQ(Of(TPart(kLForearm).from), (Vec{0, -15, 0}));
    EXPECT_EQ(Of(TPart(kLHand).from), (Vec{0, -12, 0}));
    EXPECT_EQ(Of(TPart(kLForearm).centre), (Vec{4, 12, 4}));
    EXPECT_EQ(Vertex(Owner(), kLHand), (Vec{1, 3, 3}));
    for (int32_t n : {kLForearm, kLHand}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Of(OPart(n).size), Of(TPart(n).size));
        EXPECT_EQ(Of(OPart(n).from), Of(TPart(n).from));
    }
    // Parts outside the upper arm's descendants, those of the other arm among them, keep the
    // shared template's sizes and their meshes.
    for (int32_t n : {kLShoulder, kRForearm, kRHand, kHead}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Of(TPart(n).size), Of(m_pShared->Arrays().parts[size_t(n)].size));
        EXPECT_EQ(Vertex(Owner(), n), (Vec{1, 2, 3}));
    }

    // Without descendants only the part itself changes.
    adjust.m_bDescendants = false;
    // The forearm stays at the 24 it got from the first change. Turning descendants off does not
    // undo what was spread before.
    adjust.Scroll(*AdjustSlider(1023), kScrollThumbPosition, 60);
    EXPECT_EQ(Of(TPart(kLUpperArm).size), (Vec{10, 60, 40}));
    EXPECT_EQ(Of(TPart(kLForearm).size), (Vec{8, 24, 8}));
}

}  // namespace
