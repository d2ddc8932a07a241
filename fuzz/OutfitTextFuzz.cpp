// Outfit description texts are written by users and arrive with house content. The text is
// compiled against a two-part template; every outfit the compiler stores must be a whole item
// that reads back with a look per part and texts inside their fields.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "actors/model/OutfitCompiler.h"
#include "actors/model/PartLook.h"
#include "actors/model/Template.h"
#include "base/errors/AppException.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "script/runtime/AtomTable.h"

namespace {

std::shared_ptr<const CTemplate> Dummy() {
    static std::shared_ptr<const CTemplate> pTemplate = [] {
        ZombieMode = 1;  // boxes are logged, never shown
        if (!SymbolsInit()) abort();
        auto p = std::make_shared<CTemplate>();
        p->m_nName = Symbols.Add("Dummy");
        TemplatePart head, neck;
        head.nName = uint16_t(Symbols.Add("Head"));
        neck.nName = uint16_t(Symbols.Add("Neck"));
        TemplatePart parts[] = {head, neck};
        p->SetArrays(parts, {});
        return p;
    }();
    return pTemplate;
}

bool Whole(const PartLook& look) {
    return look.Surface().size() <= kPartLookSurfaceMax &&
           look.Texture(0).size() <= kPartLookTextureMax && look.m_szSecond[0] == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    std::shared_ptr<const CTemplate> pTemplate = Dummy();
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    spaces.Set(&basetest::CSpacesPortFake::m_fnStoreOutfit,
               [](const std::string& strTemplate, const std::string&, const COutfitItem& item) {
                   if (strTemplate != "Dummy" || item.m_looks.size() != 2) abort();
                   for (const PartLook& look : item.m_looks)
                       if (!Whole(look)) abort();
                   return 1;
               });
    spaces.Set(&basetest::CSpacesPortFake::m_fnStoreGraphDesc,
               [](const std::string&, const std::string&, const PartLook& look) {
                   if (!Whole(look)) abort();
                   return 1;
               });
    std::string_view text(reinterpret_cast<const char*>(pData), nSize);
    int n = CompileOutfitText(text, [&](const std::string& strName) {
        return strName == "Dummy" || strName == "dummy" ? pTemplate : nullptr;
    });
    if (n != 0 && n != 1) abort();
    return 0;
}
