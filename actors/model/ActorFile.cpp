/*
 * Builds actors either from an actor file on disk or from a creation-info block, and packs such a
 * file into a block. Both ways run in the same order: soul atom, compiled template, actor, house,
 * then the parts. With a file the actors port builds the parts at once; with a block the
 * description keeps sub-part records, and a part is built when its files are in the cache. Missing
 * files are requested from the peer, and an arrival runs the rebuild again until no part is
 * pending. Template texts from both ways get names from one shared counter.
 */
#include "actors/model/ActorFile.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorGD.h"
#include "actors/model/PartMesh.h"
#include "actors/model/SubPartRecord.h"
#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/model/WrapWeights.h"
#include "actors/model/assembly/AsmContainer.h"
#include "base/content/SharedBuffers.h"
#include "base/content/Store.h"
#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/SpacesPort.h"
#include "scene/ResCache.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/plugin/RendererBinding.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/SourceText.h"
#include "script/runtime/AtomTable.h"

namespace {

// Holds the number the next dynamic template gets, so the first one is __tdyn0. It is atomic, so
// two callers cannot draw the same number.
std::atomic<int32_t> g_nDynamicTemplate{0};

// Little-endian whatever the host's byte order: bytes 01 02 00 00 give 0x0201, which is 513. The
// offset is not checked here, so the caller must have made sure that four bytes follow it.
uint32_t Word(std::span<const uint8_t> bytes, size_t nOffset) {
    const uint8_t* p = bytes.data() + nOffset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Writes the low byte first, the order in which Word reads.
void PutWord(std::vector<uint8_t>& out, uint32_t n) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
}

uint32_t MaleAtom() { return Symbols.Add("Male"); }

// An empty name gives 0 and adds nothing to the atom table.
uint32_t AtomOrZero(const char* psz) { return *psz ? Symbols.Add(psz) : 0; }

// The soul's atom when a CLASS "Soul" + name is stored, else "Male".
uint32_t SoulIfClassStored(const std::string& strName) {
    if (strName.empty()) return MaleAtom();
    uint32_t nAtom = Symbols.Add(strName.c_str());
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    // For the name Guard the class looked up is SoulGuard. No store, no atom for that class name,
    // or no class source under it each end in "Male".
    uint32_t nClass = Symbols.Find(("Soul" + strName).c_str());
    if (pStore && nClass && pStore->IsSource(kSourceClass, nClass, nullptr)) return nAtom;
    return MaleAtom();
}

// The entry's bytes as the block carries them: zlib, packing an entry stored raw, so that the
// peer can always inflate what it gets. False when the entry cannot be read; its sizes were
// checked against the file (CStore::EntrySizesHold) before.
bool PackedEntry(CStore& store, const StoreEntry* pEntry, std::vector<uint8_t>& out) {
    uint32_t nStored = ms::GetEntryStoredSize(pEntry);
    if (pEntry->nFlags & kStoreCompressed) {
        // An entry that is already compressed is copied as it lies in the file, without inflating
        // it; an empty one succeeds without a read.
        out.resize(nStored);
        return nStored == 0 || store.ReadRaw(pEntry, out.data(), nStored) == nStored;
    }
    std::vector<uint8_t> plain(pEntry->nSize);
    if (!plain.empty() && store.Read(pEntry, plain.data(), pEntry->nSize) != pEntry->nSize)
        return false;
    // compressBound gives the worst case, so the buffer is large enough even when the data does
    // not shrink. compress2 then replaces nPacked with the true length, and the second resize cuts
    // the unused tail, which would otherwise be counted in the block's length word.
    uLongf nPacked = compressBound(uLong(plain.size()));
    out.resize(nPacked);
    if (compress2(out.data(), &nPacked, plain.data(), uLong(plain.size()), Z_BEST_COMPRESSION) !=
        Z_OK)
        return false;
    out.resize(nPacked);
    return true;
}

}  // namespace

// ---- creation-info blocks ----

