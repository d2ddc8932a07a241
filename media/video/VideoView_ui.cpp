/*
 * Runs the video pane as a wxWindow and draws its captions. DoLayout turns the client size, the
 * settings and the current records into m_layout; painting, clicks, drops and the preview timer
 * read their rectangles from there, so a change of those inputs needs a new layout before the
 * repaint. CVideoView is the side the video module sees: it is registered while the window lives
 * and passes requests on to it. Its camera session comes first and its dropped picture second,
 * both in what the own area shows and in what the send button sends.
 */
#include "media/video/VideoView_ui.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <wx/dcbuffer.h>
#include <wx/dnd.h>
#include <wx/image.h>
#include <wx/dcmemory.h>
#include <wx/timer.h>

#include "base/image/Dib.h"
#include "base/image/Dib_ui.h"
#include "base/image/Jpeg.h"
#include "base/text/FontText_ui.h"
#include "base/text/TextTools.h"
#include "media/video/CameraSettingsDlg_ui.h"
#include "media/video/Capture.h"
#include "media/video/Video.h"
#include "media/video/VideoPicture.h"
#include "media/video/VideoView.h"
#include "media/video/VideoViewLayout.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/skin/SkinControls.h"
#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/text/TextWrap_ui.h"

namespace {

constexpr int kSendButtonId = 102;
constexpr int kSaveButtonId = 103;
constexpr uint32_t kSendString = 1200;
constexpr uint32_t kSaveString = 1201;
constexpr uint32_t kTooManyString = 1202;
constexpr uint32_t kOwnCaptionString = 1204;
constexpr uint32_t kNoCameraString = 1205;
constexpr char kLinkText[] = "Setup";
// The live picture is painted from the main thread about 15 times a second.
constexpr int kPreviewMs = 66;

std::string ResText(uint32_t nId) { return LoadResourceString(nId).value_or(""); }

wxRect WxRect(const CVideoRect& rc) {
    return wxRect(rc.nLeft, rc.nTop, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop);
}

wxColour WxColour(EStyleColor n) {
    const uint32_t cr = StyleColor(n);  // 0x00BBGGRR
    return wxColour(uint8_t(cr), uint8_t(cr >> 8), uint8_t(cr >> 16));
}

// Borrowed pointers, in the order VideoPictures() gives them; the records stay owned there. The
// list is built anew for each use and not kept, because a record can go between two events.
std::vector<VideoPicture*> Records() {
    std::vector<VideoPicture*> records;
    for (const auto& [dwAddr, pPicture] : VideoPictures()) records.push_back(pPicture.get());
    return records;
}

class CVideoViewWnd;

// The program's video view: what the video module asks of the pane, done by its window.
class CVideoView : public CVideoViewBase {
public:
    explicit CVideoView(CVideoViewWnd& wnd) : m_wnd(wnd) {}
    // Stopped at this point, the graph can still reach the overrides below; once the base
    // destructor runs, virtual calls no longer arrive here.
    ~CVideoView() override {
        StopGraph();
        ClearVideoView(this);
    }
    void Layout() override;
    void Redraw() override;
    void DrawCaption(const VideoPicture& picture, bool bHighlight, int32_t nPercent) override;
    void SetNoCamera(bool bNoCamera) override;
    bool NoCamera() const override { return m_bNoCamera; }
    void DeleteDroppedPicture() override { m_hDropped = DIBHandle(); }

