/*
 * Runs the options dialog over a table of pages and applies them when it is confirmed. RunOptions
 * builds a COptionsBook from the rows, passes it to the registered runner and, on a result of 1,
 * applies the pages and renders the scene. Rows and pages share one index throughout; the table's
 * own order is the tree's, while creation and apply orders are sorted from numbers in the rows.
 */
#include "ui/windows/options/Options.h"

#include <algorithm>
#include <utility>

#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ScenePort.h"
#include "base/ports/SpacesPort.h"
#include "platform/files/ResourcePack.h"
#include "ui/windows/options/OptionsDisplay.h"
#include "ui/windows/options/OptionsGeneral.h"
#include "ui/windows/options/OptionsMedia.h"

namespace {

// Each instantiation is a plain function, so its address fits the table's maker pointer and a page
// is constructed only when a book is built.
template <class T>
std::unique_ptr<COptionsPage> Make() {
    return std::make_unique<T>();
}

// Pages of other groups are added where their rows stand (their maker filled in).
const COptionsPageRow kRows[] = {
    {"COptionsGen", kTplOptionsGen, "1", 1063, "", 1, 1, false, &Make<COptionsGen>},
    {"COptionsGenAdv", kTplOptionsGenAdv, "1.1", 1064, "", 2, 2, false, &Make<COptionsGenAdv>},
    {"COptionsChat", kTplOptionsChat, "2", 1078, "", 3, 3, false, &Make<COptionsChat>},
    {"COptionsDisp", kTplOptionsDisp, "3", 1065, "", 4, 9, false, &Make<COptionsDisp>},
    {"COptionsDispAdv", kTplOptionsDispAdv, "4", 555, "", 5, 10, false,
     &Make<COptionsDispAdv>},
    {"COptionsStyle", kTplOptionsStyle, "5", 1068, "", 6, 8, true, &Make<COptionsStyle>},
    {"COptionsCom", kTplOptionsCom, "6", 1066, "", 7, 15, false, &Make<COptionsCom>},
    {"COptionsSnd", kTplOptionsSnd, "7", 1067, "", 8, 5, false, &Make<COptionsSnd>},
    {"COptionsVideo", kTplOptionsVideo, "8", 1198, "", 9, 11, false, &Make<COptionsVideo>},
    {"COptionsVoice", kTplOptionsVoice, "9", 1069, "", 10, 12, false, &Make<COptionsVoice>},
    {"COptionsVoiceAdv0", kTplOptionsVoiceAdv0, "9.1", 1064, " 1", 11, 13, false,
     &Make<COptionsVoiceAdv0>},
    {"COptionsVoiceAdv1", kTplOptionsVoiceAdv1, "9.2", 1064, " 2", 12, 14, false,
     &Make<COptionsVoiceAdv1>},
    {"COptionsXfer", kTplOptionsXfer, "10", 1072, "", 15, 4, false, &Make<COptionsXfer>},
    {"COptionsAgent", kTplOptionsAgent, "11", 1071, "", 13, 6, false, &Make<COptionsAgent>},
    {"COptionsService", kTplOptionsService, "12", 1070, "", 14, 7, false,
     &Make<COptionsService>},
};

// Points at a local of RunOptions, so it must not be kept beyond the run.
COptionsBook* g_pRunning = nullptr;

// Set from the windows library's static objects: made on first use, whatever their order.
OptionsDialogRunner& Runner() {
    static OptionsDialogRunner s_fnRunner;
    return s_fnRunner;
}

// The row indexes sorted by one of the orders.
std::vector<size_t> Ordered(const std::vector<COptionsPageRow>& rows, int COptionsPageRow::*pOrder) {
    // Indexes are sorted instead of rows, so the result serves both m_rows and m_pages. In the
    // table COptionsXfer is row 12: by nApply (4) it follows COptionsChat (3), by nCreate (15) it
    // comes last. Equal numbers keep the table's order.
    std::vector<size_t> order(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return rows[a].*pOrder < rows[b].*pOrder; });
    return order;
}

}  // namespace

std::span<const COptionsPageRow> OptionsPageTable() { return kRows; }

