// The agency's typed operations: surfaces, sprites, textures, graphics descriptors, outfits,
// rooms and space records.
#include <cstring>

#include "actors/model/PartLook.h"
#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/image/DibTools.h"
#include "base/image/ImageConv.h"
#include "base/image/Jpeg.h"
#include "base/ports/ScenePort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/ports/WaitCursor.h"
#include "base/shell/ShellWeb.h"
#include "geometry/TriMesh.h"
#include "platform/crypto/Guid.h"
#include "platform/text/Text1252.h"
#include "rooms/Room.h"
#include "scene/SpriteSet.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "spaces/Agency.h"
#include "spaces/AgencyStrings.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

// Little-endian int32 fields of item files; false at the end of the file.
bool ReadI32(platform::File& file, int32_t& nValue) {
    uint8_t b[4];
    if (file.Read(b, 4) != 4) return false;
    // Put together byte by byte, so the host's byte order does not matter: 01 02 00 00 gives 513,
    // FF FF FF FF gives -1. The casts to unsigned keep the shift by 24 out of a signed int's sign
    // bit. A short read returns before this and leaves nValue as it was.
    nValue = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                     uint32_t(b[3]) << 24);
    return true;
}

// Builds a file image in memory, low byte first, so that WriteTexture can hand the whole file to
// WriteAll in one piece.
class CFieldWriter {
public:
    void U16(uint32_t n) {
        // Only the low 16 bits are kept; anything above them is dropped.
        m_bytes.push_back(uint8_t(n));
        m_bytes.push_back(uint8_t(n >> 8));
    }
    void U32(uint32_t n) {
        U16(n & 0xFFFF);
        U16(n >> 16);
    }
    void Bytes(const void* p, size_t n) {
        const uint8_t* pb = static_cast<const uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), pb, pb + n);
    }
    const std::vector<uint8_t>& Data() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Close stands inside the try so that an error which shows only on closing is also reported and
// answered with false.
bool WriteAll(platform::File& file, const std::vector<uint8_t>& bytes) {
    try {
        file.Write(bytes.data(), bytes.size());
        file.Close();
        return true;
    } catch (const platform::FileException& e) {
        FileProblemDlg(&e, e.Path().c_str());
        return false;
    }
}

bool EndsWithJpg(std::string_view strName) {
    // The name must be longer than the extension: "a.jpg" passes, ".JPG" alone does not.
    return strName.size() > 4 &&
           platform::AnsiCompareNoCase(strName.substr(strName.size() - 4), ".JPG") == 0;
}

// Template names of the loaded source store; nothing without one.
std::optional<std::vector<uint16_t>> StoreTemplates() {
    // No value and an empty list differ for the callers: without a value they filter nothing, with
    // an empty list they refuse every template.
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore || !pStore->IsOpen()) return std::nullopt;
    return pStore->ListOf(kSourceTemplate);
}

bool InList(const std::vector<uint16_t>& atoms, std::string_view strName) {
    // The name is looked up, not added, so asking about an unknown template leaves no new atom
    // behind. Atom 0 counts as not found.
    uint32_t nAtom = Symbols.Find(std::string(strName).c_str());
    return nAtom && std::find(atoms.begin(), atoms.end(), uint16_t(nAtom)) != atoms.end();
}

}  // namespace

// ---- surfaces ----

int32_t CAgency::ListSurfaces(std::vector<std::string>& names) const {
    // System names are listed too, since bSkipSystem is false.
    return ListItems(kAgencySRF, names, false);
}

bool CAgency::SurfaceExists(std::string_view strName) const { return ItemExists(strName, kAgencySRF); }

int32_t CAgency::ReadSurfaceHeader(std::string_view strName, int32_t& nSecond) const {
    nSecond = -1;
    std::unique_ptr<platform::File> pFile = OpenItem(strName, kAgencySRF);
    int32_t nFirst = -1;
    if (!pFile) return -1;
    try {
        int32_t a = 0, b = 0;
        // Both fields are read before either is handed out, so a file of 4 to 7 bytes still
        // answers -1 and -1.
        if (!ReadI32(*pFile, a) || !ReadI32(*pFile, b)) return -1;
        nFirst = a;
        nSecond = b;
    } catch (const platform::FileException&) {
        return -1;
    }
    return nFirst;
}

