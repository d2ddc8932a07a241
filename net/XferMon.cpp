/*
 * Keeps the monitor's peers and jobs as nodes with items, and works out where the nodes go and how
 * the canvas scrolls, without drawing. Fill seeds the model from the job lists, then AddItem and
 * RemoveItem follow the notices. Layout has to run after a change, since it writes the node
 * positions, canvas size and scroll offsets back. Each item owns one job reference, given up in
 * its destructor. NodeAt relies on the hit rectangles that painting stores in the nodes.
 */
#include "net/XferMon.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/ports/ShellPort.h"
#include "net/HttpJob.h"
#include "ui/toolkit/dialogs/ModalDlg.h"

namespace {

// Cosine and sine of the slot angles 0, 90, 180, 270, 45, 135, 225, 315, then the odd multiples
// of 22.5 degrees in turn, as rounded values.
constexpr double kCos[kXferMonSlots] = {1,      0,      -1,     0,      0.707,  -0.707,
                                        -0.707, 0.707,  0.924,  0.384,  -0.384, -0.924,
                                        -0.924, -0.384, 0.384,  0.924};
// Pairs with kCos by index: slot 4 is (0.707, 0.707), an offset of 70 each way at spacing 100
// after truncation.
constexpr double kSin[kXferMonSlots] = {0,     1,      0,      -1,     0.707,  0.707,
                                        -0.707, -0.707, 0.384,  0.924,  0.924,  0.384,
                                        -0.384, -0.924, -0.924, -0.384};

// This form of std::equal compares lengths too, so a name does not match a longer one that starts
// with it. The cast keeps characters above 127 from reaching tolower as negative values.
bool SameName(const std::string& a, const std::string& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
    });
}

}  // namespace

void ReleaseXferMonJob(XferJob* pJob, int32_t nKind) {
    if (!pJob) return;
    if ((nKind & kXferKindHttp) != 0) {
        // If the job is not an HttpJob despite its kind bit, the reference is still released the
        // ordinary way below.
        if (auto* pHttp = dynamic_cast<HttpJob*>(pJob)) {
            ReleaseHttpJob(pHttp);
            return;
        }
    }
    ReleaseXferJob(pJob);
}

// The self pointer is cleared first, so a closed-call made during Close finds null and leaves the
// dying item alone. The job reference goes last, after the window that shows the job has been told
// to close.
XferMonItem::~XferMonItem() {
    *m_pSelf = nullptr;
    if (std::shared_ptr<IXferProgressWindow> pProgress = std::move(m_pProgress)) pProgress->Close();
    ReleaseXferMonJob(m_pJob, m_nKind);
}

CXferMonLayout XferMonLayout(size_t nNodes, int32_t nClientWidth, int32_t nClientHeight,
                             int32_t nScrollX, int32_t nScrollY) {
    CXferMonLayout layout;
    const int32_t nCentre = kXferMonCanvas / 2;
    layout.positions.reserve(nNodes);
    for (size_t i = 0; i < nNodes; ++i) {
        // The ring factor is 1 for nodes 0 to 15 (0.75 raised to 1), 1.5 for 16 to 31, then 2.25.
        // Node 17 is slot 1 of the second ring: from the centre 125 it goes to (125, -25).
        const double f = std::max(1.0, double(i / kXferMonSlots + 1) * 0.75);
        const size_t s = i % kXferMonSlots;
        // The sine is subtracted because y grows downward, which puts slot 1 above the centre.
        layout.positions.push_back(
            {nCentre + int32_t(std::trunc(kXferMonRingSpacing * f * kCos[s])),
             nCentre - int32_t(std::trunc(kXferMonRingSpacing * f * kSin[s]))});
    }
    if (!layout.positions.empty()) {
        auto [minX, maxX] = std::minmax_element(
            layout.positions.begin(), layout.positions.end(),
            [](const CXferMonPoint& a, const CXferMonPoint& b) { return a.x < b.x; });
        auto [minY, maxY] = std::minmax_element(
            layout.positions.begin(), layout.positions.end(),
            [](const CXferMonPoint& a, const CXferMonPoint& b) { return a.y < b.y; });
        // Extents run between node centres, not outlines: nodes 0 and 1 at (225, 125) and (125,
        // 25) are 100 apart each way, so the canvas stays at 250.
        const int32_t nExtentX = maxX->x - minX->x;
        const int32_t nExtentY = maxY->y - minY->y;
        if (layout.nCanvasWidth < nExtentX || layout.nCanvasHeight < nExtentY) {
            // Half the growth moves every point, which keeps the ring centre in the middle: with
            // two full rings the extent is 300, the growth 50, and the centre goes from 125 to
            // 150.
            const int32_t nGrowX = nExtentX - layout.nCanvasWidth;
            const int32_t nGrowY = nExtentY - layout.nCanvasHeight;
            layout.nCanvasWidth = nExtentX;
            layout.nCanvasHeight = nExtentY;
            for (CXferMonPoint& pt : layout.positions) {
                pt.x += nGrowX / 2;
                pt.y += nGrowY / 2;
            }
        }
    }
    // A canvas smaller than the client area is centred in it; a larger one scrolls from where
    // it was.
    layout.bHorzBar = nClientWidth < layout.nCanvasWidth;
    layout.bVertBar = nClientHeight < layout.nCanvasHeight;
    // Without a bar the old offset is ignored: a client 400 wide on a canvas of 250 gives -75, and
    // subtracting that when painting moves the drawing 75 to the right.
    layout.nScrollX = layout.bHorzBar ? std::clamp(nScrollX, 0, layout.nCanvasWidth)
                                      : (layout.nCanvasWidth - nClientWidth) / 2;
    layout.nScrollY = layout.bVertBar ? std::clamp(nScrollY, 0, layout.nCanvasHeight)
                                      : (layout.nCanvasHeight - nClientHeight) / 2;
    return layout;
}

