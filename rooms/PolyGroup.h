#pragma once

// The base of every object that stands in a room and can be moved, dragged, stacked, hung on a
// wall and clicked: furniture groups and things. A group owns one polygon chunk of the scene
// holding its faces in world coordinates; everything that moves geometry is done here once for
// all derived classes, which change behaviour only through the virtual operations. Main thread
// only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "geometry/Box.h"
#include "geometry/Geometry2D.h"
#include "geometry/Matrix.h"
#include "script/runtime/Poly.h"

class CModel;
class CRoom;
class CRoomLink;
class CWall;

// Kinds: 0 plain group, 1 to 8 furniture groups, kGroupThing and above things.
inline constexpr int32_t kGroupThing = 100;
// The thing kind that cannot be handed over or dropped on furniture.
inline constexpr int32_t kGroupThingNoGive = 104;
// What a destroyed group's kind is overwritten with, so validity checks refuse it.
inline constexpr int32_t kGroupDestroyed = int32_t(0xDDDDDDDD);

// MoveTo flags.
inline constexpr uint32_t kMoveRedraw = 0x1;
inline constexpr uint32_t kMoveNoPeers = 0x2;
inline constexpr uint32_t kMoveReceived = 0x8;
inline constexpr uint32_t kMoveKeepChildren = 0x10;

// Resource string of the refusal to hand over a thing of kind kGroupThingNoGive.
inline constexpr int32_t kStrCannotGiveThing = 950;

// The placement record, always copied as a whole.
struct GroupPlacement {
    CVector m_vPosition;
    CMatrix m_mOrientation;  // identity; its translation is not used for placing
    double m_adScale[3] = {1.0, 1.0, 1.0};
    int32_t m_nOpacity = 100;
    int32_t m_bVisible = 1;
    int32_t m_bOnWall = 0;
    int32_t m_nCarried1 = 0;  // carried along unchanged
    int32_t m_nWall = -1;     // into the room's wall array
    int32_t m_nCarried2 = 0;  // carried along unchanged

    GroupPlacement() { m_mOrientation.SetIdentity(); }
};

// An object a derived group attaches; the group deletes it.
class CGroupPart {
public:
    virtual ~CGroupPart() = default;
};

class CActor;

class CPolyGroup {
public:
    struct ChildEntry {
        CPolyGroup* m_pChild = nullptr;  // null: cleared
        int32_t m_nFace = -1;
    };

    CPolyGroup();
    CPolyGroup(const CPolyGroup&) = delete;
    CPolyGroup& operator=(const CPolyGroup&) = delete;
    // Leaves the stacking relation at both ends, so no group keeps a support that is gone.
    virtual ~CPolyGroup();

    // The virtual operations, in slot order.
    virtual CPolyGroup* AsPolyGroup() { return this; }
    virtual int CreateVisual() { return 0; }
    virtual int ReleaseVisual();
    virtual void ReleaseAll();
    virtual int ExtraIndex() { return -1; }
    virtual CRoomLink* GetLink() { return nullptr; }
    virtual std::string GetName();
    virtual uint32_t GetNameAtom() { return m_atomName; }
    virtual void SetNameAtom(uint32_t nAtom) { m_atomName = nAtom; }
    virtual void SetName(const std::string& strName);
    virtual int GetBBox();
    virtual int SyncRenderer() { return 1; }
    virtual void SetVisible(int bVisible, int bRedraw);
    virtual int RemoveFromSpace() { return 0; }
    virtual float GetHeightAtXZ(float x, float z);
    virtual int PlaceOn(CPolyGroup* pOther, const CGridPoint* pScreen, int nIgnored, int bAnimate);
    virtual int TakeOnTop(CPolyGroup* pOther);
    virtual int Drop(int bAnimate);
    virtual int GetTopPoint(const CPolyGroup* pOther, CVector& out);
    virtual int TempDraggedTo(int32_t x, int32_t y);
    virtual int ShowContextMenu(int32_t, int32_t) { return 1; }
    virtual int OnMenuCommand(uint32_t) { return 1; }
    // "CPolyGroup 0x%p"; by value, so no call overwrites another's text.
    virtual std::string GetToolTip();
    virtual int ExtraFlag() { return 1; }
    virtual int HangOnWall(const CVector&, CWall*, int, int, int) { return 0; }
    virtual int TakeOffWall(const CVector&, int, int, int) { return 1; }