std::shared_ptr<CTriMesh> CAgency::LoadSurface(std::string_view strName) const {
    std::unique_ptr<platform::File> pFile = OpenItem(strName, kAgencySRF);
    if (!pFile) return nullptr;
    auto pMesh = std::make_shared<CTriMesh>();
    // A missing item and one that cannot be read both answer null; a half-read mesh is not passed
    // on.
    if (!pMesh->Read(*pFile)) return nullptr;
    return pMesh;
}

bool CAgency::StoreSurface(std::string_view strName, CTriMesh& surface) const {
    if (strName.empty()) return false;
    // CreateItem empties an existing file before Write starts, so a failed Write does not leave
    // the former surface in place.
    std::unique_ptr<platform::File> pFile = CreateItem(kAgencyUser, strName, kAgencySRF);
    return pFile && surface.Write(*pFile);
}

bool CAgency::DeleteSurface(std::string_view strName) const {
    // Quiet: a failed removal shows no box. DeleteItem removes the first match of FindItemFile's
    // search, which goes on past the user's folder.
    return DeleteItem(strName, kAgencySRF, true);
}

// ---- sprites ----

int32_t CAgency::ListSprites(std::vector<std::string>& names) const {
    return ListItems(kAgencySPR, names, false);
}

std::shared_ptr<CSpriteSet> CAgency::LoadSprite(std::string_view strName) {
    // Asked once, so that the lookup and the later insertion agree even if a renderer is bound
    // while the file is being read.
    const bool bCache = !ScenePort()->RendererBound();
    if (bCache) {
        std::lock_guard lock(m_spriteMutex);
        auto it = m_sprites.find(std::string(strName));
        if (it != m_sprites.end()) return it->second;
    }
    // The lock is not held during the read, so one slow file does not block threads that want
    // other sprites.
    std::unique_ptr<platform::File> pFile = OpenItem(strName, kAgencySPR);
    if (!pFile) return nullptr;
    auto pSet = std::make_shared<CSpriteSet>();
    // Done after the file is open, so a missing sprite adds no atom; one whose contents fail to
    // read has already added its own.
    Symbols.Add(std::string(strName).c_str());
    if (!pSet->Read(*pFile)) return nullptr;
    if (!bCache) return pSet;
    std::lock_guard lock(m_spriteMutex);
    // Another thread may have read it meanwhile: the first one stays.
    auto [it, bNew] = m_sprites.emplace(std::string(strName), pSet);
    // This is the map's entry, not necessarily pSet, so that threads that loaded the same name at
    // once share one set.
    return it->second;
}

void CAgency::DropCachedSprite(std::string_view strName, const CSpriteSet* pKeep) {
    std::shared_ptr<CSpriteSet> pOld;
    {
        std::lock_guard lock(m_spriteMutex);
        auto it = m_sprites.find(std::string(strName));
        // The map holds no null sets, so a null pKeep drops whatever is cached under the name.
        // StoreSprite passes the set it writes, which may stay because it is what the file will
        // hold.
        if (it == m_sprites.end() || it->second.get() == pKeep) return;
        pOld = std::move(it->second);
        m_sprites.erase(it);
    }
    // Released outside the lock; holders of the set keep it until they let go.
}

bool CAgency::StoreSprite(std::string_view strName, const CSpriteSet& set) {
    // A name of 64 characters is still accepted, one of 65 is refused with a message and nothing
    // is written.
    if (strName.empty() || strName.size() > kSpriteNameMax) {
        ErrorStr(std::string(strName).c_str(), kStrSpriteName);
        return false;
    }
    // With a renderer bound the cache is left alone, as LoadSprite does not read it then.
    if (!ScenePort()->RendererBound()) DropCachedSprite(strName, &set);
    std::unique_ptr<platform::File> pFile = CreateItem(kAgencyUser, strName, kAgencySPR);
    return pFile && set.Write(*pFile);
}

