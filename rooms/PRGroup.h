#pragma once

// A furniture group: the piece of a room users touch, built from its descriptor when a space is
// shown. It owns its scene chunk, its speech balloon, its sprites and the renderer plug-in's
// copy; it answers the context menu, tells the peers of moves and rotations, and keeps a
// position-dependent name that the script hook "__FurnRename" may rewrite whenever it moves.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ports/ScenePort.h"
#include "geometry/Geometry2D.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/PolyGroup.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"

// A speech balloon as the group keeps it; the scene draws it.
struct CBalloon {
    std::string m_strText;  // at most 512 characters
    int32_t m_nColor = 0;   // 0..15
    int32_t m_nStyle = 0;
    CGridPoint m_ptScreen;  // where the last placing put it
    // The scene's drawn form (picture and client entry), released with the record.
    mutable std::shared_ptr<void> m_pDrawn;
};

// CPRGroup::MoveTo flags besides kMoveRedraw and kMoveNoPeers.
inline constexpr uint32_t kMoveRename = 0x4;
inline constexpr uint32_t kMoveQuiet = 0x8;
inline constexpr uint32_t kMoveDrag = 0x20;

// The position-dependent name's room: 171 characters and the NUL.
inline constexpr size_t kPosNameSize = 172;
inline constexpr size_t kBalloonTextMax = 512;
// A peer may not move furniture beyond the room's bound.
inline constexpr float kFurnPeerBound = 95000.0f;

// Context-menu items and strings.
inline constexpr uint32_t kMenuFollowLink = 838;
inline constexpr uint32_t kMenuAddSub = 938;
inline constexpr uint32_t kMenuRemove = 939;
inline constexpr int32_t kStrRemoveQuestion = 940;
inline constexpr uint32_t kMenuRotateSub = 965;
inline constexpr uint32_t kMenuRotateLeft = 966;
inline constexpr uint32_t kMenuRotateRight = 967;
inline constexpr uint32_t kMenuRotateHalf = 971;
inline constexpr uint32_t kMenuInfoPage = 1032;
inline constexpr int32_t kStrSpriteMissing = 522;
// The host's right that lets visitors rotate furniture.
inline constexpr uint32_t kRightRotateFurniture = 0x200;

class CPRGroup : public CPolyGroup, public CPopupMenuSink {
public:
    CPRGroup();
    // Main thread only: elsewhere it reports and leaves the group as it is.
    ~CPRGroup() override;
    // Refused: traced, nothing copied.
    CPRGroup& operator=(const CPRGroup& other);

    int ReleaseVisual() override;
    void ReleaseAll() override;
    CRoomLink* GetLink() override;
    int GetBBox() override;
    int SyncRenderer() override;
    float GetHeightAtXZ(float x, float z) override;
    int PlaceOn(CPolyGroup* pOther, const CGridPoint* pScreen, int nIgnored, int bAnimate) override;
    int TempDraggedTo(int32_t x, int32_t y) override;
    int ShowContextMenu(int32_t x, int32_t y) override;
    int OnMenuCommand(uint32_t nCommand) override;
    std::string GetToolTip() override;
    int ExtraFlag() override { return 1; }
    std::shared_ptr<void> MenuObject() override;

    // Binds the descriptor and builds the group; the AND of the builders' results. The
    // descriptor stays with its owner: a dynamic one passes to the group through KeepDesc.
    int InitFromDesc(CPRGroupDesc* pDesc, int bPlaceFromDesc);
    // Takes the descriptor when the group was made from it (true); else it stays with the caller.
    bool KeepDesc(std::unique_ptr<CPRGroupDesc>& pDesc);
    void MoveTo(const CVector& point, uint32_t nFlags);
    void RotateY(int32_t nDegrees, uint32_t nFlags);
    // A move or rotation a peer sent: refused (0, traced) outside the room's bound or for a
    // value that is not finite.
    int ApplyPeerMove(const CVector& point);
    int ApplyPeerRotate(double dDegrees);
    int DragDropTo(int32_t x, int32_t y, const CVector* pStart, int32_t* pKind, CVector* pPoint,
                   void** pHit, int32_t* pIndex);
    int Say(const char* pszText, int32_t nStyle, int bRedraw);
    void SetBalloonColor(int32_t nColor, int bRedraw);
    int PlaceBalloon(int32_t a, int32_t b);
    void RemoveBalloon();
    // "name\x\y\z\minx\miny\minz\maxx\maxy\maxz\posname" in the C locale.
    std::string PositionText();
    // The position-dependent name as the position text and "__FurnCreate" get it: a routine
    // name's special suffix instead of the name.
    std::string CreationText() const;
    // 0 for a text with fewer than eleven fields.
    int ParsePositionText(const std::string& strText);
    int UpdatePositionName(const CVector& delta, int32_t a, int32_t nDegrees, int32_t b,
                           CVector* pCentre);
    // The furniture information page's address.
    std::string InfoPageURL();

    std::string m_szPosName;
    int32_t m_bCullChunk = 1;
    std::unique_ptr<CBalloon> m_pBalloon;
    int32_t m_nBalloonColor = 0;
    uint32_t m_nFlags = 0;
    CPRGroupDesc* m_pDesc = nullptr;
    int32_t SpriteCount() const { return int32_t(m_pSpriteIds.size()); }
    std::vector<int32_t> m_pSpriteIds;
    PluginHandle m_hPlugin = 0;
    int32_t m_nPluginTexture = -1;

private:
    int CreateExpPoly();
    int CreateLines();
    int CreateSprites();
    void SetPosName(const std::string& strName);
    bool Announces();
    // MG_PRGROUPMOVE of dynamic furniture, when anybody is to be told.
    void SendMove(const CVector& point);
    void PutOwnerDown();
    void AfterChange(uint32_t nFlags, bool bRotated);
    int PickTarget(int32_t x, int32_t y, CVector& point, CScenePick& pick);
    int BuildMenu();
    void ReleaseBalloon();
    void ReleaseSprites();
    void ReleasePlugin();
    CPoly FurnValue();

    CGridPoint m_ptMenu;
    uint32_t m_hValue = 0;
    std::unique_ptr<CPRGroupDesc> m_pOwnedDesc;
};

// Whether the pointer is a live furniture group: registered, its kind 0..107 and its balloon
// not destroyed.
bool IsValidPRGroup(const CPolyGroup* pGroup);

// Registers the FURNITURE describer and the furniture-action atoms; 1.
int PRGroupInit();
int PRGroupExit();
// The atoms of "AF_Climb" and "AF_Use"; 0 before PRGroupInit.
uint32_t AtomAFClimb();
uint32_t AtomAFUse();