COptionsBook::COptionsBook(uint32_t nUserFlags, std::span<const COptionsPageRow> rows)
    : m_nUserFlags(nUserFlags), m_rows(rows.begin(), rows.end()) {
    // Exactly one page is added per row, the empty one included; skipping a row would shift
    // m_pages against m_rows.
    for (const COptionsPageRow& row : m_rows) {
        const bool bAvailable = !row.bNeedsStyleFlag || (nUserFlags & kUserFlagStylePage);
        if (bAvailable && row.pfnMake)
            m_pages.push_back(row.pfnMake());
        else
            m_pages.push_back(std::make_unique<COptionsNotAvail>());
    }
}

std::vector<COptionsTreeItem> COptionsBook::TreeItems() const {
    std::vector<COptionsTreeItem> items;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const COptionsPageRow& row = m_rows[i];
        const std::string strItem = row.pszItem;
        // The dots are counted: "10" gives depth 0 and "9.1" gives 1.
        const int nDepth = int(std::count(strItem.begin(), strItem.end(), '.'));
        std::string strText = platform::ResourceString(row.nText).value_or("") + row.pszTextSuffix;
        // The page pointer is borrowed from the book and is valid only as long as the book is.
        items.push_back({nDepth, std::move(strText), m_pages[i].get()});
    }
    return items;
}

std::vector<COptionsPage*> COptionsBook::CreationOrder() const {
    std::vector<COptionsPage*> pages;
    for (size_t i : Ordered(m_rows, &COptionsPageRow::nCreate)) pages.push_back(m_pages[i].get());
    return pages;
}

void COptionsBook::CreatePages(const std::function<void(COptionsPage&)>& fnMakeWindow) {
    for (COptionsPage* pPage : CreationOrder()) {
        // A page gets its controls before it is initialised, because initialisation may fill them.
        // Without fnMakeWindow the pages are initialised with no windows made.
        if (fnMakeWindow) fnMakeWindow(*pPage);
        pPage->InitPage();
    }
}

void COptionsBook::Apply(const std::function<void(const char*)>& fnStep) {
    for (size_t i : Ordered(m_rows, &COptionsPageRow::nApply)) {
        COptionsPage& page = *m_pages[i];
        // A page that was never initialised has loaded nothing; applying it would write its
        // default members over the stored settings.
        if (!page.m_bInitialised) continue;
        // Without the style bit the row holds the empty page, so its step is neither announced nor
        // run.
        if (m_rows[i].bNeedsStyleFlag && !(m_nUserFlags & kUserFlagStylePage)) continue;
        if (fnStep) fnStep(m_rows[i].pszClass);
        page.Apply();
    }
}

// The name is looked up in the rows, not in the page objects: where the empty page stands in, that
// page is returned. Check for it before casting to the named class.
COptionsPage* COptionsBook::Find(std::string_view strClass) const {
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (strClass == m_rows[i].pszClass) return m_pages[i].get();
    return nullptr;
}

// Hands back the runner that was installed before, so a caller can restore it later.
OptionsDialogRunner SetOptionsDialogRunner(OptionsDialogRunner fnRunner) {
    return std::exchange(Runner(), std::move(fnRunner));
}

COptionsBook* RunningOptions() { return g_pRunning; }

int Options() { return RunOptions(OptionsPageTable()); }

int RunOptions(std::span<const COptionsPageRow> rows) {
    // The destructor clears g_pRunning on each way out: cancel, success or a caught exception.
    struct CRunning {
        ~CRunning() { g_pRunning = nullptr; }
    } running;
    try {
        COptionsBook book(SpacesPort()->UserFlags(), rows);
        g_pRunning = &book;
        // A missing runner gives 0, which is treated like a cancel: nothing is applied or
        // rendered.
        const int nResult = Runner() ? Runner()(book) : 0;
        if (nResult != 1) return 0;
        book.Apply();
        // Changed display settings show at once.
        ScenePort()->ClearPartialRedraw();
        ScenePort()->Render(0);
        return 1;
    } catch (...) {
        ReportCurrentException();
        DebugLogText("C Options\n");
        return 0;
    }
}