void CAgency::UncacheSprite(const CSpriteSet* pSet) {
    if (!pSet) return;
    // Declared before the lock, so it is destroyed after it: a set whose last owner was the map is
    // freed with the mutex already released.
    std::shared_ptr<CSpriteSet> pOld;
    std::lock_guard lock(m_spriteMutex);
    // The caller has the set and not its name, so the map is searched by pointer. LoadSprite
    // enters each set under one name, so the first match is enough.
    for (auto it = m_sprites.begin(); it != m_sprites.end(); ++it) {
        if (it->second.get() != pSet) continue;
        pOld = std::move(it->second);
        m_sprites.erase(it);
        return;
    }
}

bool CAgency::DeleteSprite(std::string_view strName) {
    if (strName.empty()) return false;
    // Dropped first, whether or not a renderer is bound, so that the cache does not keep answering
    // for a deleted file. The result speaks only of the file.
    DropCachedSprite(strName, nullptr);
    return DeleteItem(strName, kAgencySPR, true);
}

size_t CAgency::CachedSpriteCount() const {
    // Reading the size needs the lock as well, since another thread may be changing the map.
    std::lock_guard lock(m_spriteMutex);
    return m_sprites.size();
}

// ---- textures ----

bool CAgency::GetTextureType(std::string_view strName, int32_t& nType) const {
    // The bitmap wins when both exist. Its extension is appended to the full name, so "a.jpg" is
    // first looked up with a second extension behind it.
    if (ItemExists(strName, kAgencyBMP)) {
        nType = kAgencyBMP;
        return true;
    }
    nType = kAgencyJPG;
    // Type 10 adds no extension, so "wall" is found here if a file is called just "wall".
    if (ItemExists(strName, kAgencyJPG)) return true;
    if (!EndsWithJpg(strName)) nType = kAgencyBMP;
    return false;
}

DIBHandle CAgency::LoadTextureDib(std::string_view strName) const {
    std::string strPath;
    // The name alone picks the format here; GetTextureType is not asked, so a ".JPG" name never
    // falls back to a bitmap.
    if (EndsWithJpg(strName)) {
        if (!FindItemFile(strPath, strName, kAgencyJPG)) return nullptr;
        return JpegFileToDIB16(strPath.c_str());
    }
    if (!FindItemFile(strPath, strName, kAgencyBMP)) return nullptr;
    DIBHandle hDIB = DIBLoad(strPath.c_str(), true);
    const uint8_t* p = hDIB.Lock();
    // An empty handle goes back as it is, and so does a picture that already has 16 bits; other
    // depths are converted, so callers get 16 bits from either format.
    if (!p || DIBBitCount(p) == 16) return hDIB;
    return DIBTo16(hDIB);
}

bool CAgency::StoreTextureDib(std::string_view strName, const DIBHandle& hDIB) const {
    uint8_t* p = hDIB.Lock();
    // WriteTexture copies as many row bytes as the header promises, so DIBHolds has to pass before
    // the pointers go there.
    if (!p || !DIBHolds(hDIB)) return false;
    return WriteTexture(strName, p, DIBBits(p));
}

