#pragma once

// Things: ordinary files of a space placed in its rooms as visible objects. A thing shows its
// file as a small model chosen by the extension, with the file's icon, a name sign or, for
// pictures, the picture itself; it stands, rests on other objects or hangs on a wall, and the
// host announces it to visitors. Main thread, except where the file-thing script functions
// build messages (those use a buffer of their own).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/files/FileTools.h"
#include "base/image/Dib.h"
#include "base/image/Jpeg.h"
#include "base/ports/ScenePort.h"
#include "rooms/PolyGroup.h"
#include "script/sysfuncs/shell/PopupMenuSink.h"

class CSpaceRecord;
struct COwnerPicture;
namespace platform {
class CFolderListing;
}

inline constexpr int32_t kThingKindFile = 101;
inline constexpr int32_t kThingKindEmpty = 100;

// Flags.
inline constexpr uint32_t kThingRemote = 0x1;
inline constexpr uint32_t kThingSharedPicture = 0x2;
inline constexpr uint32_t kThingStageMask = 0xF0000;
inline constexpr uint32_t kThingStage0 = 0x10000;
inline constexpr uint32_t kThingStage25 = 0x20000;
inline constexpr uint32_t kThingStage50 = 0x40000;
inline constexpr uint32_t kThingStage75 = 0x80000;

// Placement types of MoveTo and the placement texts.
inline constexpr int32_t kPlaceOnObject = 2;
inline constexpr int32_t kPlaceOnFloor = 4;
inline constexpr int32_t kPlaceOnWall = 5;
inline constexpr int32_t kPlaceOnCeiling = 6;

// Visit messages of things.
inline constexpr int32_t kMsgThingEnter = 40;
inline constexpr int32_t kMsgThingDragTo = 57;
inline constexpr int32_t kMsgThingDragToGroup = 68;
inline constexpr int32_t kMsgThingRefresh = 70;
// The largest thing message, and the buffer thing messages are built in.
inline constexpr size_t kThingMsgMax = 1023;
inline constexpr size_t kThingMsgBuffer = 1024;
// The record text's limit: with "T:" it fits the 2999 characters the space record reader takes
// of a line.
inline constexpr size_t kThingRecordMax = 2997;
inline constexpr size_t kThingPathMax = 260;

// The operating system's find data of a file, kept portable: times are 100-ns counts since
// 1601, as the record files and peers carry them.
struct CThingFindData {
    uint32_t m_nAttributes = 0;
    uint64_t m_nCreationTime = 0;
    uint64_t m_nAccessTime = 0;
    uint64_t m_nWriteTime = 0;
    uint64_t m_nSize = 0;
    std::string m_strName;       // at most 260 characters
    std::string m_strShortName;  // at most 14 characters
};

class CThing;

// The file entry of a thing: the find data, the three words file groups use, the owner.
struct CThingFileEntry {
    CThingFindData m_find;
    int32_t m_anGroupWords[3] = {0, -1, -1};
    CThing* m_pThing = nullptr;
};

// The find data of a host path; false when it is not an existing file.
bool FindDataOfPath(const std::string& strHostPath, CThingFindData& out);

// What the announcement of a thing carries.
struct CThingAnnouncement {
    uint32_t m_nId = 0;
    CVector m_vPosition;
    float m_afOrientation[12] = {};
    int32_t m_nSupportGroup = -1;  // the number of the group it stands on
    int32_t m_nResolutionStep = 3;
    int32_t m_nWallSizeStep = 2;
    int32_t m_nPictureWidth = -1;
    int32_t m_nPictureHeight = -1;
    uint64_t m_nWriteTime = 0;
    uint32_t m_nSize = 0;
    std::string m_strName, m_strTitle, m_strLink;
};

// The whole messages, the sender from the peer port's header; false, and nothing built, when the
// message would pass kThingMsgMax or the header cannot be had.
bool BuildThingAnnouncement(int32_t nKind, const CThingAnnouncement& a, std::vector<uint8_t>& out);
bool BuildThingDragTo(uint32_t nId, int32_t nType, const CVector& point, int32_t nSection,
                      int32_t nExtra, std::vector<uint8_t>& out);
