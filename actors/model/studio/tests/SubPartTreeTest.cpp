// The part tree's rules and the deletion of checked parts, on an owner and a preview record with
// a compiled skeleton, the real template text writer and compiler, the real scene's texture
// manager and the studio's worn list.
#include "actors/model/studio/SubPartTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actors/model/studio/tests/StudioOwnerFixture.h"
#include "scene/TexMan.h"

namespace {

using namespace studioownertest;

// Each test starts with a tree already filled from the owner, checks passing down and protection
// in force. A test that changes the owner's template calls Fill again before it looks at the tree.
class SubPartTreeTest : public CStudioOwnerTest {
protected:
    void SetUp() override {
        CStudioOwnerTest::SetUp();
        m_tree.m_bProtectionOff = false;
        m_tree.m_bPropagate = true;
        m_tree.Fill(Owner());
    }
    // Item indices and part numbers are separate numberings, so the tests name parts and translate
    // here.
    int32_t Item(int32_t nPart) { return m_tree.FindPart(nPart); }
    // Clicks the part's check box: the check flips, then the posted click is handled.
    void Click(int32_t nPart) {
        // OnCheckClicked is given no item, so the flipped check must be in the tree before the
        // call.
        m_tree.SetChecked(Item(nPart), !m_tree.IsChecked(Item(nPart)));
        m_tree.OnCheckClicked();
    }
    std::vector<int32_t> CheckedParts() {
        std::vector<int32_t> parts;
        // CollectChecked gives item indices in tree order, a parent ahead of its children, and the
        // expected lists below depend on that order.
        for (int32_t nItem : m_tree.CollectChecked(kSubPartMax))
            parts.push_back(m_tree.GetPart(nItem));
        return parts;
    }
    // Keeps the order of the given items, so comparing the result also checks how siblings are
    // sorted.
    std::vector<std::string> Names(const std::vector<int32_t>& items) {
        std::vector<std::string> names;
        for (int32_t n : items) names.push_back(m_tree.Items()[size_t(n)].strName);
        return names;
    }