// The file is written field by field: the 14-byte header, the 40-byte information header, the
// program palette for 8 bits, then the rows. 16-bit rows are stored without masks.
bool CAgency::WriteTexture(std::string_view strName, const uint8_t* pHeader,
                           const uint8_t* pBits) const {
    if (strName.empty() || !pHeader || !pBits) return false;
    // The depth is checked before the file is opened, so a refused picture leaves a stored one
    // untouched.
    const int nBits = DIBBitCount(pHeader);
    if (nBits != 8 && nBits != 16 && nBits != 24) {
        ErrorStr("???", kStrTextureDepth);
        return false;
    }
    CWaitCursor wait;
    const int32_t nWidth = DIBWidth(pHeader);
    const int32_t nHeight = DIBHeight(pHeader);
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, so 16 bytes for 15 bytes of colour.
    const uint32_t nRow = (uint32_t(nBits) * uint32_t(nWidth) + 31) / 32 * 4;
    const uint32_t nPalette = nBits == 8 ? 1024 : 0;
    // The rows begin at 54 for 16 and 24 bits and at 54 + 1024 = 1078 for 8 bits.
    const uint32_t nOffset = 14 + 40 + nPalette;
    // For 5 by 2 pixels of 24 bits this is 16 * 2 = 32, which makes the file 86 bytes long.
    const uint32_t nPixels = nRow * uint32_t(nHeight);

    CFieldWriter out;
    // Low byte first, this puts the letters "BM" at the start of the file.
    out.U16(0x4D42);
    out.U32(nOffset + nPixels);
    // Two reserved words, zero by the format.
    out.U16(0);
    out.U16(0);
    out.U32(nOffset);
    // The size of the information header, counted from this field on.
    out.U32(40);
    out.U32(uint32_t(nWidth));
    out.U32(uint32_t(nHeight));
    // The plane count, which the format fixes at 1.
    out.U16(1);
    out.U16(uint32_t(nBits));
    out.U32(0);  // uncompressed
    out.U32(nPixels);
    // Both resolution fields are left unset.
    out.U32(0);
    out.U32(0);
    // Colours used: 0 at the other depths means there is no table to count. The 0 after it marks
    // all colours as important.
    out.U32(nBits == 8 ? 256 : 0);
    out.U32(0);
    // Three colour bytes and a zero make 4 bytes an entry. The 1024 bytes counted in nOffset hold
    // only while ProgramPalette has 256 entries; another size would shift the rows away from the
    // offset written above.
    if (nBits == 8)
        for (const CPaletteTriple& c : ProgramPalette) {
            out.Bytes(c.data(), 3);
            out.Bytes("\0", 1);
        }
    // pBits must reach over nPixels bytes, padding included; the length comes from the header
    // alone.
    out.Bytes(pBits, nPixels);

    // System textures go to their letter folder and the rest to the user's folder, where
    // FindTexturePath looks for them.
    std::unique_ptr<platform::File> pFile =
        CreateItem(IsSystemName(strName) ? kAgencySystem : kAgencyUser, strName, kAgencyBMP);
    return pFile && WriteAll(*pFile, out.Data());
}

bool CAgency::RemoveItem(std::string_view strName, bool bQuiet) const {
    try {
        // Only the bitmap of that name is removed. The call is always quiet, so bQuiet decides
        // only whether an exception is reported.
        return DeleteItem(strName, kAgencyBMP, true);
    } catch (const std::exception&) {
        if (!bQuiet) ErrorStr(std::string(strName).c_str(), kStrRemoveTexture);
        return false;
    }
}

bool CAgency::FindTexturePath(std::string_view strName, std::string& strPath) const {
    if (!IsAgencyItemName(strName)) return false;
    if (!EndsWithJpg(strName)) {
        // Unlike FindItemFile, this search does not visit the CD art folder.
        if (FindIn(HostFolder(kAgencyUser, kAgencyBMP, strName), std::string(strName) + ".BMP",
                   strPath))
            return true;
        int32_t nMode = kAgencyUser;
        if (IsSystemName(strName) &&
            FindIn(HostFolder(kAgencySystem, kAgencyBMP, strName), std::string(strName) + ".BMP",
                   strPath))
            return true;
        // A system texture not yet stored gets the path in its letter folder, where WriteTexture
        // would create it.
        if (IsSystemName(strName)) nMode = kAgencySystem;
        // This is a path in Windows form, while the paths from FindIn are host paths, so a caller
        // can receive either.
        strPath = MakeItemPath(nMode, strName, kAgencyBMP);
        return true;
    }
    if (FindIn(HostFolder(kAgencyUser, kAgencyJPG, strName), strName, strPath)) return true;
    if (IsSystemName(strName) &&
        FindIn(HostFolder(kAgencySystem, kAgencyJPG, strName), strName, strPath))
        return true;
    // The paints come last. When this fails too, strPath keeps what the caller had in it.
    return FindIn(m_hostPaints, strName, strPath);
}

