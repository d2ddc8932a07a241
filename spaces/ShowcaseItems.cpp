/*
 * Keeps one folder's showcase entries in a doubly linked list that sets the shown order, while a
 * separate vector owns them. A rescan matches the disk against the list by lower-cased name, so
 * that surviving items keep their loaded pictures, then sweeps and sorts. Arrange must follow,
 * since it gives each item the cell that the hit test and the mouse press read. Pictures are
 * loaded during layout, when a size first needs them. The free functions at the end turn showcase
 * identities into text and back, and names into folders.
 */
#include "spaces/ShowcaseItems.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <system_error>
#include <unordered_map>

#include "base/content/Store.h"
#include "base/files/FileTools.h"
#include "base/settings/Registry.h"
#include "base/text/TextTools.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"

namespace fs = std::filesystem;

namespace {

// A row's index is its kind number, so the order must match the kShowcaseKind constants in the
// header.
constexpr std::array<CShowcaseKind, 10> kKinds = {{
    {"Default", nullptr, kShowBox},
    {"Showcase", nullptr, kShowIcon | kShowLabelBelow},
    {"File", nullptr, kShowBox},
    {"PicFile", nullptr, kShowBox},
    {"Interaction", ".uni", kShowBox},
    {"Posture", ".post", kShowThumbFile | kShowLabelBelow},
    {"Expr", ".post", kShowThumbFile | kShowLabelBelow},
    {"Action", ".uni", kShowBox},
    {"Tool", ".uni", kShowBox},
    {"Actor", ".actor", kShowActorThumb | kShowLabelBelow},
}};

constexpr int32_t kDragDistance = 4;
constexpr int32_t kRowGap = 3;

std::string Lower(std::string_view text) {
    std::string s(text);
    for (char& ch : s) ch = char(platform::AnsiLower(uint8_t(ch)));
    return s;
}

// Unequal lengths settle the answer before the case-blind comparison runs.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && platform::AnsiCompareNoCase(a, b) == 0;
}

// From the last dot on, dot included; empty without one.
std::string_view ExtensionOf(std::string_view name) {
    const size_t n = name.rfind('.');
    return n == std::string_view::npos ? std::string_view() : name.substr(n);
}

std::string_view WithoutExtension(std::string_view name) {
    const size_t n = name.rfind('.');
    return n == std::string_view::npos ? name : name.substr(0, n);
}

bool Contains(const CRectL& rc, int32_t x, int32_t y) {
    return x >= rc.nLeft && x < rc.nRight && y >= rc.nTop && y < rc.nBottom;
}

// The names a folder shows as files.
bool ShownFileName(std::string_view name) {
    // Decides which files Rescan lists: a picture such as "a.jpg" has a kind in GetFileKind but
    // gets no item.
    const std::string_view ext = ExtensionOf(name);
    return EqualNoCase(ext, ".UNI") || EqualNoCase(ext, ".POST") || EqualNoCase(ext, ".actor");
}

// A text of the saved list: up to the next ";", which must be there.
bool NextField(std::string_view& text, std::string& strField) {
    const size_t n = text.find(';');
    if (n == std::string_view::npos) return false;
    strField.assign(text.substr(0, n));
    text.remove_prefix(n + 1);
    return true;
}

bool ParseInt(const std::string& s, int64_t& nValue) {
    // Eleven characters are enough for "-2147483648"; with that limit the int64_t sum cannot
    // overflow before the range check at the end.
    if (s.empty() || s.size() > 11) return false;
    size_t i = s[0] == '-' ? 1 : 0;
    if (i == s.size()) return false;
    int64_t n = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        n = n * 10 + (s[i] - '0');
    }
    nValue = s[0] == '-' ? -n : n;
    return nValue >= INT32_MIN && nValue <= INT32_MAX;
}

std::string WithoutSemicolons(std::string s) {
    std::replace(s.begin(), s.end(), ';', '_');
    return s;
}

}  // namespace

const CShowcaseKind& ShowcaseKind(int nKind) {
    return nKind >= 0 && size_t(nKind) < kKinds.size() ? kKinds[size_t(nKind)] : kKinds[0];
}

