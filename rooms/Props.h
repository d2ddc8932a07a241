#pragma once

// Props: rectangles set into a wall. A picture shows a texture, a door an optional texture and
// leads somewhere through its link, a window is a bare opening and a sign a stored text plate.
// The wall owns its props (CRoomSurface::AddProp) and stores each as its own record after the
// section's; CreateProp makes the empty prop of a stored type code for the section reader.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/math/Vector.h"
#include "base/ports/ScenePort.h"
#include "base/world/SceneTools.h"
#include "platform/files/File.h"
#include "rooms/RoomLink.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/shell/PopupMenuSink.h"

class CActor;
class CArchiveReader;
class CArchiveWriter;
class CWall;

// m_nType, and the first word of every stored prop record; 1 is not used.
inline constexpr int32_t kPropPicture = 0;
inline constexpr int32_t kPropUnused = 1;
inline constexpr int32_t kPropSign = 2;
inline constexpr int32_t kPropDoor = 3;
inline constexpr int32_t kPropWindow = 4;

// Strings of the resource pack: the door's menu item (also its command) and the type names.
inline constexpr int32_t kStrDoorMenuItem = 838;
inline constexpr int32_t kStrPropPicture = 999;
inline constexpr int32_t kStrPropDoor = 1000;
inline constexpr int32_t kStrPropSign = 1001;
inline constexpr int32_t kStrPropWindow = 1002;

// The sound slot a door without routine plays as it opens.
inline constexpr int32_t kDoorSoundSlot = 8;
// The popup-menu host's sink kind of props.
inline constexpr int32_t kPropMenuMode = 3;
// The handle-table class of doors: above every atom, so that no script class names it.
inline constexpr uint32_t kDoorHandleClass = 0x10000 | kPropDoor;

// The rectangle a creator gives: left, lower edge, width, height; a width or height of -1 is the
// texture's, a left or lower edge of -1 leaves the place to be chosen.
struct CPropRect {
    float m_fLeft = 0.0f;
    float m_fBottom = 0.0f;
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
};

class CProp : public CPopupMenuSink {
public:
    CProp(const CProp&) = delete;
    CProp& operator=(const CProp&) = delete;
    // Gives back the texture reference.
    ~CProp() override;

    // Puts the prop between its begin and end markers into a buffer of the scene: the textured
    // quad unless the texture is 0 or none. bInward (walls without ZBUF) mirrors the
    // coordinates.
    virtual void Insert(CWall& wall, ESceneBuffer nBuffer, int32_t bInward);
    // Paints the texture scaled into a 16-bit wall image (rows bottom-up, as textures keep
    // them) over the wall's current segment extents, and registers the quad for picking.
    virtual void PaintInto(CWall& wall, uint16_t* pPixels, int32_t nWidth, int32_t nHeight);
    // The loaded display name of the type; types 0 and 1 share the picture's, others are empty.
    virtual const std::string& GetTypeName() const;
    virtual int32_t GetDoorNumber() const { return -1; }
    // The stored record; 1, or 0 after a file error, which is reported with the file's name.
    virtual int Write(platform::File& file) const;
    // The record after its type code, which the section reader has read.
    virtual int Read(platform::File& file);
    virtual int Activate(CActor*) { return 0; }
    virtual int AfterPass() { return 0; }
    // The screen menu of the prop at a point of the 3-D view; what the menu answers.
    virtual int ShowContextMenu(int32_t, int32_t) { return 0; }
    int OnMenuCommand(uint32_t) override { return 1; }

