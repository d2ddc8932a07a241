// Performance files come from anywhere a script names. Whatever the bytes hold, reading steps
// along their links never reads past the end, keeps every text within its limit and cut at its
// first zero byte, and reads the same step the same way twice.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>

#include "actors/world/PerformFile.h"

namespace {

void Check(bool bHolds) {
    if (!bHolds) abort();
}

void CheckText(const std::string& s) {
    Check(s.size() <= size_t(kPerformMaxText));
    Check(s.find('\0') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CPerformBytes bytes(std::span<const uint8_t>(data, size));
    CPerformStep step;
    std::set<uint32_t> seen;
    uint32_t nOffset = kPerformFirstStep;
    // Forward along the next links as the player does, then one step back; a loop ends the walk.
    while (nOffset != 0 && nOffset < size && seen.insert(nOffset).second) {
        if (!ReadPerformStep(bytes, nOffset, step)) break;
        CheckText(step.m_strPosture);
        CheckText(step.m_strSay);
        CheckText(step.m_strScript);
        CPerformStep again = step;
        Check(ReadPerformStep(bytes, nOffset, again) == 1);
        Check(again.m_nNext == step.m_nNext && again.m_strScript == step.m_strScript &&
              again.m_nStep == step.m_nStep);
        nOffset = step.m_nNext;
    }
    if (step.m_nPrevious != 0 && step.m_nPrevious < size) ReadPerformStep(bytes, step.m_nPrevious, step);
    Check(ReadPerformStep(bytes, 0, step) == 0);
    return 0;
}