std::optional<CCreationInfo> ReadCreationInfo(std::span<const uint8_t> block) {
    // The seven fixed words take 28 bytes, so the first reads below stay inside the block even
    // when it carries nothing else.
    if (block.size() < kCreationInfoHead) return std::nullopt;
    CCreationInfo info;
    info.m_dwFlags = Word(block, 4);
    // Offsets and lengths are 64-bit, so a length near 4 GiB added to an offset cannot wrap round
    // and pass the checks. The word at offset 0 is not read.
    uint64_t nOffset = 8;
    uint64_t c1 = Word(block, nOffset);
    info.m_nOutfitSize = Word(block, nOffset + 4);
    nOffset += 8;
    // The head's three pairs of words and the soul size must fit after the outfit bytes.
    if (nOffset + c1 + 12 > block.size()) return std::nullopt;
    info.m_outfit = block.subspan(size_t(nOffset), size_t(c1));
    nOffset += c1;
    uint64_t c2 = Word(block, size_t(nOffset));
    info.m_nTemplateSize = Word(block, size_t(nOffset) + 4);
    nOffset += 8;
    // Only the soul's length word must still fit after the template bytes; the soul itself is
    // covered by the exact sum below.
    if (nOffset + c2 + 4 > block.size()) return std::nullopt;
    info.m_template = block.subspan(size_t(nOffset), size_t(c2));
    nOffset += c2;
    uint64_t s = Word(block, size_t(nOffset));
    nOffset += 4;
    // The lengths must use up the block exactly: with 100 outfit bytes, 50 template bytes and a
    // soul of 5 the block has 28 + 100 + 50 + 5 = 183 bytes, and one of 184 is refused.
    if (kCreationInfoHead + c1 + c2 + s != block.size()) return std::nullopt;
    // These are the inflated sizes the block declares. They are bounded here because CRT and CGD2
    // lease buffers of these sizes without an upper check of their own.
    if (info.m_nOutfitSize > kCreationInfoMaxOutfit ||
        info.m_nTemplateSize >= kCreationInfoMaxTemplate)
        return std::nullopt;
    if (s == 0 || s > kCreationInfoMaxSoul) return std::nullopt;
    std::span<const uint8_t> soul = block.subspan(size_t(nOffset), size_t(s));
    // The soul's text ends at its first NUL, and bytes after that are dropped.
    auto itEnd = std::find(soul.begin(), soul.end(), uint8_t(0));
    if (itEnd == soul.end()) return std::nullopt;
    info.m_strSoul.assign(soul.begin(), itEnd);
    return info;
}