    // Kept only to answer NoCamera(): painting goes by CameraSession(), not by this flag.
    bool m_bNoCamera = true;
    DIBHandle m_hDropped;  // 24 bits, the capture size

private:
    CVideoViewWnd& m_wnd;
};

class CVideoDropTarget : public wxFileDropTarget {
public:
    explicit CVideoDropTarget(CVideoViewWnd& wnd) : m_wnd(wnd) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    CVideoViewWnd& m_wnd;
};

class CVideoViewWnd : public wxWindow {
public:
    // Button and link texts are measured once here, as DoLayout needs their sizes each time. The
    // buttons are made before SetVideoView, because a Layout call from the video module moves
    // them.
    CVideoViewWnd(wxWindow* pParent, const wxCursor& link)
        : wxWindow(pParent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                   wxFULL_REPAINT_ON_RESIZE | wxCLIP_CHILDREN, "CVideoView"),
          m_view(std::make_unique<CVideoView>(*this)),
          m_linkCursor(link),
          m_timer(this) {
        // wxAutoBufferedPaintDC needs this style; the background is then painted only in Paint,
        // which avoids flicker.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        m_captionFont = CreateFontFromText("Small Fonts,7");
        m_linkFont = m_captionFont;
        m_linkFont.SetUnderlined(true);
        {
            wxClientDC dc(this);
            dc.SetFont(m_linkFont);
            m_linkSize = dc.GetTextExtent(kLinkText);
        }
        CWxSkinTextMeasurer measurer(GetFont());
        const CSkinButtonMetrics metrics = SkinButtonMetricsFromStyle();
        const std::string strSend = ResText(kSendString), strSave = ResText(kSaveString);
        m_sendSize = CalcButtonSize(strSend, metrics, measurer);
        m_saveSize = CalcButtonSize(strSave, metrics, measurer);
        // The parent window destroys its child buttons, so the raw pointers are not deleted here.
        m_pSend = new CSkinButton(this, kSendButtonId, SkinWxText(strSend), wxDefaultPosition,
                                  wxSize(m_sendSize.cx, m_sendSize.cy));
        m_pSave = new CSkinButton(this, kSaveButtonId, SkinWxText(strSave), wxDefaultPosition,
                                  wxSize(m_saveSize.cx, m_saveSize.cy));
        m_pSave->Hide();
        // The master tick reads "SnapshotTickTimer"/"SnapshotTickIntv" at its own settings read.
        SetVideoView(m_view.get());
        // The window takes ownership of the drop target.
        SetDropTarget(new CVideoDropTarget(*this));

        Bind(wxEVT_PAINT, &CVideoViewWnd::OnPaint, this);
        Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            DoLayout();
            Refresh();
            event.Skip();
        });
        Bind(wxEVT_LEFT_UP, &CVideoViewWnd::OnLeftUp, this);
        Bind(wxEVT_MOTION, &CVideoViewWnd::OnMotion, this);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSend(); }, kSendButtonId);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSave(); }, kSaveButtonId);
        // Only the own area is repainted, and only while a camera runs; a dropped picture or the
        // text does not change by itself.
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (m_view->CameraSession()) RefreshRect(WxRect(m_layout.rcOwn), false);
        });
        m_timer.Start(kPreviewMs);
    }

    // The timer stops first so that no tick meets a missing view. m_view is reset by hand because,
    // declared first, it would otherwise be destroyed last, after m_layout and other members that
    // its calls into the window use.
    ~CVideoViewWnd() override {
        m_timer.Stop();
        SetDropTarget(nullptr);
        m_view.reset();
    }

    // Recomputes all rectangles and moves the buttons but does not repaint; that is left to the
    // caller.
    void DoLayout() {
        const wxSize client = GetClientSize();
        // Hidden in a closed column the pane has no size; it is laid out when it gets one.
        if (client.x <= 0 || client.y <= 0) return;
        CVideoLayoutIn in;
        in.nWidth = client.x;
        in.nHeight = client.y;
        in.nButton = m_sendSize.cy;
        in.bAutoSave = VideoSettings().bAutoSave;
        in.nSendWidth = m_sendSize.cx;
        in.nSendHeight = m_sendSize.cy;
        in.nSaveWidth = m_saveSize.cx;
        in.nSaveHeight = m_saveSize.cy;
        m_layout = VideoViewLayout(in, Records());
        m_pSend->SetSize(WxRect(m_layout.rcSend));
        m_pSave->Show(m_layout.bSaveVisible);
        if (m_layout.bSaveVisible) m_pSave->SetSize(WxRect(m_layout.rcSave));
        const CVideoRect bar = VideoCaptionBar(m_layout.rcOwn);
        // Right-aligned two pixels inside the own caption bar and centred in its height: a text 10
        // high starts 2 pixels down.
        m_rcLink = wxRect(bar.nRight - 2 - m_linkSize.x,
                          bar.nTop + (kVideoCaptionHeight - m_linkSize.y) / 2, m_linkSize.x,
                          m_linkSize.y);
    }

    // A picture can be shown twice, as a thumbnail and enlarged, so both bars may need repainting.
    void RefreshCaption(const VideoPicture& picture) {
        CVideoRect rc = picture.m_rcThumb;
        if (picture.m_bPlaced) RefreshRect(WxRect(VideoCaptionBar(rc)).Inflate(0, 1), false);
        if (picture.m_bLarge && m_layout.pLarge)
            RefreshRect(WxRect(VideoCaptionBar(m_layout.rcLarge)).Inflate(0, 1), false);
    }

    // The drop point is tested against the own area of the last layout. A file that does not
    // decode leaves the earlier picture in place. While a camera runs, the dropped picture is kept
    // but the live one is shown.
    bool OnDrop(wxCoord x, wxCoord y, const wxArrayString& files) {
        std::vector<std::string> names;
        for (const wxString& file : files) names.push_back(file.utf8_string());
        if (!VideoDropAccepted(names, x, y, m_layout.rcOwn)) return false;
        DIBHandle hImage = JpegToDIB24(names[0].c_str());
        if (!hImage) return false;
        const bool bPlaced = VideoPlaceDroppedPicture(m_view->m_hDropped, hImage, CaptureWidth(),
                                                      CaptureHeight());
        // Repaints even when placing failed, because the earlier picture may have been released by
        // then.
        Refresh();
        return bPlaced;
    }

