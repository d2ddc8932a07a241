/*
 * Lets a test watch and steer what code asks of the toolkit: dialogs, popup menus, styles,
 * cursors, the clipboard and the console. An override first records its name and the arguments
 * that print easily, then calls its handler if one is set. Without a handler, a call that returns
 * nothing ends there, while one that returns a value either asks CNullToolkitPort or gives a fixed
 * null, empty or zero answer. Because the record comes first, calls made from inside a handler are
 * recorded after the call that led to them, and a handler that throws still leaves its record.
 */
#pragma once

// A recording fake of the toolkit port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/ToolkitPort.h"
#include "base/testing/CallRecorder.h"









#include <optional>
#include <string>
#include <string_view>






namespace basetest {

// Handlers may be set, replaced or cleared between calls, since each override tests its own at the
// time of the call. What a handler captures by reference must live as long as the handler can
// still be called.
class CToolkitPortFake : public CNullToolkitPort {
public:
    // Out of line: the fake's table and members are compiled once, not in each test using it.
    CToolkitPortFake();
    ~CToolkitPortFake() override;
    // One recorder serves all the overrides, so a test can check the order between, say, a menu
    // call and a dialog call.
    CCallRecorder m_rec;

    // The four texts arrive as the caller passed them, nulls included, so a handler must test one
    // before making a std::string of it.
    std::function<void(int32_t, const char*, const char*, const char*, const char*)> m_fnProblemDlg;
    std::function<void(int32_t, const char*, const char*, const char*, const char*)> m_fnInfoDlg;
    std::function<void(const platform::FileException&, const std::string&)> m_fnFileProblemDlg;
    std::function<int()> m_fnPopupMenuEndCapture;
    // The sink reaches the handler only; the record holds just the mode. A test that wants to send
    // something to the sink has to take the pointer here.
    std::function<int(CPopupMenuSink*, int32_t)> m_fnPopupMenuBegin;
    std::function<void(uint32_t, uint32_t, bool, bool)> m_fnPopupMenuAddItemRes;
    std::function<int(int32_t, int32_t)> m_fnPopupMenuTrack;
    std::function<void(const std::string&, uint32_t, bool, bool)> m_fnPopupMenuAddItem;
    std::function<void()> m_fnPopupMenuAddSeparator;
    std::function<void()> m_fnPopupMenuBeginSubMenu;
    std::function<void(uint32_t)> m_fnPopupMenuEndSubMenu;
    std::function<int(const std::vector<CScriptMenuRecord>&, int32_t, int32_t)>
        m_fnPopupMenuTrackList;
    // Returns the chosen command, or an empty optional for a menu closed without a choice. It
    // cannot report that the menu was not shown, because the override answers true whenever this
    // is set.
    std::function<std::optional<uint32_t>(const CPopupMenuModel&, int32_t, int32_t, uint32_t)>
        m_fnPresentPopupMenu;
    std::function<std::shared_ptr<CStyleFont>(const std::string&)> m_fnCreateStyleFont;
    std::function<std::shared_ptr<CStyleBrush>(uint32_t)> m_fnCreateStyleBrush;
    std::function<std::shared_ptr<CStylePen>(uint32_t)> m_fnCreateStylePen;
    std::function<std::optional<uint32_t>(ESysColor)> m_fnStyleSysColor;
    // Hands its window back by filling the unique_ptr, which passes ownership to the caller.
    std::function<void(const CHighlightWndSpec&, std::unique_ptr<IHighlightWnd>&)>
        m_fnCreateHighlightWnd;
    std::function<void()> m_fnDispatchHighlightEvents;