int GetFileKind(std::string_view extension) {
    const std::string ext = Lower(extension);
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".bmp")
        return kShowcaseKindPicFile;
    // The first row with the extension wins, so ".uni" gives 4 (Interaction) and never 7 or 8, and
    // ".post" gives 5 and never 6. The rows' extensions must stay in lower case, because only the
    // argument is lowered.
    for (size_t i = 0; i < kKinds.size(); ++i)
        if (kKinds[i].pszExtension && ext == kKinds[i].pszExtension) return int(i);
    return kShowcaseKindFile;
}

CShowcaseItems::~CShowcaseItems() = default;

fs::path CShowcaseItems::PathOf(const CShowcaseItem& item) const {
    // File names are held in 1252 and converted to UTF-8 for the path, the reverse of what Rescan
    // does when it reads them.
    return m_folder / platform::AnsiToUtf8(item.m_strFile);
}

// Works by mark and sweep: all items start as stale, each name found on disk clears its item's
// mark, and whatever is still marked is unlinked and freed. An empty folder path, or a folder that
// cannot be opened, gives an iterator already at its end, so the list becomes empty.
void CShowcaseItems::Rescan(const fs::path& folder) {
    m_folder = folder;
    // The names seen so far, lower-cased: a big folder is matched in one pass.
    std::unordered_map<std::string, CShowcaseItem*> byName;
    byName.reserve(m_owned.size() * 2 + 16);
    for (CShowcaseItem* p = m_pFirst; p; p = p->m_pNext) {
        p->m_nState |= kItemStale;
        byName.emplace(Lower(p->m_strFile), p);
    }

    std::error_code ec;
    fs::directory_iterator it =
        folder.empty() ? fs::directory_iterator() : fs::directory_iterator(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string strName = platform::Utf8ToAnsi(it->path().filename().string());
        if (strName.empty() || (strName[0] == '.' && (strName.size() == 1 || strName[1] == '.')))
            continue;
        std::error_code ecType;
        const bool bFolder = it->is_directory(ecType);
        // A known folder item skipped here keeps its stale mark, so turning m_bShowFolders off
        // removes the folders at the next rescan.
        if (bFolder ? !m_bShowFolders : !ShownFileName(strName)) continue;
        // One emplace both looks the name up and reserves its place. Two names on disk that differ
        // only in case share a key, so the second makes no item.
        auto [itName, bNew] = byName.emplace(Lower(strName), nullptr);
        if (!bNew) {
            if (itName->second) itName->second->m_nState &= ~kItemStale;
            continue;
        }
        auto pItem = std::make_unique<CShowcaseItem>();
        pItem->m_nKind = bFolder ? kShowcaseKindShowcase : GetFileKind(ExtensionOf(strName));
        pItem->m_strFile = strName;
        // Kinds with a label show the name without its extension: "Sit.post" is shown as "Sit".
        if (pItem->m_nKind != kShowcaseKindFile && pItem->m_nKind != kShowcaseKindPicFile)
            pItem->m_strLabel = std::string(WithoutExtension(strName));
        pItem->m_bVisible = true;
        // New items go in at the head; their place does not matter, as the whole list is sorted
        // below.
        pItem->m_pNext = m_pFirst;
        if (m_pFirst) m_pFirst->m_pPrev = pItem.get();
        m_pFirst = pItem.get();
        itName->second = pItem.get();
        // The vector may move its pointers when it grows, but the items themselves stay put, so
        // the raw pointers in the list and in byName remain good.
        m_owned.push_back(std::move(pItem));
    }

    for (CShowcaseItem* p = m_pFirst; p;) {
        CShowcaseItem* pNext = p->m_pNext;
        // Unlinking has to come before the erase below, which frees the items; Unlink also clears
        // mouse pointers that would otherwise dangle.
        if (p->m_nState & kItemStale) Unlink(p);
        p = pNext;
    }
    std::erase_if(m_owned, [](const std::unique_ptr<CShowcaseItem>& p) {
        return (p->m_nState & kItemStale) != 0;
    });

    m_pFirst = SortLinkedList(
        m_pFirst, &CShowcaseItem::m_pNext, [](const CShowcaseItem* a, const CShowcaseItem* b) {
            // Folders come first, then each group goes by its shown text without regard to case.
            if (a->IsFolder() != b->IsFolder()) return a->IsFolder() ? -1 : 1;
            return platform::AnsiCompareNoCase(a->ShownText(), b->ShownText());
        });
    // The sort is given only the next links, so the previous links, which Unlink relies on, are
    // rebuilt from the new order.
    CShowcaseItem* pPrev = nullptr;
    for (CShowcaseItem* p = m_pFirst; p; p = p->m_pNext) {
        p->m_pPrev = pPrev;
        pPrev = p;
    }
}