bool InflateExact(std::span<const uint8_t> packed, std::span<uint8_t> out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    // One byte beyond the expected size shows a stream that is longer than it says.
    std::vector<uint8_t> spill(1);
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = uInt(packed.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    // An empty out skips the first call, so the stream is judged by the spare byte alone and must
    // end without any output.
    int nResult = out.empty() ? Z_OK : inflate(&z, Z_FINISH);
    // A full out does not yet mean that the stream has ended, so it gets one more call. With 10
    // bytes expected, a stream of 10 ends there and leaves the spare byte free, while a stream of
    // 11 fills it and fails.
    if (nResult != Z_STREAM_END && z.avail_out == 0) {
        z.next_out = spill.data();
        z.avail_out = 1;
        nResult = inflate(&z, Z_FINISH);
        if (z.avail_out == 0) nResult = Z_DATA_ERROR;
    }
    uLong nOut = z.total_out;
    inflateEnd(&z);
    // Both conditions are needed: a stream that ends early is complete in itself but leaves out
    // partly filled.
    return nResult == Z_STREAM_END && nOut == out.size();
}

// ---- dynamic templates ----

bool IsPlainTemplateText(std::string_view text) {
    // Takes one line at a time off the front of the text. A last line without a newline is tested
    // too, since substr with npos takes all that is left.
    while (!text.empty()) {
        size_t nEnd = text.find('\n');
        std::string_view line = text.substr(0, nEnd);
        // Lines ending in CR LF are judged without the CR, so the header scan sees the same line
        // as with a plain LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        CEntityHeader header;
        if (ScanSourceHeaderLine(line, header)) return false;
        // Leading blanks and tabs do not hide a command line: four dashes after two spaces are
        // refused, while dashes after other text pass.
        size_t nFirst = line.find_first_not_of(" \t");
        if (nFirst != std::string_view::npos && line.substr(nFirst).starts_with("----"))
            return false;
        if (nEnd == std::string_view::npos) break;
        text.remove_prefix(nEnd + 1);
    }
    return true;
}

int32_t NextDynamicTemplateNumber() { return g_nDynamicTemplate.load(); }

// The text goes straight into the source store as one template: an import would take entity
// headers and command lines from it, and the text comes from another user's file or a peer.
std::shared_ptr<const CTemplate> TemplateFromText(std::string_view text, const char* pszWho) {
    if (!IsPlainTemplateText(text)) {
        DebugLogF("F TPL not plain '%s'\n", pszWho);
        return nullptr;
    }
    // The number is drawn only after the text has passed the test. It stays used when storing or
    // compiling fails, so numbers can be skipped.
    std::string strName = "__tdyn" + std::to_string(g_nDynamicTemplate.fetch_add(1));
    std::string strText = "TEMPLATE " + strName + "\r\n";
    // The text is copied behind a head line made here, so the caller's buffer is needed only until
    // this function returns.
    strText.append(text);
    strText += "\r\n";
    if (!StoreSourceLocked(kSourceTemplate, strName.c_str(), nullptr, strText.c_str(),
                           int32_t(strText.size())))
        return nullptr;
    return TemplateCache::Get(0, strName.c_str());
}

uint32_t SoulFromActorFile(CStore& container) {
    const StoreEntry* pEntry = container.Find(kActorSoulEntry);
    uint32_t nSize = ms::GetEntrySize(pEntry);
    // The size is checked before it sets the length of the buffer.
    if (nSize < 1 || nSize > kCreationInfoMaxSoul) return MaleAtom();
    // The extra zero byte ends the text even when the entry holds no NUL of its own.
    std::vector<char> text(nSize + 1, '\0');
    if (container.Read(pEntry, text.data(), nSize) != nSize) return MaleAtom();
    return SoulIfClassStored(text.data());
}

std::shared_ptr<const CTemplate> TemplateFromActorFile(CStore& container) {
    const StoreEntry* pEntry = container.Find(kActorTemplateEntry);
    if (!pEntry) return nullptr;
    uint32_t nSize = ms::GetEntrySize(pEntry);
    // Refused before the lease, so a declared size cannot ask for more than a template may have. A
    // size of 0 is let through and gives an empty template text.
    if (nSize >= kCreationInfoMaxTemplate) return nullptr;
    CSharedBufferLease buffer(CSharedBufferLease::kLoad, nSize);
    if (!buffer.Data()) return nullptr;
    if (nSize && container.Read(pEntry, buffer.Data(), nSize) != nSize) return nullptr;
    return TemplateFromText(std::string_view(reinterpret_cast<const char*>(buffer.Data()), nSize),
                            container.Path().c_str());
}

// ---- actors from actor files ----

namespace {

// A missing soul falls back to "Male", but without a template there is nothing to create the actor
// from. After a failure past that point the local shared pointer is dropped, so the caller gets
// null and not a half-built actor.
std::shared_ptr<CActor> ActorFromFile(CActorDesc& desc) {
    const char* pszPath = desc.m_strPath.c_str();
    CStore store;
    int32_t nOpen = store.Open(pszPath);
    if (nOpen == E_ACCESSDENIED) {
        DebugLogF("NF .a '%s'\n", pszPath);
        return nullptr;
    }
    if (nOpen != 0) {
        DebugLogF("F mso '%s'\n", pszPath);
        return nullptr;
    }
    if (store.Kind() != kStoreActor) {
        DebugLogF("F ms '%s' not .a (%d)\n", pszPath, store.Kind());
        return nullptr;
    }
    uint32_t nSoul = SoulFromActorFile(store);
    if (!nSoul) {
        DebugLogF("F ms '%s' no soul\n", pszPath);
        nSoul = MaleAtom();
    }
    std::shared_ptr<const CTemplate> pTemplate = TemplateFromActorFile(store);
    if (!pTemplate) {
        DebugLogF("F ms '%s' tpl\n", pszPath);
        return nullptr;
    }
    std::shared_ptr<CActor> pActor;
    if (!pTemplate->CreateActor(pActor, Symbols.Add(desc.m_szNickname), nSoul) || !pActor) {
        DebugLogF("F ms '%s' ins\n", pszPath);
        return nullptr;
    }
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    pPort->ActorSetHouse(pActor.get(), AtomOrZero(desc.m_szHouse));
    // The build takes the open store, so Close must come after it.
    if (!pPort->ActorBuildFromActorFile(pActor.get(), store)) {
        DebugLogF("F ms '%s' bld\n", pszPath);
        return nullptr;
    }
    store.Close();
    return pActor;
}

}  // namespace

std::shared_ptr<CActor> CActorDesc::MakeFromActorFile(CActorDesc& desc) {
    try {
        // Only a failed allocation is caught here; other exceptions go on to the caller.
        return ActorFromFile(desc);
    } catch (const std::bad_alloc&) {
        // Another user's file may ask for more than there is: the description falls back.
        DebugLogF("C ms '%s' no memory\n", desc.m_strPath.c_str());
        return nullptr;
    }
}

int AD::ERCI(CActorDesc& desc, CActor* pActor) {
    // An existing block is kept as it is, even if the file behind it has changed since.
    if (!(desc.m_dwFlags & kActorDescFileBased) || !desc.m_creationInfo.empty()) return 1;
    if (desc.m_strPath.empty()) return 0;
    const char* pszPath = desc.m_strPath.c_str();
    // The owner's actor file may come from another user's package: a size it declares is
    // believed only within the file and the store's bound, and a failed allocation ends this
    // block, not the program.
    try {
        CStore store;
        if (store.Open(pszPath) != 0) {
            DebugLogF("F AD::ERCI O %s\n", pszPath);
            return 0;
        }
        const StoreEntry* entries[3] = {};
        // The order is fixed: index 0 is the outfit, 1 the template and 2 the soul, and the code
        // below picks the entries by these numbers.
        const char* names[3] = {kActorOutfit2XEntry, kActorTemplateEntry, kActorSoulEntry};
        for (size_t i = 0; i < 3; ++i) {
            entries[i] = store.Find(names[i]);
            if (entries[i]) continue;
            DebugLogF("NF AD::ERCI %s in %s\n", names[i], pszPath);
            return 0;
        }
        // All three entries are checked before the first buffer is sized from one of them.
        for (size_t i = 0; i < 3; ++i)
            if (!store.EntrySizesHold(entries[i])) {
                DebugLogF("F AD::ERCI actor file %s damaged: %s claims %u bytes, %u stored\n",
                          pszPath, names[i], unsigned(ms::GetEntrySize(entries[i])),
                          unsigned(ms::GetEntryStoredSize(entries[i])));
                return 0;
            }
        std::vector<uint8_t> outfit, tpl;
        std::vector<uint8_t> soul(ms::GetEntrySize(entries[2]));
        if (!PackedEntry(store, entries[0], outfit) || !PackedEntry(store, entries[1], tpl) ||
            (!soul.empty() &&
             store.Read(entries[2], soul.data(), uint32_t(soul.size())) != soul.size())) {
            DebugLogF("F AD::ERCI O %s\n", pszPath);
            return 0;
        }
        std::vector<uint8_t> block;
        block.reserve(kCreationInfoHead + outfit.size() + tpl.size() + soul.size());
        // The layout must match ReadCreationInfo word for word: a zero word, the flags, then
        // packed length, inflated size and bytes for the outfit and again for the template, and
        // last the length and bytes of the soul. The soul is carried uncompressed and so has one
        // length only.
        PutWord(block, 0);
        PutWord(block, pActor && ActorsPort()->ActorIsFemale(pActor) ? 1u : 0u);
        PutWord(block, uint32_t(outfit.size()));
        PutWord(block, ms::GetEntrySize(entries[0]));
        block.insert(block.end(), outfit.begin(), outfit.end());
        PutWord(block, uint32_t(tpl.size()));
        PutWord(block, ms::GetEntrySize(entries[1]));
        block.insert(block.end(), tpl.begin(), tpl.end());
        PutWord(block, uint32_t(soul.size()));
        block.insert(block.end(), soul.begin(), soul.end());
        // Assigned only when complete, so a failure on the way leaves the description without a
        // block and a later call can try again.
        desc.m_creationInfo = std::move(block);
        store.Close();
        return 1;
    } catch (const std::exception& e) {
        DebugLogF("C AD::ERCI %s: %s\n", pszPath, e.what());
        return 0;
    }
}

// ---- actors from creation-info blocks ----

uint32_t AD::CRSA(const CActorDesc& desc) {
    if (desc.m_creationInfo.empty()) return MaleAtom();
    std::optional<CCreationInfo> info = ReadCreationInfo(desc.m_creationInfo);
    if (!info) {
        DebugLogF("C AD::CRSA %s\n", desc.m_szNickname);
        return MaleAtom();
    }
    return SoulIfClassStored(info->m_strSoul);
}

std::shared_ptr<const CTemplate> AD::CRT(const CActorDesc& desc) {
    if (desc.m_creationInfo.empty()) return nullptr;
    std::optional<CCreationInfo> info = ReadCreationInfo(desc.m_creationInfo);
    if (!info) return nullptr;
    CSharedBufferLease buffer(CSharedBufferLease::kLoad, info->m_nTemplateSize);
    if (!buffer.Data()) return nullptr;
    std::span<uint8_t> out(buffer.Data(), info->m_nTemplateSize);
    // The text must have exactly the declared length. A shorter one would leave bytes at the end
    // of the buffer that are not part of the template.
    if (!InflateExact(info->m_template, out)) {
        DebugLogF("C AD::CRT %s\n", desc.m_szNickname);
        return nullptr;
    }
    return TemplateFromText(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()),
                            desc.m_szNickname);
}

