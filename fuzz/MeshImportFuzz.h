#pragma once

// Mesh import files from outside (modelling exports users pick): the input is scanned as its
// format, and every object listed is imported. An imported mesh must keep its corners inside its
// vertices and its points centred within the target size.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "geometry/MeshImport.h"
#include "platform/testing/HostControl.h"
#include "script/runtime/AtomTable.h"

namespace fuzzmesh {

using Scanner = std::vector<CImportObjectMark> (*)(const std::string& strPath);
using Importer = std::unique_ptr<CTriMesh> (*)(const std::string& strPath, uint16_t nAtom,
                                               int64_t nPosition, const CImportContext& context,
                                               std::vector<CVector>& points);

inline int ImportEveryObject(const uint8_t* pData, size_t nSize, Scanner fnScan,
                             Importer fnImport) {
    static bool bSymbols = SymbolsInit();
    static platformtest::CMemoryFile inFile("mesh_import_in");
    if (!bSymbols) abort();
    inFile.Fill(pData, nSize);
    CImportContext context;
    context.m_sizes = {100, 100, 100};
    std::vector<CVector> points(static_cast<size_t>(kImportMaxPoints));
    for (const CImportObjectMark& mark : fnScan(inFile.Path())) {
        if (mark.m_nPosition < 0 || uint64_t(mark.m_nPosition) > nSize) abort();
        std::unique_ptr<CTriMesh> pMesh =
            fnImport(inFile.Path(), mark.m_nAtom, mark.m_nPosition, context, points);
        if (!pMesh) continue;
        if (pMesh->Count() > kImportMaxPoints || pMesh->FaceCount() > kImportMaxFaces) abort();
        for (int32_t f = 0; f < pMesh->FaceCount(); ++f)
            for (int32_t k = 0; k < 4; ++k)
                if (pMesh->Corner(f, k) < 0 || pMesh->Corner(f, k) >= pMesh->Count()) abort();
        for (int32_t i = 0; i < pMesh->Count(); ++i)
            for (float c : {(*pMesh)[i].x, (*pMesh)[i].y, (*pMesh)[i].z})
                if (!(std::fabs(c) <= 50.01f)) abort();
    }
    return 0;
}

}  // namespace fuzzmesh