void CShowcaseItems::Unlink(CShowcaseItem* pItem) {
    if (pItem->m_pPrev)
        pItem->m_pPrev->m_pNext = pItem->m_pNext;
    else
        m_pFirst = pItem->m_pNext;
    if (pItem->m_pNext) pItem->m_pNext->m_pPrev = pItem->m_pPrev;
    // The mouse never keeps an item that is gone.
    if (m_pPressed == pItem) m_pPressed = nullptr;
    if (m_pHover == pItem) m_pHover = nullptr;
    if (m_pDragged == pItem) m_pDragged = nullptr;
}

void CShowcaseItems::EnsurePicture(CShowcaseItem& item) {
    if (item.m_bPictureTried || !ShowsPicture(item.m_nKind)) return;
    // Set before the load, so that a file without a usable picture is not opened again at every
    // layout; ReloadPicture clears it to force another try.
    item.m_bPictureTried = true;
    ++m_nPictureLoads;
    item.m_hPicture = DIBHandle();
    const fs::path path = PathOf(item);
    if (ShowcaseKind(item.m_nKind).nFlags & kShowThumbFile) {
        fs::path thumb = path;
        thumb.replace_extension(".thumb");
        item.m_hPicture = DIBLoad(thumb.c_str(), false);
    } else {
        CStore store;
        // The handle is still empty here, so ItemSize falls back to the label box.
        if (store.Open(path.c_str()) != 0) return;
        int32_t w = 0, h = 0;
        // An actor file that opens but yields no thumbnail gets a new 16-bit picture, 32 or 64
        // pixels square depending on the setting, and so still has a picture-sized cell.
        if (store.ReadThumbnail(item.m_hPicture, w, h) != 0 || !item.m_hPicture) {
            const int32_t nSide =
                RegGetString("Settings", "SmallThumbs", "0").starts_with("1") ? 32 : 64;
            item.m_hPicture = DIBCreate(nSide, nSide, 16);
        }
        store.Close();
    }
    if (const uint8_t* pHeader = item.m_hPicture.Lock()) {
        item.m_nPicWidth = DIBWidth(pHeader);
        item.m_nPicHeight = DIBHeight(pHeader);
    } else {
        item.m_nPicWidth = item.m_nPicHeight = 0;
    }
}

void CShowcaseItems::ReloadPicture(CShowcaseItem& item) {
    // The old picture is freed first because EnsurePicture overwrites the handle, and the flag
    // must be cleared or EnsurePicture would return at once.
    DIBFree(item.m_hPicture);
    item.m_bPictureTried = false;
    EnsurePicture(item);
}

std::pair<int32_t, int32_t> CShowcaseItems::ItemSize(CShowcaseItem& item,
                                                     IShowcaseMetrics& metrics) {
    const uint32_t nFlags = ShowcaseKind(item.m_nKind).nFlags;
    int32_t w = 0, h = 0;
    bool bLabelBox = true;
    if (nFlags & (kShowThumbFile | kShowActorThumb)) {
        EnsurePicture(item);
        // Without a picture the cell takes the label box's size.
        if (item.m_hPicture) {
            w = item.m_nPicWidth;
            h = item.m_nPicHeight;
            bLabelBox = false;
        }
    } else if (nFlags & kShowIcon) {
        w = kShowcaseCell;
        h = metrics.IconHeight();
        bLabelBox = false;
    }
    // The bit is worked out anew each time, since the text or the font may have changed since the
    // last layout.
    item.m_nState &= ~kItemTwoLines;
    if (bLabelBox) {
        // Label boxes are at least 80 wide and grow in steps of 40: a text of 95 gives 40 * (95 /
        // 40 + 1) = 120. A text of 200 is over the limit of 160, so the box is 160 wide with twice
        // the text height and the two-line bit set.
        std::tie(w, h) = metrics.TextExtent(item.ShownText());
        if (w < kShowcaseCell) {
            w = kShowcaseCell;
        } else if (w > 2 * kShowcaseCell) {
            w = 2 * kShowcaseCell;
            h *= 2;
            item.m_nState |= kItemTwoLines;
        } else {
            w = 40 * (w / 40 + 1);
        }
    }
    // The label's height is added before the rounding, so that the stepped cell height includes
    // it.
    if (nFlags & kShowLabelBelow) h += metrics.LabelHeight();
    if (h < 25)
        h = 25;
    else if (h > 75)
        h = 75;
    else
        h = 25 * (h / 25 + 1);
    // Heights move in steps of 25: 13 becomes 25, 30 becomes 50 and 90 is cut to 75. A picture's
    // width is passed on as it is.
    return {w, h};
}

