#pragma once

// Actors from actor files and from the creation-info blocks that peers send for them. The block
// carries the actor file's "*OUTFIT2X", "*TEMPLATE" and "*SOULNAME" entries as stored; its
// numbers and texts come from a peer, so the reader checks every length against the block and
// the inflated sizes, and a template text is taken only when it holds nothing but template
// lines (no entity header, no command line) before it goes into the source store. Main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class CActor;
class CActorDesc;
class CStore;
class CTemplate;

inline constexpr size_t kCreationInfoHead = 28;
// Above the largest text the source store takes with its head line.
inline constexpr uint32_t kCreationInfoMaxTemplate = 65531;
inline constexpr uint32_t kCreationInfoMaxOutfit = 4u << 20;
inline constexpr uint32_t kCreationInfoMaxSoul = 255;
// The reception kind under which requested part files resume their description.
inline constexpr int32_t kReceiveActorPart = 17;

// The checked fields of a creation-info block; the spans point into the block.
struct CCreationInfo {
    uint32_t m_dwFlags = 0;
    std::span<const uint8_t> m_outfit;  // zlib
    uint32_t m_nOutfitSize = 0;
    std::span<const uint8_t> m_template;  // zlib
    uint32_t m_nTemplateSize = 0;
    std::string m_strSoul;  // up to its NUL
};

// Nothing for a block whose lengths do not add up to its size, an outfit above 4 MiB, a
// template of kCreationInfoMaxTemplate bytes or more, or a soul of 0 or more than 255 bytes or
// without its NUL.
std::optional<CCreationInfo> ReadCreationInfo(std::span<const uint8_t> block);
// Inflates the zlib bytes into out, which must come out exactly full; nothing is written past
// it.
bool InflateExact(std::span<const uint8_t> packed, std::span<uint8_t> out);
// True when no line of the text is an entity header or a command line ("----").
bool IsPlainTemplateText(std::string_view text);
// Stores the text under the next dynamic name ("__tdyn%d") as a template and compiles it; null
// for a text that is not plain template text (traced with pszWho) or that does not compile.
std::shared_ptr<const CTemplate> TemplateFromText(std::string_view text, const char* pszWho);
// The number the next dynamic template name takes.
int32_t NextDynamicTemplateNumber();

// The soul of an open actor file: its "*SOULNAME" of 1 to 255 bytes when a CLASS "Soul" + name
// is stored, else "Male".
uint32_t SoulFromActorFile(CStore& container);
// The compiled template of an open actor file's "*TEMPLATE"; null without it.
std::shared_ptr<const CTemplate> TemplateFromActorFile(CStore& container);

namespace AD {
// Makes the creation-info block of a file-based description with a path and no block; flag
// bit 0 is the actor's gender test. 1 when the block exists afterwards or the description is
// not file based, 0 on failure.
int ERCI(CActorDesc& desc, CActor* pActor);
// The soul, the compiled template and the sub-part records from the block.
uint32_t CRSA(const CActorDesc& desc);
std::shared_ptr<const CTemplate> CRT(const CActorDesc& desc);
// Fills the description's part records; 0 unless every record the block counts was read.
int CGD2(CActorDesc& desc);
// Builds part nPart of the pending actor when its files are in the resource cache; 1 when built.
int RRSP(CActorDesc& desc, int32_t nPart, bool bRequest);
}  // namespace AD
