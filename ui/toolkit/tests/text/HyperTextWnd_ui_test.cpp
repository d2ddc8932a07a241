// The hypertext view in a frame: a click on a link reaches the script host with its target,
// the scroll bar shows only for a text taller than the window, and the bullet comes from the
// resource pack.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include "platform/files/ResourcePack.h"
#include "ui/toolkit/text/HyperTextWnd_ui.h"
#include "ui/toolkit/testing/ScriptHostHooksFake.h"

namespace {

class HyperTextWndUi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(HyperTextInit(), 1);
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "Test", wxPoint(0, 0), wxSize(400, 300));
        // A frame stretches its one child; the view sits on a panel to keep its own size.
        auto* pPanel = new wxPanel(m_pFrame);
        m_pView = new CHyperTextWnd;
        ASSERT_NE(m_pView->Create(0, 0, 300, 200, pPanel, 1234, true), 0);
        m_pFrame->Show();
        EXPECT_EQ(m_pView->SetFonts(*wxNORMAL_FONT, *wxNORMAL_FONT, *wxSMALL_FONT), 1);
        EXPECT_EQ(m_pView->SetColors(0xFFFFFF, 0x000000, 0xFF0000), 1);
    }
    void TearDown() override {
        m_pFrame->Destroy();
        HyperTextExit();
    }
    void Click(const wxPoint& pt) {
        wxMouseEvent event(wxEVT_LEFT_DOWN);
        event.SetPosition(pt);
        event.SetEventObject(m_pView);
        m_pView->GetEventHandler()->ProcessEvent(event);
    }
    wxFrame* m_pFrame = nullptr;
    CHyperTextWnd* m_pView = nullptr;
};

TEST_F(HyperTextWndUi, AClickOnALinkRunsItsTarget) {
    toolkittest::CScriptHostHooksFake script;
    EXPECT_EQ(m_pView->SetText("Press <A Go>here</A> now"), 1);
    const auto& items = m_pView->View().Items();
    ASSERT_EQ(items.size(), 3u);
    ASSERT_EQ(items[1].m_nLink, 0);
    EXPECT_EQ(m_pView->View().Links().at(0), " Go()");

    Click(wxPoint(items[0].m_nLeft + 1, items[0].m_nTop + 1));
    EXPECT_TRUE(script.Calls().empty());
    Click(wxPoint(items[1].m_nLeft + 1, items[1].m_nTop + 1));
    EXPECT_EQ(script.TakeCalls(), std::vector<std::string>{"ExecStringOnThread  Go()"});
}

TEST_F(HyperTextWndUi, ScrollBarOnlyForATallText) {
    int nLine = m_pView->FontMetrics(0).y;
    ASSERT_GT(nLine, 0);
    // Hidden is a range no wider than the thumb; shown, the positions run 0 to the maximum.
    auto positions = [&] { return m_pView->GetScrollRange(wxVERTICAL) - m_pView->GetScrollThumb(wxVERTICAL); };
    m_pView->SetText("One line");
    EXPECT_LE(positions(), 0);

    std::string strTall;
    for (int i = 0; i < 39; ++i) strTall += "line<P>";
    strTall += "line";
    int nClient = m_pView->GetClientSize().y;
    m_pView->SetText(strTall.c_str());
    int nMax = m_pView->View().ScrollMax();
    EXPECT_EQ(nMax, 40 * (nLine + 3) - nClient);
    EXPECT_EQ(positions(), nMax);

    wxScrollWinEvent page(wxEVT_SCROLLWIN_PAGEDOWN, 0, wxVERTICAL);
    m_pView->GetEventHandler()->ProcessEvent(page);
    EXPECT_EQ(m_pView->View().OffsetY(), 30);
    EXPECT_EQ(m_pView->GetScrollPos(wxVERTICAL), 30);
    wxScrollWinEvent bottom(wxEVT_SCROLLWIN_BOTTOM, 0, wxVERTICAL);
    m_pView->GetEventHandler()->ProcessEvent(bottom);
    EXPECT_EQ(m_pView->GetScrollPos(wxVERTICAL), nMax);
}

TEST_F(HyperTextWndUi, PaintsBackgroundTextLinksAndBullets) {
    std::optional<std::string> data = platform::ResourceDataOrEnglish("BITMAP", "386");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->substr(1, 3), "PNG");
    m_pView->SetColors(0x00FFFF, 0x00FF00, 0xFF0000);  // yellow, green text, blue links
    m_pView->SetText("<B>WWWW <A Go>WWWW</A>");
    const auto& items = m_pView->View().Items();
    ASSERT_EQ(items.size(), 3u);
    wxBitmap bmp(300, 200, 24);
    {
        wxMemoryDC dc(bmp);
        m_pView->PaintTo(dc, wxSize(300, 200));
    }
    wxImage image = bmp.ConvertToImage();
    auto count = [&](const HyperTextItem& item, unsigned char r, unsigned char g, unsigned char b) {
        int n = 0;
        for (int y = item.m_nTop; y < item.m_nBottom; ++y)
            for (int x = item.m_nLeft; x < item.m_nRight; ++x)
                n += image.GetRed(x, y) == r && image.GetGreen(x, y) == g && image.GetBlue(x, y) == b;
        return n;
    };
    EXPECT_EQ(image.GetRed(299, 199), 255);
    EXPECT_EQ(image.GetGreen(299, 199), 255);
    EXPECT_EQ(image.GetBlue(299, 199), 0);
    // The bullet's disc, 3 pixels in, in the text colour.
    EXPECT_EQ(image.GetGreen(items[0].m_nLeft + 5, items[0].m_nTop + 5), 255);
    EXPECT_EQ(image.GetRed(items[0].m_nLeft + 5, items[0].m_nTop + 5), 0);
    EXPECT_EQ(image.GetGreen(items[0].m_nLeft + 1, items[0].m_nTop + 1), 255);
    EXPECT_EQ(image.GetRed(items[0].m_nLeft + 1, items[0].m_nTop + 1), 255);
    EXPECT_GT(count(items[1], 0, 255, 0), 0);
    EXPECT_EQ(count(items[1], 0, 0, 255), 0);
    EXPECT_GT(count(items[2], 0, 0, 255), 0);
    EXPECT_EQ(count(items[2], 0, 255, 0), 0);
}

}  // namespace
