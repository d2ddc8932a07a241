#pragma once

// Actor descriptions: the small shared record from which an actor is built (its template, outfit
// and soul, or its actor file), with the owner's house, the placement, the peer address and the
// actor's state blob. Counted references; a description dies with its last Release.
//
// Threads: descriptions are made, checked and built on the main thread; porter threads read
// them while they send them, so the blob, the position and the rotations are read and changed
// under the description's own lock (Pose, Blob, SetStateBlob, SetBlob).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/math/Vector.h"

class CActor;
class SubPartMesh;

inline constexpr size_t kActorDescText = 65;
inline constexpr uint32_t kActorDescFileBased = 1;
inline constexpr uint32_t kActorDescReceived = 2;
// The flags of a destroyed description.
inline constexpr uint32_t kActorDescDead = 0xDDDDDDDDu;
// The largest state blob an actor makes.
inline constexpr uint32_t kMaxStateBlob = 520;
// The house event run after an actor was created.
inline constexpr int32_t kHouseEventActorCreated = 16;

// A file asked of a peer for the part graphics of a package-based actor.
struct CActorFileRequest {
    std::string m_strFile;
    int32_t m_nKind = 0;
};

struct CActorDescPose {
    CVector m_pos{};
    float m_fRotX = 0.0f;
    float m_fRotY = 0.0f;
};

class CActorDesc {
public:
    // All texts empty, flags 0, IPv4 -1, nothing owned; the count is 1.
    CActorDesc();
    ~CActorDesc();
    CActorDesc(const CActorDesc&) = delete;
    CActorDesc& operator=(const CActorDesc&) = delete;

    // A description on the heap, known to IsValidActorDesc until its last Release.
    static CActorDesc* New();