int AD::CGD2(CActorDesc& desc) {
    if (desc.m_creationInfo.empty()) return 0;
    std::optional<CCreationInfo> info = ReadCreationInfo(desc.m_creationInfo);
    // The outfit opens with a record count of four bytes, so a shorter one cannot be read.
    if (!info || info->m_nOutfitSize < 4) return 0;
    CSharedBufferLease buffer(CSharedBufferLease::kLoad, info->m_nOutfitSize);
    if (!buffer.Data()) return 0;
    std::span<uint8_t> out(buffer.Data(), info->m_nOutfitSize);
    if (!InflateExact(info->m_outfit, out)) {
        DebugLogF("C AD::CGD2 %s\n", desc.m_szNickname);
        return 0;
    }
    // Read as signed: a count of 0x80000000 or more comes out negative and is refused like 0.
    int32_t nCount = int32_t(Word(out, 0));
    if (nCount <= 0) return 0;
    std::span<const uint8_t> rest = std::span<const uint8_t>(out).subspan(4);
    // Records are read one at a time, so a count past the bytes allocates nothing large.
    std::vector<std::shared_ptr<SubPartMesh>> records;
    for (int32_t i = 0; i < nCount; ++i) {
        auto pRecord = std::make_shared<SubPartMesh>();
        // Receives the length of the record just read. Zero would make the next round read the
        // same bytes again, and more than rest holds would break subspan, so both end the reading.
        size_t nUsed = 0;
        if (rest.empty() || !pRecord->ReadWithIdentities(rest, nUsed) || nUsed == 0 ||
            nUsed > rest.size()) {
            DebugLogF("C AD::CGD2 %s\n", desc.m_szNickname);
            return 0;
        }
        rest = rest.subspan(nUsed);
        records.push_back(std::move(pRecord));
    }
    // Moved in only after the last record was read, so a failure leaves the description's earlier
    // records in place. Records and built flags must keep the same length, since both are indexed
    // by part number.
    desc.m_partRecords = std::move(records);
    desc.m_partBuilt.assign(desc.m_partRecords.size(), false);
    return 1;
}

