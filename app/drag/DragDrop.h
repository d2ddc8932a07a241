#pragma once

// Dragging a thing out of the 3-D view into another window. A window of this program that takes
// dropped files gets the thing's file at once through its own file-drop handler; any other
// window is served by the desktop's drag and drop with the thing's file. The desktop's side is
// installed by the windows library (IDesktopDrag); without it the desktop road stays closed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/dialogs/ModalDlg.h"

class CThing;
class CImpIDataObject;
class CImpIDropSource;

// The dropped-files block of one drop: a 16-byte header (offset of the names 16, the client
// point, 1 when the point is not in the client area) and the names, each with its NUL, ended by
// a further NUL.
struct CDropFiles {
    int32_t x = 0;
    int32_t y = 0;
    bool bNonClient = false;
    std::vector<std::string> files;
    std::vector<uint8_t> Bytes() const;
};
// Adds a path; false (and nothing added) for a path the block cannot carry.
bool DragAppendFile(CDropFiles& drop, const std::string& strPath);

enum class EDropWindow { None, AcceptsFiles, Other };

class IDesktopDrag {
public:
    virtual ~IDesktopDrag() = default;
    // Whether the desktop's drag can start at all (a display).
    virtual bool CanDrag() = 0;
    // What lies under the screen point; for a window of this program, the point in its client
    // coordinates and whether it lies outside its client area.
    virtual EDropWindow WindowAt(int32_t x, int32_t y, int32_t& xClient, int32_t& yClient,
                                 bool& bNonClient) = 0;
    // Hands the block to the file-drop handler of the window under the screen point, after the
    // current message.
    virtual void PostDropFiles(int32_t x, int32_t y, const CDropFiles& drop) = 0;
    // The desktop's drag loop with the file, copy only; Esc cancels. Runs modally.
    virtual void DoDragDrop(CImpIDataObject& data, CImpIDropSource& source,
                            const std::string& strFile) = 0;
};

void SetDesktopDrag(std::shared_ptr<IDesktopDrag> pDrag);

// Registers the item-list format and makes the drop source; without the desktop's drag, the
// trace line "No Drop Source \n" and the road closed. 1.
int DragDropInit();
// Releases the drop source when it was made. 1.
int DragDropExit();
// Whether the desktop road is open.
bool DragDropReady();

// A drag that ended at the screen point outside the view, pressed at the view's client point:
// 0 without a thing or a window under the point, else 1.
int DragThingOut(int32_t x, int32_t y, CThing* pThing, int32_t xPress, int32_t yPress);
// Whether a drop at the screen point would go through the desktop's drag and drop: the road is
// open and what lies there is no window of this program that takes dropped files.
bool DragOutByDesktop(int32_t x, int32_t y);
// The same for a file (empty: no thing).
int DragFileOut(int32_t x, int32_t y, const std::string& strPath, int32_t xPress,
                int32_t yPress);

// The action dialog of a thing that no window took (template 400): OK runs the thing's
// inventory action.
inline constexpr uint32_t kDropActionTemplate = 400;

class CDropActionDlg : public CModalDlg {
public:
    explicit CDropActionDlg(CThing* pThing) : CModalDlg(kDropActionTemplate), m_pThing(pThing) {}
    void OnOK(IDialogView& view) override;

private:
    CThing* m_pThing;
};