    CSubPartTree m_tree;
};

TEST_F(SubPartTreeTest, FillsFromTheLinksSortedAndProtectsTheWayToHead) {
    ASSERT_EQ(m_tree.Items().size(), size_t(kPartCount));
    EXPECT_EQ(Names(m_tree.TopItems()), std::vector<std::string>{"Chest"});
    EXPECT_EQ(Names(m_tree.Items()[size_t(Item(kChest))].children),
              (std::vector<std::string>{"LShoulder", "Neck", "RShoulder"}));
    for (int32_t n = 0; n < kPartCount; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(m_tree.GetPart(Item(n)), n);
        // Protection covers the head and its ancestors, neck and chest. The jaw hangs below the
        // head and stays deletable.
        EXPECT_EQ(m_tree.Items()[size_t(Item(n))].bProtected,
                  n == kHead || n == kNeck || n == kChest);
    }
    // No item (-1) maps to no part (-1).
    EXPECT_EQ(m_tree.GetPart(-1), -1);
}

TEST_F(SubPartTreeTest, ChecksPassDownAndProtectedItemsStayUnchecked) {
    Click(kLShoulder);
    EXPECT_EQ(CheckedParts(), (std::vector<int32_t>{kLShoulder, kLUpperArm, kLForearm, kLHand}));
    Click(kLShoulder);
    EXPECT_EQ(CheckedParts(), (std::vector<int32_t>{kLUpperArm, kLForearm, kLHand}))
        << "unchecking leaves the descendants checked";

    // The check passes through protected items without staying on them: chest, neck and head end
    // unchecked, yet the jaw below the head is checked. With 12 parts that leaves 9 checked, the
    // left arm's three from before among them.
    Click(kChest);
    EXPECT_FALSE(m_tree.IsChecked(Item(kChest)));
    EXPECT_FALSE(m_tree.IsChecked(Item(kNeck)));
    EXPECT_FALSE(m_tree.IsChecked(Item(kHead)));
    EXPECT_TRUE(m_tree.IsChecked(Item(kJaw)));
    EXPECT_TRUE(m_tree.IsChecked(Item(kRHand)));
    EXPECT_EQ(m_tree.CountChecked(), size_t(kPartCount - 3));
    // The argument caps the result: nine items are checked, two come back.
    EXPECT_EQ(m_tree.CollectChecked(2).size(), 2u);

    Click(kHead);
    EXPECT_FALSE(m_tree.IsChecked(Item(kHead)));
}

TEST_F(SubPartTreeTest, HeadNeverStaysChecked) {
    EXPECT_EQ(m_tree.CountChecked(), 0u);
    EXPECT_TRUE(m_tree.CollectChecked(kSubPartMax).empty());
    Click(kHead);
    EXPECT_EQ(CheckedParts(), std::vector<int32_t>{kJaw});
    // With passing down off, the first click unchecks the jaw and the click on the head can't
    // check it again, so nothing is left checked.
    m_tree.m_bPropagate = false;
    Click(kJaw);
    Click(kHead);
    EXPECT_EQ(m_tree.CountChecked(), 0u);
}

TEST_F(SubPartTreeTest, EveryTopLevelItemAndNoLoop) {
    // Two parts on ORIGIN, and a loop from the left hand back to the left shoulder.
    auto pTemplate = std::make_shared<CTemplate>();
    // Works on a copy, so the links of the shared template stay as they were.
    pTemplate->CopyFrom(*m_pShared);
    std::vector<TemplateLink>& links = pTemplate->m_links;
    // The links hold one entry ahead of part 0, so part n is at index n + 1.
    auto link = [&](int32_t n) -> TemplateLink& { return links[size_t(n) + 1]; };
    // The right shoulder leaves the chest's chain of children.
    if (link(kChest).nFirstChild == kRShoulder)
        link(kChest).nFirstChild = link(kRShoulder).nNextSibling;
    // The shoulder is either the first child or some sibling's next, so both places are patched.
    // Its own nNextSibling is cleared only afterwards, or the siblings behind it would be lost.
    for (int32_t n = 0; n < kPartCount; ++n)
        if (link(n).nNextSibling == kRShoulder)
            link(n).nNextSibling = link(kRShoulder).nNextSibling;
    link(kRShoulder).nNextSibling = -1;
    link(kChest).nNextSibling = kRShoulder;
    // Following this link would lead back to an ancestor. Fill must still end, list each part once
    // and give the hand no children.
    link(kLHand).nFirstChild = kLShoulder;
    Templates(Owner()).m_pCurrent = pTemplate;
    m_tree.Fill(Owner());
    EXPECT_EQ(Names(m_tree.TopItems()), (std::vector<std::string>{"Chest", "RShoulder"}));
    EXPECT_EQ(m_tree.Items().size(), size_t(kPartCount));
    EXPECT_TRUE(m_tree.Items()[size_t(Item(kLHand))].children.empty());

    Click(kRUpperArm);
    EXPECT_EQ(CheckedParts(), (std::vector<int32_t>{kRUpperArm, kRForearm, kRHand}));
}

TEST_F(SubPartTreeTest, DeletingBothHands) {
    CTexMan& tm = *TheTexMan();
    // Hands out a blank 8 by 8 bitmap, so "skin" loads without a texture file.
    m_pSpaces->m_fnLoadTextureDib = [](const char*) { return DIBCreate(8, 8, 16); };
    const int32_t nTex = tm.GetTex("skin", true);
    ASSERT_GE(nTex, 0);
    // The baseline is taken before the hands add their references. The count then rises to nRefs +
    // 2, and the deletion has to release both to bring it back.
    const int32_t nRefs = tm.RefCount(nTex);
    for (int32_t n : {kLHand, kRHand}) {
        tm.AddRefTex(nTex);
        Parts(Owner())[size_t(n)].m_anTex[0] = nTex;
    }
    // Cleared first, so the flag found set at the end comes from the deletion.
    StudioState().bModified = false;
    Click(kLHand);
    Click(kRHand);
    const std::vector<int32_t> parts = CheckedParts();
    ASSERT_EQ(parts, (std::vector<int32_t>{kLHand, kRHand}));
    ASSERT_TRUE(DeleteSubParts(Owner(), parts));

    const std::string strText = ReadFile(StudioFolders().strOwnerTpl);
    EXPECT_EQ(strText.find("Hand"), std::string::npos);
    EXPECT_NE(strText.find("LForearm"), std::string::npos);
    const CTemplate& rebuilt = *Templates(Owner()).m_pCurrent;
    ASSERT_EQ(rebuilt.PartCount(), uint32_t(kPartCount - 2));

    std::vector<std::string> meshes;
    for (const ActorGD& gd : Parts(Owner())) meshes.push_back(gd.m_strMesh);
    // Mesh names carry the old part numbers. The hands' m7 and m11 are gone and the rest close up
    // in order, so slot 7 now holds m8, whose name must be that of old part 8.
    EXPECT_EQ(meshes, (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4", "m5", "m6", "m8",
                                                "m9", "m10"}));
    // Each record still draws the part of its slot in the rebuilt template.
    for (size_t i = 0; i < meshes.size(); ++i)
        EXPECT_STREQ(rebuilt.GetPartName(int32_t(i)),
                     m_pShared->GetPartName(std::stoi(meshes[i].substr(1))));
    EXPECT_EQ(tm.RefCount(nTex), nRefs);

