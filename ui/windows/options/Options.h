#pragma once

// The options dialog without its windows: the page table (the one source of the tree's rows,
// the order the pages are made in and the order of the apply steps), the set of pages of one
// run (COptionsBook) and Options, which runs the dialog and applies the pages on OK.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ui/windows/options/OptionsPage.h"

// The dialog's template, caption string and controls.
inline constexpr uint32_t kTplOptionsDlg = 496;
inline constexpr uint32_t kStrOptionsCaption = 599;
inline constexpr int kOptTree = 1271;
inline constexpr int kOptPlaceholder = 1273;
// The user option word's bit that makes the style page available.
inline constexpr uint32_t kUserFlagStylePage = 0x80;

using OptionsPageMaker = std::unique_ptr<COptionsPage> (*)();

// One page of the dialog.
struct COptionsPageRow {
    const char* pszClass;
    uint32_t nTemplate;
    // Its tree item ("1", "1.1": the dots give the depth), the item's text (a string number and
    // what follows it).
    const char* pszItem;
    uint32_t nText;
    const char* pszTextSuffix;
    int nCreate;  // its place in the order the pages are made, from 1
    int nApply;   // its apply step, from 1
    bool bNeedsStyleFlag;  // without the user's style bit the empty page stands in
    // Null while the page is not built: the empty page (template 521) stands in.
    OptionsPageMaker pfnMake;
};

// The table, in the tree's display order.
std::span<const COptionsPageRow> OptionsPageTable();

// A tree item: its depth (0 top), text and page.
struct COptionsTreeItem {
    int nDepth;
    std::string strText;
    COptionsPage* pPage;
};

// The pages of one run. Rows whose page is not built, and the style row without the style bit,
// get the empty page.
class COptionsBook {
public:
    COptionsBook(uint32_t nUserFlags, std::span<const COptionsPageRow> rows);

    // In display order; the texts from the current resource pack.
    std::vector<COptionsTreeItem> TreeItems() const;
    // The pages in the order they are made.
    std::vector<COptionsPage*> CreationOrder() const;
    // Makes every page's window in creation order (fnMakeWindow gives the page its controls)
    // and runs the page's initialisation.
    void CreatePages(const std::function<void(COptionsPage&)>& fnMakeWindow);
    // The apply steps in their order, each only for an initialised page (the style step also
    // only with the style bit); fnStep, when given, hears each step's class before it runs.
    void Apply(const std::function<void(const char*)>& fnStep = {});

    COptionsPage& Page(size_t nRow) { return *m_pages[nRow]; }
    const COptionsPageRow& Row(size_t nRow) const { return m_rows[nRow]; }
    size_t Size() const { return m_rows.size(); }
    // The page of the row of that class; null when the table has none.
    COptionsPage* Find(std::string_view strClass) const;

private:
    uint32_t m_nUserFlags;
    std::vector<COptionsPageRow> m_rows;
    std::vector<std::unique_ptr<COptionsPage>> m_pages;
};

// The modal part, installed by the windows library: runs the dialog over the book's pages and
// answers 1 for OK. Without a runner Options answers 0.
using OptionsDialogRunner = std::function<int(COptionsBook& book)>;
OptionsDialogRunner SetOptionsDialogRunner(OptionsDialogRunner fnRunner);

// Runs the dialog (main thread): 1 when the user confirmed and the pages were applied; 0 after
// Cancel, or when an exception was caught ("C Options" in the trace, earlier steps written).
int Options();
// The same over another table (tests).
int RunOptions(std::span<const COptionsPageRow> rows);
// The pages of the run in progress; null outside one.
COptionsBook* RunningOptions();
