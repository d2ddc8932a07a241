// Creation-info blocks come from peers: the reader must keep every field inside the block,
// inflate only to the sizes it allows, and read sub-part records only inside the inflated bytes.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorFile.h"
#include "script/runtime/AtomTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool bSymbols = SymbolsInit();
    if (!bSymbols) return 0;
    std::span<const uint8_t> block(data, size);
    std::optional<CCreationInfo> info = ReadCreationInfo(block);
    if (!info) return 0;
    auto inside = [&](std::span<const uint8_t> part) {
        return part.empty() || (part.data() >= data && part.data() + part.size() <= data + size);
    };
    if (!inside(info->m_outfit) || !inside(info->m_template) ||
        info->m_nOutfitSize > kCreationInfoMaxOutfit ||
        info->m_nTemplateSize >= kCreationInfoMaxTemplate ||
        info->m_strSoul.size() >= kCreationInfoMaxSoul)
        abort();
    CActorDescRef desc = CActorDescRef::Adopt(CActorDesc::New());
    desc->m_creationInfo.assign(block.begin(), block.end());
    if (AD::CGD2(*desc) && desc->m_partRecords.empty()) abort();
    std::vector<uint8_t> text(info->m_nTemplateSize);
    if (InflateExact(info->m_template, text))
        IsPlainTemplateText(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
    return 0;
}