    EXPECT_EQ(Worn(kLHand), nullptr);
    EXPECT_EQ(Worn(kRHand), nullptr);
    EXPECT_NE(Worn(kLForearm), nullptr);
    EXPECT_EQ(AsmPartList::Count(StudioState().worn.m_pHead.get()), size_t(kPartCount - 2));
    EXPECT_EQ(AsmPartList::Count(StudioState().preview.m_pHead.get()), size_t(kPartCount - 2))
        << "the preview list was reverted from the worn one";
    EXPECT_EQ(Parts(StudioState().pPreview.get()).size(), size_t(kPartCount - 2));
    EXPECT_TRUE(StudioState().bModified);

    // A fresh tree of the reduced owner has no hands.
    m_tree.Fill(Owner());
    EXPECT_EQ(m_tree.Items().size(), size_t(kPartCount - 2));
}

}  // namespace

namespace {

using namespace studioownertest;

// Passes part lists straight to DeleteSubParts, including ones the tree's checks wouldn't produce,
// such as a list with the head in it.
class SubPartDeleteTest : public CStudioOwnerTest {};

TEST_F(SubPartDeleteTest, APartBelowARemovedOneGoesWithIt) {
    // The forearm checked alone (its hand unchecked again after the check passed down).
    ASSERT_TRUE(DeleteSubParts(Owner(), std::vector<int32_t>{kLForearm}));
    const CTemplate& rebuilt = *Templates(Owner()).m_pCurrent;
    // One part was listed but two are gone, because the hand hangs below the forearm.
    ASSERT_EQ(rebuilt.PartCount(), uint32_t(kPartCount - 2)) << "the text built";
    ASSERT_EQ(Parts(Owner()).size(), size_t(kPartCount - 2));
    for (size_t i = 0; i < Parts(Owner()).size(); ++i)
        EXPECT_STREQ(rebuilt.GetPartName(int32_t(i)),
                     m_pShared->GetPartName(std::stoi(Parts(Owner())[i].m_strMesh.substr(1))));
    EXPECT_EQ(Worn(kLHand), nullptr);
}

// One protected part makes the whole call fail: the left hand listed with it stays worn, and the
// records and the template text are unchanged. That also lets the three rounds share one owner and
// one saved text.
TEST_F(SubPartDeleteTest, HeadAndThePartsItHangsBelowNeverGo) {
    const std::string strBefore = ReadFile(StudioFolders().strOwnerTpl);
    for (int32_t nPart : {kHead, kNeck, kChest}) {
        SCOPED_TRACE(nPart);
        EXPECT_FALSE(DeleteSubParts(Owner(), std::vector<int32_t>{kLHand, nPart}));
        EXPECT_EQ(Parts(Owner()).size(), size_t(kPartCount));
        EXPECT_NE(Worn(kLHand), nullptr);
        EXPECT_EQ(ReadFile(StudioFolders().strOwnerTpl), strBefore);
    }
    // An empty list counts as a failure too, not as a deletion with nothing to do.
    EXPECT_FALSE(DeleteSubParts(Owner(), std::vector<int32_t>{}));
}

}  // namespace