    void ProblemDlg(int32_t nString, const char* pszArg1, const char* pszArg2,
                    const char* pszNoWarnKey, const char* pszHelpKey) override {
        // OrNull is applied for the record alone; the handler below gets the original pointers.
        m_rec.Record("ProblemDlg", nString, OrNull(pszArg1), OrNull(pszArg2), OrNull(pszNoWarnKey),
                     OrNull(pszHelpKey));
        if (m_fnProblemDlg) m_fnProblemDlg(nString, pszArg1, pszArg2, pszNoWarnKey, pszHelpKey);
    }
    void InfoDlg(int32_t nString, const char* pszArg1, const char* pszArg2, const char* pszNoWarnKey,
                 const char* pszHelpKey) override {
        m_rec.Record("InfoDlg", nString, OrNull(pszArg1), OrNull(pszArg2), OrNull(pszNoWarnKey),
                     OrNull(pszHelpKey));
        if (m_fnInfoDlg) m_fnInfoDlg(nString, pszArg1, pszArg2, pszNoWarnKey, pszHelpKey);
    }
    void FileProblemDlg(const platform::FileException& error, const std::string& strName) override {
        // The error itself is not recorded. A test that cares which error was reported must look
        // at it in the handler.
        m_rec.Record("FileProblemDlg", strName);
        if (m_fnFileProblemDlg) m_fnFileProblemDlg(error, strName);
    }
    int PopupMenuEndCapture() override {
        m_rec.Record("PopupMenuEndCapture");
        return m_fnPopupMenuEndCapture ? m_fnPopupMenuEndCapture()
                                       : CNullToolkitPort::PopupMenuEndCapture();
    }
    int PopupMenuBegin(CPopupMenuSink* pTarget, int32_t nMode) override {
        m_rec.Record("PopupMenuBegin", nMode);
        return m_fnPopupMenuBegin ? m_fnPopupMenuBegin(pTarget, nMode)
                                  : CNullToolkitPort::PopupMenuBegin(pTarget, nMode);
    }
    void PopupMenuAddItemRes(uint32_t nString, uint32_t nCommand, bool bGrey,
                             bool bChecked) override {
        // The flags are recorded as numbers: a greyed item without a check mark ends in 1, 0.
        m_rec.Record("PopupMenuAddItemRes", nString, nCommand, int(bGrey), int(bChecked));
        if (m_fnPopupMenuAddItemRes) m_fnPopupMenuAddItemRes(nString, nCommand, bGrey, bChecked);
    }
    int PopupMenuTrack(int32_t x, int32_t y) override {
        m_rec.Record("PopupMenuTrack", x, y);
        return m_fnPopupMenuTrack ? m_fnPopupMenuTrack(x, y) : CNullToolkitPort::PopupMenuTrack(x, y);
    }
    void PopupMenuAddItem(const std::string& strText, uint32_t nCommand, bool bGrey,
                          bool bChecked) override {
        m_rec.Record("PopupMenuAddItem", strText, nCommand, int(bGrey), int(bChecked));
        if (m_fnPopupMenuAddItem) m_fnPopupMenuAddItem(strText, nCommand, bGrey, bChecked);
    }
    void PopupMenuAddSeparator() override {
        m_rec.Record("PopupMenuAddSeparator");
        if (m_fnPopupMenuAddSeparator) m_fnPopupMenuAddSeparator();
    }
    void PopupMenuBeginSubMenu() override {
        m_rec.Record("PopupMenuBeginSubMenu");
        if (m_fnPopupMenuBeginSubMenu) m_fnPopupMenuBeginSubMenu();
    }
    // The caption comes with the closing call, so it is recorded after the submenu's items: begin,
    // the items, then end with the caption's number. Nested submenus close innermost first, and
    // their captions appear in that order.
    void PopupMenuEndSubMenu(uint32_t nCaption) override {
        m_rec.Record("PopupMenuEndSubMenu", nCaption);
        if (m_fnPopupMenuEndSubMenu) m_fnPopupMenuEndSubMenu(nCaption);
    }
    int PopupMenuTrackList(const std::vector<CScriptMenuRecord>& records, int32_t x,
                           int32_t y) override {
        // Only the position is recorded. The menu's records, and even how many there are, can be
        // seen only by the handler.
        m_rec.Record("PopupMenuTrackList", x, y);
        return m_fnPopupMenuTrackList ? m_fnPopupMenuTrackList(records, x, y)
                                      : CNullToolkitPort::PopupMenuTrackList(records, x, y);
    }
    bool PresentPopupMenu(const CPopupMenuModel& model, int32_t x, int32_t y, uint32_t nFlags,
                          std::optional<uint32_t>& chosen) override {
        m_rec.Record("PresentPopupMenu", x, y, nFlags);
        // Without a handler the null port decides both the return value and what happens to
        // chosen.
        if (!m_fnPresentPopupMenu)
            return CNullToolkitPort::PresentPopupMenu(model, x, y, nFlags, chosen);
        // Overwrites whatever the caller had in chosen. An empty optional together with true means
        // the menu was presented and nothing was picked, which differs from a false return.
        chosen = m_fnPresentPopupMenu(model, x, y, nFlags);
        return true;
    }
    std::shared_ptr<CStyleFont> CreateStyleFont(const std::string& strFontText) override {
        m_rec.Record("CreateStyleFont", strFontText);
        // With no handler the answer is a null pointer given here, without asking the null port.
        // The brush and pen calls below do the same, so code under test meets null style objects
        // unless the test supplies them.
        return m_fnCreateStyleFont ? m_fnCreateStyleFont(strFontText) : nullptr;
    }
    std::shared_ptr<CStyleBrush> CreateStyleBrush(uint32_t cr) override {
        m_rec.Record("CreateStyleBrush", cr);
        return m_fnCreateStyleBrush ? m_fnCreateStyleBrush(cr) : nullptr;
    }
    std::shared_ptr<CStylePen> CreateStylePen(uint32_t cr) override {
        m_rec.Record("CreateStylePen", cr);
        return m_fnCreateStylePen ? m_fnCreateStylePen(cr) : nullptr;
    }
    std::optional<uint32_t> StyleSysColor(ESysColor which) override {
        // Recorded as the enumerator's number, so an expected record must be cast in the same way.
        m_rec.Record("StyleSysColor", static_cast<int32_t>(which));
        return m_fnStyleSysColor ? m_fnStyleSysColor(which) : std::nullopt;
    }
    void CreateHighlightWnd(const CHighlightWndSpec& spec,
                            std::unique_ptr<IHighlightWnd>& pWnd) override {
        m_rec.Record("CreateHighlightWnd");
        // With no handler pWnd is left exactly as the caller passed it. The spec is not recorded,
        // so its contents are checked in the handler.
        if (m_fnCreateHighlightWnd) m_fnCreateHighlightWnd(spec, pWnd);
    }
    void DispatchHighlightEvents() override {
        m_rec.Record("DispatchHighlightEvents");
        if (m_fnDispatchHighlightEvents) m_fnDispatchHighlightEvents();
    }