    void AddRef() { m_nRef.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; at 0 frees what the description owns, marks it dead and, for one
    // made by New, destroys it. The new count.
    int32_t Release();
    int32_t RefCount() const { return m_nRef.load(std::memory_order_relaxed); }

    // pszNickname is required; a null house, template, outfit or soul gives an empty text.
    void Init(const char* pszHouse, const char* pszNickname, const char* pszTemplate,
              const char* pszOutfit, const char* pszSoul);
    // Each given text (null: kept) replaces its field, cut to 64 characters; the template and the
    // outfit only when the description is not file-based, whose look comes from its file.
    void SetNames(const char* pszHouse, const char* pszNickname, const char* pszTemplate,
                  const char* pszOutfit);
    // A file-based description of the actor file at the path.
    void InitFromFile(const char* pszHouse, const char* pszNickname, const char* pszPath);
    // Texts, flags, path, placement, IPv4, state blob, creation-info block and reserved bytes;
    // not the count, the built actor, the part records or the requests.
    void CopyFrom(const CActorDesc& other);
    // The nickname, or nickname, separator and house name cut to 128 characters.
    std::string GetDisplayName() const;
    // The configured default look ("DefActTemplate"/"DefActOutfit"), else MARK/RED, else the
    // built-in BOX; clears the file-based bit and the soul.
    void SetDefaults();
    // Builds the actor; bKeepPlacement leaves the template's placement. Null on failure.
    std::shared_ptr<CActor> Create(bool bKeepPlacement);
    // Refreshes blob, position and rotations from a living actor.
    void SetStateBlob(CActor* pActor);
    // Replaces the blob by the bytes (null with a length: zero bytes of that length).
    void SetBlob(uint32_t nLength, const uint8_t* pBytes);
    // The blob length, and the blob bytes (empty while only the length is known).
    uint32_t BlobLength() const;
    std::vector<uint8_t> Blob() const;
    // Only the length, as a received record gives it: the bytes come later.
    void SetBlobLength(uint32_t nLength);
    CActorDescPose Pose() const;
    void SetPose(const CActorDescPose& pose);

    // Builders of file-based and package-based actors (null until those are built).
    // Both in ActorFile.cpp; null on failure, after a trace line.
    static std::shared_ptr<CActor> MakeFromActorFile(CActorDesc& desc);
    static std::shared_ptr<CActor> MakeFromPackage(CActorDesc& desc);

    // Builds the pending part graphics of a package-based actor; with bRequest the missing part
    // files are asked of the peer and their parts shown as placeholders. 1.
    int RebuildSubParts(bool bRequest);
    // Asks the peer for a file: through pConnection, else the host while visiting, else the
    // visitor of the description's address. Without bRenew a file asked for already answers 1
    // and sends nothing. The request's result, 0 when no connection was found.
    int RequestFile(const std::string& strFile, int32_t nKind, bool bRenew, void* pConnection);
    // The remembered request of that file name; null for none.
    const CActorFileRequest* FindRequest(const std::string& strFile) const;
    // Sends a remembered request again; 0 when none is remembered.
    int RenewRequest(const std::string& strFile);
    // A requested file was stored: the request is forgotten and the pending parts are retried.
    void RequestArrived(const std::string& strFile);

    static void SetText(char (&field)[kActorDescText], const char* psz);

    char m_szHouse[kActorDescText]{};
    char m_szNickname[kActorDescText]{};
    char m_szTemplate[kActorDescText]{};
    std::atomic<uint32_t> m_dwFlags{0};
    std::string m_strPath;  // empty: none
    char m_szOutfit[kActorDescText]{};
    char m_szSoul[kActorDescText]{};
    uint32_t m_dwIPAddr = 0xFFFFFFFFu;
    // Not owned: the package-based actor whose part graphics are still pending.
    CActor* m_pBuiltActor = nullptr;
    std::vector<uint8_t> m_creationInfo;
    std::vector<std::shared_ptr<SubPartMesh>> m_partRecords;
    std::vector<bool> m_partBuilt;  // one per record
    std::vector<CActorFileRequest> m_requests;
    std::array<uint8_t, 16> m_reserved{};

private:
    void FreeOwned();
    bool AttemptTemplate(std::shared_ptr<CActor>& pActor);

    std::atomic<int32_t> m_nRef{1};
    mutable std::mutex m_lock;  // the blob, the position and the rotations
    CActorDescPose m_pose;
    uint32_t m_nBlobLength = 0;
    std::vector<uint8_t> m_blob;
};

// A counted reference that releases on its end.
class CActorDescRef {
public:
    CActorDescRef() = default;
    // Takes over a reference the caller holds.
    static CActorDescRef Adopt(CActorDesc* p) { return CActorDescRef(p); }
    CActorDescRef(const CActorDescRef& other) : m_p(other.m_p) {
        if (m_p) m_p->AddRef();
    }
    CActorDescRef(CActorDescRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CActorDescRef& operator=(CActorDescRef other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~CActorDescRef() {
        if (m_p) m_p->Release();
    }
    CActorDesc* get() const { return m_p; }
    CActorDesc* operator->() const { return m_p; }
    CActorDesc& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    explicit CActorDescRef(CActorDesc* p) : m_p(p) {}
    CActorDesc* m_p = nullptr;
};

// True for a description made by New that has not died.
bool IsValidActorDesc(const CActorDesc* pDesc);
// Validates and repairs the description in place; returns it.
CActorDesc* CheckActorDesc(CActorDesc* pDesc);
// Replaces the actor (let go here) by one built from the description, in its old place.
std::shared_ptr<CActor> RecreateActorFromDesc(std::shared_ptr<CActor>& pOld, CActorDesc& desc);

// The state blob of an actor into out (kMaxStateBlob bytes): its length.
uint32_t ActorGetStateBlob(CActor* pActor, std::span<uint8_t, kMaxStateBlob> out);
// Applies a state blob: 0 for an empty one (or one too short for its two words), else the
// result of applying the scale bytes.
int32_t ActorApplyStateBlob(CActor* pActor, const uint8_t* pBytes, uint32_t nLength);

// Stores one entity in the program's source store under the source lock; false without a store.
bool StoreSourceLocked(uint32_t nKind, const char* pszName, const char* pszClass,
                       const char* pText, int32_t nLength);

// The built-in template of the last default ("BOX"): seven lines, 109 characters.
extern const char kBoxTemplateText[];

// Set while the owner's actor is being built; read by the actor construction.
void SetOwnerBeingBuilt(bool bOn);
bool OwnerBeingBuilt();

// Loads the actor module's texts (the display-name separator); called by ActorModelInit.
void ActorDescInit();