std::shared_ptr<CActor> CActorDesc::MakeFromPackage(CActorDesc& desc) {
    const char* pszNick = desc.m_szNickname;
    uint32_t nSoul = AD::CRSA(desc);
    if (!nSoul) {
        DebugLogF("F ms R '%s' no soul\n", pszNick);
        nSoul = MaleAtom();
    }
    std::shared_ptr<const CTemplate> pTemplate = AD::CRT(desc);
    if (!pTemplate) {
        DebugLogF("F ms R '%s' tpl\n", pszNick);
        return nullptr;
    }
    std::shared_ptr<CActor> pActor;
    if (!pTemplate->CreateActor(pActor, Symbols.Add(pszNick), nSoul) || !pActor) {
        DebugLogF("F ms R '%s' ins\n", pszNick);
        return nullptr;
    }
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    pPort->ActorSetHouse(pActor.get(), AtomOrZero(desc.m_szHouse));
    if (!AD::CGD2(desc)) {
        DebugLogF("F ms R '%s' gd2\n", pszNick);
        return nullptr;
    }
    // Record i belongs to template part i, so the counts must agree: 15 records for a template of
    // 16 parts give no actor at all.
    int32_t nParts = int32_t(pTemplate->PartCount());
    if (desc.m_partRecords.size() != size_t(nParts)) {
        DebugLogF("F ms R '%s' %d != %d\n", pszNick, int(desc.m_partRecords.size()), nParts);
        desc.m_partRecords.clear();
        desc.m_partBuilt.clear();
        return nullptr;
    }
    // This takes no ownership; the returned shared pointer does. RRSP gives up while it is null,
    // so it must be set before the rebuild.
    desc.m_pBuiltActor = pActor.get();
    // The graphics array must exist before the rebuild, because RRSP builds into the slot with the
    // part's number. The actor is returned without waiting for files that are still missing.
    pPort->ActorNewPartGraphics(pActor.get(), nParts);
    desc.RebuildSubParts(true);
    return pActor;
}