// ---- graphics descriptors ----

bool CAgency::LoadGraphDesc(std::string_view strOwner, std::string_view strPart,
                            PartLook& look) const {
    // The item name is joined and upper-cased: owner "Elf" and part "head" give "ELF@HEAD".
    std::unique_ptr<platform::File> pFile =
        OpenItem(MakeGraphDescName(strOwner, strPart), kAgencyGRD);
    return pFile && look.Read(*pFile);
}

bool CAgency::StoreGraphDesc(std::string_view strOwner, std::string_view strPart,
                             const PartLook& look) const {
    // Checked here because the joined name would pass: an empty owner gives "@HEAD", which
    // IsAgencyItemName accepts.
    if (strOwner.empty()) return false;
    std::unique_ptr<platform::File> pFile =
        CreateItem(kAgencyUser, MakeGraphDescName(strOwner, strPart), kAgencyGRD);
    return pFile && look.Write(*pFile);
}

bool CAgency::DeleteGraphDesc(std::string_view strOwner, std::string_view strPart) const {
    return DeleteItem(MakeGraphDescName(strOwner, strPart), kAgencyGRD, true);
}

bool CAgency::CopyGraphDescs(std::string_view strTemplate, std::string_view strNewOwner) const {
    std::string strName(strTemplate);
    // The shared pointer keeps the template alive through the loop below, whatever the cache does
    // meanwhile.
    std::shared_ptr<const CTemplate> pTemplate =
        TemplateCache::Get(Symbols.Add(strName.c_str()), strName.c_str());
    if (!pTemplate) return false;
    CWaitCursor wait;
    for (const TemplatePart& part : pTemplate->Arrays().parts) {
        std::string strPart = Symbols.Text(part.nName);
        // A fresh look for each part, so nothing of one part carries over to the next.
        PartLook look;
        // Parts without a readable descriptor are skipped and a failed store is not counted: true
        // means that the template was found, not that each part was copied.
        if (LoadGraphDesc(strTemplate, strPart, look)) StoreGraphDesc(strNewOwner, strPart, look);
    }
    return true;
}

// ---- outfits ----

int32_t CAgency::ListTemplateOutfits(std::string_view strTemplate,
                                     std::vector<std::string>& outfits, bool bSkipSystem) const {
    outfits.clear();
    std::optional<std::vector<uint16_t>> templates = StoreTemplates();
    // With a store open, a template it does not list has no outfits, even if files of that name
    // exist.
    if (templates && !InList(*templates, strTemplate)) return 0;
    std::vector<std::string> names;
    ListItems(kAgencyOUT, names, bSkipSystem);
    int32_t nCount = 0;
    for (const std::string& strName : names) {
        // Counts the items gone through, not the matches: with ELF@A, ELF@B and ORC@C, asking for
        // "elf" fills two outfits and returns 3.
        ++nCount;
        size_t nAt = strName.find('@');
        if (nAt == std::string::npos) return 0;
        // Split at the first "@", so "ELF@A@B" is outfit "A@B" of template "ELF".
        if (platform::AnsiCompareNoCase(std::string_view(strName).substr(0, nAt), strTemplate) == 0)
            outfits.push_back(strName.substr(nAt + 1));
    }
    return nCount;
}

