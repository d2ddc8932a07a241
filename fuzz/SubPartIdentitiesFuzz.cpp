// The "*OUTFIT2X" stream of actor files and peers' actor descriptions: records with the part
// files' entry identities.
#include "fuzz/SubPartStreamFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    return FuzzSubPartStream(pData, nSize, ESubPartStream::Identities);
}
