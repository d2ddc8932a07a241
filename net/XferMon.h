#pragma once

// The transfer monitor's display-free part: the peers (nodes) with their jobs (items) as the
// transfer manager's notices and the three job lists give them, the layout of the peers around
// the own circle, and the scrolling of the canvas. The window (XferMon_ui.h) draws and routes.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "net/xfer/XferJob.h"

class IXferProgressWindow;

inline constexpr int32_t kXferMonHalfSize = 50;
inline constexpr int32_t kXferMonRingSpacing = 100;
inline constexpr int32_t kXferMonSlots = 16;
// The canvas before any growth: two rings' spacing around the own circle, plus the half size.
inline constexpr int32_t kXferMonCanvas = kXferMonHalfSize + 2 * kXferMonRingSpacing;
inline constexpr int32_t kXferMonPage = 50;

struct CXferMonRect {
    int32_t nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    bool Contains(int32_t x, int32_t y) const {
        return x >= nLeft && x < nRight && y >= nTop && y < nBottom;
    }
};

struct XferMonNode;

struct XferMonItem {
    XferMonItem() = default;
    XferMonItem(const XferMonItem&) = delete;
    XferMonItem& operator=(const XferMonItem&) = delete;
    // Closes the progress window and drops the item's reference on the job.
    ~XferMonItem();

    std::string m_strText;
    XferJob* m_pJob = nullptr;  // an HttpJob when the kind has bit 2; the item holds a reference
    int32_t m_nKind = 0;
    XferMonNode* m_pNode = nullptr;
    // The progress window while one is open; the window clears it when it closes.
    std::shared_ptr<IXferProgressWindow> m_pProgress;
    // The closed-call the window gets refers to the item through this.
    std::shared_ptr<XferMonItem*> m_pSelf = std::make_shared<XferMonItem*>(this);
};

struct XferMonNode {
    std::string m_strName;
    int32_t m_nKind = 0;  // the union of its items' kinds
    std::list<std::unique_ptr<XferMonItem>> m_items;
    CXferMonRect m_rcHit;  // the name as last painted
    int32_t m_nX = -1;
    int32_t m_nY = -1;
};

struct CXferMonPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const CXferMonPoint&) const = default;
};

// Where the peers go and how the canvas scrolls in a client area of the size given.
struct CXferMonLayout {
    std::vector<CXferMonPoint> positions;
    int32_t nCanvasWidth = kXferMonCanvas;
    int32_t nCanvasHeight = kXferMonCanvas;
    int32_t nScrollX = 0;  // negative: the drawing centred in a wider client area
    int32_t nScrollY = 0;
    bool bHorzBar = false;  // its range is then 0 .. the canvas width, its position nScrollX
    bool bVertBar = false;
};
CXferMonLayout XferMonLayout(size_t nNodes, int32_t nClientWidth, int32_t nClientHeight,
                             int32_t nScrollX, int32_t nScrollY);

// A scroll-bar request (ModalDlg.h's codes) on one direction: lines by 1, pages by 51, thumbs as
// given, top and bottom at 0 and the canvas size.
int32_t XferMonScroll(int nCode, int32_t nThumb, int32_t nPos, int32_t nCanvas);

// The peers and their jobs, in their order of arrival.
class CXferMonModel {
public:
    CXferMonModel() = default;
    CXferMonModel(const CXferMonModel&) = delete;
    CXferMonModel& operator=(const CXferMonModel&) = delete;
    // Every item goes: its progress window closed, its reference released.
    ~CXferMonModel();

    // Takes over one reference on the job. The node is the first of that name (any case) whose
    // kind has the same lowest two bits; else a new one.
    XferMonItem& AddItem(const std::string& strKey, const std::string& strText, XferJob* pJob,
                         int32_t nKind);
    // The item of that job in the first node of that name sharing a kind bit; false (nothing
    // changed) when none. A node left without items goes.
    bool RemoveItem(const CXferNotice& notice);
    // The jobs of the three lists, each collected reference becoming its item's.
    void Fill();
    // Lays the nodes out for the client area and keeps the canvas and offsets.
    CXferMonLayout Layout(int32_t nClientWidth, int32_t nClientHeight);

    const std::vector<std::unique_ptr<XferMonNode>>& Nodes() const { return m_nodes; }
    // The node whose hit area holds the client point, or null.
    XferMonNode* NodeAt(int32_t x, int32_t y) const;

    int32_t m_nCanvasWidth = kXferMonCanvas;
    int32_t m_nCanvasHeight = kXferMonCanvas;
    int32_t m_nScrollX = 0;
    int32_t m_nScrollY = 0;

private:
    std::vector<std::unique_ptr<XferMonNode>> m_nodes;
};

// Releases a monitor item's reference the way its kind asks (an HTTP job's or a transfer's).
void ReleaseXferMonJob(XferJob* pJob, int32_t nKind);
