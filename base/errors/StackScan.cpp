#include "base/errors/StackScan.h"

#include <algorithm>

#include "platform/process/ModuleTable.h"
#include "platform/process/StackMemory.h"

namespace {

// Words that small are counts and flags, not code addresses.
constexpr int64_t kMinCodeWord = 0x1024;
// How far a scan reads when the thread's stack bounds are unknown.
constexpr size_t kUnboundedScan = 256 * 1024;
constexpr size_t kChunkWords = 64;
constexpr uintptr_t kGuardReach = 1024 * 1024;

}  // namespace

void CaptureStackCodes(CExceptionRecord& record, uintptr_t nSp, bool bInSignal) {
    record.m_nStackCodes = 0;
    if (!bInSignal) platform::EnsureModuleTable();
    platform::CStackBounds bounds = platform::ThreadStack();
    if (!bounds.m_nHigh && !bInSignal) {
        platform::RecordThreadStack();
        bounds = platform::ThreadStack();
    }
    // After a stack overflow the stack pointer lies in the guard area below the stack.
    if (bounds.m_nHigh && nSp < bounds.m_nLow && bounds.m_nLow - nSp <= kGuardReach)
        nSp = bounds.m_nLow;
    bool bKnown = bounds.m_nHigh && nSp >= bounds.m_nLow && nSp < bounds.m_nHigh;
    uintptr_t nPos = (nSp + sizeof(uintptr_t) - 1) & ~uintptr_t(sizeof(uintptr_t) - 1);
    uintptr_t nEnd = bKnown ? bounds.m_nHigh : nPos + kUnboundedScan;
    uintptr_t aWords[kChunkWords];
    while (nPos < nEnd && record.m_nStackCodes < kMaxStackCodes) {
        size_t nWords = std::min<size_t>(kChunkWords, (nEnd - nPos) / sizeof(uintptr_t));
        if (!nWords) break;
        nWords = platform::ReadStackWords(nPos, aWords, nWords, bKnown);
        if (!nWords) break;
        for (size_t i = 0; i < nWords && record.m_nStackCodes < kMaxStackCodes; ++i) {
            uintptr_t nWord = aWords[i];
            uint32_t nSection = 0, nOffset = 0;
            if (int64_t(nWord) <= kMinCodeWord || !platform::IsCodeAddress(nWord)) continue;
            if (!platform::FindAddressModule(nWord, nSection, nOffset)) continue;
            record.m_aStackCodes[record.m_nStackCodes++] = nWord;
        }
        nPos += nWords * sizeof(uintptr_t);
    }
}