int32_t XferMonScroll(int nCode, int32_t nThumb, int32_t nPos, int32_t nCanvas) {
    CalcScrollPos(nCode, nThumb, &nPos, 0, nCanvas, kXferMonPage);
    return nPos;
}

CXferMonModel::~CXferMonModel() {
    // Items go before their nodes, each closing its window and releasing its job.
    for (auto& pNode : m_nodes) pNode->m_items.clear();
}

XferMonItem& CXferMonModel::AddItem(const std::string& strKey, const std::string& strText,
                                    XferJob* pJob, int32_t nKind) {
    XferMonNode* pNode = nullptr;
    for (auto& pCandidate : m_nodes) {
        if ((pCandidate->m_nKind & 3) == (nKind & 3) && SameName(pCandidate->m_strName, strKey)) {
            pNode = pCandidate.get();
            break;
        }
    }
    if (pNode) {
        // Merging the bits lets one node show both arrow directions when its jobs run both ways.
        pNode->m_nKind |= nKind;
    } else {
        auto pNew = std::make_unique<XferMonNode>();
        pNew->m_strName = strKey;
        pNew->m_nKind = nKind;
        // The node lives behind a unique_ptr, so the address stored in its items stays good when
        // the vector grows.
        pNode = m_nodes.emplace_back(std::move(pNew)).get();
    }
    auto pItem = std::make_unique<XferMonItem>();
    pItem->m_strText = strText;
    pItem->m_pJob = pJob;
    pItem->m_nKind = nKind;
    pItem->m_pNode = pNode;
    return *pNode->m_items.emplace_back(std::move(pItem));
}

bool CXferMonModel::RemoveItem(const CXferNotice& notice) {
    auto node = std::find_if(m_nodes.begin(), m_nodes.end(), [&](const auto& pNode) {
        return (pNode->m_nKind & notice.nKind) != 0 && SameName(pNode->m_strName, notice.strKey);
    });
    if (node == m_nodes.end()) return false;
    auto& items = (*node)->m_items;
    auto item = std::find_if(items.begin(), items.end(),
                             [&](const auto& pItem) { return pItem->m_pJob == notice.pJob; });
    if (item == items.end()) return false;
    // Erasing runs the item's destructor, which closes its window and releases the job. The node
    // may go only afterwards, because items refers to a list inside it.
    items.erase(item);
    if (items.empty()) m_nodes.erase(node);
    return true;
}

// Nothing is cleared and no duplicates are looked for, so this belongs on an empty model, as in
// the view's constructor.
void CXferMonModel::Fill() {
    m_nScrollX = 0;
    m_nScrollY = 0;
    std::vector<HttpJob*> http;
    CollectHttpJobs(http);
    for (HttpJob* pJob : http)
        AddItem(pJob->m_strLabel, pJob->m_strObject, pJob, kXferKindHttp | kXferKindIn);
    std::vector<XferJob*> clients;
    CollectXFClientJobs(clients);
    for (XferJob* pJob : clients) {
        const std::string& strKey = pJob->m_strUser.empty() ? pJob->m_strPeerNick : pJob->m_strUser;
        const std::string& strText = pJob->m_nHandle != -1 ? pJob->m_strTarget : pJob->m_strFile;
        AddItem(strKey, strText, pJob,
                kXferKindUser | (pJob->m_nGet ? kXferKindIn : kXferKindOut));
    }
    std::vector<XferJob*> servers;
    CollectXFServerJobs(servers);
    for (XferJob* pJob : servers)
        AddItem(pJob->m_strUser, pJob->m_strFile, pJob,
                kXferKindUser | (pJob->m_nDirection ? kXferKindOut : kXferKindIn));
}

// The stored offsets go in and the corrected ones come back, so a centring offset of -75 becomes 0
// once the client shrinks enough to need a bar.
CXferMonLayout CXferMonModel::Layout(int32_t nClientWidth, int32_t nClientHeight) {
    CXferMonLayout layout =
        XferMonLayout(m_nodes.size(), nClientWidth, nClientHeight, m_nScrollX, m_nScrollY);
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        m_nodes[i]->m_nX = layout.positions[i].x;
        m_nodes[i]->m_nY = layout.positions[i].y;
    }
    m_nCanvasWidth = layout.nCanvasWidth;
    m_nCanvasHeight = layout.nCanvasHeight;
    m_nScrollX = layout.nScrollX;
    m_nScrollY = layout.nScrollY;
    return layout;
}

// A node not painted yet has an empty rectangle, which contains no point, so it cannot be hit.
XferMonNode* CXferMonModel::NodeAt(int32_t x, int32_t y) const {
    for (const auto& pNode : m_nodes)
        if (pNode->m_rcHit.Contains(x, y)) return pNode.get();
    return nullptr;
}
