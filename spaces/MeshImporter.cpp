/*
 * Owns the import context that mesh imports share, and the factory that makes it. MeshImporterInit
 * fills the pointer, the two-argument ImportMesh passes the context to the overload that takes
 * one, and MeshImporterExit frees it, after which imports return null.
 */
#include "spaces/MeshImporter.h"

#include <new>
#include <utility>

namespace {

std::unique_ptr<CImportContext> MakeImporter() {
    try {
        auto pContext = std::make_unique<CImportContext>();
        pContext->m_sizes = {kMeshImporterSize, kMeshImporterSize, kMeshImporterSize};
        pContext->m_dScale = 0.0;
        return pContext;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

MeshImporterFactory g_fnCreate = MakeImporter;
std::unique_ptr<CImportContext> g_pImporter;

}  // namespace

CImportContext* MeshImporter() { return g_pImporter.get(); }

MeshImporterFactory SetMeshImporterFactory(MeshImporterFactory fnCreate) {
    // Gives back the previous factory so that the caller can restore it; null reinstates
    // MakeImporter. An importer already made is not replaced.
    return std::exchange(g_fnCreate, fnCreate ? fnCreate : MakeImporter);
}

std::unique_ptr<CTriMesh> ImportMesh(std::string* pstrPath, const CMeshImportDialogs& dialogs) {
    if (!g_pImporter) return nullptr;
    return ImportMesh(*g_pImporter, pstrPath, dialogs);
}

int MeshImporterInit() {
    g_pImporter = g_fnCreate();
    return g_pImporter ? 1 : 0;
}

void MeshImporterExit() { g_pImporter.reset(); }
