// The texture picker's list and notices on a temporary agency whose paints folder holds
// "Wood.jpg" and "Stone.jpg".
#include "ui/windows/texpicker/TexPicker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/image/Jpeg.h"
#include "base/settings/Registry.h"
#include "platform/files/Path.h"
#include "spaces/Agency.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace texpickertest {

// Drives the picker's logic without a window: the tests call what the list's messages would call,
// and the picker's callback collects its notices in m_notices. The fixture builds an agency in a
// temporary folder and writes two small pictures into its Paints folder, which Fill turns into
// entries without their extension. The base folder and registry value are set before AgencyCreate,
// and the pictures are written after it.
class TexPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBaseFolder(m_base.Path());
        RegPutString(kAgencySection, kAgencyValue, "AG\\");
        AgencyCreate();
        ASSERT_NE(TheAgency(), nullptr);
        std::vector<uint8_t> rows(8 * 8 * 3, 0x80);
        for (const char* psz : {"Wood.jpg", "Stone.jpg"})
            ASSERT_EQ(JpegEncode24(rows.data(), 8, 8, (m_base.Path() / "Paints" / psz).c_str(), 80), 1)
                << psz;
    }
    void TearDown() override {
        AgencyDelete();
        platform::SetBaseFolder({});
    }
    CTexPickerLogic Picker(uint32_t nFlags) {
        // The callback holds the fixture's this pointer, so a picker must not outlive its test.
        return CTexPickerLogic(TheAgency(), "(no texture)", nFlags,
                               [this](const CTexPickerNotice& n) { m_notices.push_back(n); });
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"texpicker"};
    std::vector<CTexPickerNotice> m_notices;
};

TEST_F(TexPickerTest, SizeAndPictureSquare) {
    EXPECT_EQ(TexPickerSize(), (std::array<int32_t, 2>{102, 129}));
    EXPECT_EQ(TexPickerPictureRect(), (std::array<int32_t, 4>{1, 1, 100, 100}));
    SetTexPaintColor(0x123456);
    EXPECT_EQ(TexPaintColor(), 0x123456u);
}

TEST_F(TexPickerTest, MessagesSelectLoadAndNotifyAsTheListDoes) {
    CTexPickerLogic picker = Picker(0);
    picker.Fill();
    ASSERT_TRUE(picker.Sorted());
    // Sorted: the no-texture entry at its sorted place.
    EXPECT_EQ(picker.Entries(), (std::vector<std::string>{"(no texture)", "Stone", "Wood"}));
    // The opening bracket sorts before letters, which puts the no-texture entry at 0.
    EXPECT_EQ(picker.Selection(), 0);
    EXPECT_TRUE(m_notices.empty());
    picker.Select(std::string("Nope"));
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(picker.Selection(), 0);
    // The name is matched without regard to case, and the notice carries the entry's own spelling.
    picker.Select(std::string("wood"));
    EXPECT_EQ(picker.Selection(), 2);
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0], (CTexPickerNotice{std::string("Wood"), 0}));
    EXPECT_TRUE(bool(picker.Picture())) << "the picture is loaded";
    // Refilling keeps the picture and selects entry 0 without a notice.
    picker.Fill();
    EXPECT_EQ(picker.Selection(), 0);
    EXPECT_TRUE(bool(picker.Picture()));
    EXPECT_EQ(m_notices.size(), 1u);
    // Clearing from code drops the picture silently, whereas the user's choice of the same entry
    // below sends a notice.
    picker.Select(std::nullopt);
    EXPECT_FALSE(bool(picker.Picture()));
    EXPECT_EQ(picker.Selection(), 0);
    EXPECT_EQ(m_notices.size(), 1u);
    // Choosing the no-texture entry tells the parent "none".
    picker.OnSelChange(2);
    picker.OnSelChange(0);
    ASSERT_EQ(m_notices.size(), 3u);
    EXPECT_EQ(m_notices[2], (CTexPickerNotice{std::nullopt, 0}));
    EXPECT_FALSE(bool(picker.Picture()));
    picker.Remove("STONE");
    picker.Remove("Nope");
    EXPECT_EQ(picker.Entries(), (std::vector<std::string>{"(no texture)", "Wood"}));
}

// Unsorted, the no-texture entry comes last, yet a press with entry 0 ("Stone") selected still
// reports none: the rule goes by the index, not the text. The notice's second field is 1 for a
// press and 0 for a selection change.
TEST_F(TexPickerTest, APressReportsNoneWhileEntryZeroIsSelected) {
    CTexPickerLogic picker = Picker(kTexPickerUnsorted);
    picker.Fill();
    ASSERT_FALSE(picker.Sorted());
    EXPECT_EQ(picker.Entries(), (std::vector<std::string>{"Stone", "Wood", "(no texture)"}));
    picker.OnButtonDown();
    ASSERT_EQ(m_notices.size(), 1u);
    EXPECT_EQ(m_notices[0], (CTexPickerNotice{std::nullopt, 1}));
    picker.OnSelChange(1);
    picker.OnButtonDown();
    ASSERT_EQ(m_notices.size(), 3u);
    EXPECT_EQ(m_notices[2], (CTexPickerNotice{std::string("Wood"), 1}));
}

}  // namespace texpickertest
