// Stored meshes from outside (content packages, imported objects): reads the input; an accepted
// mesh must keep its corners inside its vertices and its attribute sets whole, and must read
// back the same after it is written again.
#include <cstdint>
#include <cstdlib>

#include "geometry/TriMesh.h"
#include "platform/testing/HostControl.h"
#include "script/runtime/AtomTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool bSymbols = SymbolsInit();
    static platformtest::CMemoryFile inFile("mesh_in");
    static platformtest::CMemoryFile outFile("mesh_out");
    if (!bSymbols) abort();
    inFile.Fill(data, size);

    CTriMesh mesh;
    {
        platform::File in(inFile.Path(), platform::File::modeRead);
        if (!mesh.Read(in)) {
            if (mesh.Count() != 0 || mesh.FaceCount() != 0) abort();
            return 0;
        }
    }
    // Each vertex came from 24 bytes of the file, each face from 49.
    if (uint64_t(mesh.Count()) * 24 + uint64_t(mesh.FaceCount()) * 49 > size) abort();
    for (int32_t f = 0; f < mesh.FaceCount(); ++f)
        for (int32_t k = 0; k < 4; ++k)
            if (mesh.Corner(f, k) < 0 || mesh.Corner(f, k) >= mesh.Count()) abort();
    if (mesh.AttributeValues().size() != size_t(mesh.AttributeCount()) * size_t(mesh.Count()))
        abort();
    if (mesh.TagKeys().size() != mesh.TagFaces().size()) abort();
    for (int32_t f = 0; f < mesh.FaceCount(); ++f)
        for (int32_t k = 0; k < 4; ++k) {
            CTexCoord t = mesh.Channel(k, f);
            if (!(t.u >= 0 && t.u <= 1 && t.v >= 0 && t.v <= 1)) abort();
        }
    {
        platform::File out(outFile.Path(), platform::File::modeCreate | platform::File::modeWrite);
        if (!mesh.Write(out)) abort();
    }
    CTriMesh again;
    platform::File back(outFile.Path(), platform::File::modeRead);
    if (!again.Read(back)) abort();
    if (again.Count() != mesh.Count() || again.FaceCount() != mesh.FaceCount()) abort();
    for (int32_t f = 0; f < mesh.FaceCount(); ++f)
        for (int32_t k = 0; k < 4; ++k)
            if (again.Corner(f, k) != mesh.Corner(f, k)) abort();
    return 0;
}
