/*
 * Takes the place of the windows port in a test, which can steer the answers and look at the calls
 * afterwards. A call goes to the recorder first and then to the std::function of that method, so a
 * function that throws or reads m_rec finds its own call already there. With no function set, the
 * method gives an empty answer (0, false, null, nullopt or an empty string) or passes on to the
 * base class. Methods without a function member only record, two of them with a fixed true, and
 * one answers from a plain vector. Functions are looked up at call time, so a test may change them
 * between calls.
 */
#pragma once

// A recording fake of the windows port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/WindowsPort.h"
#include "base/testing/CallRecorder.h"

namespace basetest {

// A virtual method of the base that is not overridden here keeps its null answer and leaves no
// record, so a new port method needs an override before a test can see its calls.
class CWindowsPortFake : public CNullWindowsPort {
public:
    // Out of line: the fake's table and members are compiled once, not in each test using it.
    CWindowsPortFake();
    // The override compiles only because the base destructor is virtual, so a fake held through a
    // base pointer is destroyed with all its members.
    ~CWindowsPortFake() override;
    // Public, so that tests read it directly. The names in it are string literals written by hand:
    // renaming a method does not change what is recorded for it.
    CCallRecorder m_rec;

    std::function<wxWindow*(wxWindow*)> m_fnCreateMainLogView;
    wxWindow* CreateMainLogView(wxWindow* pParent) override {
        // The parent window is left out of the record; a test that cares about it has to catch it
        // in the function.
        m_rec.Record("CreateMainLogView");
        return m_fnCreateMainLogView ? m_fnCreateMainLogView(pParent) : nullptr;
    }
    std::function<bool()> m_fnLogViewWindow;
    bool LogViewWindow() override {
        m_rec.Record("LogViewWindow");
        // The qualified call goes straight to the base's version. Unqualified, it would come back
        // to this override, record again and never end.
        return m_fnLogViewWindow ? m_fnLogViewWindow() : CNullWindowsPort::LogViewWindow();
    }
    std::function<uint32_t()> m_fnLogViewHandle;
    uint32_t LogViewHandle() override {
        m_rec.Record("LogViewHandle");
        return m_fnLogViewHandle ? m_fnLogViewHandle() : 0;
    }
    std::function<int(std::string_view, int32_t, int32_t, int32_t)> m_fnLogViewAddLines;
    int LogViewAddLines(std::string_view text, int32_t nAtom, int32_t nKind,
                        int32_t nColor) override {
        // The view is copied into a string before it goes to the recorder, so the record is not
        // made from a pointer into the caller's buffer. The function below still gets the view
        // itself and must copy the text if it keeps it beyond the call.
        m_rec.Record("LogViewAddLines", std::string(text), nAtom, nKind, nColor);
        return m_fnLogViewAddLines ? m_fnLogViewAddLines(text, nAtom, nKind, nColor) : 0;
    }
    std::function<int(int32_t, int32_t, int32_t, int32_t)> m_fnLogViewAddAtomEntry;
    int LogViewAddAtomEntry(int32_t nExpression, int32_t nAtom, int32_t nKind,
                            int32_t nColor) override {
        // All four numbers are recorded in parameter order, so a test comparing the record must
        // list the expression before the atom.
        m_rec.Record("LogViewAddAtomEntry", nExpression, nAtom, nKind, nColor);
        return m_fnLogViewAddAtomEntry ? m_fnLogViewAddAtomEntry(nExpression, nAtom, nKind, nColor)
                                       : 0;
    }
    // There is no function member for this call or for the flush below: they are recorded and have
    // no other effect.
    void LogViewSetFlush(bool bFlush) override { m_rec.Record("LogViewSetFlush", bFlush); }
    void LogViewFlush() override { m_rec.Record("LogViewFlush"); }
    std::function<int()> m_fnLogViewReadSettings;
    int LogViewReadSettings() override {
        m_rec.Record("LogViewReadSettings");
        return m_fnLogViewReadSettings ? m_fnLogViewReadSettings() : 0;
    }
    void LogViewCloseFile() override { m_rec.Record("LogViewCloseFile"); }
    // The three Post methods only record. Nothing is queued or deferred, so the text is with the
    // recorder as soon as the call returns, and a test needs no event loop to see it.
    void LogViewPostText(std::string strText) override { m_rec.Record("LogViewPostText", strText); }
    void LogViewPostAppend(std::string strText) override {
        m_rec.Record("LogViewPostAppend", strText);
    }
    void LogViewPostRecord(std::string strText, int32_t nAtom, int32_t nKind,
                           int32_t nColor) override {
        m_rec.Record("LogViewPostRecord", strText, nAtom, nKind, nColor);
    }
    std::function<bool(wxWindow*)> m_fnTextEntryCreate;
    bool TextEntryCreate(wxWindow* pFrameWindow) override {
        m_rec.Record("TextEntryCreate");
        // False unless a test sets the function, so code that needs the entry to be created must
        // be given one that returns true.
        return m_fnTextEntryCreate ? m_fnTextEntryCreate(pFrameWindow) : false;
    }
    std::function<int32_t()> m_fnTextEntryHeight;
    int32_t TextEntryHeight() override {
        m_rec.Record("TextEntryHeight");
        return m_fnTextEntryHeight ? m_fnTextEntryHeight() : 0;
    }
    std::function<std::string()> m_fnTextEntryTakeLine;
    std::string TextEntryTakeLine() override {
        m_rec.Record("TextEntryTakeLine");
        // An unset function gives an empty string on every call. A function that feeds several
        // lines has to keep its own place between calls.
        return m_fnTextEntryTakeLine ? m_fnTextEntryTakeLine() : std::string();
    }
    void TextEntryHistory(bool bSave) override { m_rec.Record("TextEntryHistory", bSave); }
    bool TextEntryStart(const std::string& strText, int32_t nCaret, int32_t nLimit) override {
        m_rec.Record("TextEntryStart", strText, nCaret, nLimit);
        // Fixed at true with no function to change it, unlike TextEntryCreate, which answers false
        // until a test says otherwise.
        return true;
    }
    bool TextEntryPostKey(bool bChar, uint32_t nKey) override {
        // The flag is recorded with the key, so a character and a key with the same number, say
        // 65, remain distinct in the record.
        m_rec.Record("TextEntryPostKey", bChar, nKey);
        return true;
    }
    std::function<std::shared_ptr<ILogFrame>(const std::string&, const std::string&)>
        m_fnOpenLogFrame;
    std::shared_ptr<ILogFrame> OpenLogFrame(const std::string& strTitle,
                                            const std::string& strPlacementName) override {
        m_rec.Record("OpenLogFrame", strTitle, strPlacementName);
        // Null unless set. The function returns a shared_ptr, so a test can keep its own reference
        // to the frame it hands out and inspect it later.
        return m_fnOpenLogFrame ? m_fnOpenLogFrame(strTitle, strPlacementName) : nullptr;
    }
    // The room-dialog members answer through a manager fake's functions when set.
    std::function<std::optional<int32_t>(const CRoomDlgOpen&)> m_fnRoomDlgOpen;
    std::optional<int32_t> RoomDlgOpen(const CRoomDlgOpen& open) override {
        // Only the caption of the request is recorded; the other contents reach a test through the
        // function's argument.
        m_rec.Record("RoomDlgOpen", open.m_strCaption);
        // The optional keeps a dialog number 0 from the function apart from nullopt, which is the
        // answer when no function is set.
        return m_fnRoomDlgOpen ? m_fnRoomDlgOpen(open) : std::nullopt;
    }
    std::function<int32_t(CRoomDlgRequest&)> m_fnRoomDlgRequest;
    int32_t RoomDlgRequest(CRoomDlgRequest& request) override {
        // The code is recorded before the function runs. The request is passed by non-const
        // reference, so the function may write results into it, and the record still shows the
        // code as it came in.
        m_rec.Record("RoomDlgRequest", request.m_nCode);
        // With no function the same request object goes on to the base, so whatever the base
        // writes into it also reaches the caller.
        return m_fnRoomDlgRequest ? m_fnRoomDlgRequest(request)
                                  : CNullWindowsPort::RoomDlgRequest(request);
    }
    std::function<bool(int32_t)> m_fnRoomDlgAlive;
    bool RoomDlgAlive(int32_t nDialog) override {
        m_rec.Record("RoomDlgAlive", nDialog);
        // No dialog counts as alive by default. A test that opens one through m_fnRoomDlgOpen must
        // set this function too, since the two share no state here.
        return m_fnRoomDlgAlive ? m_fnRoomDlgAlive(nDialog) : false;
    }
    std::function<int()> m_fnOptionsDlg;
    int OptionsDlg() override {
        m_rec.Record("OptionsDlg");
        return m_fnOptionsDlg ? m_fnOptionsDlg() : CNullWindowsPort::OptionsDlg();
    }
    std::function<int()> m_fnLightingDlg;
    int LightingDlg() override {
        m_rec.Record("LightingDlg");
        return m_fnLightingDlg ? m_fnLightingDlg() : CNullWindowsPort::LightingDlg();
    }
    std::function<bool()> m_fnPainterIsOpen;
    bool PainterIsOpen() override {
        m_rec.Record("PainterIsOpen");
        // Not tied to PainterOpenClose: after PainterOpenClose(true) this still answers false
        // unless the test's function says otherwise.
        return m_fnPainterIsOpen ? m_fnPainterIsOpen() : false;
    }
    void PainterOpenClose(bool bOpen) override { m_rec.Record("PainterOpenClose", bOpen); }
    void PainterActivate() override { m_rec.Record("PainterActivate"); }
    std::function<bool()> m_fnCopyClassDlg;
    bool CopyClassDlg() override {
        m_rec.Record("CopyClassDlg");
        return m_fnCopyClassDlg ? m_fnCopyClassDlg() : false;
    }
    // Plain data instead of a function: the same keys are returned whatever nId is asked for, and
    // none until a test fills the vector. The caller gets a copy, so changing it leaves the fake's
    // table alone.
    std::vector<CAccelKey> m_accel;
    std::vector<CAccelKey> AccelTable(uint32_t nId) override {
        m_rec.Record("AccelTable", nId);
        return m_accel;
    }
    std::function<std::optional<CNewPictureChoice>(const std::string&, const std::string&)>
        m_fnNewPictureDlg;
    std::optional<CNewPictureChoice> NewPictureDlg(const std::string& strCaption,
                                                   const std::string& strName) override {
        m_rec.Record("NewPictureDlg", strCaption, strName);
        // Nullopt unless set; a test that wants a choice made returns a filled CNewPictureChoice
        // from its function.
        return m_fnNewPictureDlg ? m_fnNewPictureDlg(strCaption, strName) : std::nullopt;
    }
    std::function<std::optional<CActorExportChoice>()> m_fnActorExportDlg;
    std::optional<CActorExportChoice> ActorExportDlg() override {
        m_rec.Record("ActorExportDlg");
        return m_fnActorExportDlg ? m_fnActorExportDlg() : std::nullopt;
    }
    std::function<std::optional<size_t>(const std::vector<uint32_t>&)> m_fnAddressChoiceDlg;
    std::optional<size_t> AddressChoiceDlg(const std::vector<uint32_t>& addresses) override {
        // Just the number of addresses is recorded, so two lists of equal length look alike in the
        // record; the function receives the list itself.
        m_rec.Record("AddressChoiceDlg", addresses.size());
        // An answer of 0 from the function is a value and differs from nullopt, so callers have to
        // test the optional and not the number.
        return m_fnAddressChoiceDlg ? m_fnAddressChoiceDlg(addresses) : std::nullopt;
    }
    std::function<std::optional<std::string>()> m_fnSoulChoiceDlg;
    std::optional<std::string> SoulChoiceDlg() override {
        m_rec.Record("SoulChoiceDlg");
        return m_fnSoulChoiceDlg ? m_fnSoulChoiceDlg() : std::nullopt;
    }
    std::function<void(const std::string&, const std::string&)> m_fnWarningDlg;
    void WarningDlg(const std::string& strMessage, const std::string& strLink) override {
        m_rec.Record("WarningDlg", strMessage, strLink);
        // The check is needed even though there is nothing to return: calling an empty
        // std::function throws std::bad_function_call.
        if (m_fnWarningDlg) m_fnWarningDlg(strMessage, strLink);
    }
    std::function<void(const std::string&, CActor*)> m_fnFileOfferDlg;
    void FileOfferDlg(const std::string& strPath, CActor* pActor) override {
        // The actor pointer is passed to the function but not recorded.
        m_rec.Record("FileOfferDlg", strPath);
        if (m_fnFileOfferDlg) m_fnFileOfferDlg(strPath, pActor);
    }
    std::function<std::shared_ptr<IXferProgressWindow>(int32_t, XferJob*, void*,
                                                       std::function<void()>)>
        m_fnOpenXferProgress;
    std::shared_ptr<IXferProgressWindow> OpenXferProgress(int32_t nKind, XferJob* pJob,
                                                          void* pOwnerWindow,
                                                          std::function<void()> fnClosed) override {
        // Of the four arguments only the kind is recorded; the job, the owner window and the
        // callback are seen by the function alone.
        m_rec.Record("OpenXferProgress", nKind);
        return m_fnOpenXferProgress
                   ? m_fnOpenXferProgress(nKind, pJob, pOwnerWindow, std::move(fnClosed))
                   : nullptr;
    }
    std::function<bool()> m_fnSpriteManagerDlg;
    bool SpriteManagerDlg() override {
        m_rec.Record("SpriteManagerDlg");
        // Falls back on the base by a qualified call, as LogViewWindow does, so the base decides
        // the default answer.
        return m_fnSpriteManagerDlg ? m_fnSpriteManagerDlg() : CNullWindowsPort::SpriteManagerDlg();
    }
};

}  // namespace basetest