private:
    void DrawCaptionBar(wxDC& dc, const CVideoRect& rc, const wxString& name, bool bHighlight,
                        int32_t nPercent) {
        DrawVideoCaption(dc, rc, name, bHighlight, nPercent, m_captionFont);
    }

    // Without pRect the thumbnail is drawn, if it has a place; with it the enlarged picture. Until
    // there is a bitmap only the caption with its progress shows.
    void DrawPicture(wxDC& dc, const VideoPicture& picture, const CVideoRect* pRect) {
        if (!pRect && !picture.m_bPlaced) return;
        const CVideoRect& rc = pRect ? *pRect : picture.m_rcThumb;
        if (picture.m_hDIB)
            DIBPaint(dc, WxRect(rc), picture.m_hDIB,
                     wxRect(0, 0, picture.m_nWidth, picture.m_nHeight), nullptr);
        DrawCaptionBar(dc, rc, SkinWxText(picture.m_strName), false, VideoPicturePercent(picture));
    }

    void PaintPreview(wxDC& dc) {
        const CCameraSession* pSession = m_view->CameraSession();
        std::vector<uint8_t> bits;
        int32_t w = 0, h = 0;
        if (!pSession || !pSession->LatestFrame(bits, w, h) || w <= 0 || h <= 0) return;
        // Rows are padded to a multiple of 4 bytes: 10 pixels take 32 bytes, not 30. The size test
        // below keeps the loop from reading past a short buffer.
        const size_t nRow = size_t(DIBRowBytes(w, 24));
        if (bits.size() < nRow * size_t(h)) return;
        wxImage image(w, h, false);
        unsigned char* pOut = image.GetData();
        for (int32_t y = 0; y < h; ++y) {
            // The frame is stored bottom row first and as blue, green, red, whereas wxImage wants
            // the top row first and red, green, blue. With h = 240, output row 0 comes from stored
            // row 239.
            const uint8_t* pIn = bits.data() + size_t(h - 1 - y) * nRow;
            for (int32_t x = 0; x < w; ++x, pOut += 3, pIn += 3) {
                pOut[0] = pIn[2];
                pOut[1] = pIn[1];
                pOut[2] = pIn[0];
            }
        }
        const wxRect rc = WxRect(m_layout.rcOwn);
        // Before the first layout the area is empty, and Rescale needs a positive size.
        if (rc.width <= 0 || rc.height <= 0) return;
        if (w != rc.width || h != rc.height) image.Rescale(rc.width, rc.height);
        dc.DrawBitmap(wxBitmap(image), rc.x, rc.y);
    }

    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        Paint(dc);
    }