    // Only the placement record goes back to its defaults.
    void ResetPlacement() { m_Placement = GroupPlacement(); }
    void SetPlacement(const GroupPlacement& placement, int bStore);
    // The old chunk index.
    int32_t SetChunk(int32_t nChunk);
    void GetCenter(CVector& out, float* pHalfExtent) const;
    void MoveTo(const CVector& point, uint32_t nFlags);
    void MoveInSteps(const CVector& from, const CVector& to, int32_t n);
    void Rotate(int32_t ax, int32_t ay, int32_t az, int bRedraw);
    void RotateWorld(int32_t ax, int32_t ay, int32_t az, const CVector* pCentre, int bRedraw);
    void RecalcShading(int32_t nLight);
    void SetOpacity(int32_t nPercent, int bRedraw);
    int Select(int bOn, const CVector* pPoint, float fSize);
    int FireLink();
    // pKind, pHit, pIndex and pPoint receive what was found under the cursor when not null.
    int DraggedTo(int32_t x, int32_t y, int32_t* pKind, void** pHit, int32_t* pIndex,
                  CVector* pPoint);
    int32_t AttachChild(CPolyGroup* pChild, int32_t nFace);
    int DetachChild(CPolyGroup* pChild);
    int FindTopSurface();
    int UpdateRegion();
    // Whether this group rests, directly or not, on pOther.
    bool RestsOn(const CPolyGroup* pOther) const;
    // The FURNITURE value scripts get for the group.
    CPoly ScriptValue();

    int32_t m_nKind = 0;
    uint32_t m_atomName = 0;
    GroupPlacement m_Placement;
    int32_t m_bNoHeight = 1;
    int32_t m_bFixed = 1;
    CPolyGroup* m_pSupport = nullptr;
    int32_t m_nSupportFace = -1;
    std::vector<ChildEntry> m_pChildren;  // sized to m_nChildCap
    int32_t m_nChildren = 0;
    int32_t m_nChildCap = 0;
    int32_t m_nLight = -1;
    int32_t m_rcGround[4] = {};  // min x, min z, max x, max z
    CRoom* m_pRoom = nullptr;
    uint32_t m_nSerial = 0;
    CVector m_vMin;
    CVector m_vMax;
    int32_t m_bHasBox = 0;
    CBox m_Box;
    int32_t m_bSelected = 0;
    int32_t m_nHeightFace = -1;
    float m_rHeightFace[4] = {};  // min x, max z, max x, min z
    int32_t m_nChunk = -1;
    int32_t m_nChunk2 = -1;
    int32_t m_nRegion = -1;
    // Set by the frame when the viewer cannot see the group.
    int32_t m_bCulled = 0;
    // Attached by derived classes, deleted with the group.
    std::unique_ptr<CGroupPart> m_pPartA;
    std::unique_ptr<CGroupPart> m_pPartB;
    int32_t m_nTopFace = -1;  // -1 not searched, -2 none
    int32_t m_bNeedNormals = 0;
    std::unique_ptr<std::vector<CVector>> m_pNormals;

    // The serial the next group gets.
    static uint32_t NextSerial();

protected:
    // Moves the group to a placing point: off the wall when hung, else in five steps first when
    // animated and the settings ask for it.
    void PlaceAt(const CVector& point, int bAnimate);

private:
    void Shade();
    void DeleteChunks();
    // The groups resting on this one lose their support.
    void OrphanChildren();
    void RotateAbout(int32_t ax, int32_t ay, int32_t az, const CVector& centre);
    void SendGroupMove();
    int TempDraggedToInner(int32_t x, int32_t y);
    int DropOnActor(CActor* pActor);
    int FurnitureAccepts(CPolyGroup* pTarget, int32_t x, int32_t y);
    float TopHeight();

    uint32_t m_hScript = 0;  // handle of the FURNITURE value scripts get
};

// A thing as the groups and the models reach it: its file, the private pictures it has and
// makes. The things of the spaces implement it.
class CThingBase : public CPolyGroup {
public:
    // Private pictures by their texture values.
    static constexpr int32_t kPicture = -100;
    static constexpr int32_t kNamePicture = -101;
    static constexpr int32_t kLogoPicture = -200;
    static constexpr int32_t kExtPicture = -201;

    virtual std::string FilePath() = 0;
    // The extension of the file name with its dot, "" for none.
    virtual std::string FileExtension() = 0;
    virtual bool HasPrivatePicture(int32_t nPicture) = 0;
    // Makes the private pictures that the picture flags (bit 0 picture, bit 1 name) and logo
    // flags (bit 0 logo, bit 1 extension) ask for.
    virtual void CreatePrivateTex(uint32_t nPictureFlags, uint32_t nLogoFlags) = 0;

    // The model the thing is shown as; one of the program's models, not owned.
    CModel* m_pModel = nullptr;
};

// Registers the describer of POLYGROUP values; 1.
int PolyGroupInit();
int PolyGroupExit();
