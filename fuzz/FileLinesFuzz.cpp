// The blocks that FReadLine splits come from any file a script opens. The split must stay inside
// the block, the text must never hold the line end, and what the line uses must be the text and
// its end.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "script/sysfuncs/files/FileSysfuncs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    std::string_view block(reinterpret_cast<const char*>(pData), nSize);
    sysfuncs::CLineSplit line = sysfuncs::SplitLine(block);
    if (line.m_nText > line.m_nUsed || line.m_nUsed > block.size()) abort();
    std::string_view text = block.substr(0, line.m_nText);
    if (text.find('\n') != std::string_view::npos) abort();
    size_t nEnd = line.m_nUsed - line.m_nText;
    if (nEnd > 2) abort();
    // Without a line end the whole block is the text.
    if (nEnd == 0 && (line.m_nUsed != block.size() || line.m_bCrAtEnd)) abort();
    if (line.m_bCrAtEnd && (block.empty() || block.back() != '\r')) abort();
    return 0;
}
