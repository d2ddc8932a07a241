// Script dialogs of the house-and-visitor module: the family's rows in table order.
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhDialogs.h"

namespace {

// Every dialog function is open to every script (class 0); nMin -1 is the maximum.
SysfuncRecord Row(const char* pszName, SysfuncHandler pHandler,
                  std::initializer_list<uint32_t> args, uint32_t nResult, const char* pszHelp,
                  int nMin = -1) {
    // The masks in args go by position: the first describes the handler's pArgs[0], the next
    // pArgs[1], so reordering them means changing the handler as well. nMin counts from the front,
    // which lets only trailing arguments be left out. DlgRun lists two types with nMin 1, so a
    // script may omit sInitFunc but not pDialog; DlgOpen passes 0 and can be called bare. The
    // array behind args is a temporary of the calling expression, so no pointer into it may
    // outlive that. The designated initialisers have to stay in the order in which the struct
    // declares its members.
    return SysfuncMake({.name = pszName,
                        .handler = pHandler,
                        .args = args,
                        .result = nResult,
                        .cls = 0,
                        .min = nMin,
                        .help = pszHelp});
}

// A function that adds an item: the dialog, the item's nX, nY, nW, nH, then the item's own
// arguments; it gives the item's index.
template <uint32_t... Own>
SysfuncRecord Item(const char* pszName, SysfuncHandler pHandler, const char* pszHelp,
                   int nMin = -1) {
    // The five leading types take pArgs[0] to pArgs[4], so the first type in Own is always
    // pArgs[5]. That is where ItemFrom starts to apply its setters, one per argument, so the order
    // of Own has to match the setter list in the handler. nMin counts the leading five too:
    // DlgAddExecSel has three types of its own, eight in all, and its 7 leaves only nStyle
    // optional. With an empty Own, as for DlgAddHTOutput, just the five remain. DlgAddText cannot
    // use this template because it takes no width and height.
    return Row(pszName, pHandler,
               {kPolyPointer, kPolyNumber, kPolyNumber, kPolyNumber, kPolyNumber, Own...}, kPolyInt,
               pszHelp, nMin);
}

}  // namespace