    std::function<int(const std::string&, const std::string&, uint32_t)> m_fnMessageBox;
    int MessageBox(const std::string& strText, const std::string& strCaption,
                   uint32_t nType) override {
        // All three arguments are recorded, so a test can check the wording without a handler; it
        // needs one only to choose the answer.
        m_rec.Record("MessageBox", strText, strCaption, nType);
        return m_fnMessageBox ? m_fnMessageBox(strText, strCaption, nType)
                              : CNullToolkitPort::MessageBox(strText, strCaption, nType);
    }
    std::function<bool(const std::string&)> m_fnPutOnClipboard;
    bool PutOnClipboard(const std::string& strText) override {
        m_rec.Record("PutOnClipboard", strText);
        return m_fnPutOnClipboard ? m_fnPutOnClipboard(strText)
                                  : CNullToolkitPort::PutOnClipboard(strText);
    }
    std::function<void()> m_fnBeep;
    void Beep() override {
        m_rec.Record("Beep");
        if (m_fnBeep) m_fnBeep();
    }
    std::function<int16_t(int32_t)> m_fnKeyState;
    // A handler can answer by key, for example a negative value for one key code and 0 for the
    // rest, because the code is passed on to it.
    int16_t KeyState(int32_t nVirtualKey) override {
        m_rec.Record("KeyState", nVirtualKey);
        return m_fnKeyState ? m_fnKeyState(nVirtualKey) : CNullToolkitPort::KeyState(nVirtualKey);
    }
    std::function<void(bool)> m_fnShowBusyCursor;
    void ShowBusyCursor(bool bBusy) override {
        // Recorded as 1 or 0, so a balanced busy period shows as a call with 1 followed by one
        // with 0.
        m_rec.Record("ShowBusyCursor", int(bBusy));
        if (m_fnShowBusyCursor) m_fnShowBusyCursor(bBusy);
    }
    std::function<std::optional<CDisplayFacts>()> m_fnDisplayFacts;
    std::optional<CDisplayFacts> DisplayFacts() override {
        m_rec.Record("DisplayFacts");
        return m_fnDisplayFacts ? m_fnDisplayFacts() : CNullToolkitPort::DisplayFacts();
    }
    std::function<int(const std::string&, const std::string&, intptr_t)> m_fnAskOverwriteFile;
    int AskOverwriteFile(const std::string& strSource, const std::string& strTarget,
                         intptr_t nValue) override {
        // Source comes before target in the record as in the call, so swapped paths show up in a
        // test.
        m_rec.Record("AskOverwriteFile", strSource, strTarget, nValue);
        return m_fnAskOverwriteFile
                   ? m_fnAskOverwriteFile(strSource, strTarget, nValue)
                   : CNullToolkitPort::AskOverwriteFile(strSource, strTarget, nValue);
    }
    std::function<bool(const std::string&)> m_fnFileDialogProblem;
    bool FileDialogProblem(const std::string& strText) override {
        m_rec.Record("FileDialogProblem", strText);
        return m_fnFileDialogProblem ? m_fnFileDialogProblem(strText)
                                     : CNullToolkitPort::FileDialogProblem(strText);
    }
    std::function<int(const std::string&)> m_fnInfoQuestion;
    int InfoQuestion(const std::string& strText) override {
        m_rec.Record("InfoQuestion", strText);
        return m_fnInfoQuestion ? m_fnInfoQuestion(strText)
                                : CNullToolkitPort::InfoQuestion(strText);
    }




