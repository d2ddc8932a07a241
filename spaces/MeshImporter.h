#pragma once

// The program's one mesh importer: the import context that every mesh import of the run uses,
// so that a file scanned once is not scanned again until the program ends. It exists from its
// start in the one start-up to the program's end. The work buffer of 60000 bytes belongs to the
// import reader of each file read (geometry/ImportReader.h).
#include <memory>
#include <string>

#include "geometry/MeshImport.h"

// The fatal error of a failed creation.
inline constexpr int kMeshImporterFatal = 515;
// A new importer's target sizes and scale: automatic sizing to 100 on each axis.
inline constexpr int32_t kMeshImporterSize = 100;

// The importer, or null before MeshImporterInit and after MeshImporterExit.
CImportContext* MeshImporter();

// Creates the importer (sizes 100, 100, 100, scale 0.0, no files); 0 when it cannot be made.
int MeshImporterInit();
// Frees the importer with every file entry.
void MeshImporterExit();

// How the importer is made: the seam through which a test makes creation fail. The default
// makes it as above, and null when memory runs out.
using MeshImporterFactory = std::unique_ptr<CImportContext> (*)();
MeshImporterFactory SetMeshImporterFactory(MeshImporterFactory fnCreate);

// The whole import (the file and object dialogs) on the program's importer; null without one,
// or when cancelled or failed.
std::unique_ptr<CTriMesh> ImportMesh(std::string* pstrPath, const CMeshImportDialogs& dialogs);