bool BuildThingDragToGroup(uint32_t nId, const CVector& point, uint32_t nGroup,
                           const std::string& strGroupName, std::vector<uint8_t>& out);

// A placement text: six "|" fields, the type non-zero.
struct CThingPlacementText {
    int32_t m_nType = 0;
    CVector m_vPoint;
    int32_t m_nExtra = 0;
    int32_t m_nSection = 0;
};
bool ParsePlacementText(const std::string& strText, CThingPlacementText& out);

class CThing : public CThingBase, public CPictureItem, public CPopupMenuSink {
public:
    // Kind 100: for the space record reader and remote things.
    CThing();
    // Kind 101, made from a file; with bBuild its model, bounds and renderer copy are made.
    CThing(int32_t nId, const CThingFindData& find, int bBuild);
    ~CThing() override;

    // ---- the virtual operations ----
    int CreateVisual() override;
    int ReleaseVisual() override;
    int ExtraIndex() override { return -1; }
    std::string GetName() override;
    int SyncRenderer() override;
    int RemoveFromSpace() override;
    int ExtraFlag() override { return 1; }
    // The POINTER of class THING scripts get for this thing; its handle goes with the thing.
    CPoly ThingValue();
    int HangOnWall(const CVector& point, CWall* pWall, int bRender, int nIgnored,
                   int bKeepSupport) override;
    int TakeOffWall(const CVector& point, int bAnimate, int bFlag2, int bFlag10) override;
    // The right-button menu at a window point of the 3D view, its commands and the tooltip
    // (ThingMenu.cpp). The menu answers 0 when the menu host cannot start one; commands 1.
    int ShowContextMenu(int32_t x, int32_t y) override;
    int OnMenuCommand(uint32_t nCommand) override;
    std::string GetToolTip() override;
    virtual int Slot27() { return 1; }
    virtual int Slot28(int32_t, int32_t) { return 0; }
    virtual int Slot29(int32_t, int32_t, int32_t) { return 0; }

    // ---- CThingBase and CPictureItem ----
    std::string FilePath() override;
    std::string FileExtension() override;
    bool HasPrivatePicture(int32_t nPicture) override;
    void CreatePrivateTex(uint32_t nPictureFlags, uint32_t nLogoFlags) override;
    std::string ItemFileName() const override;
    CItemPicture ItemPicture() const override;
    // The picture the scene draws on a face of texture value -100, -200 or -201.
    bool OwnerPicture(int32_t nValue, COwnerPicture& out) const;

    // ---- record text ----
    // Title, link and support name are shortened (title first) so that all fields fit.
    std::string GetRecordText();
    // 0 at the first missing field, a name that is not a plain file name or a missing file.
    int ParseRecordText(const std::string& strText, const std::string& strFolder);
    // The same in a folder listed already: a reader of many lines lists it once.
    int ParseRecordTextIn(const std::string& strText, const platform::CFolderListing& folder);
    int SetFileEntry(const std::string& strHostPath);
    int SetFileEntry(const CThingFindData& find);
    // "" when the name cannot make a path or the path would pass 260 characters.
    std::string GetPathInSpace(const std::string& strSpaceFolder);
    // The transfer copy of the picture; "" for remote things and names without ".".
    std::string GetXferName(const std::string& strFolder);

    // ---- placement ----
    using CPolyGroup::DraggedTo;
    using CPolyGroup::MoveTo;
    int MoveTo(int32_t nType, const CVector& point, CPolyGroup* pObject, int32_t nSection,
               int32_t nExtra);
    int DraggedTo(int32_t x, int32_t y);
    // The window point as a pair (x, y).
    int DragToScreenPoint(const CGridPoint& pt) { return DraggedTo(pt.x, pt.z); }
    int DropIntoRoom(const CVector* pPoint);
    int PlaceFromText(const std::string& strText);
    int SetPlacementText(const std::string& strText);
    int RebuildModelAt(const CVector& point);