    std::function<bool(int32_t nString)> m_fnQuestion;

    bool Question(int32_t nString) override {
        // Holds the number of the string and not its text, unlike InfoQuestion, which is given the
        // text itself.
        m_rec.Record("Question", nString);
        return m_fnQuestion ? m_fnQuestion(nString) : CNullToolkitPort::Question(nString);
    }


    std::function<void(const char*)> m_fnSetStyleNames;
    std::function<int(const char*)> m_fnLoadStyle;
    // Has two results: the color goes into the reference and the return value says whether there
    // is one. A handler returning false should leave the reference alone if the caller's default
    // is to stand.
    std::function<bool(const std::string&, uint32_t&)> m_fnGetStyleColor;
    std::function<bool(const std::string&, uint32_t)> m_fnPutStyleColor;
    std::function<void()> m_fnFreePinPictures;
    std::function<int(const std::string&)> m_fnUIProblemDlg;
    std::function<int(const CInfoDlgRequest&)> m_fnUIInfoDlg;
    std::function<std::optional<uint32_t>()> m_fnColorDlg;
    std::function<bool(const CPoly*, const std::optional<std::string>&, int32_t)>
        m_fnRunContextMenu;
    std::function<uint32_t()> m_fnConsoleWindow;
    std::function<void(std::string_view)> m_fnSetConsoleText;