int32_t CAgency::ListAllOutfits(std::vector<std::string>& templates,
                                std::vector<std::string>& outfits, bool bSkipSystem) const {
    templates.clear();
    outfits.clear();
    std::optional<std::vector<uint16_t>> known = StoreTemplates();
    std::vector<std::string> names;
    ListItems(kAgencyOUT, names, bSkipSystem);
    for (const std::string& strName : names) {
        size_t nAt = strName.find('@');
        if (nAt == std::string::npos) return 0;
        std::string strTemplate = strName.substr(0, nAt);
        // Without an open store each template passes.
        if (known && !InList(*known, strTemplate)) continue;
        // The two lists grow together: templates[i] is the owner of outfits[i].
        templates.push_back(strTemplate);
        outfits.push_back(strName.substr(nAt + 1));
    }
    return int32_t(outfits.size());
}

bool CAgency::ReadOutfitTexts(std::string_view strTemplate, std::string_view strOutfit,
                              std::string& strText1, size_t nSize1, std::string* pText2,
                              size_t nSize2) const {
    std::unique_ptr<platform::File> pFile = OpenItem(MakeOutfitName(strTemplate, strOutfit), kAgencyOUT);
    if (!pFile) return false;
    // The file closes with its object on every path.
    try {
        auto readText = [&](std::string& strText, size_t nSize) {
            int32_t nLength = 0;
            // The length must stay below nSize, as for a buffer with a closing zero: size 64 takes
            // up to 63 characters. Checking first also keeps a damaged length from asking for a
            // huge string.
            if (!ReadI32(*pFile, nLength) || nLength < 0 || size_t(nLength) >= nSize) return false;
            std::string strRead(size_t(nLength), '\0');
            if (pFile->Read(strRead.data(), strRead.size()) != strRead.size()) return false;
            // Handed over only when read in full, so a text cut short leaves the caller's string
            // alone.
            strText = std::move(strRead);
            return true;
        };
        int32_t nCount = 0;
        if (!ReadI32(*pFile, nCount) || nCount < 0) return false;
        // Widened to 64 bits first, so that a large count cannot wrap the product and slip past
        // the length check.
        uint64_t nSkip = uint64_t(nCount) * kPartLookSize;
        // The 4 is the count field already read: looks and count together must fit in the file, or
        // the seek would land beyond its end.
        if (nSkip + 4 > pFile->GetLength()) return false;
        pFile->Seek(int64_t(nSkip), platform::File::current);
        // A failure in the second text still returns false, but strText1 has been replaced by
        // then.
        if (!readText(strText1, nSize1)) return false;
        if (pText2 && !readText(*pText2, nSize2)) return false;
        return true;
    } catch (const platform::FileException&) {
        return false;
    }
}

bool CAgency::OutfitExists(std::string_view strTemplate, std::string_view strOutfit) const {
    return ItemExists(MakeOutfitName(strTemplate, strOutfit), kAgencyOUT);
}

bool CAgency::ReadOutfitParts(std::string_view strTemplate, std::string_view strOutfit,
                              std::vector<PartLook>& looks, size_t nCount) const {
    std::unique_ptr<platform::File> pFile = OpenOutfit(strTemplate, strOutfit);
    // A missing outfit is answered without a message; a wrong or unreadable part count is reported
    // below.
    if (!pFile) return false;
    int32_t nStored = -1;
    bool bCount = false;
    try {
        // The stored count must equal the caller's. If the read throws, bCount stays false and the
        // same message follows.
        bCount = ReadI32(*pFile, nStored) && nStored >= 0 && size_t(nStored) == nCount;
    } catch (const platform::FileException&) {
    }
    if (!bCount) {
        ErrorStr2(std::string(strTemplate).c_str(), std::string(strOutfit).c_str(),
                  kStrOutfitParts);
        return false;
    }
    // Read into a list of its own, so looks keeps its former contents when a later part fails.
    std::vector<PartLook> read(nCount);
    for (PartLook& look : read)
        if (!look.Read(*pFile)) return false;
    looks = std::move(read);
    return true;
}

std::unique_ptr<platform::File> CAgency::OpenOutfit(std::string_view strTemplate,
                                                    std::string_view strOutfit) const {
    return OpenItem(MakeOutfitName(strTemplate, strOutfit), kAgencyOUT);
}