// Fills rows from left to right, starting at 1. With a client width of 250 and cells 80 wide,
// items start at 1, 84 and 167; the next would start at 250 and end past the width, so it wraps.
// An empty list answers 0.
int32_t CShowcaseItems::Arrange(IShowcaseMetrics& metrics, int32_t nClientWidth) {
    int32_t x = 1, y = 1, nRowBottom = 1, nBottom = 0;
    const CShowcaseItem* pPrev = nullptr;
    int32_t nPrevHeight = 0;
    for (CShowcaseItem* p = m_pFirst; p; p = p->m_pNext) {
        const auto [w, h] = ItemSize(*p, metrics);
        // A new row also starts at the first file after the folders, and where an item is at most
        // half as high as the one before it. The pPrev test keeps the first item in the first row
        // even when it is wider than the client area.
        if (pPrev && (x + w > nClientWidth || (!p->IsFolder() && pPrev->IsFolder()) ||
                      nPrevHeight >= 2 * h)) {
            x = 1;
            y = nRowBottom + kRowGap;
        }
        if (x == 1) nRowBottom = y;
        p->m_rc = {x, y, x + w, y + h};
        // The row's bottom follows its tallest item, so the next row clears all of them.
        nRowBottom = std::max(nRowBottom, y + h);
        nBottom = y + h;
        x = p->m_rc.nRight + kRowGap;
        pPrev = p;
        nPrevHeight = h;
    }
    return nBottom;
}

CShowcaseItem* CShowcaseItems::HitTest(int32_t x, int32_t y) const {
    for (CShowcaseItem* p = m_pFirst; p; p = p->m_pNext) {
        if (!p->m_bVisible) continue;
        // A picture kind answers on its picture; one without a drawn picture on its cell.
        const bool bPicture =
            (ShowsPicture(p->m_nKind) || p->IsFolder()) && p->m_rcPicture.nLeft != -1;
        if (Contains(bPicture ? p->m_rcPicture : p->m_rc, x, y)) return p;
    }
    return nullptr;
}

CShowcaseItem* CShowcaseItems::FindByLabel(std::string_view label) const {
    for (CShowcaseItem* p = m_pFirst; p; p = p->m_pNext)
        if (EqualNoCase(p->m_strLabel, label)) return p;
    return nullptr;
}

CShowcaseItem* CShowcaseItems::FindByFile(std::string_view file) const {
    for (CShowcaseItem* p = m_pFirst; p; p = p->m_pNext)
        if (EqualNoCase(p->m_strFile, file)) return p;
    return nullptr;
}

void CShowcaseItems::Press(CShowcaseItem* pItem, int32_t x, int32_t y) {
    // A press on empty space changes nothing, so a press already held stays as it is.
    if (!pItem) return;
    m_pPressed = pItem;
    m_ptPress = {x, y};
    m_ptPressedCentre = {(pItem->m_rc.nLeft + pItem->m_rc.nRight) / 2,
                         (pItem->m_rc.nTop + pItem->m_rc.nBottom) / 2};
}

bool CShowcaseItems::Move(int32_t x, int32_t y) {
    if (!m_pPressed) return false;
    // Up to 4 pixels on both axes still count as a click; 5 on either axis starts the drag.
    if (std::abs(x - m_ptPress.x) <= kDragDistance && std::abs(y - m_ptPress.y) <= kDragDistance)
        return false;
    // The item passes from pressed to dragged, so later moves answer false and the release reports
    // a drop instead of an activation.
    m_pDragged = m_pPressed;
    m_pPressed = nullptr;
    return true;
}