    void SetStyleNames(const char* pszText) override {
        // A null text is recorded as "<null>", since the record needs something printable; the
        // handler still gets the null pointer. LoadStyle does the same with its name.
        m_rec.Record("SetStyleNames", (pszText ? pszText : "<null>"));
        if (m_fnSetStyleNames) m_fnSetStyleNames(pszText);
    }
    int LoadStyle(const char* pszName) override {
        m_rec.Record("LoadStyle", (pszName ? pszName : "<null>"));
        return m_fnLoadStyle ? m_fnLoadStyle(pszName) : CNullToolkitPort::LoadStyle(pszName);
    }
    bool GetStyleColor(const std::string& strName, uint32_t& cr) override {
        // Only the name is recorded, because cr is an output here. PutStyleColor records the color
        // as well, since there it is an input.
        m_rec.Record("GetStyleColor", strName);
        return m_fnGetStyleColor ? m_fnGetStyleColor(strName, cr)
                                 : CNullToolkitPort::GetStyleColor(strName, cr);
    }
    bool PutStyleColor(const std::string& strName, uint32_t cr) override {
        m_rec.Record("PutStyleColor", strName, cr);
        return m_fnPutStyleColor ? m_fnPutStyleColor(strName, cr)
                                 : CNullToolkitPort::PutStyleColor(strName, cr);
    }
    void FreePinPictures() override {
        m_rec.Record("FreePinPictures");
        if (m_fnFreePinPictures) m_fnFreePinPictures();
    }
    int UIProblemDlg(const std::string& strText) override {
        m_rec.Record("UIProblemDlg", strText);
        return m_fnUIProblemDlg ? m_fnUIProblemDlg(strText)
                                : CNullToolkitPort::UIProblemDlg(strText);
    }
    int UIInfoDlg(const CInfoDlgRequest& request) override {
        // Of the request only the form, as a number, and the text are recorded; anything else it
        // carries has to be checked in the handler.
        m_rec.Record("UIInfoDlg", int(request.m_form), request.m_strText);
        return m_fnUIInfoDlg ? m_fnUIInfoDlg(request) : CNullToolkitPort::UIInfoDlg(request);
    }
    std::optional<uint32_t> ColorDlg() override {
        m_rec.Record("ColorDlg");
        return m_fnColorDlg ? m_fnColorDlg() : CNullToolkitPort::ColorDlg();
    }
    bool RunContextMenu(const CPoly* pArgs, const std::optional<std::string>& title,
                        int32_t nFlags) override {
        // A missing title is recorded as "-", and so is a title that is itself "-"; the handler
        // sees the optional and can tell them apart. The arguments in pArgs are not recorded.
        m_rec.Record("RunContextMenu", title.value_or("-"), nFlags);
        return m_fnRunContextMenu ? m_fnRunContextMenu(pArgs, title, nFlags)
                                  : CNullToolkitPort::RunContextMenu(pArgs, title, nFlags);
    }
    uint32_t ConsoleWindow() override {
        m_rec.Record("ConsoleWindow");
        return m_fnConsoleWindow ? m_fnConsoleWindow() : CNullToolkitPort::ConsoleWindow();
    }
    void SetConsoleText(std::string_view text) override {
        // The view is good only for the length of the call, so a handler that keeps the text must
        // copy it into a string.
        m_rec.Record("SetConsoleText", text);
        if (m_fnSetConsoleText) m_fnSetConsoleText(text);
    }


    // Gets the editor by reference and can put a view into the unique_ptr, which then owns it. The
    // return value is separate, so a handler has to set both to agree.
    std::function<bool(CSrcEditDlg&, std::unique_ptr<ISrcEditView>&)> m_fnSrcEditNewView;
    bool SrcEditNewView(CSrcEditDlg& editor, std::unique_ptr<ISrcEditView>& view) override {
        m_rec.Record("SrcEditNewView");
        return m_fnSrcEditNewView ? m_fnSrcEditNewView(editor, view)
                                  : CNullToolkitPort::SrcEditNewView(editor, view);
    }
    std::function<uint32_t(const std::string&)> m_fnLoadNamedCursor;
    uint32_t LoadNamedCursor(const std::string& strName) override {
        m_rec.Record("LoadNamedCursor", strName);
        // The three cursor calls answer 0 themselves when no handler is set. To follow a cursor
        // through, let this handler return a number such as 7 and look for SetCurrentCursor
        // recorded with 7.
        return m_fnLoadNamedCursor ? m_fnLoadNamedCursor(strName) : 0;
    }
    std::function<uint32_t(uint32_t)> m_fnLoadStockCursor;
    uint32_t LoadStockCursor(uint32_t nId) override {
        m_rec.Record("LoadStockCursor", nId);
        return m_fnLoadStockCursor ? m_fnLoadStockCursor(nId) : 0;
    }
    std::function<uint32_t(uint32_t)> m_fnSetCurrentCursor;
    uint32_t SetCurrentCursor(uint32_t nHandle) override {
        m_rec.Record("SetCurrentCursor", nHandle);
        // The result is whatever the handler returns; the fake keeps no current cursor, so a test
        // that needs the previous handle back must remember it in the handler.
        return m_fnSetCurrentCursor ? m_fnSetCurrentCursor(nHandle) : 0;
    }



};

}  // namespace basetest