// ---- pending part graphics ----

int AD::RRSP(CActorDesc& desc, int32_t nPart, bool bRequest) {
    try {
        CActor* pActor = desc.m_pBuiltActor;
        if (!pActor || nPart < 0 || size_t(nPart) >= desc.m_partRecords.size()) return 0;
        SubPartMesh& rec = *desc.m_partRecords[size_t(nPart)];
        // An empty identity names no file: nothing to wait for.
        auto present = [](const SubPartIdentity& id) {
            return !id[0] || IsInRemoteCache(id.data());
        };
        // The pointers lead into rec, so the part records must not change while this list is in
        // use.
        std::vector<std::pair<const char*, int32_t>> missing;
        if (!present(rec.m_surfaceId)) missing.push_back({rec.m_surfaceId.data(), kAsmItemSurface});
        bool bTexture = present(rec.m_textureId);
        if (!bTexture) missing.push_back({rec.m_textureId.data(), kAsmItemTexture});
        // Without a request one missing file is enough to stop the build, so the decorations are
        // not looked up when the texture is absent. With a request every missing file must be
        // collected now, because the rebuild after an arrival asks for nothing.
        if (bTexture || bRequest)
            for (const SubPartDecoration& d : rec.m_decorations)
                if (!present(d.identity)) missing.push_back({d.identity.data(), kAsmItemComponent});
        if (bRequest)
            for (const auto& [pszId, nKind] : missing)
                desc.RequestFile(pszId, nKind, false, nullptr);

        int nResult = 0;
        std::shared_ptr<IActorsPort> pPort = ActorsPort();
        std::span<ActorGD> parts = pPort->ActorPartGraphics(pActor);
        const CActorTemplates* pTemplates = pPort->ActorTemplates(pActor);
        // Besides the files, the build needs a graphics slot for the part and a current template;
        // if either is absent, the part stays pending.
        if (missing.empty() && size_t(nPart) < parts.size() && pTemplates &&
            pTemplates->m_pCurrent) {
            int nWrap = 0;
            (RendererPlugin() ? BuildSubPartMeshPlain : BuildSubPartMeshChunked)(
                true, pActor, *pTemplates->m_pCurrent, nPart, parts[size_t(nPart)], rec, nullptr,
                nWrap);
            pPort->ActorMarkChanged(pActor);
            pPort->ActorUpdateParts(pActor, true, true);
            if (CScene* pScene = TheScene()) pScene->Render(0);
            // Set after the build and the redraw, so an exception in either leaves the part
            // pending and the next rebuild tries it again.
            desc.m_partBuilt[size_t(nPart)] = true;
            nResult = 1;
        } else if (bRequest) {
            (RendererPlugin() ? BuildSubPartPlaceholderPlain : BuildSubPartPlaceholderChunked)(
                pActor, nPart);
        }
        // When files are being requested, RebuildSubParts makes this call once after its loop
        // instead.
        if (!bRequest) AMCI(pActor, true);
        return nResult;
    } catch (...) {
        // One failing part must not stop the others: the loop in RebuildSubParts takes the 0 as
        // not built and goes on.
        DebugLogF("C AD::RRSP %s %d\n", desc.m_szNickname, nPart);
        return 0;
    }
}