EShowcaseRelease CShowcaseItems::Release(CShowcaseItem*& pItem) {
    pItem = nullptr;
    if (m_pDragged) {
        pItem = std::exchange(m_pDragged, nullptr);
        return EShowcaseRelease::eDrop;
    }
    if (m_pPressed) {
        pItem = std::exchange(m_pPressed, nullptr);
        return EShowcaseRelease::eActivate;
    }
    return EShowcaseRelease::eNothing;
}

std::vector<std::string> CShowcaseItems::ShownOrder() const {
    std::vector<std::string> out;
    for (CShowcaseItem* p = m_pFirst; p; p = p->m_pNext) out.push_back(p->ShownText());
    return out;
}

// ---- identity, saved list and names ----

bool CShowcaseIdentity::SameAs(const CShowcaseIdentity& other) const {
    return m_bRoot == other.m_bRoot && m_nType == other.m_nType &&
           EqualNoCase(m_strTitle, other.m_strTitle) && EqualNoCase(m_strSub, other.m_strSub);
}

// Title "Chairs", not root, type 3 and no sub-folder give "Chairs_0_3__".
std::string ShowcasePlacementName(const CShowcaseIdentity& id) {
    return id.m_strTitle + "_" + std::to_string(id.m_bRoot ? 1 : 0) + "_" +
           std::to_string(id.m_nType) + "_" + (id.m_strSub.empty() ? "_" : id.m_strSub);
}

// Title "Chairs", not root, type 3 and no sub-folder give "Chairs;0;3;.;". The closing semicolon
// is required, as NextField rejects a field without one.
std::string FormatShowcaseList(const std::vector<CShowcaseIdentity>& list) {
    std::string s;
    for (const CShowcaseIdentity& id : list) {
        s += WithoutSemicolons(id.m_strTitle) + ";" + std::to_string(id.m_bRoot ? 1 : 0) + ";" +
             std::to_string(id.m_nType) + ";" +
             (id.m_strSub.empty() ? std::string(".") : WithoutSemicolons(id.m_strSub)) + ";";
    }
    return s;
}

std::vector<CShowcaseIdentity> ParseShowcaseList(std::string_view text) {
    std::vector<CShowcaseIdentity> list;
    for (;;) {
        std::string strTitle, strRoot, strType, strSub;
        if (!NextField(text, strTitle) || !NextField(text, strRoot) || !NextField(text, strType) ||
            !NextField(text, strSub))
            break;
        int64_t nRoot = 0, nType = 0;
        // A number that does not parse ends the reading, because the group borders after it can no
        // longer be relied on; the groups before it are kept.
        if (!ParseInt(strRoot, nRoot) || !ParseInt(strType, nType)) break;
        CShowcaseIdentity id;
        id.m_strTitle = strTitle;
        id.m_bRoot = nRoot != 0;
        id.m_nType = int32_t(nType);
        // The "." stands for no sub-folder and becomes an empty string again.
        if (strSub != ".") id.m_strSub = strSub;
        list.push_back(std::move(id));
    }
    return list;
}

fs::path ShowcaseSubFolder(const std::string& strTypeFolder, const std::string& strSub) {
    if (strTypeFolder.empty()) return {};
    fs::path type(strTypeFolder);
    // ShowcaseFolder's result ends in a separator and so has no last name; the parent path is the
    // same folder without that separator.
    if (!type.has_filename()) type = type.parent_path();
    if (strSub.empty()) return type;
    // A sub-folder name from a script or the saved list never leaves the type's folder.
    std::optional<fs::path> folder = platform::ResolveUnder(type, strSub.substr(0, 258));
    if (!folder) return {};
    std::error_code ec;
    // The error code is not looked at: the path is returned even when the folder could not be
    // made.
    fs::create_directories(*folder, ec);
    return *folder;
}

std::string ShowcaseNewName(const std::string& strTyped) {
    std::string s = strTyped;
    std::replace(s.begin(), s.end(), '/', '_');
    if (s.empty() || s == "." || s == "..") return {};
    // Works directly on the string's own buffer, so the name keeps its length.
    MakeValidFileName(s.data());
    return s;
}
