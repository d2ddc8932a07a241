#pragma once

// The item kinds of script-built room dialogs: drawn items (texts, selection lists, hot spots,
// figures, pictures), which paint into the dialog's picture, and control items (buttons, check
// boxes, combo and list boxes, text inputs, hypertext output, rich text), which own a child
// control. The rules live here without a display: drawing goes through IRoomDlgDrawer and the
// child controls through IRoomDlgControl, both made by the window library.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ports/RoomDlgRecords.h"
#include "script/runtime/Poly.h"
#include "ui/toolkit/skin/SkinControls.h"
#include "ui/windows/roomdialog/RichTextReader.h"
#include "ui/windows/roomdialog/RoomDialog.h"
#include "ui/windows/roomdialog/RoomDlgItem.h"

class CTextItem;
class CSelItem;
class CFigureItem;

// The style fonts the items use.
inline constexpr EStyleFont kRoomDlgControlFont = SF_DIALOG;
inline constexpr EStyleFont kRoomDlgButtonFont = SF_BUTTON;
inline constexpr EStyleFont kRoomDlgEntryFont = SF_ROOMDIALOG;
inline constexpr EStyleFont kRoomDlgHighlightFont = SF_SMALLBOLD;
// The style pictures of the selection lists' bullets: under the pointer, otherwise.
inline constexpr int32_t kRoomDlgBulletOn = 24;
inline constexpr int32_t kRoomDlgBulletOff = 25;
// A transparent picture leaves out RGB(0, 255, 255).
inline constexpr uint16_t kRoomDlgKey565 = 0x07FF;

// Text measuring and the drawing of the drawn items onto the dialog's picture.
class IRoomDlgDrawer : public ISkinTextMeasurer {
public:
    // The height of the text broken at words within nWidth pixels.
    virtual int32_t TextHeight(EStyleFont nFont, const std::string& strText, int32_t nWidth) = 0;
    virtual void PaintText(const CRoomDlgPicture& picture, const CTextItem& item) = 0;
    // The whole list, or (bHover) only the entries given, each over its band.
    virtual void PaintSel(const CRoomDlgPicture& picture, const CSelItem& item, bool bHover,
                          const std::vector<int32_t>& entries) = 0;
    virtual void PaintFigure(const CRoomDlgPicture& picture, const CFigureItem& item) = 0;
};
// The window library installs its drawer; without one nothing is drawn and texts measure 0.
IRoomDlgDrawer* RoomDlgDrawer();
IRoomDlgDrawer* SetRoomDlgDrawer(IRoomDlgDrawer* pDrawer);

// A control item's child control.
class IRoomDlgControl {
public:
    virtual ~IRoomDlgControl() = default;
    // The edit's text, or the selected entry's whole text ("" without a selection).
    virtual std::string Text() = 0;
    virtual bool HasSelection() = 0;
    virtual bool Checked() = 0;
    virtual void SetChecked(bool bOn) = 0;
    virtual void Focus() = 0;
    virtual void Refresh() = 0;
    // A new text shown (hypertext output); an entry added (lists).
    virtual void SetText(const std::string& strText) = 0;
    virtual void AddEntry(const std::string& strText) = 0;
    // Request 20 on a combo or list box.
    virtual int32_t List(CRoomDlgRequest& request) = 0;
    // Its size after it was made (buttons take their own).
    virtual std::array<int32_t, 2> Size() = 0;
};

// What the window library makes a control from.
struct CRoomDlgControlSpec {
    ERoomDlgItem m_kind = ERoomDlgItem::Text;
    std::array<int32_t, 4> m_rect{};
    int32_t m_nId = 0;
    std::string m_strText;  // caption or initial text
    std::vector<std::string> m_entries;
    bool m_bChecked = false;
    bool m_bMultiLine = false;
    bool m_bReadOnly = false;
    const CRichTextDoc* m_pDoc = nullptr;  // a rich edit's content
};
using RoomDlgControlMaker = std::function<std::unique_ptr<IRoomDlgControl>(
    CRoomDialog& dialog, CRoomDlgItem& item, const CRoomDlgControlSpec& spec)>;