// The masks decide what a handler must be ready for. Where a colour is wanted, kPolyColor |
// kPolyInt admits both forms and ColorArg tells them apart. Entry lists are declared kPolyMaskAny,
// so a value that is no array still gets as far as EntryList, which raises the run-time error "Not
// an array" and makes the item's index 0. References are kPolyMaskAny as well and are kept through
// VhKeepValue. Narrowing such a mask would change which values reach these checks. A handle is
// only known to be a pointer here; VhDialogArg checks its class and whether it is still alive.
std::span<SysfuncRecord> VhDialogRows() {
    // The records are built once, on the first call, and the language makes that initialisation
    // happen only once even if several threads arrive together. When a row changes, recount its
    // minimum with the five leading types of Item included: DlgAddFigure has 5 + 6 = 11 and 9
    // required, which leaves the two routines optional; DlgAddSlider also has 11 but needs 10, so
    // only #func may be missing; DlgAddRichEdit has 10 and needs 6, so its two flags and two
    // colours may all be left out and take the defaults set in its handler.
    static SysfuncRecord rows[] = {
        Row("DlgOpen", SfDlgOpen,
            {kPolyString, kPolyInstance, kPolyNumber, kPolyNumber, kPolyNumber, kPolyNumber},
            kPolyPointer,
            "([sCaption, oOwner, nX, nY, nW, nH]) opens a room dialog; without nX the dialog "
            "places itself",
            0),
        Row("DlgRun", SfDlgRun, {kPolyPointer, kPolySymbolString}, SYSFUNC_ANY,
            "(pDialog, [sInitFunc]) runs the dialog until it is stopped; the value given to "
            "DlgStop",
            1),
        Row("DlgStop", SfDlgStop, {kPolyPointer, kPolyMaskAny}, kPolyNil,
            "(pDialog, [valRet]) stops the dialog's run with valRet", 1),
        Row("DlgClose", SfDlgClose, {kPolyPointer}, kPolyBool, "(pDialog) closes the dialog"),
        Row("DlgRedraw", SfDlgRedraw, {kPolyPointer}, kPolyBool,
            "(pDialog) draws the dialog again"),
        Row("DlgGetHWND", SfDlgGetHWND, {kPolyPointer}, kPolyInt,
            "(pDialog) the dialog's window, 0 none"),
        Row("DlgGetPos", SfDlgGetPos, {kPolyPointer, kPolyArray}, kPolyBool,
            "(pDialog, arr) x, y, width and height of the dialog's window into arr"),
        Row("GetMainWndPos", SfGetMainWndPos, {kPolyArray}, kPolyNil,
            "(arr) x, y, width and height of the main window into arr"),
        Row("DlgAddText", SfDlgAddText,
            {kPolyPointer, kPolyNumber, kPolyNumber, kPolyString, kPolyColor | kPolyInt,
             kPolyColor | kPolyInt, kPolyNumber},
            kPolyInt, "(pDialog, nX, nY, sStr, [color, colorBk, nFont]) adds a text", 4),
        Item<kPolyString, kPolyMaskAny>("DlgAddExitButton", SfDlgAddExitButton,
                                        "(pDialog, nX, nY, nW, nH, sCap, retval) adds a button "
                                        "that ends the dialog with retval"),
        Item<kPolyString, kPolySymbolString, kPolyMaskAny>(
            "DlgAddExecButton", SfDlgAddExecButton,
            "(pDialog, nX, nY, nW, nH, sCap, #func, [valToPass]) adds a button that calls #func",
            7),
        Item<kPolySymbolString, kPolySymbolString>(
            "DlgAddHotSpot", SfDlgAddHotSpot,
            "(pDialog, nX, nY, nW, nH, #funcDn, #funcUp) adds an area that calls the routines on "
            "mouse-down and mouse-up"),
        Item<kPolyNumber, kPolyNumber, kPolyColor | kPolyInt, kPolyColor | kPolyInt,
             kPolySymbolString, kPolySymbolString>(
            "DlgAddFigure", SfDlgAddFigure,
            "(pDialog, nX, nY, nW, nH, nType, nBorderThickness, colBorder, colInterior, [#funcDn, "
            "#funcUp]) adds a figure",
            9),
        Item<kPolyMaskAny, kPolyNumber>(
            "DlgAddSel", SfDlgAddSel,
            "(pDialog, nX, nY, nW, nH, arrItem, [nStyle]) adds a selection list", 6),
        Item<kPolyMaskAny, kPolyMaskAny, kPolyBool, kPolyNumber>(
            "DlgAddValSel", SfDlgAddValSel,
            "(pDialog, nX, nY, nW, nH, arrItem, ref, fExit, [nStyle]) adds a selection list bound "
            "to ref",
            8),
        Item<kPolyMaskAny, kPolySymbolString, kPolyNumber>(
            "DlgAddExecSel", SfDlgAddExecSel,
            "(pDialog, nX, nY, nW, nH, arrItem, #func, [nStyle]) adds a selection list that calls "
            "#func",
            7),
        Item<kPolyString, kPolyBool, kPolyMaskAny>(
            "DlgAddCheckBox", SfDlgAddCheckBox,
            "(pDialog, nX, nY, nW, nH, sCap, fInit, ref) adds a check box bound to ref"),
        Item<kPolyNumber, kPolyNumber, kPolyNumber, kPolyNumber, kPolyMaskAny, kPolySymbolString>(
            "DlgAddSlider", SfDlgAddSlider,
            "(pDialog, nX, nY, nW, nH, nMin, nMax, nVisual, nInit, ref, [#func]) adds a slider "
            "bound to ref",
            10),
        Item<kPolyMaskAny, kPolyString, kPolyMaskAny, kPolySymbolString>(
            "DlgAddComboBox", SfDlgAddComboBox,
            "(pDialog, nX, nY, nW, nH, aContent, sInit, ref, [#func]) adds a combo box", 8),
        Item<kPolyMaskAny, kPolyString, kPolySymbolString>(
            "DlgAddListBox", SfDlgAddListBox,
            "(pDialog, nX, nY, nW, nH, aContent, sInit, [#func]) adds a list box", 7),
        Item<kPolyString>(
            "DlgAddExitGet", SfDlgAddExitGet,
            "(pDialog, nX, nY, nW, nH, sInit) adds a text input that ends the dialog"),
        Item<kPolyString, kPolyMaskAny, kPolyBool>(
            "DlgAddGetToVar", SfDlgAddGetToVar,
            "(pDialog, nX, nY, nW, nH, sInit, ref, [fMultiLine]) adds a text input bound to ref",
            7),
        Item<kPolyString, kPolyMaskAny, kPolySymbolString>(
            "DlgAddGetToVarFilter", SfDlgAddGetToVarFilter,
            "(pDialog, nX, nY, nW, nH, sInit, ref, #func) adds a text input bound to ref with a "
            "filter routine"),
        Item<kPolyString, kPolyBool>(
            "DlgAddPicture", SfDlgAddPicture,
            "(pDialog, nX, nY, nW, nH, sTexName, [fTransparent]) adds a picture", 6),
        Item<>("DlgAddHTOutput", SfDlgAddHTOutput,
               "(pDialog, nX, nY, nW, nH) adds a hypertext output"),
        Item<kPolyString, kPolyBool, kPolyBool, kPolyColor | kPolyInt, kPolyColor | kPolyInt>(
            "DlgAddRichEdit", SfDlgAddRichEdit,
            "(pDialog, nX, nY, nW, nH, str, [fFile, fReadOnly, color, colorBk]) adds a rich-edit "
            "field",
            6),
        Row("DlgChgText", SfDlgChgText, {kPolyPointer, kPolyNumber, kPolyString}, kPolyBool,
            "(pDialog, nIdx, sStr) changes an item's text"),
        Row("DlgSetSlider", SfDlgSetSlider, {kPolyPointer, kPolyNumber, kPolyNumber}, kPolyNil,
            "(pDialog, nItemIdx, nVal) sets a slider"),
        Row("DlgChangeFigure", SfDlgChangeFigure,
            {kPolyPointer, kPolyNumber, kPolyNumber, kPolyNumber, kPolyNumber, kPolyNumber,
             kPolyNumber, kPolyNumber, kPolyColor | kPolyInt, kPolyColor | kPolyInt},
            kPolyBool,
            "(pDialog, nItem, [nX, nY, nW, nH, nType, nBorderThickness, colBorder, colInterior]) "
            "changes a figure",
            2),
        Row("DlgChgPicture", SfDlgChgPicture,
            {kPolyPointer, kPolyNumber, kPolyNumber, kPolyNumber, kPolyNumber, kPolyNumber,
             kPolyString, kPolyBool},
            kPolyBool,
            "(pDialog, nItemIdx, nX, nY, nW, nH, sTexName, [fTransparent]) replaces a picture", 7),
        Row("DlgClearAllItem", SfDlgClearAllItem, {kPolyPointer}, kPolyBool,
            "(pDialog) removes all items"),
        Row("DlgClearItem", SfDlgClearItem, {kPolyPointer, kPolyNumber}, kPolyBool,
            "(pDialog, nItemIdx) removes an item"),
        Row("DlgSelectItem", SfDlgSelectItem, {kPolyPointer, kPolyNumber}, kPolyBool,
            "(pDialog, nItemIdx) gives an item the focus"),
        Row("DlgSetItemHelp", SfDlgSetItemHelp, {kPolyPointer, kPolyNumber, kPolyString}, kPolyBool,
            "(pDialog, nItemIdx, sHelpTxt) sets an item's help text"),
        Row("DlgSetItemConfirm", SfDlgSetItemConfirm, {kPolyPointer, kPolyNumber, kPolyString},
            kPolyBool, "(pDialog, nItemIdx, sConfirmTxt) sets an item's confirmation text"),
        Row("DlgSetBKPal", SfDlgSetBKPal, {kPolyPointer, kPolyNumber}, kPolyBool,
            "(pDialog, nPalIdx) sets the background palette"),
        Row("DlgSetBKTex", SfDlgSetBKTex, {kPolyPointer, kPolyNumber}, kPolyBool,
            "(pDialog, nTexIdx) sets the background texture"),
        Row("DlgSay", SfDlgSay, {kPolyPointer, kPolyNumber, kPolyString}, kPolyBool,
            "(pDialog, nHTIdx, sText) writes into a hypertext output"),
        Row("DlgSetHTColor", SfDlgSetHTColor,
            {kPolyPointer, kPolyNumber, kPolyColor | kPolyInt, kPolyColor | kPolyInt,
             kPolyColor | kPolyInt},
            kPolyBool, "(pDialog, nHTIdx, coBk, coStd, coLink) has no effect; FALSE"),
        Row("DlgLBAddItem", SfDlgLBAddItem, {kPolyPointer, kPolyNumber, kPolyString}, kPolyBool,
            "(pDialog, nItemIdx, s) adds an entry to a list box"),
        Row("DlgLBDelItem", SfDlgLBDelItem, {kPolyPointer, kPolyNumber, kPolyString}, kPolyBool,
            "(pDialog, nItemIdx, s) removes an entry from a list box"),
        Row("DlgLBSelItem", SfDlgLBSelItem, {kPolyPointer, kPolyNumber, kPolyString | kPolyNumber},
            kPolyBool, "(pDialog, nItemIdx, s or nIdx) selects a list box entry"),
        Row("DlgLBGetCurSel", SfDlgLBGetCurSel, {kPolyPointer, kPolyNumber}, kPolyString,
            "(pDialog, nItemIdx) the selected entry of a list box, \"\" for none"),
        Row("ChatSay", SfChatSay, {kPolyPointer, kPolyString, kPolyBool}, kPolyBool,
            "(pWnd, sText, [fFlag]) says the text in the chat window", 2),
        Row("Problem", SfProblem, {kPolyString}, kPolyNil, "(sText) shows the problem box"),
    };
    // The span takes its length from the array, so a new row needs no count to be adjusted
    // anywhere in this function. It refers to the static records themselves and does not copy
    // them: it stays valid after the return, and each call gives the same storage. The element
    // type is not const, so whatever a caller writes into a record is still there for the next
    // caller. Treat the table as shared, and keep the order of the rows when editing, since the
    // span hands them out exactly as they are listed.
    return rows;
}
