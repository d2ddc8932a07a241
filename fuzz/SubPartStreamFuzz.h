#pragma once

// Sub-part record streams come in other users' actor files and in peers' actor descriptions.
// A stream that reads must keep to the record limits, be written again and read back the same.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "actors/model/SubPartRecord.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/files/File.h"
#include "platform/testing/HostControl.h"
#include "script/runtime/AtomTable.h"

// An identity is a text that ends inside its field, with nothing after its end.
inline void CheckIdentity(const SubPartIdentity& identity) {
    size_t nLength = strnlen(identity.data(), identity.size());
    if (nLength == identity.size()) abort();
    for (size_t i = nLength; i < identity.size(); ++i)
        if (identity[i] != 0) abort();
}

inline int FuzzSubPartStream(const uint8_t* pData, size_t nSize, ESubPartStream layout) {
    static const bool bSymbols = SymbolsInit();
    static platformtest::CMemoryFile outFile("subpart_out");
    if (!bSymbols) return 0;
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;  // the file problem reports
    auto records = ReadSubPartStream({pData, nSize}, layout);
    if (!records) return 0;
    for (const SubPartMesh& r : *records) {
        if (r.m_decorations.size() > kSubPartMaxDecorations ||
            r.m_wrapJoints.size() > kSubPartMaxWrapJoints ||
            r.m_strSurface.size() > kSubPartMaxName || r.m_strTexture.size() > kSubPartMaxName)
            abort();
        CheckIdentity(r.m_surfaceId);
        CheckIdentity(r.m_textureId);
        for (const SubPartDecoration& d : r.m_decorations) {
            if (d.strName.size() > kSubPartMaxName) abort();
            CheckIdentity(d.identity);
        }
    }
    {
        platform::File file(outFile.Path(), platform::File::modeCreate | platform::File::modeWrite);
        if (!WriteSubPartStream(file, *records, layout)) abort();
    }
    std::ifstream in(outFile.Path(), std::ios::binary);
    std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    auto again = ReadSubPartStream(written, layout);
    if (!again || *again != *records) abort();
    return 0;
}
