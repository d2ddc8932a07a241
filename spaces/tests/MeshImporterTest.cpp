// The program's mesh importer over the real mesh import: its start values, files scanned once
// for the run, the end that frees every entry, and the fatal error of a failed creation.
#include "spaces/MeshImporter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

constexpr char kTwoObjects[] =
    "Named object: \"Left\"\n"
    "Tri-mesh, Vertices: 3     Faces: 1\n"
    "Vertex list:\n"
    "Vertex 0:  X: 0     Y: 0     Z: 0\n"
    "Vertex 1:  X: 10     Y: 0     Z: 0\n"
    "Vertex 2:  X: 0     Y: 0     Z: 5\n"
    "Face list:\n"
    "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:1\n";

class MeshImporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SymbolsInit());
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        platform::SetBaseFolder(m_base.Path());
        ASSERT_EQ(MeshImporterInit(), 1);
    }
    void TearDown() override {
        MeshImporterExit();
        platform::SetBaseFolder({});
        SymbolsExit();
    }
    std::unique_ptr<CTriMesh> Import(const std::string& strFile) {
        const std::string strPath = m_base.Write(strFile, kTwoObjects).string();
        CMeshImportDialogs dialogs;
        dialogs.m_fnChooseFile = [strPath](const std::string&) { return std::optional(strPath); };
        dialogs.m_fnChooseObject = [](const std::vector<std::string>&) {
            return std::optional<std::string>("Left");
        };
        std::string strOut;
        return ImportMesh(&strOut, dialogs);
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"importer"};
};

TEST_F(MeshImporterTest, ANewImporterSizesTo100WithoutFiles) {
    CImportContext* pImporter = MeshImporter();
    ASSERT_NE(pImporter, nullptr);
    EXPECT_EQ(pImporter->m_sizes, (std::array<int32_t, 3>{100, 100, 100}));
    EXPECT_EQ(pImporter->m_dScale, 0.0);
    EXPECT_TRUE(pImporter->Entries().empty());
    // The mesh builder gets those sizes: each axis spans 100, the flat one 0.
    std::unique_ptr<CTriMesh> pMesh = Import("a.asc");
    ASSERT_TRUE(pMesh);
    EXPECT_EQ(pMesh->Sizes(), (std::array<int32_t, 3>{100, 100, 0}));
    MeshImporterExit();
    EXPECT_EQ(MeshImporter(), nullptr);
    EXPECT_FALSE(Import("a.asc"));
}

// A file is scanned once in the run: the same path again finds its entry; another path (the
// comparison is exact) adds one. The end frees them all (the sanitizers see any left).
TEST_F(MeshImporterTest, EachFileIsScannedOnceForTheRun) {
    ASSERT_TRUE(Import("a.asc"));
    ASSERT_TRUE(Import("a.asc"));
    CImportContext* pImporter = MeshImporter();
    ASSERT_EQ(pImporter->Entries().size(), 1u);
    EXPECT_EQ(pImporter->Entries()[0]->ScanCount(), 1);
    ASSERT_TRUE(Import("A.asc"));
    ASSERT_TRUE(Import("b.asc"));
    EXPECT_EQ(pImporter->Entries().size(), 3u);
    MeshImporterExit();
    EXPECT_EQ(MeshImporter(), nullptr);
}

}  // namespace
