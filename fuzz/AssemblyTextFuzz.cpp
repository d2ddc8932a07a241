// Assembly texts come in downloaded outfit packages. Every text must end; what compiles keeps
// the part limit, one decoration per part at most, 32 wrap joints, and the next position
// inside the text. The list operations must take any compiled assembly.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "actors/model/assembly/Assembly.h"
#include "fuzz/CompilerFuzzStart.h"

namespace {

void Check(bool bHolds) {
    if (!bHolds) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartCompilerOnce();
    // The compiler reads a NUL-terminated text, as the store hands it over.
    std::string strText(reinterpret_cast<const char*>(data), size);
    const size_t nLength = std::string(strText.c_str()).size();
    CAsmRef pAssembly = CAssembly::Create();
    size_t nNext = 0;
    const bool bOk = pAssembly->ParseHeader(strText.c_str(), &nNext);
    Check(pAssembly->m_parts.size() <= kAsmMaxParts);
    for (const auto& pPart : pAssembly->m_parts) {
        Check(pPart->m_decorations.size() <= 1);
        Check(pPart->m_wrapJoints.size() <= kAsmMaxWrapJoints);
        Check(pPart->m_muscleNames.size() == pPart->m_muscleValues.size());
    }
    if (!bOk) return 0;
    Check(nNext <= nLength);

    AsmPartList list;
    list.Merge(*pAssembly);
    list.Merge(*pAssembly);
    Check(AsmPartList::Count(list.m_pHead.get()) <= pAssembly->m_parts.size());
    list.HeadFirst();
    Check(AsmTemplateText(list.m_pHead.get()).size() < kAsmTemplateTextMax);
    std::unique_ptr<AsmPart> pCopy = AsmPartList::Copy(list.m_pHead.get());
    Check(AsmPartList::Count(pCopy.get()) == AsmPartList::Count(list.m_pHead.get()));
    return 0;
}
