#pragma once

// What a showcase window shows, kept display-free: the item kinds, the items of one folder with
// their pictures, their order and layout, the hit test and the mouse's press-and-drag states.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/image/Dib.h"
#include "base/settings/WndPlacement.h"

// ---- item kinds ----
inline constexpr int kShowcaseKindDefault = 0;
inline constexpr int kShowcaseKindShowcase = 1;  // a sub-folder
inline constexpr int kShowcaseKindFile = 2;
inline constexpr int kShowcaseKindPicFile = 3;
inline constexpr int kShowcaseKindInteraction = 4;
inline constexpr int kShowcaseKindPosture = 5;
inline constexpr int kShowcaseKindExpr = 6;
inline constexpr int kShowcaseKindAction = 7;
inline constexpr int kShowcaseKindTool = 8;
inline constexpr int kShowcaseKindActor = 9;

// Display flags of a kind.
inline constexpr uint32_t kShowThumbFile = 0x1;    // the picture is the item's ".thumb" file
inline constexpr uint32_t kShowIcon = 0x2;         // an icon of the style's icon strip
inline constexpr uint32_t kShowBox = 0x10;         // a framed box with the label in it
inline constexpr uint32_t kShowActorThumb = 0x80;  // the thumbnail inside an actor file
inline constexpr uint32_t kShowLabelBelow = 0x20000;

// Item state bits.
inline constexpr uint32_t kItemTwoLines = 0x10000;
inline constexpr uint32_t kItemStale = 0xF0000000;

inline constexpr int32_t kShowcaseCell = 80;

struct CShowcaseKind {
    const char* pszName;
    const char* pszExtension;  // null: none maps to the kind
    uint32_t nFlags;
};
// The kind's row; kind 0's for a number outside 0 to 9.
const CShowcaseKind& ShowcaseKind(int nKind);
// The kind of a file by its extension (with its dot), compared in lower case.
int GetFileKind(std::string_view extension);
// Whether a kind draws a picture of its own (thumbnail or actor thumbnail).
inline bool ShowsPicture(int nKind) {
    return (ShowcaseKind(nKind).nFlags & (kShowThumbFile | kShowActorThumb)) != 0;
}

// One shown entry of a showcase folder.
struct CShowcaseItem {
    CShowcaseItem* m_pNext = nullptr;
    CShowcaseItem* m_pPrev = nullptr;
    uint32_t m_nState = 0;
    int m_nKind = kShowcaseKindDefault;
    std::string m_strFile;   // 1252, with extension
    std::string m_strLabel;  // empty for kinds 2 and 3
    CRectL m_rc;
    bool m_bVisible = false;
    DIBHandle m_hPicture;
    bool m_bPictureTried = false;
    int32_t m_nPicWidth = 0;
    int32_t m_nPicHeight = 0;
    CRectL m_rcPicture{-1, 0, -1, 0};  // left -1: none drawn

    const std::string& ShownText() const { return m_strLabel.empty() ? m_strFile : m_strLabel; }
    bool IsFolder() const { return m_nKind == kShowcaseKindShowcase; }
};

// How the window measures: the small interface font and the style's icon strip.
class IShowcaseMetrics {
public:
    virtual ~IShowcaseMetrics() = default;
    // Width and height of the text on one line in the small interface font.
    virtual std::pair<int32_t, int32_t> TextExtent(const std::string& strText) = 0;
    virtual int32_t LabelHeight() = 0;
    virtual int32_t IconHeight() = 0;
};

// The mouse's answer to a button release.
enum class EShowcaseRelease { eNothing, eActivate, eDrop };

// The items of one showcase view.
class CShowcaseItems {
public:
    CShowcaseItems() = default;
    ~CShowcaseItems();
    CShowcaseItems(const CShowcaseItems&) = delete;
    CShowcaseItems& operator=(const CShowcaseItems&) = delete;

    // Reads the folder again: existing items stay with their pictures, new ones are made, gone
    // ones freed; then sorted. The layout is the caller's next step. An empty folder path lists
    // nothing.
    void Rescan(const std::filesystem::path& folder);
    // Places the items in rows for the client width; answers the bottom of the last item.
    int32_t Arrange(IShowcaseMetrics& metrics, int32_t nClientWidth);
    // The cell size of the item (loads its picture when needed); sets or clears the two-line bit.
    std::pair<int32_t, int32_t> ItemSize(CShowcaseItem& item, IShowcaseMetrics& metrics);
    // Loads the picture when the item has a picture kind and none was tried; see Reload.
    void EnsurePicture(CShowcaseItem& item);
    // Frees a loaded picture and loads it again at once.
    void ReloadPicture(CShowcaseItem& item);

    // The first visible item containing the view point (scroll already added); null for none.
    CShowcaseItem* HitTest(int32_t x, int32_t y) const;
    CShowcaseItem* FindByLabel(std::string_view label) const;
    CShowcaseItem* FindByFile(std::string_view file) const;

    // The mouse: a press on an item, moves, the release.
    void Press(CShowcaseItem* pItem, int32_t x, int32_t y);
    // True when this move started a drag.
    bool Move(int32_t x, int32_t y);
    // The item released: the pressed one (activate) or the dragged one (drop); cleared here.
    EShowcaseRelease Release(CShowcaseItem*& pItem);

    CShowcaseItem* First() const { return m_pFirst; }
    size_t Count() const { return m_owned.size(); }
    std::vector<std::string> ShownOrder() const;
    const std::filesystem::path& Folder() const { return m_folder; }
    std::filesystem::path PathOf(const CShowcaseItem& item) const;

    bool m_bShowFolders = false;
    CShowcaseItem* m_pPressed = nullptr;
    CPointL m_ptPress;
    CPointL m_ptPressedCentre;
    CShowcaseItem* m_pHover = nullptr;
    CShowcaseItem* m_pDragged = nullptr;
    // Pictures read from disk so far (a rescan keeps loaded ones).
    size_t m_nPictureLoads = 0;

private:
    // Takes the item out of the list; the rescan's sweep frees it.
    void Unlink(CShowcaseItem* pItem);

    std::filesystem::path m_folder;
    CShowcaseItem* m_pFirst = nullptr;
    std::vector<std::unique_ptr<CShowcaseItem>> m_owned;
};

// ---- identity, saved list and names ----

struct CShowcaseIdentity {
    std::string m_strTitle;
    bool m_bRoot = false;
    int32_t m_nType = 0;
    std::string m_strSub;  // empty: none

    // Titles and sub-folders compared without regard to case.
    bool SameAs(const CShowcaseIdentity& other) const;
};

// "%s_%d_%d_%s", "_" for no sub-folder.
std::string ShowcasePlacementName(const CShowcaseIdentity& id);
// "%s;%d;%d;%s;" per showcase in order, "." for none; a ";" inside a title or sub-folder is
// written as "_" so that the list reads back whole.
std::string FormatShowcaseList(const std::vector<CShowcaseIdentity>& list);
// The groups of the text up to the first incomplete one.
std::vector<CShowcaseIdentity> ParseShowcaseList(std::string_view text);
// The folder of a sub-folder showcase: the type's folder and the name, made when missing; empty
// for no type folder or a name that is not one plain name below it.
std::filesystem::path ShowcaseSubFolder(const std::string& strTypeFolder,
                                        const std::string& strSub);
// A name typed for rename, copy or a new folder as a valid file name ("/" too becomes "_");
// empty when it is empty, "." or "..".
std::string ShowcaseNewName(const std::string& strTyped);
