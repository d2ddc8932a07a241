#pragma once

// The toolkit's small template dialogs, kept display-free: each dialog is a CModalDlg that
// decides its set-up and its buttons against an IDialogView, and a modal runner puts a view
// in front of it. The window runner shows the dialog template on the skinned dialog; tests
// install a scripted runner that presses buttons, ticks boxes and types texts.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/settings/WndPlacement.h"

// Result codes of a modal run.
inline constexpr int kDlgOK = 1;
inline constexpr int kDlgCancel = 2;

// The list index of no entry and of no selection.
inline constexpr int32_t kListNone = -1;

// Button and control numbers every template shares.
inline constexpr int kIdOK = 1;
inline constexpr int kIdCancel = 2;

enum class ESystemIcon { Information, Warning, Question, Error };

// Where a dialog's message picture, the named pin picture of the style, is set up before it is
// centred horizontally and animated on timer 1234.
inline constexpr int32_t kMessagePictureLeft = 20;
inline constexpr int32_t kMessagePictureTop = 20;

// A dialog on screen as its logic sees it; controls are named by their template numbers.
class IDialogView {
public:
    virtual ~IDialogView() = default;
    // The skinned dialog's own set-up (skinned controls, caption, background).
    virtual void SkinnedSetUp() = 0;
    virtual void SetTitle(const std::string& strTitle) = 0;
    // The caption text the skinned frame draws.
    virtual void SetSkinCaption(const std::string& strCaption) = 0;
    virtual void SetText(int nId, const std::string& strText) = 0;
    virtual std::string Text(int nId) const = 0;
    virtual void SetChecked(int nId, bool bChecked) = 0;
    virtual bool IsChecked(int nId) const = 0;
    virtual void Show(int nId, bool bShow) = 0;
    virtual void Enable(int nId, bool bEnable) = 0;
    virtual void SetFocus(int nId) = 0;
    virtual void BringToFront() = 0;
    // Above every other window, keeping position and size.
    virtual void MakeTopmost() = 0;
    virtual void SetSystemIcon(int nId, ESystemIcon icon) = 0;
    // An integer edit: only digits are typed, and the range is named when it is broken.
    virtual void SetIntegerRange(int nId, int32_t nMin, int32_t nMax) = 0;
    // Tells the user that the edit holds no number of the range and puts the focus there.
    virtual void ReportInvalidInteger(int nId, int32_t nMin, int32_t nMax) = 0;
    virtual void StartMessagePicture(std::string_view strName) = 0;
    // The named pin picture at (x, y) of the client area, neither moved nor centred, animated on
    // timer 1234.
    virtual void StartPinPicture(std::string_view strName, int32_t x, int32_t y) = 0;
    virtual void RedrawPicture() = 0;
    // List boxes and the lists of combo boxes, entries in the order added. A selection set here is no change by the user.
    virtual void ListReset(int nId) = 0;
    virtual void ListAdd(int nId, const std::string& strText) = 0;
    virtual int32_t ListCount(int nId) const = 0;
    // Empty for an index out of range.
    virtual std::string ListText(int nId, int32_t nIndex) const = 0;
    // The first entry equal to the text, with case; kListNone for none.
    virtual int32_t ListFind(int nId, const std::string& strText) const = 0;
    virtual int32_t ListSelection(int nId) const = 0;
    // kListNone or an index out of range clears the selection.
    virtual void ListSelect(int nId, int32_t nIndex) = 0;
    // The control's rectangle in the dialog's client coordinates; empty when there is none.
    virtual CRectL ControlRect(int nId) const = 0;
    // Moves the control to the rectangle of the dialog's client coordinates.
    virtual void MoveControl(int nId, const CRectL& rc) = 0;
    // The dialog's client rectangle (0, 0, width, height).
    virtual CRectL ClientRect() const = 0;
    // The control is drawn again by the dialog's own painting.
    virtual void RedrawControl(int nId) = 0;
    // Ends the modal run with the result once the current handler returns.
    virtual void End(int nResult) = 0;
    virtual bool Ended() const = 0;
};

// The logic of one template dialog. Runners call the handlers on the thread that runs the
// dialog (the main thread).
class CModalDlg {
public:
    explicit CModalDlg(uint32_t nTemplate) : m_nTemplate(nTemplate) {}
    virtual ~CModalDlg() = default;
    CModalDlg(const CModalDlg&) = delete;
    CModalDlg& operator=(const CModalDlg&) = delete;

    uint32_t Template() const { return m_nTemplate; }

    // The modal run through the installed runner; kDlgCancel when none is installed (no user
    // interface to ask).
    virtual int DoModal();

    // False when the set-up put the focus somewhere itself.
    virtual bool OnInitDialog(IDialogView& view);
    // Buttons: 1 goes to OnOK, 2 to OnCancel, others to OnButton.
    void OnCommand(int nId, IDialogView& view);
    virtual void OnOK(IDialogView& view) { view.End(kDlgOK); }
    // Cancel, Esc and the close box.
    virtual void OnCancel(IDialogView& view) { view.End(kDlgCancel); }
    virtual void OnButton(int /*nId*/, IDialogView& /*view*/) {}
    virtual void OnEditChange(int /*nId*/, IDialogView& /*view*/) {}
    // The user changed the selection of a list box.
    virtual void OnSelChange(int /*nId*/, IDialogView& /*view*/) {}
    // A double click on an entry of a list box.
    virtual void OnListDblClk(int /*nId*/, IDialogView& /*view*/) {}
    virtual void OnActivate(IDialogView& /*view*/) {}

private:
    uint32_t m_nTemplate;
};

class IModalRunner {
public:
    virtual ~IModalRunner() = default;
    // Shows the dialog's template modally, calls its handlers and answers the result.
    virtual int Run(CModalDlg& dlg) = 0;
};

// Installs the runner every DoModal uses; answers the one it replaces.
std::shared_ptr<IModalRunner> SetModalRunner(std::shared_ptr<IModalRunner> pRunner);
std::shared_ptr<IModalRunner> ModalRunner();

// A waitable end of a dialog that carries its result: signalled once, on whatever closes the
// dialog, so that a thread waiting for the user never hangs on a Cancel.
class CDoneEvent {
public:
    // The first signal counts; later ones are ignored.
    void Signal(int nResult);
    int Wait();
    bool IsSignalled() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bSignalled = false;  // guarded by m_mutex
    int m_nResult = 0;          // guarded by m_mutex
};

// The scroll-bar requests of CalcScrollPos (the platform's codes).
inline constexpr int kScrollLineUp = 0;
inline constexpr int kScrollLineDown = 1;
inline constexpr int kScrollPageUp = 2;
inline constexpr int kScrollPageDown = 3;
inline constexpr int kScrollThumbPosition = 4;
inline constexpr int kScrollThumbTrack = 5;
inline constexpr int kScrollTop = 6;
inline constexpr int kScrollBottom = 7;

// Moves *pnPos as the request asks. A page moves by the page size plus one, and a thumb
// position is taken as given, without clamping.
void CalcScrollPos(int nCode, int32_t nThumb, int32_t* pnPos, int32_t nMin, int32_t nMax,
                   int32_t nPage);
