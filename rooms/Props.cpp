/*
 * Builds, stores, draws and activates the rectangles set into a wall. A prop comes either from a
 * constructor with a creator's data or empty from CreateProp, to be filled by Read, which takes
 * the base fields, the class's own fields and then a tail step; Write lays them down in the same
 * order. Both ways pass the fetched texture through HoldTexture, and the destructor gives the
 * reference back. Extents are positions along the wall and heights, turned into room points when
 * the prop is inserted or painted. The type names are shared and stay empty until PropsInit has
 * run.
 */
#include "rooms/Props.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/errors/AppException.h"
#include "base/image/Dib.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ScenePort.h"
#include "geometry/ArchiveIO.h"
#include "platform/process/HandleTable.h"
#include "platform/files/ResourcePack.h"
#include "rooms/ContentName.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "script/runtime/HookVerdict.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "script/runtime/Poly.h"

namespace {

// Picture, door, sign and window, loaded by PropsInit.
std::array<std::string, 4> g_typeNames;
// GetTypeName returns a reference, so an unknown type needs an empty string that outlives the
// call.
const std::string g_strNoName;

// Indexes into g_typeNames. They do not follow the stored type codes, which run picture, unused,
// sign, door, window, so GetTypeName has to translate.
enum { kNamePicture, kNameDoor, kNameSign, kNameWindow };

// A name from a room file for the trace log: control characters would forge log lines.
std::string Printable(const std::string& strName) {
    // Cutting first bounds both the loop and the log line, however long the stored name is.
    std::string out = strName.substr(0, kOutsideNameLimit);
    // The cast matters where char is signed: bytes from 0x80 up would be negative there, compare
    // below 0x20 and turn into question marks.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return out;
}

// The checked form of a stored name, or nothing with a trace line.
std::optional<std::string> StoredName(const std::string& strName) {
    std::optional<std::string> safe = OutsideContentName(strName);
    if (!safe) DebugLogF("NF Prop texture name refused: '%s'\n", Printable(strName).c_str());
    return safe;
}

// Gives the height instead when bHeight is set. Without a texture or a readable slot the answer is
// 0, so a size of -1 then collapses to an empty extent.
int32_t TextureWidth(int32_t nTexture, bool bHeight) {
    CTexSlot slot;
    if (nTexture < 0 || !ScenePort()->TexSlot(nTexture, slot)) return 0;
    return bHeight ? slot.m_nHeight : slot.m_nWidth;
}

// A buffer value other than Back and Fore ends up in Temp.
int32_t AddToBuffer(ESceneBuffer nBuffer, const CScenePolygon& poly) {
    switch (nBuffer) {
        case ESceneBuffer::Back:
            return ScenePort()->AddPolygon(ESceneBuffer::Back, poly);
        case ESceneBuffer::Fore:
            return ScenePort()->AddPolygon(ESceneBuffer::Fore, poly);
        default:
            return ScenePort()->AddPolygon(ESceneBuffer::Temp, poly);
    }
}

}  // namespace

// ---- the base part ----

CProp::~CProp() { DropTexture(); }

// The old reference goes before the new one is taken, so the prop holds at most one. Reading a
// picture comes through here twice, first for the base record's texture and then for the picture's
// file.
void CProp::HoldTexture(int32_t nTexture) {
    DropTexture();
    m_nTexture = nTexture;
    if (m_nTexture >= 0) ScenePort()->AddTexRef(m_nTexture);
}

// The reset to -1 makes a second call do nothing, so the destructor can follow an earlier drop.
void CProp::DropTexture() {
    if (m_nTexture >= 0) ScenePort()->ReleaseTexRef(m_nTexture);
    m_nTexture = -1;
}

// A width or height of -1 is looked up from m_nTexture, so HoldTexture has to run before this.
// Left 10, bottom 20, width -1 and height 50 with a texture 64 wide give right 74 and top 70.
void CProp::SetExtents(const CPropRect* pRect, bool bAutoPlaceAllowed) {
    if (!pRect) {
        // Without a rectangle the extents keep their values and just the placing mark is decided.
        m_bAutoPlace = bAutoPlaceAllowed ? 1 : 0;
        return;
    }
    float fWidth = pRect->m_fWidth == -1.0f ? float(TextureWidth(m_nTexture, false))
                                            : pRect->m_fWidth;
    float fHeight = pRect->m_fHeight == -1.0f ? float(TextureWidth(m_nTexture, true))
                                              : pRect->m_fHeight;
    m_fLeft = pRect->m_fLeft;
    m_fBottom = pRect->m_fBottom;
    m_fRight = pRect->m_fLeft + fWidth;
    m_fTop = pRect->m_fBottom + fHeight;
    // A left or lower edge of -1 is still stored and counted from: left -1 with width 64 gives
    // right 63. The size therefore survives as the difference of the edges until a place is
    // chosen.
    m_bAutoPlace =
        bAutoPlaceAllowed && (pRect->m_fLeft == -1.0f || pRect->m_fBottom == -1.0f) ? 1 : 0;
}

