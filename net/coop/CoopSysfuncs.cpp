// The cooperation functions' table and constants.
#include "net/coop/CoopSysfuncs.h"

#include "script/runtime/FixedSymbols.h"

namespace {

FixedSymbolRecord g_constants[] = {
    {"HDI_TITLE", HDI_TITLE, ""},
    {"HDI_URL", HDI_URL, ""},
    {"HDI_RECT", HDI_RECT, ""},
};

}  // namespace

std::span<SysfuncRecord> CoopSysfuncRows() {
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "HtmlDlgCreate",
                     .handler = SfHtmlDlgCreate,
                     .args = {kPolyString, kPolyInt},
                     .result = SYSFUNC_ANY,
                     .cls = 0,
                     .min = 1,
                     .help = "(sClassName, [nFlags]) an HTML dialog whose soul is of the class; "
                             "NIL when its window cannot be made"}),
        SysfuncMake({.name = "HtmlDlgClose",
                     .handler = SfHtmlDlgClose,
                     .args = {kPolyPointer},
                     .result = kPolyBool,
                     .cls = 0,
                     .min = 0,
                     .help = "([pHtmlDlg]) closes the dialog, or the current one"}),
        SysfuncMake({.name = "HtmlDlgPutInfo",
                     .handler = SfHtmlDlgPutInfo,
                     .args = {kPolyPointer | kPolyMaskNil, kPolyInt, kPolyMaskAny},
                     .result = kPolyBool,
                     .cls = 0,
                     .help = "(pHtmlDlg, nInfoCode, val) the caption (HDI_TITLE), the page "
                             "(HDI_URL) or the place {left, top, right, bottom} (HDI_RECT)"}),
    };
    return rows;
}

void CoopSysfuncsRegister() {
    SysfuncRegisterTable(CoopSysfuncRows());
    for (FixedSymbolRecord& constant : g_constants) RegisterFixedSymbol(constant);
}

int CoopFuncInit() { return 1; }

int CoopFuncExit() { return 1; }
