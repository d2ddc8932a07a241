#pragma once

// Assemblies: texts that describe an actor, or changes to one, part by part. The compiler turns
// a text into a CAssembly of AsmPart records; the part lists of the actor studio merge them.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CActor;
class CStore;
class CTemplate;
class SubPartMesh;
struct ActorGD;

using AsmVec = std::array<float, 3>;
// Eight colour slots of a decoration; kAsmUnsetColour marks a slot no COL set.
using AsmColourBlock = std::array<uint32_t, 8>;

inline constexpr uint32_t kAsmUnsetColour = 0xFFFFFFFF;
inline constexpr AsmColourBlock kAsmUnsetBlock = {kAsmUnsetColour, kAsmUnsetColour,
                                                  kAsmUnsetColour, kAsmUnsetColour,
                                                  kAsmUnsetColour, kAsmUnsetColour,
                                                  kAsmUnsetColour, kAsmUnsetColour};
// The part bit sets are 256 wide, so an assembly holds at most that many parts.
inline constexpr size_t kAsmMaxParts = 256;
// Two decoration counts that together reach this are not merged.
inline constexpr size_t kAsmDecorationLimit = 128;
inline constexpr size_t kAsmMaxWrapJoints = 32;
inline constexpr int32_t kAsmBoxPrimitive = 3;

// Assembly flags.
inline constexpr uint32_t kAsmNoClimb = 0x1, kAsmNoDrag = 0x2, kAsmPaintable = 0x4,
                          kAsmDecorable = 0x8, kAsmNoCull = 0x10, kAsmForeshorten = 0x20,
                          kAsmNoXmit = 0x40, kAsmOccluder = 0x80, kAsmWall = 0x100,
                          kAsmWindow = 0x200;

// Part flags.
inline constexpr uint32_t kAsmPartCull = 0x1, kAsmPartTransparent = 0x2, kAsmPartEnvMap = 0x20,
                          kAsmPartBox = 0x80, kAsmPartSide = 0x100, kAsmPartPlainColour = 0x200,
                          kAsmPartNoShadow = 0x800, kAsmPartPrelit = 0x4000,
                          kAsmPartNoFilter = 0x8000, kAsmPartFitX = 0x10000,
                          kAsmPartFitY = 0x20000, kAsmPartFitZ = 0x40000;
inline constexpr uint32_t kAsmPartFlagsStart = 0x000F0001;
inline constexpr uint32_t kAsmPaintColourStart = 0x02FFFFFF;

// Paint flags.
inline constexpr uint32_t kAsmPaintPlain = 0x1, kAsmPaintTiled = 0x2, kAsmPaintTransparent = 0x40000;

// Wrap modes.
inline constexpr uint32_t kAsmWrapNone = 0, kAsmWrap = 1, kAsmWrapTight = 2, kAsmWrapDynamic = 3;

// The four part bit sets of an assembly, in this order.
enum EAsmBits : size_t { kAsmSkeletonBits, kAsmShapeBits, kAsmPaintBits, kAsmDecorationBits };

struct AsmDecoration {
    // Top left corner on the part's base image.
    int32_t nX = 0, nY = 0;
    std::string strName;
    AsmColourBlock colours = kAsmUnsetBlock;
    bool operator==(const AsmDecoration&) const = default;
};

