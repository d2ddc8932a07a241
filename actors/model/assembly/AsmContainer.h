#pragma once

// Assemblies in store containers: the actor file written from a part list (template text, soul
// name, the part files and both sub-part record streams), the outfit package packed from an
// assembly file and the part files it names, and the lookups of part files that both make. Part
// names come from assembly texts of downloaded packages: a name that could leave its folder is
// taken for a missing file. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "actors/model/SubPartRecord.h"
#include "actors/model/assembly/Assembly.h"

class CStore;
class CStoreCreator;
class CTriMesh;

// The agency's item types of part files.
inline constexpr int kAsmItemBitmap = 1;
inline constexpr int kAsmItemSurface = 2;
inline constexpr int kAsmItemTexture = 10;
inline constexpr int kAsmItemComponent = 14;

// A template part of this name (case ignored) marks its record with this flag.
inline constexpr uint32_t kSubPartJointPart = 0x2000;

inline constexpr const char* kActorTemplateEntry = "*TEMPLATE";
inline constexpr const char* kActorSoulEntry = "*SOULNAME";
inline constexpr const char* kActorOutfit2XEntry = "*OUTFIT2X";
inline constexpr const char* kOutfitCreatorEntry = "*CREATOR";
// The name of the template an actor file's text compiles into.
inline constexpr const char* kCurActorTemplate = "__CurActor";

// The soul name with its terminator as the stored entry "*SOULNAME"; "Male" for a null or empty
// name. The creator's result.
int32_t SoulNameToStore(const char* pszSoul, CStoreCreator& creator);

class CAsmContainer {
public:
    // Writes the actor file of the part list at pszPath. The template index of every part is
    // set from the list's compiled skeleton. Part files come from the studio's temporary copies,
    // pSource's package, the agency, and for textures the agency's bitmaps as JPEG; one found
    // nowhere is left out. The container is committed only when every other step succeeded;
    // the path then goes into the resource cache's local-source table. False for no list, a
    // skeleton that does not compile (the first part must be HEAD), or a failed write.
    static bool CreateActorFile(const char* pszPath, AsmPart* pHead, const char* pszSoul,
                                const uint8_t* pThumbHeader, const uint8_t* pThumbBits,
                                const CAssembly* pSource);
};

// Adds the part file pszName + pszExt to the container, from the first place that has it: the
// studio's temporary copy (added with its identity), pSource's package (through a temporary
// file deleted after the commit), the agency's item of the type, and for textures the agency's
// bitmap of the name converted to a JPEG at quality 90 (under the entry name + ".JPG"). identity
// receives the identity the entry will carry. False when no place has it or the name is not a
// plain file name.
bool AsmStoreItemFile(const char* pszName, CStoreCreator& creator, int nItemType,
                      const CAssembly* pSource, uint32_t nFlags, const char* pszExt,
                      SubPartIdentity& identity);

// The surface mesh of a part: from the assembly's package, else the studio's temporary copy of
// "<name>.SRF", else the open store (which may ask the agency), else the agency. Null when none
// has it or it cannot be read.
std::shared_ptr<CTriMesh> AsmLoadPartSurface(const char* pszName, const CAssembly* pAssembly,
                                             CStore* pStore);

// ---- outfit packages ----

// The longest line of an assembly file the packer looks at; a longer line goes on as the next.
inline constexpr size_t kAsmFileLineMax = 1024;

// A part file an assembly file names, as the packer finds it.
struct AsmFileRef {
    int nItemType = 0;  // kAsmItemSurface, kAsmItemComponent or kAsmItemTexture
    std::string strName;
    bool operator==(const AsmFileRef&) const = default;
};

// The part files of an assembly text, line by line: only a line's first token counts (case
// ignored): "SRF name", "ADD name", and "PAINT name" unless the word is "RGB" (case kept) or a
// size.
std::vector<AsmFileRef> ScanAsmFileRefs(std::string_view text);

// Packs the assembly file and every part file it names into an outfit package: 0, E_FAIL when
// the assembly file cannot be read, E_ACCESSDENIED when it cannot be read as text, E_INVALIDARG
// when a part file is missing (each traced "MISS %s"; nothing is written), else the commit's
// result.
int32_t AsmFileToOutfitFile(const char* pszAsmFile, const char* pszPackage,
                            const char* pszCreator);
