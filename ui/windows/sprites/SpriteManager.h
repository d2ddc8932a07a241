#pragma once

// The sprite manager without its windows: the sprite sets of the user's agency listed, one on
// display with the frame to preview, a bitmap imported into a set, a set built from a folder of
// bitmaps, and a set deleted. The two small dialogs that ask for an import's details are
// template dialogs of the toolkit (run by its modal runner); the main dialog's window is in
// SpriteManager_ui.h.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/image/ImageConv.h"
#include "scene/SpriteSet.h"
#include "ui/toolkit/dialogs/ModalDlg.h"

class CAgency;

// Templates and strings.
inline constexpr uint32_t kTplSpriteManager = 133;
inline constexpr uint32_t kTplSpriteImport = 135;
inline constexpr uint32_t kTplSpritePackage = 220;
inline constexpr char kSpriteManagerCaption[] = "Sprite Manager";
inline constexpr uint32_t kStrSpriteNoFrame = 521;
inline constexpr uint32_t kStrSpriteDelete = 523;

// Controls of the manager.
inline constexpr int kSprPreview = 1020;
inline constexpr int kSprList = 1021;
inline constexpr int kSprSecond = 1022;
inline constexpr int kSprFirst = 101;
inline constexpr int kSprImport = 1023;
inline constexpr int kSprDelete = 1024;
inline constexpr int kSprPackage = 1025;
inline constexpr int kSprFirstSpin = 1141;
inline constexpr int kSprSecondSpin = 1142;

// The file dialog's extension and filter of a bitmap import.
inline constexpr char kSpriteImportExt[] = "BMP";
inline constexpr char kSpriteImportFilter[] = "Bitmap files (*.BMP)|*.BMP|All Files (*.*)|*.*||";
// The largest frame side the preview draws.
inline constexpr int32_t kSpritePreviewMaxSide = 1024;

// The import dialog (template 135): a set name, the frame's two indices, mirror, adapt palette
// and the transparent palette index (0 to 255; 0 means none).
inline constexpr int kSprImpName = 101;
inline constexpr int kSprImpFirst = 1027;
inline constexpr int kSprImpSecond = 1028;
inline constexpr int kSprImpMirror = 1029;
inline constexpr int kSprImpAdapt = 1030;
inline constexpr int kSprImpTransparent = 102;

class CSpriteImportDlg : public CModalDlg {
public:
    CSpriteImportDlg() : CModalDlg(kTplSpriteImport) {}
    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;

    std::string m_strName;
    int32_t m_nFirst = 0;
    int32_t m_nSecond = 0;
    int32_t m_bMirror = 0;
    int32_t m_bAdapt = 0;
    int32_t m_nTransparent = 0;
};

// The folder dialog (template 220): the folder, the set's name, the transparent colour's
// components (0 to 255) and its tolerance.
inline constexpr int kSprPkgFolder = 101;
inline constexpr int kSprPkgName = 1027;
inline constexpr int kSprPkgRed = 1028;
inline constexpr int kSprPkgGreen = 1029;
inline constexpr int kSprPkgBlue = 1030;
inline constexpr int kSprPkgTolerance = 102;

class CSpritePackageDlg : public CModalDlg {
public:
    CSpritePackageDlg() : CModalDlg(kTplSpritePackage) {}
    bool OnInitDialog(IDialogView& view) override;
    void OnOK(IDialogView& view) override;

    std::string m_strFolder;
    std::string m_strName;
    int32_t m_nRed = 0;
    int32_t m_nGreen = 0;
    int32_t m_nBlue = 0;
    int32_t m_nTolerance = 0;
};

// What the preview shows in its rectangle.
struct CSpritePreview {
    enum class EKind { Nothing, Frame, Message };
    EKind m_kind = EKind::Nothing;
    // A frame: its 8-bit program-palette pixels (rows bottom-up, padded to 4 bytes), its size
    // and where it is drawn.
    const uint8_t* m_pIndices = nullptr;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    CPictureRect m_rcDraw{};
    // A message: string 521.
    std::string m_strMessage;
};

// The frame's place in the preview rectangle: fitted to its aspect at the rectangle's
// top-left part, the whole width for a wider frame, the whole height for a taller one.
CPictureRect SpritePreviewRect(const CPictureRect& rc, int32_t nWidth, int32_t nHeight);

// The platform's file dialog: opens in the folder, answers the chosen file's program path or
// none after Cancel.
using SpriteFileChooser = std::function<std::optional<std::string>(const std::string& strFolder)>;

// The modal part, installed by the window library: runs the manager over the main frame and
// answers true after OK. Without a runner RunSpriteManager answers false.
using SpriteManagerRunner = std::function<bool()>;
SpriteManagerRunner SetSpriteManagerRunner(SpriteManagerRunner fnRunner);
bool RunSpriteManager();

class CSpriteManager {
public:
    // The transparent index is read from the settings here, once.
    explicit CSpriteManager(CAgency* pAgency);

    // The dialog's initialisation: the list filled, nothing on display.
    void Init();
    // The agency's sprite items, in the order it gives them.
    void Refill();
    const std::vector<std::string>& Names() const { return m_names; }

    // A selection change of the list: the set of that name loaded (none when it cannot be).
    void Show(const std::string& strName);
    const CSpriteSet* SetOnDisplay() const { return m_pSet.get(); }
    const std::string& NameOnDisplay() const { return m_strOnDisplay; }

    // What the preview rectangle shows for the frame indices.
    CSpritePreview Preview(const CPictureRect& rc) const;

    // Button 1023: a bitmap imported into the set the import dialog names. False when the user
    // cancelled somewhere.
    bool ImportBitmap(const SpriteFileChooser& fnChoose);
    // Button 1025: a set built from a folder of bitmaps and shown. False after Cancel or when
    // the folder gave no set.
    bool BuildFromFolder();
    // Button 1024: the selected set deleted after the user's OK.
    bool DeleteSelected();

    // The members bound to the controls.
    std::string m_strSelected;  // list 1021
    uint32_t m_nFirst = 0;      // edit 101
    uint32_t m_nSecond = 0;     // edit 1022
    int32_t m_nTransparent = 0;

private:
    CAgency* m_pAgency;
    std::vector<std::string> m_names;
    std::shared_ptr<CSpriteSet> m_pSet;
    std::string m_strOnDisplay;
};
