#pragma once

// The port of subsystem 15, the application's windows and dialogs: what the shell needs of them.
// So far the main log view: its lines, its settings and log file, and the lines other threads
// hand to it; the chat entry bar and log frames; the options dialog.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ports/Port.h"
#include "base/ports/RoomDlgRecords.h"
#include "base/ports/ShellPort.h"

class CActor;
class ILogFrame;
class wxWindow;

// A key of an accelerator table: the modifiers (1 Ctrl, 2 Shift, 4 Alt), the key's virtual key
// code and the command it sends.
struct CAccelKey {
    uint32_t nMods = 0;
    uint32_t nKey = 0;
    int32_t nCommand = 0;
};

// What the new-picture dialog gives back on OK: the name and the two size texts.
struct CNewPictureChoice {
    std::string m_strName;
    std::string m_strWidth;
    std::string m_strHeight;
};

class IWindowsPort {
public:
    virtual ~IWindowsPort() = default;

    // The main frame's pane: makes the main log view's window as a child of pParent (its settings
    // read, its log file open); null where no window can be made.
    virtual wxWindow* CreateMainLogView(wxWindow* pParent) = 0;
    // Whether the main log view exists.
    virtual bool LogViewWindow() = 0;
    // The handle of its window in the handle table (what scripts see as its hWnd); 0 without one.
    virtual uint32_t LogViewHandle() = 0;
    // CLogView::AddLines on the main view; 0 without one.
    virtual int LogViewAddLines(std::string_view text, int32_t nAtom, int32_t nKind,
                                int32_t nColor) = 0;
    // CLogView::AddAtomEntry on the main view: the line of an expression; 0 without one.
    virtual int LogViewAddAtomEntry(int32_t nExpression, int32_t nAtom, int32_t nKind,
                                    int32_t nColor) = 0;
    // The log file: flush after every line, and flush now.
    virtual void LogViewSetFlush(bool bFlush) = 0;
    virtual void LogViewFlush() = 0;
    // The settings again with a new ring and log file (a user profile became current); 0
    // without a main view.
    virtual int LogViewReadSettings() = 0;
    // Closes the log file (before the user's folder moves).
    virtual void LogViewCloseFile() = 0;
    // From any thread: a kind-4 line, text onto the newest line, and a line of a record.
    virtual void LogViewPostText(std::string strText) = 0;
    virtual void LogViewPostAppend(std::string strText) = 0;
    virtual void LogViewPostRecord(std::string strText, int32_t nAtom, int32_t nKind,
                                   int32_t nColor) = 0;

    // ---- the chat entry bar and the log frames ----
    // The main frame's chat entry bar (template 418, id 481) made a child of the frame's window;
    // false when it could not be made (or there is one already).
    virtual bool TextEntryCreate(wxWindow* pFrameWindow) = 0;
    // The bar's height: the style's button height + 7; 0 without a bar.
    virtual int32_t TextEntryHeight() = 0;
    // The main bar's Enter: the edit's text (at most 960 characters) added to its history and
    // the edit emptied; the text, empty without a bar.
    virtual std::string TextEntryTakeLine() = 0;
    // The main bar's history loaded from the active user's folder, or saved there and emptied.
    virtual void TextEntryHistory(bool bSave) = 0;
    // The main bar's line started with a text (single-byte characters), the caret at nCaret, the
    // focus in it, at most nLimit characters; false without a bar.
    virtual bool TextEntryStart(const std::string& strText, int32_t nCaret, int32_t nLimit) = 0;
    // A key another window passes on to the open line: a character (bChar) goes in at the caret
    // and the line takes the focus; other keys change nothing. False without a bar.
    virtual bool TextEntryPostKey(bool bChar, uint32_t nKey) = 0;
    // A log frame of its own (CLogFrame) titled strTitle, its placement kept under the name
    // (empty: not kept); null when none could be opened.
    virtual std::shared_ptr<ILogFrame> OpenLogFrame(const std::string& strTitle,
                                                    const std::string& strPlacementName) = 0;

    // ---- script-built room dialogs: the room-dialog manager, on the main thread ----
    // A new dialog where the record says: its slot, nothing when none was made.
    virtual std::optional<int32_t> RoomDlgOpen(const CRoomDlgOpen& open) = 0;
    // The request on its dialog (none for the problem box): the manager's answer, 0 for a
    // dialog or item it does not hold; a run's event is set however the run ends.
    virtual int32_t RoomDlgRequest(CRoomDlgRequest& request) = 0;
    // The manager holds the dialog of that slot and its window exists.
    virtual bool RoomDlgAlive(int32_t nDialog) = 0;
    // ---- the options dialog ----
    // Runs the options dialog over the main frame (main thread): 1 when the user confirmed and
    // the pages were applied, 0 after Cancel or a failure.
    virtual int OptionsDlg() = 0;
    // ---- the room lighting dialog ----
    // ShowLightingDlg: 0 when the renderer plug-in cannot read the lighting, else 1 once the
    // modal dialog has closed.
    virtual int LightingDlg() = 0;
    // ---- the painter, one modeless window at most ----
    virtual bool PainterIsOpen() = 0;
    // OpenPainterDlg, or the painter closed.
    virtual void PainterOpenClose(bool bOpen) = 0;
    // Restored unless maximised, and activated.
    virtual void PainterActivate() = 0;

