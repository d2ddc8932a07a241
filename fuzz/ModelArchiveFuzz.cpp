// Model items of the content store, which may come from other users. An accepted model is
// written again and must read back to the same fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "geometry/Model.h"
#include "platform/files/File.h"
#include "platform/testing/HostControl.h"
#include "script/runtime/AtomTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    // Function statics: the symbol setup and both memory files are made on the first input and
    // reused by later ones, while the models are new on each call.
    static bool bSymbols = SymbolsInit();
    if (!bSymbols) abort();
    static platformtest::CMemoryFile inFile("model_in");
    static platformtest::CMemoryFile outFile("model_out");
    inFile.Fill(pData, nSize);
    CModel model;
    {
        platform::File file(inFile.Path(), platform::File::modeRead);
        // Refusing the input is a normal result and ends the run. Once this read succeeds, a
        // failed write, reread or comparison aborts.
        if (!model.Read(file, "fuzz")) return 0;
    }
    {
        // The inner scope destroys this writing File before the same path is opened for reading
        // below.
        platform::File file(outFile.Path(), platform::File::modeCreate | platform::File::modeWrite);
        if (!model.Write(file, "fuzz")) abort();
    }
    CModel back;
    platform::File file(outFile.Path(), platform::File::modeRead);
    if (!back.Read(file, "fuzz")) abort();
    // The memcmp calls cover whole arrays, so unused entries and bytes after a texture name's end
    // must survive the round trip too.
    bool bSame = back.m_nShape == model.m_nShape && back.m_nWidth == model.m_nWidth &&
                 back.m_nHeight == model.m_nHeight && back.m_nDepth == model.m_nDepth &&
                 !memcmp(back.m_anCounts, model.m_anCounts, sizeof model.m_anCounts) &&
                 !memcmp(back.m_aFaceCode, model.m_aFaceCode, sizeof model.m_aFaceCode) &&
                 !memcmp(back.m_aFaceValue, model.m_aFaceValue, sizeof model.m_aFaceValue) &&
                 !memcmp(back.m_aFaceTexName, model.m_aFaceTexName, sizeof model.m_aFaceTexName);
    if (!bSame) abort();
    return 0;
}