// PointAt turns a position along the wall into x and z, so the two corners of one side differ in
// height alone. Insert pairs its texture coordinates with this order by index; the two must change
// together.
void CProp::Corners(const CWall& wall, CVector (&quad)[4]) const {
    float xl = 0, zl = 0, xr = 0, zr = 0;
    wall.PointAt(m_fLeft, xl, zl);
    wall.PointAt(m_fRight, xr, zr);
    quad[0] = CVector{xr, m_fTop, zr};
    quad[1] = CVector{xl, m_fTop, zl};
    quad[2] = CVector{xl, m_fBottom, zl};
    quad[3] = CVector{xr, m_fBottom, zr};
}

void CProp::Insert(CWall& wall, ESceneBuffer nBuffer, int32_t bInward) {
    m_pWall = &wall;
    CVector quad[4];
    Corners(wall, quad);
    // The markers go in even when no textured quad follows, so a door without texture still has
    // its begin and end in the buffer.
    ScenePort()->AddPropMarker(nBuffer, this, true);
    // Slot 0 is the manager's own and never a prop's picture.
    if (m_nTexture > 0) {
        CScenePolygon poly;
        poly.m_nVertices = 4;
        std::copy(std::begin(quad), std::end(quad), poly.m_points.begin());
        poly.m_nFlags = kPolyFShorten | kPolyTextured;
        poly.m_nTexOrColor = m_nTexture;
        poly.m_bHasUV = true;
        // Listed in the order of Corners: the right top corner takes u 1 normally and u 0 with
        // bInward. Only u is swapped; v stays 1 at the top.
        if (bInward)
            poly.m_uv = {{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};
        else
            poly.m_uv = {{{1, 1}, {0, 1}, {0, 0}, {1, 0}}};
        poly.m_nBrightness = 31;
        poly.m_nOpacity = 100;
        AddToBuffer(nBuffer, poly);
    }
    ScenePort()->AddPropMarker(nBuffer, this, false);
    // Corners 0 and 2 are diagonal, so their mean is the middle of the quad.
    m_vCentre = CVector{(quad[0].x + quad[2].x) / 2, (quad[0].y + quad[2].y) / 2,
                        (quad[0].z + quad[2].z) / 2};
}

void CProp::PaintInto(CWall& wall, uint16_t* pPixels, int32_t nWidth, int32_t nHeight) {
    if (!pPixels || nWidth <= 0 || nHeight <= 0) return;
    // A segment without width or height would make mapTo divide by zero.
    if (wall.m_fS1 == wall.m_fS0 || wall.m_fY1 == wall.m_fY0) return;
    // Turns a wall coordinate into a pixel edge held within the image. With a segment from 100 to
    // 300 and 400 pixels, 150 gives 100, while 350 would give 500 and is held at 400.
    auto mapTo = [](float f, float f0, float f1, int32_t nSize) {
        double d = (double(f) - f0) / (double(f1) - f0) * nSize;
        return int32_t(std::clamp(d, 0.0, double(nSize)));
    };
    int32_t x0 = mapTo(m_fLeft, wall.m_fS0, wall.m_fS1, nWidth);
    int32_t x1 = mapTo(m_fRight, wall.m_fS0, wall.m_fS1, nWidth);
    int32_t y0 = mapTo(m_fBottom, wall.m_fY0, wall.m_fY1, nHeight);
    int32_t y1 = mapTo(m_fTop, wall.m_fY0, wall.m_fY1, nHeight);
    CTexSlot tex;
    // An empty target, a texture not in 16 bits or a slot without pixels paints nothing, yet the
    // quad below is registered all the same.
    if (x1 > x0 && y1 > y0 && m_nTexture >= 0 && ScenePort()->TexSlot(m_nTexture, tex) &&
        tex.m_pPixels && tex.m_header.biBitCount == 16 && tex.m_nWidth > 0 && tex.m_nHeight > 0) {
        // Packed once into the form of the texels, so the loop can compare whole 16-bit words.
        uint16_t wTransp = Pack565(uint8_t(wall.m_crTransp), uint8_t(wall.m_crTransp >> 8),
                                   uint8_t(wall.m_crTransp >> 16));
        for (int32_t y = y0; y < y1; ++y) {
            // Picks the nearest source row at or before the exact one: a texture 32 high over 128
            // rows uses each row four times. The product is taken in 64 bits so that large sizes
            // cannot overflow, and the result stays below the texture height because y - y0 is
            // below y1 - y0.
            int32_t sy = int32_t(int64_t(y - y0) * tex.m_nHeight / (y1 - y0));
            const uint8_t* pRow = tex.m_pPixels + size_t(sy) * size_t(tex.m_nStride);
            for (int32_t x = x0; x < x1; ++x) {
                int32_t sx = int32_t(int64_t(x - x0) * tex.m_nWidth / (x1 - x0));
                // Put together from bytes, low byte first, so the read depends neither on
                // alignment nor on the byte order of the machine.
                uint16_t w = uint16_t(pRow[2 * sx] | pRow[2 * sx + 1] << 8);
                // A transparent texel leaves the wall's own pixel standing.
                if (wall.m_bTransp && w == wTransp) continue;
                pPixels[size_t(y) * size_t(nWidth) + size_t(x)] = w;
            }
        }
    }
    CVector quad[4];
    Corners(wall, quad);
    ScenePort()->AddCustomPolygon(ESceneBuffer::Fore, this, 4, quad);
}

const std::string& CProp::GetTypeName() const {
    switch (m_nType) {
    case kPropPicture:
    case kPropUnused: return g_typeNames[kNamePicture];
    case kPropSign: return g_typeNames[kNameSign];
    case kPropDoor: return g_typeNames[kNameDoor];
    case kPropWindow: return g_typeNames[kNameWindow];
    default: return g_strNoName;
    }
}

// The order of the fields is the file format and has to match Read, which starts after the type
// code. A failed base record skips the tail and gives 0.
int CProp::Write(platform::File& file) const {
    int nResult = ArchiveCall(file, [&] {
        CArchiveWriter ar(file);
        ar.I32(m_nType);
        ar.I32(m_nKindWord);
        ar.I32(m_bAutoPlace);
        ar.F32(m_fLeft);
        ar.F32(m_fRight);
        ar.F32(m_fBottom);
        ar.F32(m_fTop);
        ar.I32(m_nFlagWord);
        ar.I32(m_nBits);
        ar.ShortText(m_pszTexture);
        WriteOwn(ar);
        // WriteTail works on the file itself, so what the archive writer still holds must be out
        // before it.
        ar.Flush();
    });
    return nResult ? WriteTail(file) : 0;
}

// Most fields are assigned while they are read, so a failure can leave the prop partly changed;
// the texture name and the held texture are replaced only after the whole base record was read.
int CProp::Read(platform::File& file) {
    std::string strTexture;
    int nResult = ArchiveCall(file, [&] {
        CArchiveReader ar(file);
        m_nKindWord = ar.I32();
        m_bAutoPlace = ar.I32();
        m_fLeft = ar.F32();
        m_fRight = ar.F32();
        m_fBottom = ar.F32();
        m_fTop = ar.F32();
        m_nFlagWord = ar.I32();
        ar.I32();  // the stored depth; every texture read is fetched in 16 bits
        strTexture = ar.ShortText();
        ReadOwn(ar);
    });
    if (!nResult) return 0;
    // Write stores this value, so a record read and written again carries 16.
    m_nBits = 16;
    m_pszTexture = strTexture;
    int32_t nTexture = -1;
    if (!strTexture.empty()) {
        // Only the checked name reaches the texture lookups. A refused name or a failed lookup
        // goes on to CreateTextTex with the text as stored, while an empty name leaves the prop
        // without a texture.
        if (std::optional<std::string> safe = StoredName(strTexture))
            nTexture = ScenePort()->RendererBound() ? ScenePort()->LoadPluginTex(*safe)
                                                    : ScenePort()->AccessAgencyTex(16, *safe, 0);
        if (nTexture < 0) nTexture = ScenePort()->CreateTextTex(strTexture, 16);
    }
    HoldTexture(nTexture);
    // The tail has to come after HoldTexture, because a picture replaces the base texture there
    // with the one of its own file.
    return ReadTail(file);
}

// ---- picture ----

CPicture::CPicture(const std::string& strFile, int32_t nBits, const CPropRect* pRect)
    : CProp(kPropPicture), m_strFile(strFile) {
    m_nBits = nBits;
    m_nFlagWord = 1;
    m_nKindWord = 3;
    int32_t nTexture = ScenePort()->AccessTex16(strFile);
    // No placeholder is used here, unlike in ReadTail. Nothing is held yet, so the base destructor
    // that runs during the exception finds -1 and releases nothing.
    if (nTexture < 0) RaiseAppCppException("props", __LINE__);
    HoldTexture(nTexture);
    SetExtents(pRect, true);
}

void CPicture::WriteOwn(CArchiveWriter& ar) const { ar.ShortText(m_strFile); }

void CPicture::ReadOwn(CArchiveReader& ar) { m_strFile = ar.ShortText(); }

// An unavailable file does not fail the record: the picture takes the missing-texture image and
// the answer stays 1. An empty file name passes -1 on, which also drops the texture that the base
// record brought.
int CPicture::ReadTail(platform::File&) {
    int32_t nTexture = -1;
    if (!m_strFile.empty()) {
        if (std::optional<std::string> safe = StoredName(m_strFile))
            nTexture = ScenePort()->AccessTex16(*safe);
        if (nTexture < 0) nTexture = ScenePort()->GetMissingTex(16);
    }
    HoldTexture(nTexture);
    return 1;
}

// ---- sign ----

void CSign::WriteOwn(CArchiveWriter& ar) const {
    ar.ShortText(m_strText);
    ar.ShortText(m_strText2);
    ar.I32(m_crSignA);
    ar.I32(m_crSignB);
}

// Must take the fields in the order of WriteOwn, both texts before both colours. Insert and
// PaintInto draw from the base texture, so these values do not alter what they draw.
void CSign::ReadOwn(CArchiveReader& ar) {
    m_strText = ar.ShortText();
    m_strText2 = ar.ShortText();
    m_crSignA = ar.I32();
    m_crSignB = ar.I32();
}

// ---- door ----

CDoor::CDoor() : CProp(kPropDoor) { m_nKindWord = 1; }

CDoor::CDoor(int32_t nDoor, const CRoomLink* pLink, int32_t nBits, const CPropRect* pRect,
             const std::string& strTexture, uint32_t nRoutine)
    : CProp(kPropDoor), m_nDoor(nDoor) {
    if (pLink) m_Link = *pLink;
    // The routine argument replaces the one copied from pLink, even when it is 0.
    m_Link.m_nLinkRoutine = int32_t(nRoutine);
    m_nBits = nBits;
    m_nKindWord = 1;
    if (!strTexture.empty()) {
        m_pszTexture = strTexture;
        int32_t nTexture = ScenePort()->AccessAgencyTex(m_nBits, strTexture, 0);
        if (nTexture < 0) {
            DebugLogF("NF DoorTX %s\n", strTexture.c_str());
            RaiseAppCppException("props", __LINE__);
        }
        HoldTexture(nTexture);
    }
    SetExtents(pRect, true);
}

// The table's entry points at this object without owning it, so it has to go before the door does
// or it would dangle.
CDoor::~CDoor() {
    if (m_hSelf) platform::HandleTable().Free(m_hSelf);
}

// The handle is made at the first call and kept, so scripts get the same one each time. The
// deleter is empty because the door belongs to its wall, and freeing the handle must not delete
// it.
CPoly CDoor::SelfValue() {
    if (!m_hSelf)
        m_hSelf = platform::HandleTable().Add(kDoorHandleClass,
                                              std::shared_ptr<void>(this, [](void*) {}));
    // Scripts were always handed the door as an actor pointer; its own class keeps actor
    // functions from taking it for one.
    return CPoly::Pointer(m_hSelf, kAtomActor);
}

int CDoor::Activate(CActor* pActor) {
    // The hook is asked before the link is looked at, so it also runs for a door that leads
    // nowhere.
    if (uint32_t nHook = SpacesPort()->DoorHookRoutine()) {
        CPoly actor;  // NIL while the actors give no value
        ActorsPort()->ActorValue(pActor, actor);
        CPoly args[2] = {CPoly::Int(m_nDoor), actor};
        CPoly result;
        ScriptPort()->CallFunction(nHook, result, 2, args);
        if (!HookVerdict(result)) return 0;
    }
    if (m_Link.m_nKind == kLinkNone) return 1;
    bool bGoOn = true;
    if (m_Link.m_nLinkRoutine) {
        CPoly args[2] = {SelfValue(), CPoly::Int(m_Link.m_nRegion)};
        CPoly result;
        ScriptPort()->CallFunction(uint32_t(m_Link.m_nLinkRoutine), result, 2, args);
        // Only a true boolean lets the link be followed; an integer 1 does not. A refusal here
        // still answers 1, while a refusal by the hook answers 0.
        bGoOn = result.m_nTag == kPolyBool && result.m_nWord1 != 0;
    } else {
        SoundPort()->PlaySlotSound(kDoorSoundSlot, false, nullptr);
    }
    if (bGoOn) ScenePort()->FollowLink(&m_Link);
    return 1;
}

int CDoor::AfterPass() {
    ActorsPort()->OwnerFindRegion(1);
    ScenePort()->Render(0);
    return 1;
}

int CDoor::ShowContextMenu(int32_t x, int32_t y) {
    if (!ToolkitPort()->PopupMenuBegin(this, kPropMenuMode)) return 0;
    // Converts x and y in place, so it has to come before PopupMenuTrack, which takes the screen
    // position.
    ShellPort()->ClientToScreen(x, y);
    ToolkitPort()->PopupMenuAddItemRes(kStrDoorMenuItem, kStrDoorMenuItem, false, false);
    return ToolkitPort()->PopupMenuTrack(x, y);
}

int CDoor::OnMenuCommand(uint32_t nCommand) {
    // The menu is the own actor's: null stands for it.
    return nCommand == uint32_t(kStrDoorMenuItem) ? Activate(nullptr) : 0;
}

// The routine is stored by name, because its atom number holds only for the running symbol table;
// ReadOwn adds the name again and takes the number it gets. No routine is written as an empty
// text.
void CDoor::WriteOwn(CArchiveWriter& ar) const {
    uint32_t nLength = 0;
    const char* pszName = "";
    if (m_Link.m_nLinkRoutine) pszName = Symbols.TextAndLength(uint32_t(m_Link.m_nLinkRoutine), nLength);
    ar.LongText(std::string(pszName, nLength));
    ar.I32(m_nDoor);
}

void CDoor::ReadOwn(CArchiveReader& ar) {
    // Reads by hand what LongText wrote, so that the length can be bounded. A negative length
    // becomes a very large size_t and thus lies beyond the limit too.
    int32_t nLength = ar.I32();
    std::string strRoutine = ar.Text(size_t(nLength), kArchiveNameLimit);
    m_Link.m_nLinkRoutine = strRoutine.empty() ? 0 : int32_t(Symbols.Add(strRoutine.c_str(),
                                                                          uint32_t(strRoutine.size())));
    m_nDoor = ar.I32();
}

// The link follows the flushed door fields as a record of its own, and its answer becomes the
// answer of Write.
int CDoor::WriteTail(platform::File& file) const { return m_Link.Write(file); }

int CDoor::ReadTail(platform::File& file) { return m_Link.Read(file); }

// ---- window ----

CWindow::CWindow(const CPropRect& rect) : CProp(kPropWindow) {
    m_nKindWord = 3;
    // With automatic placing off, a left or lower edge of -1 is an ordinary coordinate. No texture
    // is held, so a width or height of -1 becomes 0.
    SetExtents(&rect, false);
}

// ---- lookups, factory, init and exit ----

CDoor* FindArcRoomDoor(const CRoom& room, const CWall** ppWall,
                       const std::function<bool(const CDoor&)>& fnAccept) {
    for (const auto& pWall : room.m_pWalls)
        for (const auto& pProp : pWall->m_ppProps) {
            auto* pDoor = dynamic_cast<CDoor*>(pProp.get());
            // The link is tested before fnAccept is called, so the callback sees archive room
            // doors alone.
            if (!pDoor || pDoor->m_Link.m_nKind != kLinkArcRoom) continue;
            if (fnAccept && !fnAccept(*pDoor)) continue;
            // Written only on a hit; when null is returned the caller's value stands.
            if (ppWall) *ppWall = pWall.get();
            return pDoor;
        }
    return nullptr;
}


// The flag words set here last until Read, which replaces them with the stored ones.
std::unique_ptr<CProp> CreateProp(int32_t nType) {
    switch (nType) {
    case kPropPicture: {
        auto pPicture = std::make_unique<CPicture>();
        pPicture->m_nFlagWord = 1;
        return pPicture;
    }
    case kPropSign: {
        auto pSign = std::make_unique<CSign>();
        pSign->m_nFlagWord = 1;
        return pSign;
    }
    case kPropDoor: return std::make_unique<CDoor>();
    case kPropWindow: return std::make_unique<CWindow>();
    default: return nullptr;
    }
}

// A string that the pack lacks becomes an empty name instead of an error, so the answer is 1
// either way.
int PropsInit() {
    auto load = [](int32_t nId) { return platform::ResourceString(nId).value_or(""); };
    g_typeNames[kNameDoor] = load(kStrPropDoor);
    g_typeNames[kNamePicture] = load(kStrPropPicture);
    g_typeNames[kNameSign] = load(kStrPropSign);
    g_typeNames[kNameWindow] = load(kStrPropWindow);
    return 1;
}

int PropsExit() { return 1; }
