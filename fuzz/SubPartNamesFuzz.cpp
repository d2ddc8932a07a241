// The "*OUTFIT2" stream of actor files: records with the part files' names.
#include "fuzz/SubPartStreamFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    return FuzzSubPartStream(pData, nSize, ESubPartStream::Names);
}