public:
    // Order matters here: the link goes over the own caption bar, and the large picture is drawn
    // after the thumbnails.
    void Paint(wxDC& dc) {
        const wxSize client = GetClientSize();
        PaintDialogBackground(dc, this, wxRect(client));
        // 100 percent means no progress mark, which leaves the bar's right end free for the link.
        DrawCaptionBar(dc, m_layout.rcOwn, SkinWxText(ResText(kOwnCaptionString)), true, 100);
        const wxRect rcOwn = WxRect(m_layout.rcOwn);
        if (m_view->CameraSession()) {
            dc.SetFont(m_linkFont);
            dc.SetTextForeground(WxColour(SC_VIDEOFRAME));
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            dc.DrawLabel(kLinkText, m_rcLink, wxALIGN_CENTER);
            PaintPreview(dc);
        } else if (m_view->m_hDropped) {
            const uint8_t* pHeader = m_view->m_hDropped.Lock();
            DIBPaint(dc, rcOwn, m_view->m_hDropped,
                     wxRect(0, 0, DIBWidth(pHeader), DIBHeight(pHeader)), nullptr);
        } else {
            dc.SetFont(StyleFontOr(SF_DIALOG, GetFont()));
            dc.SetTextForeground(WxColour(SC_DIALOGTEXT));
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            int y = rcOwn.y + 25;
            for (const wxString& line :
                 WrapText(dc, SkinWxText(ResText(kNoCameraString)), rcOwn.width)) {
                const wxSize size = dc.GetTextExtent(line);
                dc.DrawText(line, rcOwn.x + (rcOwn.width - size.x) / 2, y);
                y += size.y;
            }
        }
        const std::vector<VideoPicture*> records = Records();
        for (const VideoPicture* p : records) DrawPicture(dc, *p, nullptr);
        if (const VideoPicture* pLarge = LargeRecord()) DrawPicture(dc, *pLarge, &m_layout.rcLarge);
        if (m_layout.bTooMany) {
            dc.SetFont(StyleFontOr(SF_DIALOG, GetFont()));
            dc.SetTextForeground(WxColour(SC_DIALOGTEXT));
            dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
            dc.DrawText(SkinWxText(ResText(kTooManyString)), 0, client.y - 14);
        }
    }

private:
    void OnMotion(wxMouseEvent& event) {
        const bool bLink = m_view->CameraSession() && m_rcLink.Contains(event.GetPosition());
        SetCursor(bLink && m_linkCursor.IsOk() ? m_linkCursor : *wxSTANDARD_CURSOR);
        event.Skip();
    }

    // The link is tested before the thumbnails. A click beside them gives null, which
    // VideoMakeLarge refuses, so nothing is laid out for it.
    void OnLeftUp(wxMouseEvent& event) {
        const wxPoint pt = event.GetPosition();
        if (m_view->CameraSession() && m_rcLink.Contains(pt)) {
            OpenCameraSettings();
            return;
        }
        const std::vector<VideoPicture*> records = Records();
        if (VideoMakeLarge(records, VideoThumbnailAt(records, pt.x, pt.y))) {
            DoLayout();
            Refresh();
        }
    }

    void OpenCameraSettings();

    // With neither a camera nor a dropped picture the click does nothing.
    void OnSend() {
        if (m_view->CameraSession()) {
            RequestSnapshot();
        } else if (const uint8_t* pHeader = m_view->m_hDropped.Lock()) {
            // The picture's own size: the capture size may have changed since the drop.
            const int32_t w = DIBWidth(pHeader), h = DIBHeight(pHeader);
            SendSnap(DIBBits(pHeader), size_t(DIBRowBytes(w, 24)) * size_t(h), w, h);
        }
    }

    // The records may have gone since the last layout: the large one is looked up again, and
    // only while the layout had one is there a rectangle for it.
    const VideoPicture* LargeRecord() const {
        if (!m_layout.pLarge) return nullptr;
        for (const VideoPicture* p : Records())
            if (p->m_bLarge) return p;
        return nullptr;
    }

    void OnSave() {
        if (const VideoPicture* pLarge = LargeRecord()) pLarge->Save(false);
    }

    std::unique_ptr<CVideoView> m_view;
    wxCursor m_linkCursor;
    wxTimer m_timer;
    wxFont m_captionFont;
    wxFont m_linkFont;
    wxSize m_linkSize;
    wxRect m_rcLink;
    CSkinSize m_sendSize;
    CSkinSize m_saveSize;
    CSkinButton* m_pSend = nullptr;
    CSkinButton* m_pSave = nullptr;
    // Its pLarge may point to a record that no longer exists, so it is only tested for null and
    // never followed.
    CVideoLayoutOut m_layout;
};

void CVideoView::Layout() {
    m_wnd.DoLayout();
}

void CVideoView::Redraw() { m_wnd.Refresh(); }

// The two values passed in are not used: the repaint takes the progress from the record itself,
// and only the own picture's caption is highlighted.
void CVideoView::DrawCaption(const VideoPicture& picture, bool, int32_t) {
    m_wnd.RefreshCaption(picture);
}

void CVideoView::SetNoCamera(bool bNoCamera) {
    m_bNoCamera = bNoCamera;
    m_wnd.Refresh();
}

bool CVideoDropTarget::OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) {
    return m_wnd.OnDrop(x, y, files);
}