RoomDlgControlMaker SetRoomDlgControlMaker(RoomDlgControlMaker fnMaker);

// The entry a combo or list box starts with: the one equal to a non-empty initial text, else
// the first; -1 for none.
int32_t RoomDlgInitialEntry(const std::vector<std::string>& entries, const std::string& strInit);

// The item of a description.
std::unique_ptr<CRoomDlgItem> MakeRoomDlgItem(const CRoomDlgItemDesc& desc);

// ---- the shared rules ----

// The routine called on the main thread's runtime; nothing without a routine or when the call
// did not run to its end.
std::optional<CPoly> CallRoomDlgRoutine(uint32_t nRoutine, std::vector<CPoly> args);
// The value put into the dialog's result and its run ended.
void EndRoomDlgRun(CRoomDialog& dialog, CRoomDlgValue value);
// Builds the value a store writes, on the thread whose variable it is.
using RoomDlgValueMaker = std::function<CPoly(RuntimeThread& thread)>;
// Writes through the item's variable reference: at once on the main thread for a variable of
// the main thread, else posted to the script thread waiting in this dialog's run. A reference
// that is no POINTER of class 64 is the runtime's type error; a store nobody can take, or a
// reference the owning thread refuses, is dropped with a trace line. True when written or
// posted.
bool StoreRoomDlgValue(CRoomDialog& dialog, const CRoomDlgValue& ref, uint32_t nThread,
                       RoomDlgValueMaker fnMake);

// ---- drawn items ----

class CTextItem : public CRoomDlgItem {
public:
    explicit CTextItem(const CRoomDlgItemDesc& desc);
    int Paint(const CRoomDlgPicture& picture) override;
    int Change(const CRoomDlgRequest& request) override;
    std::string m_strText;
    int32_t m_nColor;
    int32_t m_nColorBk;  // -1: transparent
    int32_t m_nFont;
};

class CSelItem : public CRoomDlgItem {
public:
    // 1 plain, 2 store, 3 store and end, 4 routine.
    explicit CSelItem(const CRoomDlgItemDesc& desc);
    int Attach(CRoomDialog& dialog) override;
    int Paint(const CRoomDlgPicture& picture) override;
    void OnButtonDown(uint32_t nFlags, int32_t x, int32_t y) override;
    void OnMouseMove(uint32_t nFlags, int32_t x, int32_t y) override;

    struct CEntry {
        int32_t m_nTop = 0;
        int32_t m_nBottom = 0;
        std::string m_strText;
    };
    // The entry whose band holds the point inside the item; -1 for none.
    int32_t EntryAt(int32_t x, int32_t y) const;
    // The band an entry's text goes into: left + 30 .. right - 5, its top and bottom.
    std::array<int32_t, 4> EntryBand(int32_t nEntry) const;

    int m_nKind;
    std::vector<CEntry> m_entries;
    int32_t m_nStyle;
    int32_t m_nHighlight = -1;
    CRoomDlgValue m_ref;
    uint32_t m_nThread;
    uint32_t m_nRoutine;
};

class CHotSpotItem : public CRoomDlgItem {
public:
    explicit CHotSpotItem(const CRoomDlgItemDesc& desc);
    void OnButtonDown(uint32_t nFlags, int32_t x, int32_t y) override;
    void OnButtonUp(uint32_t nFlags, int32_t x, int32_t y) override;
    uint32_t m_nDown, m_nUp;
};

class CFigureItem : public CRoomDlgItem {
public:
    explicit CFigureItem(const CRoomDlgItemDesc& desc);
    int Paint(const CRoomDlgPicture& picture) override;
    void OnButtonDown(uint32_t nFlags, int32_t x, int32_t y) override;
    void OnButtonUp(uint32_t nFlags, int32_t x, int32_t y) override;
    int Change(const CRoomDlgRequest& request) override;
    // Type 2's rectangle is its two end points, the others' x, y, width and height.
    static std::array<int32_t, 4> RectOf(const CRoomDlgFigure& figure);
    CRoomDlgFigure m_figure;
    uint32_t m_nDown, m_nUp;
};

