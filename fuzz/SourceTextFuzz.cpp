// Source text files arrive from the script folder, imports, actor packages and export files of
// other users. Cutting them into entities must end every input, keep every limit and never
// read past it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "script/compiler/Diagnostics.h"
#include "script/compiler/SourceText.h"

namespace {

bool IsStoredKind(uint32_t nKind) {
    return nKind == kSourceFunction || nKind == kSourceClass || nKind == kSourceOn ||
           nKind == kSourcePosture || nKind == kSourceTemplate;
}

void CheckEntity(const CSourceEntity& entity) {
    const CEntityHeader& header = entity.m_header;
    if (!IsStoredKind(header.m_nKind)) abort();
    if (header.m_strName.empty() || header.m_strName.size() > kMaxEntityName) abort();
    if ((header.m_nKind == kSourceOn) != !header.m_strClass.empty()) abort();
    if (header.m_strClass.size() > kMaxEntityName) abort();
    if (entity.m_strText.size() > kMaxEntityText) abort();
    // Command lines never reach a text.
    if (entity.m_strText.starts_with("----") ||
        entity.m_strText.find("\r\n----") != std::string::npos)
        abort();
    // The text begins with its header line, which scans to the same header.
    std::string_view text = entity.m_strText;
    size_t nEnd = text.find("\r\n");
    std::string_view first = nEnd == std::string_view::npos ? text : text.substr(0, nEnd + 2);
    CEntityHeader again;
    if (ScanSourceHeaderLine(first, again) != header.m_nKind ||
        again.m_strName != header.m_strName || again.m_strClass != header.m_strClass)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    bool bFoundHeader = false;
    size_t nEntities = 0;
    size_t nRead = SplitSourceText(
        input,
        [&](const CSourceEntity& entity) {
            CheckEntity(entity);
            ++nEntities;
        },
        [&](std::string_view command) { SourceVersionAccepted(command); }, &bFoundHeader);
    if (nRead > size) abort();
    if (bFoundHeader != (nEntities > 0)) abort();
    // Every line of the input on its own, as the editor scans them.
    CEntityHeader header;
    for (size_t nStart = 0; nStart < size;) {
        size_t nEnd = input.find('\n', nStart);
        if (nEnd == std::string_view::npos) nEnd = size;
        ScanSourceHeaderLine(input.substr(nStart, nEnd - nStart), header);
        nStart = nEnd + 1;
    }
    std::string out;
    AppendExportText(out, input);
    if (out.size() != size && out.size() != size + 2) abort();
    return 0;
}