// Every field of an assembly part but its list link, so that a copy is one assignment.
struct AsmPartData {
    uint32_t m_nName = 0;             // atom
    int32_t m_nTemplateIndex = -1;    // -1: the template has no such part
    uint32_t m_nRebuild = 0;          // 1: the part's graphics must be rebuilt
    AsmVec m_size{100, 100, 100};
    AsmVec m_origin{50, 50, 50};
    uint32_t m_nJoint = 0;            // atom
    uint32_t m_nParent = 0;           // atom of the FROM part
    AsmVec m_jointOffset{};
    AsmVec m_jointEnd{};
    std::array<int32_t, 6> m_ranges{};
    std::array<int32_t, 3> m_init{};
    std::array<uint32_t, 3> m_axisSigns{1, 1, 1};  // 0 for a negative axis
    uint32_t m_bNonBBox = 0;
    uint32_t m_bHeadPart = 0;
    std::vector<std::string> m_muscleNames;
    // One per name; a value whose bit pattern is 0 means none.
    std::vector<float> m_muscleValues;
    std::string m_strSurface;         // empty: none
    uint32_t m_nWrapMode = kAsmWrapNone;
    std::vector<uint32_t> m_wrapJoints;  // atoms; the wrap count is their number
    AsmVec m_pos{};
    AsmVec m_scale{1, 1, 1};
    AsmVec m_rot{};                   // degrees
    uint32_t m_bHasPaint = 0;
    uint32_t m_nPaintFlags = 0;
    std::string m_strPaintTexture;    // empty: none
    int32_t m_nPaintWidth = 0;
    int32_t m_nPaintHeight = 0;
    uint32_t m_nPaintColour = kAsmPaintColourStart;
    std::vector<AsmDecoration> m_decorations;
    uint32_t m_nFirstRecolour = 0;    // the first decoration a recolouring changes
    AsmColourBlock m_savedColours = kAsmUnsetBlock;
    uint32_t m_nFlags = kAsmPartFlagsStart;
    int32_t m_nPrimitive = 0;
    bool operator==(const AsmPartData&) const = default;
};

// One part of an assembly, and the node of a part list.
struct AsmPart : AsmPartData {
    std::unique_ptr<AsmPart> m_pNext;

    AsmPart() = default;
    // Unlinks the chain behind it one node at a time, so that a long list frees flat.
    ~AsmPart();
    AsmPart(const AsmPart&) = delete;
    AsmPart& operator=(const AsmPart&) = delete;

    // The start values, except the template index, muscles, paint flags and saved colours.
    void Reset();
    // Every field of the other part (deep); the list link stays.
    void CopyFrom(const AsmPart& other) { static_cast<AsmPartData&>(*this) = other; }
    // Surface, paint texture, decorations and wrap joints go; wrap mode and count become 0.
    void FreeOwned();
    void FreeDecorations() { m_decorations.clear(); }
    // Appends copies of the other part's decorations; refused with the trace "F MrgSub" when the
    // two counts together reach 128. The new ones alone are recoloured afterwards, and the first
    // block of the part's former decorations is saved.
    bool AppendDecorations(const AsmPart& other);
    // Size, origin and FROM point of the template's part of this name; nothing when it lacks one.
    void TakeTemplatePart(const CTemplate& tmpl);
    // Part nIndex of a live actor from its template, its graphics record and, when the actor
    // file has one, its sub-part record; null for an index outside the template (AsmActor.cpp).
    static std::unique_ptr<AsmPart> FromActorPart(const CTemplate& tmpl, int32_t nIndex,
                                                  const ActorGD& gd, const SubPartMesh* pRecord);
};

class CAssembly;

// Holds one reference of an assembly.
class CAsmRef {
public:
    CAsmRef() = default;
    CAsmRef(const CAsmRef& other);
    CAsmRef& operator=(const CAsmRef& other);
    CAsmRef(CAsmRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CAsmRef& operator=(CAsmRef&& other) noexcept;
    ~CAsmRef();
    CAssembly* get() const { return m_p; }
    CAssembly* operator->() const { return m_p; }
    CAssembly& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    friend class CAssembly;
    explicit CAsmRef(CAssembly* p) : m_p(p) {}
    CAssembly* m_p = nullptr;
};

class CAssembly {
public:
    uint32_t m_nRefs = 1;
    std::string m_strName;
    std::string m_strPackagePath;
    uint32_t m_nFlags = 0;
    int32_t m_nLevel = -1;
    AsmVec m_scale{1, 1, 1};
    std::array<char, 4> m_category{'M', 'I', 'S', '\0'};
    std::array<std::bitset<kAsmMaxParts>, 4> m_bits;  // by EAsmBits
    int32_t m_nMaxColours = 1;
    std::vector<std::unique_ptr<AsmPart>> m_parts;
    std::vector<std::string> m_members;