// Not CPictureItem: that name is the picture base of base/image/Jpeg.h, and one program links both.
class CDlgPictureItem : public CRoomDlgItem {
public:
    explicit CDlgPictureItem(const CRoomDlgItemDesc& desc);
    ~CDlgPictureItem() override;
    int Attach(CRoomDialog& dialog) override;
    int Paint(const CRoomDlgPicture& picture) override;
    std::string m_strName;
    bool m_bTransparent;
    int32_t m_nTexture = -1;
};
// The source stretched over the rectangle (left, top, right, bottom) of the picture, leaving
// out the key colour when bKey.
void StretchRoomDlgSource(const CRoomDlgPicture& picture, const std::array<int32_t, 4>& rect,
                          const CRoomDlgSource& source, bool bKey);

// ---- control items ----

// The base of the items with a child control.
class CControlItem : public CRoomDlgItem {
public:
    explicit CControlItem(const CRoomDlgItemDesc& desc);
    int Attach(CRoomDialog& dialog) override;
    int Paint(const CRoomDlgPicture& picture) override;
    void Refresh() override;
    uint32_t GetControl() override;
    IRoomDlgControl* Control() const { return m_pControl.get(); }

protected:
    // The spec the control is made from; the base gives kind, rectangle, id and text.
    virtual CRoomDlgControlSpec Spec();
    // After the control was made.
    virtual int Attached() { return 1; }
    CRoomDlgItemDesc m_desc;
    std::unique_ptr<IRoomDlgControl> m_pControl;
};

class CButtonItem : public CControlItem {
public:
    // 1 exit, 4 routine, 5 routine with a value.
    explicit CButtonItem(const CRoomDlgItemDesc& desc);
    void OnControl(intptr_t nCode) override;
    int m_nKind;

protected:
    CRoomDlgControlSpec Spec() override;
};

class CCheckBoxItem : public CControlItem {
public:
    explicit CCheckBoxItem(const CRoomDlgItemDesc& desc);
    void OnControl(intptr_t nCode) override;

protected:
    CRoomDlgControlSpec Spec() override;
    int Attached() override;
};

class CComboBoxItem : public CControlItem {
public:
    explicit CComboBoxItem(const CRoomDlgItemDesc& desc);
    void OnControl(intptr_t nCode) override;
    int32_t ListControl(CRoomDlgRequest& request) override;

protected:
    CRoomDlgControlSpec Spec() override;
    int Attached() override;
};

class CListBoxItem : public CControlItem {
public:
    explicit CListBoxItem(const CRoomDlgItemDesc& desc);
    void OnControl(intptr_t nCode) override;
    void TakeFocus() override;
    void AddEntry(const std::string& strText) override;
    int32_t ListControl(CRoomDlgRequest& request) override;

protected:
    CRoomDlgControlSpec Spec() override;
};

class CGetItem : public CControlItem {
public:
    // 1 exit, 2 variable, 4 variable with a key filter.
    explicit CGetItem(const CRoomDlgItemDesc& desc);
    void OnControl(intptr_t nCode) override;
    void TakeFocus() override;
    // A typed character before the edit sees it: true when the edit takes it.
    bool OnChar(uint32_t nChar, bool bShift);
    int m_nKind;

protected:
    CRoomDlgControlSpec Spec() override;
    int Attached() override;
};

class CHTOutputItem : public CControlItem {
public:
    explicit CHTOutputItem(const CRoomDlgItemDesc& desc);
    void Say(const std::string& strText) override;
};

class CRichEditItem : public CControlItem {
public:
    explicit CRichEditItem(const CRoomDlgItemDesc& desc);
    // The colours stay with the item, unapplied.
    int32_t m_nColor, m_nColorBk;
    const CRichTextDoc& Doc() const { return m_doc; }

protected:
    CRoomDlgControlSpec Spec() override;
    int Attached() override;

private:
    CRichTextDoc m_doc;
    bool m_bOpened = true;
};
