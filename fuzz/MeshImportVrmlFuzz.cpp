// VRML 2.0 exports.
#include "fuzz/MeshImportFuzz.h"

// Each object that ScanVRML lists goes to ImportVRMLObject; null results are skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    return fuzzmesh::ImportEveryObject(pData, nSize, ScanVRML, ImportVRMLObject);
}