void CVideoViewWnd::OpenCameraSettings() {
    if (!m_view->CameraSession()) return;
    RunCameraSettingsDlg(
        this,
        [this]() -> platform::CCamera* {
            // Looked up at every call, as the session may end while the dialog is open and a
            // pointer kept from the start would then dangle.
            CCameraSession* pSession = m_view ? m_view->CameraSession() : nullptr;
            return pSession ? pSession->Camera() : nullptr;
        },
        wxGetMousePosition());
}

}  // namespace

void DrawVideoCaption(wxDC& dc, const CVideoRect& rc, const wxString& name, bool bHighlight,
                      int32_t nPercent, const wxFont& font) {
    // Highlighting swaps the two style colours: text and mark take the one the bar does not use.
    const wxColour bar = WxColour(bHighlight ? SC_VIDEOTEXT : SC_VIDEOFRAME);
    const wxColour other = WxColour(bHighlight ? SC_VIDEOFRAME : SC_VIDEOTEXT);
    const CVideoRect rcBar = VideoCaptionBar(rc);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(bar));
    dc.DrawRectangle(WxRect(rcBar));
    int32_t nTextRight = rcBar.nRight - 2;
    const int nQuarters = VideoProgressQuarters(nPercent);
    if (nQuarters >= 0) {
        const wxRect sq = WxRect(VideoProgressSquare(rcBar));
        nTextRight = sq.x - 2;
        // An odd side gives its spare pixel to the right and lower quarters, so the four cover the
        // square without a gap.
        const int hx = sq.width / 2, hy = sq.height / 2;
        // Clockwise from the top right.
        const wxRect quarters[4] = {
            wxRect(sq.x + hx, sq.y, sq.width - hx, hy),
            wxRect(sq.x + hx, sq.y + hy, sq.width - hx, sq.height - hy),
            wxRect(sq.x, sq.y + hy, hx, sq.height - hy),
            wxRect(sq.x, sq.y, hx, hy),
        };
        dc.SetBrush(wxBrush(other));
        for (int i = 0; i < nQuarters; ++i) dc.DrawRectangle(quarters[i]);
        dc.SetPen(wxPen(other));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(sq);
        // wxDC::DrawLine leaves out its end point, hence the extra pixel to reach the far edge.
        dc.DrawLine(sq.x + hx, sq.y, sq.x + hx, sq.GetBottom() + 1);
        dc.DrawLine(sq.x, sq.y + hy, sq.GetRight() + 1, sq.y + hy);
    }
    dc.SetFont(font);
    dc.SetTextForeground(other);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    // Clamped at 0 for a bar too narrow for text. A thumbnail from 10 to 90 has its bar from 9 to
    // 91 and its square at 78, so the text runs from 11 to 76, 65 pixels.
    const wxRect rcText(rcBar.nLeft + 2, rcBar.nTop, std::max(0, nTextRight - rcBar.nLeft - 2),
                        kVideoCaptionHeight);
    // Measures with the DC's current font, so it has to come after SetFont.
    const wxString shown = wxControl::Ellipsize(name, dc, wxELLIPSIZE_END, rcText.width);
    {
        // The clipping ends with this block, as the frame lines below lie outside the text area.
        wxDCClipper clip(dc, rcText);
        dc.DrawLabel(shown, rcText, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    }
    // The frame down the left, along the bottom and up the right of the picture.
    dc.SetPen(wxPen(bar));
    // The lines run one pixel outside the picture, so nothing of it is covered. The last one goes
    // up to nTop - 1 so that row nTop is still drawn.
    dc.DrawLine(rcBar.nLeft, rc.nTop, rcBar.nLeft, rc.nBottom);
    dc.DrawLine(rcBar.nLeft, rc.nBottom, rcBar.nRight - 1, rc.nBottom);
    dc.DrawLine(rcBar.nRight - 1, rc.nBottom, rcBar.nRight - 1, rc.nTop - 1);
}

wxImage PaintVideoViewImage(wxWindow* pView) {
    auto* pWnd = dynamic_cast<CVideoViewWnd*>(pView);
    if (!pWnd) return {};
    const wxSize client = pWnd->GetClientSize();
    // At least one pixel each way, as a wxBitmap of size 0 is invalid.
    wxBitmap bitmap(std::max(1, client.x), std::max(1, client.y), 24);
    {
        // The DC has to let go of the bitmap before it is converted, hence the inner block.
        wxMemoryDC dc(bitmap);
        pWnd->Paint(dc);
    }
    return bitmap.ConvertToImage();
}

wxWindow* CreateVideoView(wxWindow* pParent, const wxCursor& link) {
    return new CVideoViewWnd(pParent, link);
}