    // ---- pictures ----
    int CreatePrivateTex(uint32_t nFlags);
    int LoadIconTextures(uint32_t nFlags);
    int SetDownloadProgress(int32_t nPercent);
    int WriteXferPicture(const std::string& strSpaceFolder);
    // A remote thing's picture from the host's JPEG: the old one let go, the new one decoded (the
    // renderer plug-in takes it when bound) and the thing hung again on its wall when shown.
    // False, and the thing left without a picture, when the JPEG does not decode.
    bool TakeReceivedPicture(std::span<const uint8_t> jpeg);
    bool HasPicture() const { return m_hPicture || m_hPluginPicture; }

    // ---- announcement ----
    CThingAnnouncement Announcement() const;

    // ---- properties texts (ThingMenu.cpp) ----
    // "> 4GB" from 4 GB on, else the kilobytes rounded up and "KB".
    std::string GetSizeText() const;
    // The same of the transfer copy at the path (empty: the thing's own); 0 when unreadable.
    std::string GetXferSizeText(const std::string& strPath);
    // The registered description of the extension, else the extension with or without its dot.
    std::string GetTypeText(bool bWithoutDot) const;
    // The last-write time in local time in the format "Settings" / "TimeFormat", at most 64
    // characters; empty when the format gives nothing.
    std::string GetDateText() const;

    int32_t m_bBuilt = 0;
    // Set when the thing is to be in the scene: its space shows it, or it came from a host.
    bool m_bShown = false;
    std::string m_strTitle;
    std::string m_strLink;
    uint32_t m_nFlags = 0;
    int32_t m_nId = -1;
    uint32_t m_hThingValue = 0;  // handle of the THING value scripts get
    std::unique_ptr<CThingFileEntry> m_pFileEntry;
    PluginHandle m_hRenderer = 0;
    int32_t m_nIconTex = -1;
    int32_t m_nSignTex = -1;
    // The private picture, or the shared download picture's slot while flag bit 1 is set.
    // While the renderer plug-in is bound the private picture is its texture instead.
    DIBHandle m_hPicture;
    PluginHandle m_hPluginPicture = 0;
    int32_t m_nSharedTex = -1;
    const uint8_t* m_pPicturePixels = nullptr;
    int32_t m_nPictureRowBytes = 0;
    int32_t m_nPictureWidth = -1;
    int32_t m_nPictureHeight = -1;
    int32_t m_nWallSizeStep = 2;
    int32_t m_nResolutionStep = 3;
    // A remote thing's support as its host named it (the group's number); -1 for none.
    int32_t m_nHostSupport = -1;
    // The support's name held between the record reader and the space record reader, which
    // attaches the thing to it.
    std::string m_strHeldSupport;

private:
    // The commands of the menu (ThingMenu.cpp).
    void GoToThing();
    void SaveCopy();
    void ShowProperties();
    void OpenLink();
    void EditTitleAndLink();
    void StepPicture(uint32_t nCommand);
    bool HasWallPicture() const { return m_nPictureWidth >= 1 && m_nPictureHeight >= 1; }

    void FreePicture();
    // The picture step of CreatePrivateTex: a remote thing's old picture freed, a local
    // thing's picture read from its file, with its transfer copy.
    void MakePrivatePicture();
    void TakeSlotPicture(int32_t nSlot);
    // The plug-in texture the renderer copy shows: the icon's when there is one, else the
    // picture's.
    PluginHandle PluginTexture() const;
    // The current room's wall of that number, null when the room has none.
    CWall* WallOfRoom(int32_t nWall) const;
    void SendPlacement(int32_t nType, const CVector& point, CPolyGroup* pObject, int32_t nSection,
                       int32_t nExtra);
    void Register();
};

// Whether the pointer is a live thing (a registry, never a read of the object).
bool IsValidThing(const void* p);
// The live thing whose scene-chunk owner pointer is p, or null.
CThing* ThingOfOwner(const void* p);

// The setting "Settings" / "ThingHandler" as ThingInit read it, and its switch.
bool ThingHandlerFlag();
void SetThingHandlerFlag(bool bOn);

int ThingInit();
int ThingExit();
