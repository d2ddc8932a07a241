/*
 * Keeps a room object that stands for a file: its record line, its pictures, its shape in the
 * scene, its place in the room and the messages that tell visitors about it. Name and file entry
 * come first, from find data or from a record line, because model, icon and picture are looked up
 * by them. CreateVisual then builds a chunk from the model, or HangOnWall puts a framed picture in
 * its place. The move methods change m_Placement and the chunk together and then send the result
 * if visitors are present. A registry under g_registryMutex holds the addresses of living things,
 * so that a bare pointer can be checked before use.
 */
#include "spaces/Thing.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include "base/errors/LogFile.h"
#include "base/image/DibTools.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/WaitCursor.h"
#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/settings/UserSettings.h"
#include "geometry/Model.h"
#include "net/wire/ThingPayloads.h"
#include "platform/files/FindData.h"
#include "platform/files/Path.h"
#include "platform/process/HandleTable.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "rooms/ThingModel.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"
#include "spaces/Agency.h"

namespace {

inline constexpr int32_t kThingBuildMode = 2;
inline constexpr int32_t kPlaceSteps = 5;
inline constexpr int32_t kSoundPlace = 1;
inline constexpr int32_t kSoundDrop = 2;
// Placement texts number floors and ceilings from these two bases. PlaceFromText takes the base
// off again, so floor 1000003 becomes 3 and ceiling 2000001 becomes 1.
inline constexpr int32_t kFloorSectionBase = 1000000;
inline constexpr int32_t kCeilingSectionBase = 2000000;
inline constexpr float kFrameDistance = 3.0f;
// DropIntoRoom lifts the thing to this y first and lets it come down to the target point.
inline constexpr float kDropStartHeight = 500.0f;
// A drop height the scene reports for "no height"; it stands for the floor.
inline constexpr float kNoDropHeight = 555.0f;
inline constexpr size_t kShortNameMax = 14;

// Both constructors add the thing's address and the destructor erases it, each under this mutex.
std::mutex g_registryMutex;
std::set<const CThing*> g_things;  // guarded by g_registryMutex
// Atomic because it is read and set without the registry mutex; ThingInit gives it its start
// value.
std::atomic<bool> g_bThingHandler{false};

// The program's physics-animation switch (its start value the setting "AnimPhysics").
bool AnimPhysics() { return UserSettings().m_bAnimPhysics; }

// The dot belongs to the result: "photo.jpg" gives ".JPG", and a name without a dot gives an empty
// text.
std::string UpperExtension(const std::string& strName) {
    size_t nDot = strName.rfind('.');
    if (nDot == std::string::npos) return {};
    std::string strExt = strName.substr(nDot);
    // The cast matters for bytes above 127: std::toupper is undefined for a negative char.
    for (char& c : strExt) c = char(std::toupper(static_cast<unsigned char>(c)));
    return strExt;
}

// Expects the form UpperExtension returns, in capitals and with the dot.
bool IsJpegExtension(const std::string& strExt) {
    return strExt == ".JPG" || strExt == ".JPEG" || strExt == ".JPE";
}

void MarkSpaceChanged() {
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    pSpaces->SetSpaceChanged(pSpaces->CurrentSpace());
}

// Null asks about the current space. Callers test this first, so that no message is built when
// nobody would receive it.
bool Alone() { return SpacesPort()->GetNrVisitor(nullptr) <= 0; }

// Thing messages are sent under the space manager's busy lock.
void SendToVisitors(const std::vector<uint8_t>& msg) {
    // Held until the function returns, so the lock covers the whole send.
    CSpaceBusyLock lock;
    SpacesPort()->SendToSpaceVisitors(msg.data(), msg.size());
}

// A thing message in a buffer of its own. The peer port's header gives the sender; without a
// peer link it writes none and nothing is built.
template <class Record>
bool BuildMessage(int32_t nKind, const Record& record, std::vector<uint8_t>& out) {
    // The buffer starts zeroed at full size, because the header and the record are both written
    // into it in place; it is cut to the real length at the end.
    out.assign(kThingMsgBuffer, 0);
    // The header has to be written before the record: the sender's address is read back from it at
    // offset 10 and handed to the record writer.
    const size_t nHeader = PeerPort()->WriteMGHeader(nKind, out.data(), out.size());
    const std::optional<uint32_t> dwSender =
        nHeader == wire::kHeaderLength ? wire::GetAddress(out, 10) : std::nullopt;
    const int nLength = dwSender ? wire::Write(out, *dwSender, record) : -1;
    // A missing header and a record that could not be written both end here, with an empty buffer
    // and false.
    if (nLength <= 0) {
        out.clear();
        return false;
    }
    out.resize(size_t(nLength));
    return true;
}

// Backslashes would split the record's fields and line breaks its line: a cut record loses the
// thing on reload, so they are written as slashes and spaces.
std::string RecordField(const std::string& s) {
    // The record reader skips empty fields, so an empty text would shift each later field by one
    // place. The dot holds the place and is turned back into an empty text on reading.
    if (s.empty()) return ".";
    std::string r = s;
    std::replace(r.begin(), r.end(), '\\', '/');
    std::replace(r.begin(), r.end(), '\r', ' ');
    std::replace(r.begin(), r.end(), '\n', ' ');
    return r;
}

// "%.4f" as the C library writes it: the exact rounding of std::to_chars gives the same text
// wherever the locale's decimal point is '.'.
void AppendFixed4(std::string& out, double d) {
    // Large enough for the longest double in this format: a sign, 309 digits, the point and 4
    // decimals make 315 characters.
    char sz[400];
    if (std::strcmp(std::localeconv()->decimal_point, ".") == 0) {
        const auto [pEnd, ec] = std::to_chars(sz, sz + sizeof sz, d, std::chars_format::fixed, 4);
        if (ec == std::errc()) {
            out.append(sz, pEnd);
            return;
        }
    }
    const int n = std::snprintf(sz, sizeof sz, "%.4f", d);
    // snprintf returns the length it wanted to write, or a negative number on failure; the clamp
    // keeps the append inside the buffer.
    out.append(sz, size_t(std::clamp(n, 0, int(sizeof sz) - 1)));
}

// Returns the text it appended to, so that a caller can add the separator in the same statement.
std::string& AppendInt(std::string& out, int32_t n) {
    // The longest value, -2147483648, takes 11 characters, so the conversion cannot run out of
    // room.
    char sz[16];
    const auto [pEnd, ec] = std::to_chars(sz, sz + sizeof sz, n);
    return out.append(sz, pEnd);
}

// The non-empty fields between separators, as views of the text.
std::vector<std::string_view> SplitSkippingEmpty(std::string_view s, char cSep) {
    std::vector<std::string_view> fields;
    fields.reserve(16);
    size_t nStart = 0;
    // After the last field nStart is size + 1, which ends the loop. A text that ends in a
    // separator makes one more pass with nStart equal to the size and finds an empty field, which
    // is dropped.
    while (nStart <= s.size()) {
        size_t nEnd = s.find(cSep, nStart);
        if (nEnd == std::string_view::npos) nEnd = s.size();
        if (nEnd > nStart) fields.push_back(s.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
    return fields;
}

// Keeps empty fields, so a field's position is fixed: "a||b" gives three fields, and an empty text
// gives one empty field.
std::vector<std::string> SplitAll(const std::string& s, char cSep) {
    std::vector<std::string> fields;
    size_t nStart = 0;
    for (;;) {
        size_t nEnd = s.find(cSep, nStart);
        if (nEnd == std::string::npos) {
            fields.push_back(s.substr(nStart));
            return fields;
        }
        fields.push_back(s.substr(nStart, nEnd - nStart));
        nStart = nEnd + 1;
    }
}

// The field as a C string, for the C library's readers: they see the field alone, up to a NUL
// in it, as they saw a field of its own.
template <class F>
bool WithCString(std::string_view s, F&& read) {
    // Fields of up to 63 characters are copied to the stack; a longer one takes a string of its
    // own.
    char sz[64];
    if (s.size() < sizeof sz) {
        std::memcpy(sz, s.data(), s.size());
        sz[s.size()] = '\0';
        return read(static_cast<const char*>(sz));
    }
    const std::string str(s);
    return read(str.c_str());
}

// Reads a leading number and ignores what follows, so "12abc" gives 12. Without a digit at the
// start it returns false and leaves out as it was.
bool ParseInt(std::string_view s, int32_t& out) {
    return WithCString(s, [&](const char* psz) {
        char* pEnd = nullptr;
        long v = std::strtol(psz, &pEnd, 10);
        if (pEnd == psz) return false;
        // Where long has 64 bits, 3000000000 becomes 2147483647 here instead of wrapping to a
        // negative number.
        out = int32_t(std::clamp<long>(v, INT32_MIN, INT32_MAX));
        return true;
    });
}

bool ParseFloat(std::string_view s, float& out) {
    return WithCString(s, [&](const char* psz) {
        char* pEnd = nullptr;
        double v = std::strtod(psz, &pEnd);
        // Tested after narrowing to float: 1e39 is finite as a double but not as a float. The
        // texts "inf" and "nan" are refused as well, so no such value gets into a position.
        if (pEnd == psz || !std::isfinite(float(v))) return false;
        out = float(v);
        return true;
    });
}

inline constexpr const char* kDownloadPicture = "__download.jpg";

// Stage 0, like an unknown stage, gets the plain picture that CreateVisual also starts a remote
// thing with.
std::string DownloadPicture(uint32_t nStage) {
    switch (nStage) {
        case kThingStage75:
            return "__download75.jpg";
        case kThingStage50:
            return "__download50.jpg";
        case kThingStage25:
            return "__download25.jpg";
        default:
            return kDownloadPicture;
    }
}

// ThingInit registers this for values of the atom kAtomThing. A handle that yields no object is
// described by the bare word.
int DescribeThing(const CPoly& value, uint32_t, char* pszBuf, size_t nSize) {
    CPoly handle = value;
    std::shared_ptr<CPolyGroup> pGroup = handle.PtrObject<CPolyGroup>(kAtomThing);
    if (pGroup)
        BufPrintFL(pszBuf, nSize, "Thing '%s'", pGroup->GetName().c_str());
    else
        BufPrintFL(pszBuf, nSize, "Thing");
    return 1;
}

}  // namespace

namespace {

bool ThingFindData(const std::optional<platform::CFindData>& find, CThingFindData& out) {
    // A directory counts as not found, since a thing stands for a file. In both cases out is left
    // untouched.
    if (!find || (find->m_nAttributes & platform::kFileAttrDirectory)) return false;
    out.m_nAttributes = find->m_nAttributes;
    out.m_nCreationTime = find->m_nCreation;
    out.m_nAccessTime = find->m_nLastAccess;
    out.m_nWriteTime = find->m_nLastWrite;
    out.m_nSize = find->m_nSize;
    out.m_strName = find->m_strName.substr(0, kThingPathMax);
    // This is just the first 14 characters of the name, not the short name a file system may keep.
    out.m_strShortName = out.m_strName.substr(0, kShortNameMax);
    return true;
}

}  // namespace

bool FindDataOfPath(const std::string& strHostPath, CThingFindData& out) {
    return ThingFindData(platform::FindDataOf(strHostPath), out);
}

// ---- messages ----

bool BuildThingAnnouncement(int32_t nKind, const CThingAnnouncement& a, std::vector<uint8_t>& out) {
    // The message kind goes into the record here and into the header through BuildMessage, so both
    // carry the same number.
    wire::CThingEnter enter{.nKind = uint16_t(nKind),
                            .nId = a.m_nId,
                            .vPosition = a.m_vPosition,
                            .afPlacement = {},
                            .nSupportGroup = a.m_nSupportGroup,
                            .nResolutionStep = a.m_nResolutionStep,
                            .nWallSizeStep = a.m_nWallSizeStep,
                            .nPictureWidth = a.m_nPictureWidth,
                            .nPictureHeight = a.m_nPictureHeight,
                            .nWriteTime = a.m_nWriteTime,
                            .nSize = a.m_nSize,
                            .strName = a.m_strName,
                            .strTitle = a.m_strTitle,
                            .strLink = a.m_strLink};
    // The orientation's elements are copied in their own order; afPlacement must have room for
    // them all.
    std::copy(std::begin(a.m_afOrientation), std::end(a.m_afOrientation),
              enter.afPlacement.begin());
    return BuildMessage(nKind, enter, out);
}

bool BuildThingDragTo(uint32_t nId, int32_t nType, const CVector& point, int32_t nSection,
                      int32_t nExtra, std::vector<uint8_t>& out) {
    return BuildMessage(
        kMsgThingDragTo,
        wire::CThingDragTo{
            .nId = nId, .nType = nType, .vPosition = point, .nSection = nSection, .nExtra = nExtra},
        out);
}

bool BuildThingDragToGroup(uint32_t nId, const CVector& point, uint32_t nGroup,
                           const std::string& strGroupName, std::vector<uint8_t>& out) {
    return BuildMessage(
        kMsgThingDragToGroup,
        wire::CThingDragToG{
            .nId = nId, .vPosition = point, .nGroup = nGroup, .strGroup = strGroupName},
        out);
}

// Six fields parted by bars: type, x, y, z, extra, section. With any type but 0, the rest
// "10|0|-5|0|1000002" gives the point (10, 0, -5), extra 0 and section 1000002. Further fields are
// ignored, and out is written only when all six could be read.
bool ParsePlacementText(const std::string& strText, CThingPlacementText& out) {
    std::vector<std::string> f = SplitAll(strText, '|');
    if (f.size() < 6) return false;
    CThingPlacementText p;
    float x, y, z;
    if (!ParseInt(f[0], p.m_nType) || p.m_nType == 0 || !ParseFloat(f[1], x) ||
        !ParseFloat(f[2], y) || !ParseFloat(f[3], z) || !ParseInt(f[4], p.m_nExtra) ||
        !ParseInt(f[5], p.m_nSection))
        return false;
    p.m_vPoint = MakeVector(x, y, z);
    out = p;
    return true;
}

// ---- life ----

CThing::CThing() {
    // Such a thing has no file entry; SetFileEntry or ParseRecordText supplies one later.
    m_nKind = kThingKindEmpty;
    m_bFixed = 0;
    Register();
}

// A failed build does not fail the constructor: the thing then exists with its name and file
// entry, and m_bBuilt tells whether it has a shape.
CThing::CThing(int32_t nId, const CThingFindData& find, int bBuild) {
    m_nKind = kThingKindFile;
    m_bFixed = 0;
    m_nId = nId;
    m_pFileEntry = std::make_unique<CThingFileEntry>();
    m_pFileEntry->m_find = find;
    m_pFileEntry->m_pThing = this;
    SetName(find.m_strName);
    Register();
    if (!bBuild) return;
    // The thing is already registered here. An exception leaving the constructor would skip the
    // destructor, and the address would stay in the registry after the memory is gone.
    try {
        if (ApplyModelToThing(this, nullptr, 0)) {
            GetBBox();
            SyncRenderer();
            m_bBuilt = 1;
        }
    } catch (const std::exception&) {}
    if (!m_bBuilt) DebugLogF("Couldn't model %s\n", find.m_strName.c_str());
}

CThing::~CThing() {
    // An exception that left a destructor would end the program, so it is caught and logged, and
    // the handle and the registry entry are still removed below.
    try {
        ReleaseVisual();
        m_pFileEntry.reset();
        ShellPort()->StopTracking(this);
    } catch (const std::exception&) {
        DebugLogText("C ~CThing\n");
    }
    // The handle table refers to the thing without owning it, so the handle has to go before the
    // object does.
    if (m_hThingValue) platform::HandleTable().Free(m_hThingValue);
    std::lock_guard lock(g_registryMutex);
    g_things.erase(this);
}

CPoly CThing::ThingValue() {
    // The handle is made at the first request and then kept, so one thing has one handle. The
    // table's pointer has an empty deleter, since the thing's lifetime is not the table's
    // business. It is stored as CPolyGroup because DescribeThing reads it back as that type, and a
    // void pointer must return to the type it came from.
    if (!m_hThingValue)
        m_hThingValue = platform::HandleTable().Add(
            kAtomThing, std::shared_ptr<void>(static_cast<CPolyGroup*>(this), [](void*) {}));
    return CPoly::Pointer(m_hThingValue, kAtomThing);
}

void CThing::Register() {
    std::lock_guard lock(g_registryMutex);
    g_things.insert(this);
}

bool IsValidThing(const void* p) {
    std::lock_guard lock(g_registryMutex);
    // Only compared as an address, never followed.
    return g_things.count(static_cast<const CThing*>(p)) != 0;
}

// Turns an owner pointer, such as the one CreateVisual gives to the model, back into its thing.
// The lookup does not keep the thing alive once the lock is released.
CThing* ThingOfOwner(const void* p) {
    std::lock_guard lock(g_registryMutex);
    // The owner may have been stored as a CThingBase or as a CThing pointer. With several base
    // classes the two addresses can differ, so both are compared.
    for (const CThing* pThing : g_things)
        if (static_cast<const void*>(static_cast<const CThingBase*>(pThing)) == p ||
            static_cast<const void*>(pThing) == p)
            return const_cast<CThing*>(pThing);
    return nullptr;
}

// ---- names and paths ----

std::string CThing::GetName() {
    // The file entry's name goes before the group's own name, so a new entry renames the thing for
    // records, messages and paths.
    return m_pFileEntry ? m_pFileEntry->m_find.m_strName : CPolyGroup::GetName();
}

std::string CThing::ItemFileName() const {
    return m_pFileEntry ? m_pFileEntry->m_find.m_strName : std::string(GetAtomText(m_atomName));
}

std::string CThing::FilePath() { return ItemFilePath(*this); }

std::string CThing::FileExtension() { return ItemFileExt(*this); }

// Lends the pixels without handing them over: the pointer holds until the picture is freed or
// replaced. Without pixels the result is empty, even if a size is still known.
CItemPicture CThing::ItemPicture() const {
    if (!m_pPicturePixels) return {};
    return {m_pPicturePixels, m_nPictureRowBytes, m_nPictureWidth, m_nPictureHeight};
}

int CThing::SetFileEntry(const std::string& strHostPath) {
    CThingFindData find;
    // With a missing path or a directory, the entry held so far stays in place.
    if (!FindDataOfPath(strHostPath, find)) return 0;
    return SetFileEntry(find);
}

// Replaces the entry but leaves the group's atom name alone; ParseRecordTextIn therefore calls
// SetName as well.
int CThing::SetFileEntry(const CThingFindData& find) {
    m_pFileEntry = std::make_unique<CThingFileEntry>();
    m_pFileEntry->m_find = find;
    m_pFileEntry->m_pThing = this;
    return 1;
}

std::string CThing::GetPathInSpace(const std::string& strSpaceFolder) {
    std::string strName = GetName();
    // A name that IsPlainFileName refuses gives an empty path, as does a path longer than
    // kThingPathMax below, so callers have to test for an empty result.
    if (!IsPlainFileName(strName)) return {};
    std::string strPath = (platform::HostPath(strSpaceFolder) / strName).string();
    return strPath.size() <= kThingPathMax ? strPath : std::string();
}

// Names the small JPEG copy of the picture: "photo.jpg" becomes "photo.xfer" in the given folder,
// or in the item folder if none is given. A remote thing and a name without a dot have none, and
// the empty result tells the caller to write nothing.
std::string CThing::GetXferName(const std::string& strFolder) {
    if (m_nFlags & kThingRemote) return {};
    std::string strName = GetName();
    size_t nDot = strName.rfind('.');
    if (nDot == std::string::npos || !IsPlainFileName(strName)) return {};
    std::string strFolderHost =
        strFolder.empty() ? SpacesPort()->ItemFolder() : platform::HostPath(strFolder).string();
    return (std::filesystem::path(strFolderHost) / (strName.substr(0, nDot) + ".xfer")).string();
}

// ---- record text ----

std::string CThing::GetRecordText() {
    // The record has 14 fields parted by backslashes: name, x, y, z, on-wall flag, wall, carried
    // number, support name, support kind, support face, title, link, wall size step, resolution
    // step. ParseRecordTextIn reads them in this order, so a change here needs the same change
    // there. The name is written unaltered because the file is looked up by it.
    const std::string strName = GetName();
    std::string strSupport = m_pSupport ? RecordField(m_pSupport->GetName()) : std::string(".");
    std::string strTitle = RecordField(m_strTitle);
    std::string strLink = RecordField(m_strLink);
    // The numbers stay when the texts are shortened: written once.
    std::string strNumbers;
    for (float f :
         {m_Placement.m_vPosition.x, m_Placement.m_vPosition.y, m_Placement.m_vPosition.z}) {
        AppendFixed4(strNumbers, double(f));
        strNumbers += '\\';
    }
    for (int32_t n : {m_Placement.m_bOnWall, m_Placement.m_nWall, m_Placement.m_nCarried1})
        AppendInt(strNumbers, n) += '\\';
    std::string strSupportNumbers = "\\";
    AppendInt(strSupportNumbers, m_pSupport ? m_pSupport->m_nKind : 0) += '\\';
    AppendInt(strSupportNumbers, m_nSupportFace) += '\\';
    std::string strSteps = "\\";
    AppendInt(strSteps, m_nWallSizeStep) += '\\';
    AppendInt(strSteps, m_nResolutionStep);
    // Captures the texts by reference, so calling it again after a cut puts the record together
    // from the shortened ones.
    auto format = [&] {
        std::string strRecord;
        strRecord.reserve(strName.size() + strNumbers.size() + strSupport.size() +
                          strSupportNumbers.size() + strTitle.size() + strLink.size() +
                          strSteps.size() + 2);
        strRecord.append(strName).append(1, '\\').append(strNumbers).append(strSupport);
        strRecord.append(strSupportNumbers).append(strTitle).append(1, '\\').append(strLink);
        return strRecord.append(strSteps);
    };
    std::string strRecord = format();
    // A cut record would lose the thing on reload: shorten the texts instead, title first.
    for (std::string* pText : {&strTitle, &strLink, &strSupport}) {
        if (strRecord.size() <= kThingRecordMax) break;
        // A text gives up just the surplus: with the record 5 characters over, a title of 20 keeps
        // 15. A text no longer than the surplus keeps its first character, because the reader
        // would skip an empty field.
        size_t nOver = strRecord.size() - kThingRecordMax;
        *pText = pText->substr(0, pText->size() > nOver ? pText->size() - nOver : 1);
        strRecord = format();
    }
    // Comes into play when the name is so long that shortening the three texts was not enough.
    if (strRecord.size() > kThingRecordMax) strRecord.resize(kThingRecordMax);
    return strRecord;
}

// Lists the folder for this one record. With many records of one folder, a single listing can be
// passed to ParseRecordTextIn instead.
int CThing::ParseRecordText(const std::string& strText, const std::string& strFolder) {
    return ParseRecordTextIn(strText, platform::CFolderListing(platform::HostPath(strFolder)));
}

// Stops with 0 at the first field that is missing or unreadable. What was read before that is
// already stored, so a thing that gets 0 here is partly filled.
int CThing::ParseRecordTextIn(const std::string& strText, const platform::CFolderListing& folder) {
    // The fields are views into strText, so what has to outlast this call is copied into strings.
    const std::vector<std::string_view> f = SplitSkippingEmpty(strText, '\\');
    size_t i = 0;
    auto next = [&](std::string_view& out) {
        if (i >= f.size()) return false;
        out = f[i++];
        return true;
    };
    std::string_view s;
    if (!next(s)) return 0;
    const std::string strName(s);
    if (!IsPlainFileName(strName)) return 0;
    SetName(strName);
    CThingFindData find;
    // The file has to exist in the folder: a record whose file is gone, or is a directory, is
    // refused.
    if (!ThingFindData(folder.Find(strName), find)) return 0;
    SetFileEntry(find);

    // The record holds no orientation, so one left from earlier use must not survive the reading.
    m_Placement.m_mOrientation.SetIdentity();
    float x, y, z;
    std::string_view sx, sy, sz;
    if (!next(sx) || !next(sy) || !next(sz) || !ParseFloat(sx, x) || !ParseFloat(sy, y) ||
        !ParseFloat(sz, z))
        return 0;
    m_Placement.m_vPosition = MakeVector(x, y, z);
    int32_t nOnWall, nWall, nCarried;
    if (!next(s) || !ParseInt(s, nOnWall) || !next(s) || !ParseInt(s, nWall) || !next(s) ||
        !ParseInt(s, nCarried))
        return 0;
    m_Placement.m_bOnWall = nOnWall ? 1 : 0;
    m_Placement.m_nWall = nWall;
    m_Placement.m_nCarried1 = nCarried;

    std::string_view strKind;
    // The kind field is taken even when there is no support, to keep the later fields in step; it
    // is parsed only if a support is named.
    if (!next(s) || !next(strKind)) return 0;
    // Only the support's name is kept here; m_pSupport is not set by the reading.
    m_strHeldSupport.clear();
    if (s != ".") {
        int32_t nKind;
        if (!ParseInt(strKind, nKind)) return 0;
        m_strHeldSupport = s;
        m_nKind = nKind;
    }
    int32_t nSlot;
    if (!next(s) || !ParseInt(s, nSlot)) return 0;
    m_nSupportFace = nSlot;
    std::string_view strTitle, strLink;
    if (!next(strTitle) || !next(strLink)) return 0;
    // Undoes RecordField's mark for an empty text. A title that really is a single dot therefore
    // comes back empty too.
    m_strTitle = strTitle == "." ? std::string() : std::string(strTitle);
    m_strLink = strLink == "." ? std::string() : std::string(strLink);
    int32_t nWallStep, nResStep;
    if (!next(s) || !ParseInt(s, nWallStep) || !next(s) || !ParseInt(s, nResStep)) return 0;
    // Sizes are computed as 32 shifted left by a step, so 0 to 7 means 32 to 4096. A larger number
    // from the text must not reach the shift.
    m_nWallSizeStep = std::clamp(nWallStep, 0, 7);
    m_nResolutionStep = std::clamp(nResStep, 0, 7);
    return 1;
}

// ---- pictures ----

bool CThing::HasPrivatePicture(int32_t nPicture) {
    switch (nPicture) {
        case kPicture:
            return m_pPicturePixels != nullptr;
        case kLogoPicture:
            return m_nIconTex >= 0;
        case kExtPicture:
            return m_nSignTex >= 0;
        default:
            return false;  // things make no name picture
    }
}

// Resolves a picture value for a face that names this thing as its owner. kPicture hands out
// borrowed pixels with their stride and size, the other two a texture slot. When the picture is
// not there, the result is false and out is unchanged.
bool CThing::OwnerPicture(int32_t nValue, COwnerPicture& out) const {
    switch (nValue) {
        case kPicture:
            if (!m_pPicturePixels) return false;
            out.m_pPixels = m_pPicturePixels;
            out.m_nStride = m_nPictureRowBytes;
            out.m_nWidth = m_nPictureWidth;
            out.m_nHeight = m_nPictureHeight;
            return true;
        case kLogoPicture:
            if (m_nIconTex < 0) return false;
            out.m_nTexture = m_nIconTex;
            return true;
        case kExtPicture:
            if (m_nSignTex < 0) return false;
            out.m_nTexture = m_nSignTex;
            return true;
        default:
            return false;
    }
}

void CThing::CreatePrivateTex(uint32_t nPictureFlags, uint32_t nLogoFlags) {
    if (nPictureFlags) CreatePrivateTex(nPictureFlags);
    if (nLogoFlags) LoadIconTextures(nLogoFlags);
}

// Gives up the three forms a picture can have: the shared slot's reference, the plug-in's texture
// and the image in memory. m_pPicturePixels pointed into one of them, so it must be cleared too.
// Width and height stay, and HangOnWall and Announcement still go by them.
void CThing::FreePicture() {
    std::shared_ptr<IScenePort> pScene = ScenePort();
    if (m_nSharedTex >= 0) pScene->ReleaseTexRef(m_nSharedTex);
    m_nSharedTex = -1;
    if (m_hPluginPicture) pScene->PluginUnloadTexture(m_hPluginPicture);
    m_hPluginPicture = 0;
    DIBFree(m_hPicture);
    m_pPicturePixels = nullptr;
}

PluginHandle CThing::PluginTexture() const {
    std::shared_ptr<IScenePort> pScene = ScenePort();
    // The icon goes first, then the shared download picture, then the thing's own. An icon slot
    // without a plug-in texture falls through to the picture, but a shared picture never falls
    // through to the private one.
    if (m_nIconTex >= 0)
        if (PluginHandle hIcon = pScene->PluginTexOfSlot(m_nIconTex)) return hIcon;
    if (m_nFlags & kThingSharedPicture)
        return m_nSharedTex >= 0 ? pScene->PluginTexOfSlot(m_nSharedTex) : 0;
    return m_hPluginPicture;
}

// Borrows the slot's pixels and size. If there is no such slot, the picture shown so far stays.
void CThing::TakeSlotPicture(int32_t nSlot) {
    CTexSlot slot;
    if (nSlot < 0 || !ScenePort()->TexSlot(nSlot, slot)) return;
    m_pPicturePixels = slot.m_pPixels;
    m_nPictureRowBytes = slot.m_nStride;
    m_nPictureWidth = slot.m_nWidth;
    m_nPictureHeight = slot.m_nHeight;
}

int CThing::CreatePrivateTex(uint32_t nFlags) {
    CWaitCursor wait;
    try {
        // Only bit 1 makes a new picture; the hand-over to the plug-in below runs for any image
        // still held.
        if (nFlags & 1) MakePrivatePicture();
        // While the plug-in draws, it holds the picture and the image here is let go.
        std::shared_ptr<IScenePort> pScene = ScenePort();
        if (m_hPicture && pScene->RendererBound()) {
            PluginHandle hTexture = pScene->PluginLoadTextureMem(m_hPicture);
            if (hTexture) {
                // The old texture is unloaded only once the new one exists, so a refused upload
                // leaves both the old texture and the image in place.
                if (m_hPluginPicture) pScene->PluginUnloadTexture(m_hPluginPicture);
                m_hPluginPicture = hTexture;
                DIBFree(m_hPicture);
                m_pPicturePixels = nullptr;
            }
        }
        return 1;
    } catch (const std::exception&) {
        DebugLogText("C CThing::CreatePrivateTex\n");
        return 0;
    }
}

void CThing::MakePrivatePicture() {
    // A remote thing does not make its picture from a file here: a private picture is let go,
    // while the shared download picture stays until the real one arrives.
    if (m_nFlags & kThingRemote) {
        if (!(m_nFlags & kThingSharedPicture)) FreePicture();
        return;
    }
    FreePicture();
    std::string strExt = FileExtension();
    std::string strPath = FilePath();
    DIBHandle hPicture;
    if (strExt == ".BMP") {
        DIBHandle hSource = DIBLoad(strPath.c_str(), false);
        // A bitmap is scaled by the wall size step: step 2 asks for 128. JPEGs below go by the
        // resolution step instead.
        if (uint8_t* pHeader = hSource.Lock()) {
            uint8_t* pOutHeader = nullptr;
            uint8_t* pOutBits = nullptr;
            if (!ThumbnailScale16(pHeader, DIBBits(pHeader), hPicture, pOutHeader, pOutBits,
                                  32 << std::clamp(m_nWallSizeStep, 0, 7)))
                hPicture = nullptr;
        }
    } else if (IsJpegExtension(strExt)) {
        // The step goes in as the wish, with step 3 asking for 256, and is passed by address so
        // the importer can change it. After a successful import the thing keeps the resulting
        // value.
        int nWidth = 0, nHeight = 0, nStep = std::clamp(m_nResolutionStep, 0, 7);
        if (JpegImport(strPath.c_str(), 32 << nStep, hPicture, &nWidth, &nHeight, &nStep,
                       kJpegImportThumbnail))
            m_nResolutionStep = nStep;
        else
            hPicture = nullptr;
    }
    // Reached by other file types as well as by files that could not be read; the agency's
    // "Missing" texture then stands in.
    if (!hPicture) {
        CAgency* pAgency = TheAgency();
        hPicture = pAgency ? pAgency->LoadTextureDib("Missing") : nullptr;
    }
    if (!hPicture) return;
    // The handle is moved into the member before it is locked, so the pixel pointer taken below
    // belongs to the image the thing keeps.
    m_hPicture = std::move(hPicture);
    const uint8_t* pHeader = m_hPicture.Lock();
    m_nPictureWidth = DIBWidth(pHeader);
    m_nPictureHeight = DIBHeight(pHeader);
    m_nPictureRowBytes = int32_t(DIBRowBytes(m_nPictureWidth, 16));
    m_pPicturePixels = DIBBits(pHeader);
    // The copy written here is the reduced picture just made, not the original file. An empty name
    // means there is nothing to write.
    std::string strXfer = GetXferName({});
    if (!strXfer.empty())
        JpegEncode16(m_pPicturePixels, m_nPictureRowBytes, m_nPictureWidth, m_nPictureHeight,
                     strXfer.c_str(), XferQuality());
}

// Works straight from the file in the space folder and leaves the thing's picture and its
// resolution step alone. It returns 1 whether or not a copy was written.
int CThing::WriteXferPicture(const std::string& strSpaceFolder) {
    std::string strExt = UpperExtension(GetName());
    if (!IsJpegExtension(strExt)) return 1;
    std::string strPath = GetPathInSpace(strSpaceFolder);
    std::string strXfer = GetXferName(strSpaceFolder);
    if (strPath.empty() || strXfer.empty()) return 1;
    DIBHandle hPicture;
    int nWidth = 0, nHeight = 0, nStep = std::clamp(m_nResolutionStep, 0, 7);
    if (!JpegImport(strPath.c_str(), 32 << nStep, hPicture, &nWidth, &nHeight, &nStep,
                    kJpegImportThumbnail))
        return 1;
    const uint8_t* pHeader = hPicture.Lock();
    int32_t nW = DIBWidth(pHeader), nH = DIBHeight(pHeader);
    JpegEncode16(DIBBits(pHeader), ptrdiff_t(DIBRowBytes(nW, 16)), nW, nH, strXfer.c_str(),
                 XferQuality());
    return 1;
}

bool CThing::TakeReceivedPicture(std::span<const uint8_t> jpeg) {
    // A shared download picture only loses this thing's reference.
    FreePicture();
    // From here on the picture is private, so ReleaseVisual will free it and SetDownloadProgress
    // no longer replaces it.
    m_nFlags &= ~kThingSharedPicture;
    m_nPictureRowBytes = 0;
    DIBHandle hPicture;
    if (jpeg.empty() || !JpegToDIB16(jpeg, hPicture) || !hPicture) {
        // A size of -1 marks a thing without a picture; HangOnWall then falls back to the icon.
        m_nPictureWidth = -1;
        m_nPictureHeight = -1;
        return false;
    }
    const uint8_t* pHeader = hPicture.Lock();
    m_nPictureWidth = DIBWidth(pHeader);
    m_nPictureHeight = DIBHeight(pHeader);
    m_nPictureRowBytes = int32_t(DIBRowBytes(m_nPictureWidth, 16));
    std::shared_ptr<IScenePort> pScene = ScenePort();
    // While the plug-in draws, it holds the picture and the image here is let go.
    if (pScene->RendererBound()) {
        if (PluginHandle hTexture = pScene->PluginLoadTextureMem(hPicture)) {
            m_hPluginPicture = hTexture;
            DIBFree(hPicture);
        }
    }
    // The handle is still set when no plug-in took the picture. This relies on DIBFree leaving an
    // empty handle behind.
    if (hPicture) {
        m_hPicture = std::move(hPicture);
        m_pPicturePixels = DIBBits(m_hPicture.Lock());
    }
    if (m_nChunk >= 0)
        if (CWall* pWall = WallOfRoom(m_Placement.m_nWall))
            HangOnWall(m_Placement.m_vPosition, pWall, 0, 0, 1);
    return true;
}

int CThing::LoadIconTextures(uint32_t nFlags) {
    CTexMan* pTexMan = TheTexMan();
    if (!pTexMan) return 0;
    if (nFlags & 1) {
        // The icon is looked up by the bare name while visiting and by the full path at home.
        std::string strOf = PeerPort()->Visiting() ? GetName() : FilePath();
        int32_t nSlot = pTexMan->LoadIconTex(16, strOf);
        // The new reference is taken before the old one is released: if both are the same slot,
        // its count never drops to zero in between.
        if (nSlot >= 0) ScenePort()->AddTexRef(nSlot);
        if (m_nIconTex >= 0) ScenePort()->ReleaseTexRef(m_nIconTex);
        m_nIconTex = nSlot;
    }
    if (nFlags & 2) {
        int32_t nSlot = pTexMan->CreateSignTex(16, GetName());
        if (nSlot >= 0) ScenePort()->AddTexRef(nSlot);
        if (m_nSignTex >= 0) ScenePort()->ReleaseTexRef(m_nSignTex);
        m_nSignTex = nSlot;
    }
    return 1;
}

// Has an effect only while the shared download picture is shown; once a received picture has taken
// its place, late reports return 0.
int CThing::SetDownloadProgress(int32_t nPercent) {
    if (!(m_nFlags & kThingSharedPicture)) return 0;
    try {
        // The stage is the highest mark reached: 60 percent gives stage 50, and 24 percent gives
        // stage 0.
        uint32_t nStage = nPercent >= 75   ? kThingStage75
                          : nPercent >= 50 ? kThingStage50
                          : nPercent < 25  ? kThingStage0
                                           : kThingStage25;
        // Reports within one stage end here, so the scene is not drawn again for each percent.
        if (m_nFlags & nStage) return 1;
        m_nFlags = (m_nFlags & ~kThingStageMask) | nStage;
        int32_t nSlot = ScenePort()->AccessTex16(DownloadPicture(nStage));
        TakeSlotPicture(nSlot);
        ScenePort()->Render(0);
        return 1;
    } catch (const std::exception&) {
        DebugLogF("C ThDlP %s\n", GetName().c_str());
        return 0;
    }
}

// ---- the visual ----

int CThing::CreateVisual() {
    // Needs a room on screen, which the thing then remembers in m_pRoom for its later wall
    // lookups.
    if (!g_pCurrentRoom) return 0;
    m_pRoom = g_pCurrentRoom;
    ReleaseVisual();
    bool bNewModel = false;
    if (!m_pModel) {
        m_pModel = GetModelForThing(this);
        if (!m_pModel) return 0;
        bNewModel = true;
    }
    uint32_t nPictureFlags = 0, nIconFlags = 0;
    m_pModel->GetTextureFlags(nPictureFlags, nIconFlags);
    if (bNewModel && nPictureFlags) {
        if (m_nFlags & kThingRemote) {
            m_nFlags |= kThingSharedPicture;
            std::shared_ptr<IScenePort> pScene = ScenePort();
            // Without a slot the thing shows its file's icon until its picture arrives.
            int32_t nSlot = pScene->RendererBound() ? pScene->LoadPluginTex(kDownloadPicture)
                                                    : pScene->AccessTex16(kDownloadPicture);
            // The reference taken here is remembered in m_nSharedTex, and FreePicture gives it
            // back.
            if (nSlot >= 0) {
                pScene->AddTexRef(nSlot);
                m_nSharedTex = nSlot;
                TakeSlotPicture(nSlot);
            } else {
                nIconFlags |= 1;
            }
            PeerPort()->RequestPeerFile(kPictureItemType, GetName(), 0, this);
        } else {
            CreatePrivateTex(nPictureFlags);
        }
    }
    // Has to follow the picture branch, which may have added the icon bit.
    if (nIconFlags) LoadIconTextures(nIconFlags);
    int32_t nChunk = ScenePort()->NewChunk();
    if (nChunk < 0) return 0;
    if (!m_pModel->BuildPolys(nChunk, kThingBuildMode, static_cast<CThingBase*>(this), 0)) {
        // The chunk is not yet the thing's own at this point, so nothing else would delete it.
        ScenePort()->DeleteChunk(nChunk);
        return 0;
    }
    SetChunk(nChunk);
    SetPlacement(m_Placement, 0);
    // A wall that the room lacks leaves the thing standing.
    if (m_Placement.m_bOnWall) {
        CWall* pWall = WallOfRoom(m_Placement.m_nWall);
        CVector point = m_Placement.m_vPosition;
        // Cleared before hanging, because HangOnWall makes a new frame chunk only for a thing not
        // yet on a wall; otherwise it would write the frame into the model's chunk. If hanging
        // fails, the flag stays off and the wall becomes -1.
        m_Placement.m_bOnWall = 0;
        if (!pWall || !HangOnWall(point, pWall, 0, 0, 1)) m_Placement.m_nWall = -1;
    }
    return 1;
}

int CThing::ReleaseVisual() {
    m_pModel = nullptr;
    if (!(m_nFlags & kThingSharedPicture)) FreePicture();
    std::shared_ptr<IScenePort> pScene = ScenePort();
    if (m_nIconTex >= 0) pScene->ReleaseTexRef(m_nIconTex);
    if (m_nSignTex >= 0) pScene->ReleaseTexRef(m_nSignTex);
    // The handles released here are reset, so a second call does not release them twice.
    m_nIconTex = m_nSignTex = -1;
    if (m_nChunk >= 0) pScene->DeleteChunk(m_nChunk);
    m_nChunk = -1;
    if (m_hRenderer && pScene->RendererBound()) pScene->PluginDelThingGroup(m_hRenderer);
    m_hRenderer = 0;
    return 1;
}

int CThing::SyncRenderer() {
    std::shared_ptr<IScenePort> pScene = ScenePort();
    // Without a bound renderer there is nothing to match, which counts as success.
    if (!pScene->RendererBound()) return 1;
    // The plug-in's group is deleted and made anew from the current chunk and texture, so this has
    // to be called after a change of either.
    if (m_hRenderer) pScene->PluginDelThingGroup(m_hRenderer);
    m_hRenderer = 0;
    if (m_nChunk < 0) return 0;
    m_hRenderer = pScene->PluginCreateThingGroup(m_nChunk, PluginTexture());
    return 1;
}

// Swaps a wall frame for the model at the given point. The box and the plug-in group come last
// because they have to match the new chunk.
int CThing::RebuildModelAt(const CVector& point) {
    SetChunk(-1);
    if (!ApplyModelToThing(this, &point, 0)) return 0;
    GetBBox();
    SyncRenderer();
    return 1;
}

CWall* CThing::WallOfRoom(int32_t nWall) const {
    CRoom* pRoom = m_pRoom ? m_pRoom : g_pCurrentRoom;
    if (!pRoom || nWall < 0) return nullptr;
    // The search goes by the wall's own m_nIndex, not by its position in the list. The thing's
    // room is preferred, then the room on screen.
    for (const std::unique_ptr<CWall>& pWall : pRoom->m_pWalls)
        if (pWall && pWall->m_nIndex == nWall) return pWall.get();
    return nullptr;
}

// ---- placement ----

int CThing::HangOnWall(const CVector& pointIn, CWall* pWall, int bRender, int, int bKeepSupport) {
    if ((m_nKind != kThingKindEmpty && m_nKind != kThingKindFile) || !pWall) return 0;
    int32_t nWidth, nHeight, nTexture;
    // A size below 1 counts as no picture, never as a division by zero.
    if (m_nPictureWidth >= 1 && m_nPictureHeight >= 1) {
        // The wall size step sets the width and the picture's proportions the height: step 2 gives
        // 128, so a picture of 640 by 480 hangs 128 wide and 96 high.
        nWidth = 32 << std::clamp(m_nWallSizeStep, 0, 7);
        nHeight = int32_t(std::lround(nWidth / (double(m_nPictureWidth) / m_nPictureHeight)));
        nTexture = kPicture;
    } else {
        CTexSlot slot;
        // Without a picture the icon is hung in its own size; with neither, the thing cannot hang.
        if (m_nIconTex < 0 || !ScenePort()->TexSlot(m_nIconTex, slot) || !slot.m_bUsed) return 0;
        nWidth = slot.m_nWidth;
        nHeight = slot.m_nHeight;
        nTexture = m_nIconTex;
    }
    CVector point = pointIn;
    // The point is the frame's middle, so it is raised until the lower edge is at 0: with a height
    // of 96, a y of 20 becomes 48.
    if (point.y < nHeight / 2.0f) point.y = nHeight / 2.0f;
    CVector quad[4];
    // Up to this check nothing of the thing has changed, so a point the wall refuses leaves it as
    // it was.
    if (!pWall->CalcFrame(point, nWidth, nHeight, quad, kFrameDistance)) return 0;
    // A thing that already hangs keeps its frame chunk, and only the face in it is written again.
    if (!m_Placement.m_bOnWall || m_nChunk < 0) {
        // The chunk names the thing as its owner, so the scene draws the thing's own picture.
        CScene* pScene = TheScene();
        int32_t nChunk = pScene ? pScene->CreateFPolyChunk(1, 2, static_cast<CThingBase*>(this), 0)
                                : ScenePort()->NewChunk();
        if (nChunk < 0) return 0;
        SetChunk(nChunk);
    }
    CChunkFace face;
    face.m_nTexture = 1;
    face.m_nArg = 0;
    face.m_nValueA = 1;
    // Holds either kPicture, which OwnerPicture resolves to the thing's own pixels, or the icon's
    // slot number.
    face.m_nValueB = nTexture;
    face.m_pExtra = nullptr;
    face.m_nBrightness = 31;
    face.m_nOpacity = 100;
    ScenePort()->SetFPolyChunkFace(m_nChunk, 0, 4, quad, face);
    m_Placement.m_bOnWall = 1;
    m_Placement.m_nWall = pWall->m_nIndex;
    m_Placement.m_vPosition = point;
    GetBBox();
    SyncRenderer();
    // A hung thing neither rests on a support nor carries others: it leaves its support, and what
    // stood on it falls. CreateVisual and TakeReceivedPicture pass bKeepSupport, since they only
    // build a known placement again.
    if (!bKeepSupport) {
        if (m_pSupport) m_pSupport->DetachChild(this);
        m_pSupport = nullptr;
        m_nSupportFace = -1;
        for (int32_t i = 0; i < m_nChildren; ++i) {
            CPolyGroup* pChild = m_pChildren[size_t(i)].m_pChild;
            if (!pChild) continue;
            // Cleared before the drop, so the child is no longer listed here while it is being
            // moved.
            m_pChildren[size_t(i)].m_pChild = nullptr;
            pChild->Drop(bRender);
        }
    }
    if (bRender) ScenePort()->Render(0);
    return 1;
}

int CThing::TakeOffWall(const CVector& point, int bAnimate, int bFlag2, int bFlag10) {
    // A thing that is not on a wall counts as done, and it is not moved to the point.
    if (!m_Placement.m_bOnWall) return 1;
    CVector from = m_Placement.m_vPosition;
    // The wall marks go before the rebuild; the model then appears where the frame hung and slides
    // from there to the point.
    m_Placement.m_bOnWall = 0;
    m_Placement.m_nWall = -1;
    RebuildModelAt(from);
    if (bAnimate && AnimPhysics()) MoveInSteps(from, point, kPlaceSteps);
    uint32_t nFlags = (bAnimate ? kMoveRedraw : 0) | (bFlag2 ? kMoveNoPeers : 0) |
                      (bFlag10 ? kMoveKeepChildren : 0);
    // The base class's move is meant: the thing's own MoveTo would detach it, mark the space and
    // send a message.
    CPolyGroup::MoveTo(point, nFlags);
    // Without a model there is no chunk to move, but the thing still stands at the point.
    if (m_nChunk < 0) m_Placement.m_vPosition = point;
    if (bAnimate) ScenePort()->Render(0);
    return 1;
}

void CThing::SendPlacement(int32_t nType, const CVector& point, CPolyGroup* pObject,
                           int32_t nSection, int32_t nExtra) {
    if (Alone()) return;
    std::vector<uint8_t> msg;
    if (nType == kPlaceOnObject) {
        // Things on a support of this kind are not announced.
        if (!pObject || pObject->m_nKind == kGroupThingNoGive) return;
        // The group's number is its name's atom; receivers find it by the name.
        if (BuildThingDragToGroup(uint32_t(m_nId), point, pObject->GetNameAtom(),
                                  pObject->GetName(), msg))
            SendToVisitors(msg);
        return;
    }
    if (BuildThingDragTo(uint32_t(m_nId), nType, point, nSection, nExtra, msg)) SendToVisitors(msg);
}

int CThing::MoveTo(int32_t nType, const CVector& point, CPolyGroup* pObject, int32_t nSection,
                   int32_t nExtra) {
    // The refusals up to the wall lookup come before any change, so a ceiling, a missing or
    // hanging object, or an unknown wall leaves the thing where it is.
    if (nType == kPlaceOnCeiling) return 0;
    if (nType == kPlaceOnObject && (!pObject || pObject->m_Placement.m_bOnWall)) return 0;
    CWall* pWall = nullptr;
    if (nType == kPlaceOnWall && !(pWall = WallOfRoom(nSection))) return 0;
    MarkSpaceChanged();
    // The thing leaves its old support before it moves, so neither still refers to the other when
    // the new place is set.
    if (m_pSupport) m_pSupport->DetachChild(this);
    m_pSupport = nullptr;
    m_nSupportFace = -1;
    switch (nType) {
        case kPlaceOnObject:
            pObject->PlaceOn(this, nullptr, 1, 1);
            break;
        case kPlaceOnFloor:
            SoundPort()->PlaySlotSound(kSoundPlace, false, nullptr);
            if (m_Placement.m_bOnWall) {
                TakeOffWall(point, 1, 0, 0);
            } else {
                if (AnimPhysics()) MoveInSteps(m_Placement.m_vPosition, point, kPlaceSteps);
                CPolyGroup::MoveTo(point, kMoveRedraw);
            }
            break;
        case kPlaceOnWall:
            if (!HangOnWall(point, pWall, 1, 0, 0)) return 0;
            break;
        default:
            return 1;
    }
    // Sent after the move, so visitors do not hear of a wall that refused the thing.
    SendPlacement(nType, point, pObject, nSection, nExtra);
    return 1;
}

int CThing::DraggedTo(int32_t x, int32_t y) {
    // Things cannot be dragged while visiting another house.
    if (PeerPort()->Visiting()) return 0;
    try {
        MarkSpaceChanged();
        int32_t nKind = 0, nIndex = -1;
        void* pHit = nullptr;
        CVector point;
        // The base class does the dragging and reports what was hit: the kind, the object or the
        // surface's index, and the point. The rest only passes that on to the visitors.
        int nResult = CPolyGroup::DraggedTo(x, y, &nKind, &pHit, &nIndex, &point);
        if (!nResult || Alone()) return nResult;
        if (nKind == kPlaceOnObject) {
            SendPlacement(kPlaceOnObject, point, static_cast<CPolyGroup*>(pHit), 0, 0);
        } else if (nKind == kPlaceOnFloor || nKind == kPlaceOnWall || nKind == kPlaceOnCeiling) {
            int32_t nSection = 0;
            if (CRoom* pRoom = g_pCurrentRoom) {
                const CRoomSurface* pSurface = nullptr;
                // The reported index is a position in the room's list, while the message carries
                // the surface's unique id. An index outside the list sends section 0.
                if (nKind == kPlaceOnWall && nIndex >= 0 && size_t(nIndex) < pRoom->m_pWalls.size())
                    pSurface = pRoom->m_pWalls[size_t(nIndex)].get();
                if (nKind == kPlaceOnFloor && nIndex >= 0 &&
                    size_t(nIndex) < pRoom->m_pFloors.size())
                    pSurface = pRoom->m_pFloors[size_t(nIndex)].get();
                if (nKind == kPlaceOnCeiling && nIndex >= 0 &&
                    size_t(nIndex) < pRoom->m_pCeilings.size())
                    pSurface = pRoom->m_pCeilings[size_t(nIndex)].get();
                if (pSurface) nSection = pSurface->GetUniqueId();
            }
            std::vector<uint8_t> msg;
            if (BuildThingDragTo(uint32_t(m_nId), nKind, point, nSection, 0, msg))
                SendToVisitors(msg);
        }
        return nResult;
    } catch (const std::exception&) {
        DebugLogText("C CThing::DraggedTo pt\n");
        return 0;
    }
}

int CThing::DropIntoRoom(const CVector* pPoint) {
    if (m_nChunk < 0) return 0;
    CVector point;
    if (pPoint) {
        point = *pPoint;
    } else {
        double x = 0, z = 0;
        CRoom* pRoom = m_pRoom ? m_pRoom : g_pCurrentRoom;
        // Without a given point a random walkable spot at floor height is used, or the origin if
        // there is no room either.
        if (pRoom) pRoom->RandomWalkPoint(x, z);
        point = MakeVector(x, 0, z);
    }
    CScenePickResult pick;
    CScene* pScene = TheScene();
    // Something under the point takes the thing onto itself; otherwise the thing falls to the
    // point.
    if (pScene && pScene->FindGroupUnderPoint(point, pick, this) && pick.pObject &&
        pick.nKind == kPlaceOnObject) {
        static_cast<CPolyGroup*>(pick.pObject)->PlaceOn(this, nullptr, 1, 1);
    } else {
        if (point.y == kNoDropHeight) point.y = 0;
        CVector start = MakeVector(point.x, kDropStartHeight, point.z);
        // The lift to the start height is kept from peers, as it is only the beginning of the
        // fall.
        CPolyGroup::MoveTo(start, kMoveNoPeers);
        SoundPort()->PlaySlotSound(kSoundDrop, false, nullptr);
        if (AnimPhysics()) MoveInSteps(start, point, kPlaceSteps);
        CPolyGroup::MoveTo(point, kMoveRedraw);
    }
    MarkSpaceChanged();
    m_bFixed = 0;
    return 1;
}

int CThing::PlaceFromText(const std::string& strText) {
    CThingPlacementText p;
    if (!ParsePlacementText(strText, p)) return 0;
    // These types count as done without a move; the text has no field that could name an object.
    if (p.m_nType == 1 || p.m_nType == kPlaceOnObject) return 1;
    if (p.m_nType == kPlaceOnFloor) p.m_nSection -= kFloorSectionBase;
    if (p.m_nType == kPlaceOnCeiling) p.m_nSection -= kCeilingSectionBase;
    return MoveTo(p.m_nType, p.m_vPoint, nullptr, p.m_nSection, p.m_nExtra);
}

// Only stores the placement and touches neither chunk nor scene; CreateVisual puts it into effect.
// PlaceFromText is the counterpart that moves the thing at once.
int CThing::SetPlacementText(const std::string& strText) {
    CThingPlacementText p;
    if (!ParsePlacementText(strText, p)) return 0;
    if (p.m_nType == 1 || p.m_nType == kPlaceOnObject) return 1;
    m_Placement.m_vPosition = p.m_vPoint;
    // The section matters for walls alone, so the floor and ceiling bases need not be taken off. A
    // negative wall number means the thing stands.
    bool bHung = p.m_nType == kPlaceOnWall && p.m_nSection >= 0;
    m_Placement.m_bOnWall = bHung ? 1 : 0;
    m_Placement.m_nWall = bHung ? p.m_nSection : -1;
    return 1;
}

int CThing::RemoveFromSpace() {
    // Moved far above the room first, so it is out of sight even if its chunk is still there for
    // the last drawing.
    CPolyGroup::MoveTo(MakeVector(0, 30000, 0), kMoveNoPeers);
    m_nTopFace = -1;
    // Nothing of the thing is used after this call, so it does not matter here whether the thing
    // outlives it.
    SpacesPort()->RemoveThing(this);
    ScenePort()->Render(0);
    return 1;
}

CThingAnnouncement CThing::Announcement() const {
    CThingAnnouncement a;
    a.m_nId = uint32_t(m_nId);
    a.m_vPosition = m_Placement.m_vPosition;
    std::copy(std::begin(m_Placement.m_mOrientation.m), std::end(m_Placement.m_mOrientation.m),
              a.m_afOrientation);
    // A support is told by the atom of its name, and -1 means there is none.
    a.m_nSupportGroup = m_pSupport ? int32_t(m_pSupport->GetNameAtom()) : -1;
    a.m_nResolutionStep = m_nResolutionStep;
    a.m_nWallSizeStep = m_nWallSizeStep;
    bool bPicture = m_nPictureWidth >= 1 && m_nPictureHeight >= 1;
    // Either size below 1 sends both as -1, so receivers never get half a size.
    a.m_nPictureWidth = bPicture ? m_nPictureWidth : -1;
    a.m_nPictureHeight = bPicture ? m_nPictureHeight : -1;
    // Without a file entry, the name, size and write time keep the announcement's defaults.
    if (m_pFileEntry) {
        a.m_nWriteTime = m_pFileEntry->m_find.m_nWriteTime;
        a.m_nSize = uint32_t(m_pFileEntry->m_find.m_nSize);
        a.m_strName = m_pFileEntry->m_find.m_strName;
    }
    a.m_strTitle = m_strTitle;
    a.m_strLink = m_strLink;
    return a;
}

bool ThingHandlerFlag() { return g_bThingHandler; }
void SetThingHandlerFlag(bool bOn) { g_bThingHandler = bOn; }

int ThingInit() {
    RegisterPtrDescriber({DescribeThing, uint16_t(kAtomThing)});
    std::string strValue = SettingsRead("Settings", "ThingHandler", "0");
    // Only the first character counts, and an empty setting means off.
    g_bThingHandler = !strValue.empty() && strValue[0] == '1';
    return 1;
}

int ThingExit() { return 1; }