bool CAgency::WriteOutfit(std::string_view strTemplate, std::string_view strOutfit,
                          const std::vector<PartLook>& looks, std::string_view strText1,
                          std::string_view strText2) const {
    std::unique_ptr<platform::File> pFile =
        CreateItem(kAgencyUser, MakeOutfitName(strTemplate, strOutfit), kAgencyOUT);
    if (!pFile || looks.empty()) return false;
    // The first text travels as the picture, the second as the comment.
    COutfitItem item;
    item.m_looks = looks;
    item.m_strPicture = strText1;
    item.m_strComment = strText2;
    return WriteOutfitItem(*pFile, item) != 0;
}

// ---- rooms ----

bool CAgency::RoomExists(std::string_view strName) const { return ItemExists(strName, kAgencyROM); }

int32_t CAgency::ListRooms(std::vector<std::string>& names) const {
    return ListItems(kAgencyROM, names, false);
}

int CAgency::LoadRoom(std::string_view strName, CRoom& room, bool* pbFound) {
    std::unique_ptr<platform::File> pFile = OpenItem(strName, kAgencyROM);
    // Set on both outcomes, so RoomFound tells of the latest load or header read, whichever room
    // that was for.
    m_bRoomFound = pFile != nullptr;
    if (pbFound) *pbFound = pFile != nullptr;
    // The room takes the name even when its file is missing.
    room.m_strName = strName;
    if (!pFile) return 0;
    return room.Read(*pFile);
}

int CAgency::ReadRoomHeader(std::string_view strName, uint32_t& atomInit, uint32_t& atomExit) {
    std::unique_ptr<platform::File> pFile = OpenItem(strName, kAgencyROM);
    // Shares the flag with LoadRoom. For a missing room both atoms keep the caller's values.
    m_bRoomFound = pFile != nullptr;
    if (!pFile) return 0;
    return CRoom::ReadHeader(*pFile, atomInit, atomExit);
}

bool CAgency::StoreRoom(std::string_view strName, CRoom& room, const CRoomFileLists& lists) const {
    std::unique_ptr<platform::File> pFile = CreateItem(kAgencyUser, strName, kAgencyROM);
    if (!pFile) return false;
    try {
        room.Write(*pFile, lists);
    } catch (const std::exception&) {
        DebugLogText("C StoreRoom\n");
    }
    room.m_bModified = 0;
    return true;
}

bool CAgency::DeleteRoom(std::string_view strName) const {
    return DeleteItem(strName, kAgencyROM, true);
}

// ---- space records ----

bool CAgency::SpaceRecordExistsByGUID(const platform::GUID& guid) const {
    char szGuid[64] = {};
    GUIDToString(guid, szGuid);
    // A space record is stored under the text of its GUID, not under the space's name.
    return ItemExists(szGuid, kAgencySPC);
}

bool CAgency::SpaceRecordExists(std::string_view strSpace) const {
    // If the port gives an empty text the answer is false, since an empty string is no item name.
    return ItemExists(SpacesPort()->SpaceGuidText(std::string(strSpace)), kAgencySPC);
}

bool CAgency::HasSpaceRecord(uint32_t nNameAtom) const {
    // Atom 0 means no name, so the port is not asked and the answer is false.
    const std::string strGuid = nNameAtom ? SpacesPort()->SpaceGuidText(Symbols.Text(nNameAtom))
                                          : std::string();
    return !strGuid.empty() && ItemExists(strGuid, kAgencySPC);
}

std::string CAgency::GetSpaceRecordPath(std::string_view strSpace) const {
    // Only builds the path; the file need not exist. With a user profile active it lies in that
    // user's folder below USER_SPC, and an empty GUID text gives an empty path.
    return MakeItemPath(kAgencyUser, SpacesPort()->SpaceGuidText(std::string(strSpace)),
                        kAgencySPC);
}

bool CAgency::DeleteSpaceRecord(std::string_view strSpace) const {
    return DeleteItem(SpacesPort()->SpaceGuidText(std::string(strSpace)), kAgencySPC, true);
}