    int32_t m_nType = kPropPicture;
    CWall* m_pWall = nullptr;
    CVector m_vCentre;
    int32_t m_nKindWord = 3;
    int32_t m_bAutoPlace = 0;
    float m_fLeft = 0.0f;
    float m_fRight = 0.0f;
    float m_fBottom = 0.0f;
    float m_fTop = 0.0f;
    int32_t m_nFlagWord = 0;
    std::string m_pszTexture;  // empty for none
    int32_t m_nBits = 16;
    int32_t m_nTexture = -1;  // one reference held
    // Where the last frame drew the prop, in window coordinates; left kEmptyRectMark when not.
    CViewRect m_rcScreen{kEmptyRectMark, 0, 0, 0};

protected:
    explicit CProp(int32_t nType) : m_nType(nType) {}
    // The extents from a creator's rectangle; -1 sizes take the texture's.
    void SetExtents(const CPropRect* pRect, bool bAutoPlaceAllowed);
    // Takes the reference of a fetched texture; -1 stays none.
    void HoldTexture(int32_t nTexture);
    void DropTexture();
    // The quad, right top, left top, left bottom, right bottom, on the wall.
    void Corners(const CWall& wall, CVector (&quad)[4]) const;
    // The class part after the base record.
    virtual void WriteOwn(CArchiveWriter&) const {}
    virtual void ReadOwn(CArchiveReader&) {}
    // Runs after the fields were read (door: the inline link).
    virtual int ReadTail(platform::File&) { return 1; }
    virtual int WriteTail(platform::File&) const { return 1; }
};

class CPicture : public CProp {
public:
    // Empty, for reading.
    CPicture() : CProp(kPropPicture) {}
    // Raises the program's exception when the texture manager has no texture for the file.
    CPicture(const std::string& strFile, int32_t nBits, const CPropRect* pRect);

    std::string m_strFile;

protected:
    void WriteOwn(CArchiveWriter& ar) const override;
    void ReadOwn(CArchiveReader& ar) override;
    int ReadTail(platform::File& file) override;
};

class CSign : public CProp {
public:
    CSign() : CProp(kPropSign) {}

    std::string m_strText;
    std::string m_strText2;
    int32_t m_crSignA = 0;
    int32_t m_crSignB = 0;

protected:
    void WriteOwn(CArchiveWriter& ar) const override;
    void ReadOwn(CArchiveReader& ar) override;
};

class CDoor : public CProp {
public:
    CDoor();
    // pLink null is an empty link; an empty texture path makes a door without texture, which
    // must give its size. Raises the program's exception when the texture cannot be had.
    CDoor(int32_t nDoor, const CRoomLink* pLink, int32_t nBits, const CPropRect* pRect,
          const std::string& strTexture, uint32_t nRoutine);
    ~CDoor() override;

    int32_t GetDoorNumber() const override { return m_nDoor; }
    // Runs the door hook, then the link routine or the door's sound, and follows the link; 0
    // when a script refused.
    int Activate(CActor* pActor) override;
    int AfterPass() override;
    int ShowContextMenu(int32_t x, int32_t y) override;
    int OnMenuCommand(uint32_t nCommand) override;

    int32_t m_nDoor = 0;
    CRoomLink m_Link;

protected:
    void WriteOwn(CArchiveWriter& ar) const override;
    void ReadOwn(CArchiveReader& ar) override;
    int WriteTail(platform::File& file) const override;
    int ReadTail(platform::File& file) override;

private:
    // The door's script value: a handle of its own class, tagged as an actor pointer.
    CPoly SelfValue();
    uint32_t m_hSelf = 0;
};

class CWindow : public CProp {
public:
    CWindow() : CProp(kPropWindow) {}
    explicit CWindow(const CPropRect& rect);

    // A window is only the hole the wall build cuts.
    void Insert(CWall&, ESceneBuffer, int32_t) override {}
    int OnMenuCommand(uint32_t) override { return 0; }
};

class CRoom;

// The first door whose link leads to the archive room (and that fnAccept takes), searching the
// walls and each wall's props in order; null for none. *ppWall becomes the door's wall.
CDoor* FindArcRoomDoor(const CRoom& room, const CWall** ppWall = nullptr,
                       const std::function<bool(const CDoor&)>& fnAccept = {});

// A new empty prop of a stored type code; null for 1 and unknown codes.
std::unique_ptr<CProp> CreateProp(int32_t nType);

// Loads the type names; 1.
int PropsInit();
int PropsExit();