int CActorDesc::RebuildSubParts(bool bRequest) {
    if (m_partRecords.empty() || !m_pBuiltActor) return 1;
    // Keeps the flags already set and adds false for parts that have none.
    m_partBuilt.resize(m_partRecords.size(), false);
    bool bAll = true;
    // Built parts are skipped: with the flags true, false, true only part 1 is tried.
    for (size_t i = 0; i < m_partRecords.size(); ++i)
        if (!m_partBuilt[i] && !AD::RRSP(*this, int32_t(i), bRequest)) bAll = false;
    CActor* pActor = m_pBuiltActor;
    // Once the lists are empty, later calls return at the top and leave the finished actor alone.
    // While one part is pending all records stay, since a record's index is its part number.
    if (bAll) {
        m_partRecords.clear();
        m_partBuilt.clear();
    }
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    pPort->ActorClearBuildFlags(pActor);
    if (bRequest) AMCI(pActor, true);
    pPort->ActorSetVisible(pActor, true, true);
    return 1;
}

// The pointer leads into m_requests and can go stale when a request is added or removed.
const CActorFileRequest* CActorDesc::FindRequest(const std::string& strFile) const {
    auto it = std::find_if(m_requests.begin(), m_requests.end(),
                           [&](const CActorFileRequest& r) { return r.m_strFile == strFile; });
    return it == m_requests.end() ? nullptr : &*it;
}

int CActorDesc::RequestFile(const std::string& strFile, int32_t nKind, bool bRenew,
                            void* pConnection) {
    // A file wanted by several parts is asked for once; the repeated request counts as success.
    if (!bRenew && FindRequest(strFile)) return 1;
    std::shared_ptr<IPeerPort> pPeer = PeerPort();
    bool bSent = false;
    // A given connection comes first. Without one, the request goes out through the visit in
    // progress, or else to the visitor found by the description's m_dwIPAddr; if there is no such
    // visitor, nothing is sent or noted.
    if (pConnection) {
        bSent = pPeer->RequestPeerFileOn(pConnection, nKind, strFile, kReceiveActorPart, this);
    } else if (pPeer->Visiting()) {
        bSent = pPeer->RequestPeerFile(nKind, strFile, kReceiveActorPart, this);
    } else {
        void* pVisitor = SpacesPort()->FindVisitor(m_dwIPAddr);
        if (!pVisitor) return 0;
        bSent = pPeer->RequestPeerFileOn(pVisitor, nKind, strFile, kReceiveActorPart, this);
    }
    // Noted only when sent, so that a failed request can be made again. A renewal adds no second
    // entry for the file.
    if (bSent && !bRenew) m_requests.push_back({strFile, nKind});
    return bSent ? 1 : 0;
}

int CActorDesc::RenewRequest(const std::string& strFile) {
    const CActorFileRequest* pRequest = FindRequest(strFile);
    if (!pRequest) return 0;
    int32_t nKind = pRequest->m_nKind;
    return RequestFile(strFile, nKind, true, nullptr);
}

void CActorDesc::RequestArrived(const std::string& strFile) {
    // The entry goes first, so a file that is still not in the cache can be requested anew. The
    // rebuild that follows builds what it can and sends no requests.
    std::erase_if(m_requests, [&](const CActorFileRequest& r) { return r.m_strFile == strFile; });
    RebuildSubParts(false);
}