    // ---- the small dialogs of the script tools, modal, on the main thread ----
    // The copy-class dialog: copies a class of the source store under a new name; true on OK.
    virtual bool CopyClassDlg() = 0;

    // ---- the main frame's keys ----
    // The accelerator table of that number of the resource pack; empty when it is missing or
    // malformed.
    virtual std::vector<CAccelKey> AccelTable(uint32_t nId) = 0;
    // The new-picture dialog (226) with the caption and name preset; the choice on OK.
    virtual std::optional<CNewPictureChoice> NewPictureDlg(const std::string& strCaption,
                                                           const std::string& strName) = 0;
    // The actor export dialog (401), both switches preset; the choice on OK.
    virtual std::optional<CActorExportChoice> ActorExportDlg() = 0;
    // The address choice dialog (442) over IPv4 addresses in network order; the index chosen
    // on OK.
    virtual std::optional<size_t> AddressChoiceDlg(const std::vector<uint32_t>& addresses) = 0;
    // The soul choice dialog (543): "Soul" and the entry chosen on OK.
    virtual std::optional<std::string> SoulChoiceDlg() = 0;
    // A warning with an optional link (417); OK goes to the link in the main view.
    virtual void WarningDlg(const std::string& strMessage, const std::string& strLink) = 0;
    // The offer of a file to another user's actor (396); OK sends the offer.
    virtual void FileOfferDlg(const std::string& strPath, CActor* pActor) = 0;
    // The transfer progress dialog (526) of a job of the transfer monitor, modeless, owned by
    // pOwnerWindow; fnClosed runs when it closes; null when none could be made.
    virtual std::shared_ptr<IXferProgressWindow> OpenXferProgress(
        int32_t nKind, XferJob* pJob, void* pOwnerWindow, std::function<void()> fnClosed) = 0;
    // ---- the sprite manager ----
    // Runs the sprite manager modally over the main frame (main thread); true when it was
    // closed with OK.
    virtual bool SpriteManagerDlg() = 0;
};

// The answers while the owner is not installed.
class CNullWindowsPort : public IWindowsPort {
public:
    wxWindow* CreateMainLogView(wxWindow*) override { return nullptr; }
    bool LogViewWindow() override { return false; }
    uint32_t LogViewHandle() override { return 0; }
    int LogViewAddLines(std::string_view, int32_t, int32_t, int32_t) override { return 0; }
    int LogViewAddAtomEntry(int32_t, int32_t, int32_t, int32_t) override { return 0; }
    void LogViewSetFlush(bool) override {}
    void LogViewFlush() override {}
    int LogViewReadSettings() override { return 0; }
    void LogViewCloseFile() override {}
    void LogViewPostText(std::string) override {}
    void LogViewPostAppend(std::string) override {}
    void LogViewPostRecord(std::string, int32_t, int32_t, int32_t) override {}
    bool TextEntryCreate(wxWindow*) override { return false; }
    int32_t TextEntryHeight() override { return 0; }
    std::string TextEntryTakeLine() override { return {}; }
    void TextEntryHistory(bool) override {}
    bool TextEntryStart(const std::string&, int32_t, int32_t) override { return false; }
    bool TextEntryPostKey(bool, uint32_t) override { return false; }
    std::shared_ptr<ILogFrame> OpenLogFrame(const std::string&, const std::string&) override {
        return nullptr;
    }
    // Without the manager no dialog opens and every request answers 0.
    std::optional<int32_t> RoomDlgOpen(const CRoomDlgOpen&) override { return std::nullopt; }
    int32_t RoomDlgRequest(CRoomDlgRequest& request) override {
        // A waiting script thread is released all the same.
        if (request.m_pEvent) request.m_pEvent->Set();
        return 0;
    }
    bool RoomDlgAlive(int32_t) override { return false; }
    int OptionsDlg() override { return 0; }
    int LightingDlg() override { return 0; }
    bool PainterIsOpen() override { return false; }
    void PainterOpenClose(bool) override {}
    void PainterActivate() override {}
    bool CopyClassDlg() override { return false; }
    std::vector<CAccelKey> AccelTable(uint32_t) override { return {}; }
    std::optional<CNewPictureChoice> NewPictureDlg(const std::string&,
                                                   const std::string&) override {
        return std::nullopt;
    }
    std::optional<CActorExportChoice> ActorExportDlg() override { return std::nullopt; }
    std::optional<size_t> AddressChoiceDlg(const std::vector<uint32_t>&) override {
        return std::nullopt;
    }
    std::optional<std::string> SoulChoiceDlg() override { return std::nullopt; }
    void WarningDlg(const std::string&, const std::string&) override {}
    void FileOfferDlg(const std::string&, CActor*) override {}
    std::shared_ptr<IXferProgressWindow> OpenXferProgress(int32_t, XferJob*, void*,
                                                          std::function<void()>) override {
        return nullptr;
    }
    bool SpriteManagerDlg() override { return false; }
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IWindowsPort> InstallWindowsPort(std::shared_ptr<IWindowsPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IWindowsPort> WindowsPort();
bool WindowsPortInstalled();
