// The cooperation functions' table and constants.
#include "net/coop/CoopSysfuncs.h"

#include "script/runtime/FixedSymbols.h"

namespace {

// The records are not const because the loop in CoopSysfuncsRegister binds each one by non-const
// reference. Their values come from the header's HDI_ constants, so a script that writes HDI_RECT
// passes 2, the same number C++ code compares with. A new code needs a constant there, a record
// here and a mention in the HtmlDlgPutInfo help.
FixedSymbolRecord g_constants[] = {
    {"HDI_TITLE", HDI_TITLE, ""},
    {"HDI_URL", HDI_URL, ""},
    {"HDI_RECT", HDI_RECT, ""},
};

}  // namespace

std::span<SysfuncRecord> CoopSysfuncRows() {
    // Designated initializers must follow the declaration order of the fields, so a new field in a
    // row goes where the record type declares it, not at the end by habit.
    static SysfuncRecord rows[] = {
        SysfuncMake({.name = "CoopCreateSession",
                     .handler = SfCoopCreateSession,
                     .args = {kPolyString, kPolyInt, kPolyPointer, kPolyString},
                     .result = SYSFUNC_ANY,
                     .cls = 0,
                     .min = 2,
                     .help = "(sClassName, nSpaceIdx, [pManagingConnection, sSessionId]) a "
                             "cooperation session whose soul is of the class, managed by the "
                             "visitor of the connection or by the own user (NIL); NIL on failure"}),
        SysfuncMake({.name = "CoopFindSession",
                     .handler = SfCoopFindSession,
                     .args = {kPolyString},
                     .result = SYSFUNC_ANY,
                     .cls = 0,
                     .help = "(sSessionId) the session of that id, in any case; NIL for none"}),
        SysfuncMake({.name = "CoopCloseSession",
                     .handler = SfCoopCloseSession,
                     .args = {kPolyPointer},
                     .result = kPolyBool,
                     .cls = 0,
                     .help = "(pSession) TRUE for a live session; the session ends when its "
                             "manager's window closes"}),
        SysfuncMake({.name = "CoopSendCommandMng",
                     .handler = SfCoopSendCommandMng,
                     .args = {kPolyPointer, kPolyString},
                     .result = kPolyBool,
                     .cls = 0,
                     .help = "(pSession, sCommand) runs the text in the manager's page"}),
        SysfuncMake({.name = "CoopSendCommand",
                     .handler = SfCoopSendCommand,
                     .args = {kPolyPointer, kPolyString, kPolyString, kPolyBool},
                     .result = kPolyBool,
                     .cls = 0,
                     .min = 2,
                     .help = "(pSession, sCommand, [sClientName, fExclude]) runs the text in the "
                             "pages of every client, of that client, or of all but that client"}),
        SysfuncMake({.name = "CoopLockSession",
                     .handler = SfCoopLockSession,
                     .args = {kPolyPointer, kPolyBool},
                     .result = kPolyBool,
                     .cls = 0,
                     .min = 1,
                     .help = "(pSession, [fLock]) the lock as it was; a BOOL sets it (a locked "
                             "session admits nobody)"}),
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
    // The span only points at the array; static storage keeps it valid after the return.
    return rows;
}

// Scripts can use the functions and the HDI_ names only after this has run.
void CoopSysfuncsRegister() {
    SysfuncRegisterTable(CoopSysfuncRows());
    // Taken by reference, so the record handed over is the lasting one in g_constants and not a
    // loop copy that ends with each step.
    for (FixedSymbolRecord& constant : g_constants) RegisterFixedSymbol(constant);
}

// Keeps no state and registers nothing, so its order relative to CoopSysfuncsRegister does not
// matter.
int CoopFuncInit() { return 1; }

int CoopFuncExit() { return 1; }