    // A new assembly on the heap with one reference, which the holder owns.
    static CAsmRef Create();
    void AddRef() { ++m_nRefs; }
    // Frees the assembly when the last reference goes; only for one made by Create.
    void Release();

    // Frees name, package path, parts and members and sets the start values.
    void Reset();
    // Resets, then compiles the header and parts of one assembly of the NUL-terminated text.
    // pnNext receives the offset just behind the token that ended the part list. A failure has
    // been shown in a box; the assembly keeps what was read before it.
    bool ParseHeader(const char* pszText, size_t* pnNext = nullptr);
    // Compiles the "*ASM" entry of an outfit package and remembers the package, whose part
    // files are then taken first. E_FAIL when the file cannot be read, else the container's
    // open result (also when the entry is missing or does not compile: traced).
    int32_t LoadFromPackage(const char* pszPath);

    bool HasBit(EAsmBits which, size_t nPart) const {
        return nPart < kAsmMaxParts && m_bits[which][nPart];
    }
};

// The keyword table in its fixed order (66 entries).
std::span<const std::string_view> AsmKeywords();
// The index of the keyword the word's first 63 characters name, in any case; -1 for none.
int AsmKeywordIndex(std::string_view word);

// The skeleton template text of a part list (PART/DIM/ORIGIN/... of every part, then the
// JOINT blocks of every part), at most kAsmTemplateTextMax - 1 characters.
inline constexpr size_t kAsmTemplateTextMax = 64000;
inline constexpr size_t kAsmJointTextMax = 32000;
std::string AsmTemplateText(const AsmPart* pHead);

// A chain of assembly parts that owns them.
class AsmPartList {
public:
    std::unique_ptr<AsmPart> m_pHead;

    static size_t Count(const AsmPart* pHead);
    // A deep copy in the same order.
    static std::unique_ptr<AsmPart> Copy(const AsmPart* pHead);
    static void Free(std::unique_ptr<AsmPart>& pHead) { pHead.reset(); }
    void Clear() { m_pHead.reset(); }
    // Takes the part out of the chain and hands it over; null when it is not in the list.
    std::unique_ptr<AsmPart> Unlink(const AsmPart* pPart);
    void Append(std::unique_ptr<AsmPart> pPart);
    AsmPart* Find(uint32_t nName) const;
    // Moves the part HEAD to the front; traces "MISS HEAD PASPL" when there is none.
    void HeadFirst();
    // Merges the assembly's parts by its four bit sets; every touched or added part is marked
    // for rebuild.
    bool Merge(const CAssembly& assembly);
    // The colours of every recolourable decoration of each part of that name.
    static void Recolour(AsmPart* pHead, uint32_t nName, const AsmColourBlock& colours);
    // Replaces the parts by those of a live actor: HEAD first, the others in reverse template
    // order; paint from the actor file's "*OUTFIT2" records when it has them (AsmActor.cpp). 0.
    int FromActor(CActor* pActor);
    // Rebuilds a live actor from the list: a new instance from the list's template text (also
    // written to pszTextPath when given), the records of parts not marked for rebuild moved to
    // their new slots, the marked parts built, then the soul bound by name. 0, E_INVALIDARG
    // without actor or parts, E_FAIL when the actor has no template, the text does not build or
    // a part cannot be built.
    int32_t ApplyToActor(CActor* pActor, const char* pszSoul, const char* pszTextPath,
                         const CAssembly* pSource);
};

// The studio's progress step, called while part lists are built from and applied to actors;
// null for none.
void SetAsmProgressHook(std::function<void()> fnStep);
void AsmProgressStep();

// The studio's list, which lives as long as the program and is emptied at the exit.
AsmPartList& TheAsmPartList();
