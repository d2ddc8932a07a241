// Mesh import from ASCII scene exports and VRML 2.0: scanning, the parsers, sizing, texture
// coordinates, the reports and the import as the dialogs drive it.
#include "geometry/MeshImport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "geometry/ImportReader.h"
#include "geometry/testing/SceneFake.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// TESS_GEOMETRY_FIXTURES is a macro naming the folder of the recorded import files, so the tests
// do not depend on the working directory.
std::string Fixture(const char* pszName) {
    return (fs::path(TESS_GEOMETRY_FIXTURES) / pszName).string();
}

// Boxes recorded (answered OK) and the wait cursor's calls, for the life of the object.
class CImportObserver {
public:
    // exchange stores 1 as the main window and hands back the previous value in one step. The
    // destructor puts that value back, so a test does not leave its window number behind for the
    // next.
    CImportObserver() : m_nWindow(MainViewWindow.exchange(1)) {
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                      [this](const std::string& strText, const std::string&, uint32_t) {
                          m_boxes.push_back(strText);
                          return IDOK;
                      });
        // Showing adds one and hiding takes one away, so nested calls are fine as long as they
        // balance. TearDown expects the sum to be zero.
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnShowBusyCursor,
                      [this](bool bBusy) { m_nBusy += bBusy ? 1 : -1; });
    }
    ~CImportObserver() { MainViewWindow = m_nWindow; }
    // The handlers above capture this. A copy would leave them recording into the original object,
    // so copying is ruled out.
    CImportObserver(const CImportObserver&) = delete;
    CImportObserver& operator=(const CImportObserver&) = delete;

    std::vector<std::string> m_boxes;
    int m_nBusy = 0;

private:
    uintptr_t m_nWindow;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
};

class MeshImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SymbolsInit());
        // The tests compare message boxes word for word, so the English texts have to be loaded
        // before anything is imported.
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        // Relative folder settings resolve below this temporary folder, as the "Models" test
        // relies on. The log is opened only after the base is set, and TearDown undoes the two in
        // reverse order, before m_base is destroyed with the fixture.
        platform::SetBaseFolder(m_base.Path());
        OpenProgramLog(EProgramLog::Error);
    }
    void TearDown() override {
        CloseProgramLog(EProgramLog::Error);
        platform::SetBaseFolder({});
        EXPECT_EQ(m_seen.m_nBusy, 0) << "the wait cursor is always taken back";
    }

    // Returns the whole error log as text. The log is open from SetUp to TearDown, so this is
    // meant to be called from within a test body.
    std::string Trace() {
        std::ifstream in(ErrorLogFile()->Path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Writes a file below the temporary folder and returns its full path. Tests that reuse a name
    // for other text also take a new CImportContext, because a context keeps an entry for a file
    // it has scanned.
    std::string Put(const std::string& strName, const std::string& strText) {
        return m_files.Write(strName, strText).string();
    }
    // Imports through the fixture's one context, so several calls on the same path share its
    // entry. Tests that need other sizing or a fresh scan build their own context.
    std::unique_ptr<CTriMesh> Import(const std::string& strPath, const std::string& strObject) {
        return ImportMeshObject(m_context, strPath, strObject, nullptr);
    }
    // The context sizes by the scale: 1 leaves the centred points as they are.
    void KeepSize() { m_context.m_dScale = 1.0; }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"import-base"};
    testsupport::CTempFolder m_files{"import-files"};
    geometrytest::CSceneFake m_scene;
    CImportObserver m_seen;
    CImportContext m_context;
};

// Centring and scaling are float arithmetic, hence a tolerance rather than equality. The axis
// letter tells which of the three checks failed.
void ExpectNear(const CVector& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4) << "x";
    EXPECT_NEAR(v.y, y, 1e-4) << "y";
    EXPECT_NEAR(v.z, z, 1e-4) << "z";
}

// The reader's rules on a small text.
class ImportReaderTest : public MeshImportTest {
protected:
    // The reader works on m_file itself and not on a copy, so a second Open changes the file under
    // an earlier reader. Use only the reader returned last.
    std::unique_ptr<CImportReader> Open(const std::string& strText) {
        m_file.Close();
        m_file = platform::File(Put("reader.txt", strText), platform::File::modeRead);
        auto pReader = std::make_unique<CImportReader>(m_file);
        pReader->Reset();
        return pReader;
    }
    platform::File m_file;
};

TEST_F(ImportReaderTest, KeywordsMatchWithoutCaseAndRestartOnAMismatch) {
    struct Case { const char* pszText; const char* pszKeyword; int nFound; const char* pszRest; };
    for (auto [pszText, pszKeyword, nFound, pszRest] : std::initializer_list<Case>{
             {"xx named OBJECT: \"a\"", "Named object:", 1, " \"a\""},
             // After "Ve" fails on "V", the "V" itself starts the match again.
             {"VeVertex 1", "Vertex", 1, " 1"},
             {"Vertices: 4", "Vertex", 0, ""},
             {"A:1", "a:", 1, "1"}}) {
        SCOPED_TRACE(pszText);
        auto pIn = Open(pszText);
        // A match leaves the reader directly behind the keyword. A miss has read to the end, so
        // nothing remains: "Vertices: 4" fails at the "i" and finds no other "V".
        EXPECT_EQ(pIn->SeekKeyword(pszKeyword), nFound);
        std::string strRest;
        for (char c; pIn->ReadChar(c);) strRest += c;
        EXPECT_EQ(strRest, pszRest);
    }
}

TEST_F(ImportReaderTest, TokensEndAtCommasAndWhiteSpaceAndTheLastOneIsNotWhole) {
    auto pIn = Open("  Tri-mesh, 12345678901234567 -2.5e3 x\"quoted name\" end");
    std::string strToken;
    EXPECT_EQ(pIn->ReadToken(strToken, 64), 1);
    EXPECT_EQ(strToken, "Tri-mesh");
    // Fourteen characters of an integer are read; the rest is the next token.
    int32_t n = 0;
    // 2147483647 is the largest int32_t, so the 14 digits are refused. They are consumed all the
    // same, which is why the next token is "567".
    EXPECT_EQ(pIn->ReadInt(n), 0) << "12345678901234 does not fit";
    EXPECT_EQ(pIn->ReadToken(strToken, 64), 1);
    EXPECT_EQ(strToken, "567");
    double d = 0;
    EXPECT_EQ(pIn->ReadFloat(d), 1);
    EXPECT_EQ(d, -2500.0);
    // The "x" before the opening quote is skipped, and the quotes are not part of the result.
    EXPECT_EQ(pIn->ReadQuoted(strToken, 64), 1);
    EXPECT_EQ(strToken, "quoted name");
    // The position is just behind the closing quote: 39 characters up to and including the opening
    // one, 11 for the name and 1 for the closing one make 51.
    EXPECT_EQ(pIn->FilePosition(), 51);
    // A token counts as whole only when a separator follows it. At the end of the file the
    // characters are still handed over, but the result is 0.
    EXPECT_EQ(pIn->ReadToken(strToken, 64), 0) << "the file ends inside the token";
    EXPECT_EQ(strToken, "end");
}

TEST_F(ImportReaderTest, NumbersMustBeNumbersAndQuotesMustFit) {
    auto pIn = Open("abc 7 nan 1e39 -3e38 \"0123456789\"");
    int32_t n = 0;
    double d = 0;
    // A refused token is consumed, so the next call goes on with the 7 instead of failing on "abc"
    // again.
    EXPECT_EQ(pIn->ReadInt(n), 0);
    EXPECT_EQ(pIn->ReadInt(n), 1);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(pIn->ReadFloat(d), 0);
    // The value is returned in a double but has to fit a float, whose largest value is about
    // 3.4e38: 1e39 is refused and -3e38 passes.
    EXPECT_EQ(pIn->ReadFloat(d), 0) << "beyond a float";
    EXPECT_EQ(pIn->ReadFloat(d), 1);
    EXPECT_EQ(d, -3e38);
    std::string strText;
    // The length passed in includes room for a terminator, so a limit of 10 accepts nine
    // characters.
    EXPECT_EQ(pIn->ReadQuoted(strText, 10), 0) << "ten characters do not fit in nine";
}

TEST_F(ImportReaderTest, TheBufferRefillsAcrossItsEnd) {
    // Three characters of room are left in the first buffer: "Nam" lies before its end and "ed
    // object:" behind it, so the match has to continue across a refill.
    std::string strText(CImportReader::kBufferSize - 3, 'x');
    strText += "Named object: \"Across\"";
    auto pIn = Open(strText);
    ASSERT_EQ(pIn->SeekKeyword("Named object:"), 1);
    std::string strName;
    ASSERT_EQ(pIn->ReadQuoted(strName, 64), 1);
    EXPECT_EQ(strName, "Across");
    // The position counts from the start of the file and not of the buffer. The closing quote is
    // the last character, so it equals the size of the text.
    EXPECT_EQ(pIn->FilePosition(), int64_t(strText.size()));
}

// A file whose reads fail as a failing disk's do.
class CUnreadableFile : public platform::File {
public:
    using platform::File::File;
    // Counts before it throws, so the test can tell whether the reader came back to the file after
    // the first failure.
    size_t Read(void*, size_t) override {
        ++m_nReads;
        throw platform::FileException(platform::EFileCause::HardIO, 5, GetFilePath());
    }
    int m_nReads = 0;
};

TEST_F(ImportReaderTest, AReadErrorIsReportedOnceAndEndsReading) {
    // Open cannot be used here: it assigns to a plain platform::File, which would lose the
    // overriding Read.
    CUnreadableFile file(Put("unreadable.asc", "Named object: \"A\""), platform::File::modeRead);
    CImportReader reader(file);
    reader.Reset();
    EXPECT_EQ(reader.SeekKeyword("Named object:"), 0);
    std::string strToken;
    // This call must not touch the file again. The read count of 1 and the single box below show
    // that the first failure is remembered.
    EXPECT_EQ(reader.ReadToken(strToken, 64), 0);
    EXPECT_TRUE(reader.ReadFailed());
    EXPECT_EQ(file.m_nReads, 1);
    EXPECT_EQ(m_seen.m_boxes,
              (std::vector<std::string>{"File Vh_imp, Line 956\nThe import file could not be read."}));
    EXPECT_NE(Trace().find("AppError Vh_imp 956 513"), std::string::npos);
}

TEST_F(MeshImportTest, AFileWithTwoObjectsIsScannedOnceAndBothImport) {
    KeepSize();
    const std::string strPath = Fixture("two-objects.asc");
    std::string strOut;
    auto pLeft = ImportMeshObject(m_context, strPath, "Left", &strOut);
    ASSERT_TRUE(pLeft);
    EXPECT_EQ(strOut, strPath);
    // The second import looks up another object in the entry made by the first, so the file is not
    // scanned again.
    auto pRight = Import(strPath, "right");  // names are atoms: case does not matter
    ASSERT_TRUE(pRight);
    ASSERT_EQ(m_context.Entries().size(), 1u);
    const CImportFileEntry& entry = *m_context.Entries()[0];
    EXPECT_EQ(entry.ScanCount(), 1);
    // The scan lists objects of every kind it names, so the light appears here although importing
    // it gives nothing.
    EXPECT_EQ(entry.ObjectNames(), (std::vector<std::string>{"Left", "Lamp", "Right"}));
    EXPECT_EQ(pLeft->Sizes(), (std::array<int32_t, 3>{10, 10, 0}));
    EXPECT_EQ(pRight->Sizes(), (std::array<int32_t, 3>{20, 20, 0}));
    // A light is no mesh: nothing, and nothing said.
    EXPECT_FALSE(Import(strPath, "Lamp"));
    EXPECT_FALSE(Import(strPath, "Nowhere"));
    // Asking for an unknown name does not cause a new scan either.
    EXPECT_EQ(entry.ScanCount(), 1);
    EXPECT_TRUE(m_seen.m_boxes.empty());
}

TEST_F(MeshImportTest, TwoTrianglesOfAQuadBecomeOneFaceOnlyWhenBothFlagsAreZero) {
    KeepSize();
    // The export's (x, y, z) centred: (x - 5, 0, 5 - y).
    const CVector p[4] = {{-5, 0, 5}, {5, 0, 5}, {5, 0, -5}, {-5, 0, -5}};
    struct Case { const char* pszFile; std::vector<std::vector<int>> faces; };
    // The file names give the two flags that decide: CA of the first triangle and AB of the
    // second, the two sides of the shared edge. A separate triangle repeats its third corner as
    // the fourth, as in {0, 2, 1, 1}.
    for (const auto& [pszFile, faces] : std::initializer_list<Case>{
             {"quad-ca0-ab0.asc", {{0, 1, 2, 3}}},
             {"quad-ca0-ab1.asc", {{0, 2, 1, 1}, {0, 2, 3, 3}}}}) {
        SCOPED_TRACE(pszFile);
        auto pMesh = Import(Fixture(pszFile), "Quad");
        ASSERT_TRUE(pMesh);
        ASSERT_EQ(pMesh->FaceCount(), int32_t(faces.size()));
        // Corners at the same place share a vertex, so there are four vertices whether or not the
        // triangles merge.
        EXPECT_EQ(pMesh->Count(), 4);
        for (int32_t f = 0; f < pMesh->FaceCount(); ++f) {
            CVector c[4];
            pMesh->GetFaceCorners(f, c);
            // Corners are compared by position, so the test holds whatever numbers the vertices
            // get. Their order within the face does matter.
            for (size_t k = 0; k < 4; ++k) {
                const CVector& want = p[size_t(faces[size_t(f)][k])];
                ExpectNear(c[k], want.x, want.y, want.z);
            }
        }
    }
}

TEST_F(MeshImportTest, MappedCoordinatesLoseTheirIntegerPartAboveOne) {
    KeepSize();
    auto pMesh = Import(Fixture("mapped-u-wraps.asc"), "Mapped");
    ASSERT_TRUE(pMesh);
    ASSERT_TRUE(pMesh->HasTexChannels());
    struct Case { int k; float u, v; };
    // The negative -0.5 and the exact 1 are valid results, so wrapping does not force values into
    // the range from 0 up to but not including 1. Corners 2 and 3 agree because a triangle repeats
    // its last corner.
    for (auto [k, u, v] : std::initializer_list<Case>{
             {0, 0.25f, 0.5f}, {1, -0.5f, 1.0f}, {2, 1.0f, 0.75f}, {3, 1.0f, 0.75f}}) {
        SCOPED_TRACE(k);
        // Channel takes the corner first and then the face, the reverse of Corner, which takes the
        // face first.
        EXPECT_EQ(pMesh->Channel(k, 0).u, u);
        EXPECT_EQ(pMesh->Channel(k, 0).v, v);
    }
    EXPECT_EQ(pMesh->FaceBytes()[0], 0);
    EXPECT_EQ(pMesh->Mapping().nKind, 0) << "mapped meshes are not mapped again";
    EXPECT_TRUE(pMesh->NormalsValid());
}

TEST_F(MeshImportTest, UnmappedMeshesGetPlanarCoordinatesOverTheirNominalSize) {
    KeepSize();
    struct Case {
        const char* pszObject;
        CViewRect rect;
    };
    // Half the height, or half the depth for a flat object.
    for (const auto& [pszObject, rect] : std::initializer_list<Case>{
             {"Floor", {-20, 10, 20, -10}}, {"Wall", {-20, 15, 20, -15}}}) {
        SCOPED_TRACE(pszObject);
        auto pMesh = Import(Fixture("planar-mapping.asc"), pszObject);
        ASSERT_TRUE(pMesh);
        const CTexMapping& m = pMesh->Mapping();
        EXPECT_EQ(m.nKind, 3);
        EXPECT_EQ(m.nParam, 6);
        EXPECT_EQ(m.rect.nLeft, rect.nLeft);
        EXPECT_EQ(m.rect.nTop, rect.nTop);
        EXPECT_EQ(m.rect.nRight, rect.nRight);
        EXPECT_EQ(m.rect.nBottom, rect.nBottom);
    }
    // The floor lies in the ground plane: u runs against x, v with z over the rectangle.
    auto pFloor = Import(Fixture("planar-mapping.asc"), "Floor");
    CVector c[4];
    pFloor->GetFaceCorners(0, c);
    ExpectNear(c[0], -20, 0, 10);
    ExpectNear(c[2], 20, 0, -10);
    // The mapping amounts to u = (20 - x) / 40 and v = (z + 10) / 20. The corner (-20, 0, 10)
    // gives (1, 1) and the corner (20, 0, -10) gives (0, 0).
    EXPECT_EQ(pFloor->Channel(0, 0).u, 1.0f);
    EXPECT_EQ(pFloor->Channel(0, 0).v, 1.0f);
    EXPECT_EQ(pFloor->Channel(2, 0).u, 0.0f);
    EXPECT_EQ(pFloor->Channel(2, 0).v, 0.0f);
}

TEST_F(MeshImportTest, TargetSizesStretchEachAxisAroundTheOrigin) {
    m_context.m_sizes = {200, 200, 200};
    m_context.m_dScale = 0.0005;  // below 0.001: sized automatically
    auto pMesh = Import(Fixture("sized-50-wide.asc"), "Wide");
    ASSERT_TRUE(pMesh);
    CBounds b;
    pMesh->GetBounds(b);
    // The object is 50 by 20 by 10, so reaching 200 on each axis takes the factors 4, 10 and 20.
    // The points stay centred and end at -100 and 100.
    ExpectNear(b.min, -100, -100, -100);
    ExpectNear(b.max, 100, 100, 100);
    EXPECT_EQ(pMesh->Sizes(), (std::array<int32_t, 3>{200, 200, 200}));
    // A scale sizes every axis alike.
    CImportContext scaled;
    scaled.m_dScale = 2.0;
    auto pScaled = ImportMeshObject(scaled, Fixture("sized-50-wide.asc"), "Wide", nullptr);
    ASSERT_TRUE(pScaled);
    // One factor for the three axes keeps the proportions: 50, 20 and 10 doubled.
    EXPECT_EQ(pScaled->Sizes(), (std::array<int32_t, 3>{100, 40, 20}));
}

TEST_F(MeshImportTest, HeightAndDepthSwapAndDepthTurnsAround) {
    KeepSize();
    auto pMesh = Import(Fixture("axis-swap.asc"), "Swap");
    ASSERT_TRUE(pMesh);
    ASSERT_EQ(pMesh->Count(), 3);
    // A centred export point (x, y, z) becomes (x, z, -y): (1, 2, 3) arrives as (1, 3, -2).
    ExpectNear((*pMesh)[0], 1, 3, -2);
    ExpectNear((*pMesh)[1], -1, -3, 2);
    ExpectNear((*pMesh)[2], 1, 3, 2);
}

TEST_F(MeshImportTest, AThinAxisBecomesFlatInsteadOfInfinite) {
    m_context.m_sizes = {100, 100, 100};
    // The height (the export's z) spans 0.0005 only.
    const std::string strPath = Put("thin.asc",
        "Named object: \"Thin\"\nTri-mesh, Vertices: 3 Faces: 1\nVertex list:\n"
        "Vertex 0: X: 0 Y: 0 Z: 0\nVertex 1: X: 10 Y: 0 Z: 0.0005\nVertex 2: X: 0 Y: 10 Z: 0\n"
        "Face list:\nFace 0: A:0 B:1 C:2 AB:1 BC:1 CA:1\n");
    auto pMesh = Import(strPath, "Thin");
    ASSERT_TRUE(pMesh);
    for (int32_t i = 0; i < pMesh->Count(); ++i) {
        // Stretching 0.0005 to 100 would take a factor of 200000. The axis is set to zero instead,
        // while the other two go from 10 to 100 as usual.
        EXPECT_EQ((*pMesh)[i].y, 0.0f);
        EXPECT_TRUE(std::isfinite((*pMesh)[i].x) && std::isfinite((*pMesh)[i].z));
    }
}

// An ASCII object of nVertices points in a row with one face over the first three.
std::string AscWithVertices(int nVertices) {
    std::string s = "Named object: \"Many\"\nTri-mesh, Vertices: " + std::to_string(nVertices) +
                    " Faces: 1\nVertex list:\n";
    // The points form rows of 100: vertex i lies at (i % 100, i / 100), so vertex 5118 is at (18,
    // 51).
    for (int i = 0; i < nVertices; ++i)
        s += "Vertex " + std::to_string(i) + ": X: " + std::to_string(i % 100) + " Y: " +
             std::to_string(i / 100) + " Z: 0\n";
    // The face uses vertices 0, 1 and 100, the points (0, 0), (1, 0) and (0, 1), which do not lie
    // on one line. nVertices therefore has to be at least 101.
    return s + "Face list:\nFace 0: A:0 B:1 C:100 AB:1 BC:1 CA:1\n";
}

TEST_F(MeshImportTest, AtMost5119VerticesImport) {
    KeepSize();
    EXPECT_TRUE(Import(Put("v5119.asc", AscWithVertices(5119)), "Many"));
    EXPECT_TRUE(m_seen.m_boxes.empty());
    EXPECT_FALSE(Import(Put("v5120.asc", AscWithVertices(5120)), "Many"));
    // The log gets the count that was found, while the box names the object and the limit.
    EXPECT_NE(Trace().find("Too many vert: 5120\n"), std::string::npos);
    EXPECT_EQ(m_seen.m_boxes, (std::vector<std::string>{
                                  "The object 'Many' has too many vertices: at most 5119 can be "
                                  "imported."}));
}

TEST_F(MeshImportTest, UnreadableObjectsAreReportedByNameAndGiveNothing) {
    KeepSize();
    // Announces three vertices but lists two, so the head alone is already the first case. The
    // others add a third vertex and then damage one thing.
    const std::string strHead = "Named object: \"Broken\"\nTri-mesh, Vertices: 3 Faces: 1\n"
                                "Vertex list:\nVertex 0: X: 0 Y: 0 Z: 0\n"
                                "Vertex 1: X: 10 Y: 0 Z: 0\n";
    struct Case { const char* pszWhy; std::string strText; };
    // With three vertices the corners may be 0 to 2, so both 3 and -1 are refused. In "Y: Z: 0"
    // the word "Z:" stands where a number is expected.
    for (const auto& [pszWhy, strText] : std::initializer_list<Case>{
             {"vertex missing", strHead},
             {"number missing", strHead + "Vertex 2: X: 0 Y: Z: 0\nFace list:\n"},
             {"corner beyond the vertices",
              strHead + "Vertex 2: X: 0 Y: 10 Z: 0\nFace list:\n"
                        "Face 0: A:0 B:1 C:3 AB:1 BC:1 CA:1\n"},
             {"negative corner",
              strHead + "Vertex 2: X: 0 Y: 10 Z: 0\nFace list:\n"
                        "Face 0: A:-1 B:1 C:2 AB:1 BC:1 CA:1\n"},
             {"face flag missing",
              strHead + "Vertex 2: X: 0 Y: 10 Z: 0\nFace list:\nFace 0: A:0 B:1 C:2 \n"}}) {
        SCOPED_TRACE(pszWhy);
        // The recorder belongs to the fixture and outlives a case, so it is emptied to let each
        // case prove exactly one box.
        m_seen.m_boxes.clear();
        CImportContext context;
        context.m_dScale = 1.0;
        EXPECT_FALSE(ImportMeshObject(context, Put("broken.asc", strText), "Broken", nullptr));
        EXPECT_EQ(m_seen.m_boxes,
                  (std::vector<std::string>{"The object 'Broken' cannot be read: a keyword or a "
                                            "number is missing or damaged."}));
    }
}

TEST_F(MeshImportTest, VrmlNamesLoseTheExportersSuffixOnlyWhenLong) {
    KeepSize();
    const std::string strPath = Fixture("named-objects.wrl");
    CImportFileEntry& entry = m_context.EntryFor(strPath);
    // Asking the entry for its names is enough to have the file scanned; no import is needed
    // first.
    EXPECT_EQ(entry.ObjectNames(), (std::vector<std::string>{"Box01", "Cube01"}));
    auto pBox = Import(strPath, "Box01");
    ASSERT_TRUE(pBox);
    // Points as vertices, unmerged: the export's (x, y, z) as (x, z, -y), centred.
    ASSERT_EQ(pBox->Count(), 4);
    // The centred export point (5, 5, 0) arrives as (5, 0, -5).
    ExpectNear((*pBox)[2], 5, 0, -5);
    ASSERT_EQ(pBox->FaceCount(), 2);
    // A triangle group repeats its third corner; the texture points follow their indices.
    EXPECT_EQ(pBox->Corner(0, 3), pBox->Corner(0, 2));
    EXPECT_EQ(pBox->Channel(3, 0).u, 1.0f);
    EXPECT_EQ(pBox->Channel(3, 0).v, 1.0f);
    // The second face is a real quad with four different corners, in contrast to the triangle
    // before it.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(pBox->Corner(1, k), k);
    EXPECT_EQ(pBox->Channel(0, 1).u, 0.5f);
    EXPECT_EQ(pBox->Channel(3, 1).u, 0.0f);
    EXPECT_EQ(pBox->FaceBytes()[1], 0);
    EXPECT_TRUE(pBox->NormalsValid());
    EXPECT_EQ(pBox->Sizes(), (std::array<int32_t, 3>{10, 0, 10}));
    EXPECT_TRUE(Import(strPath, "Cube01"));
}

// A VRML object with the given lists (the text between each list's brackets).
std::string Vrml(const std::string& strPoints, const std::string& strFaces,
                 const std::string& strTexPoints, const std::string& strTexFaces) {
    // The list texts go in between the brackets unchanged, so a case can damage one list and leave
    // the rest intact. The object is named "Gen", the DEF name without "-FACES".
    return "geometry DEF Gen-FACES IndexedFaceSet {\n coord Coordinate { point [ " + strPoints +
           " ] }\n texCoord TextureCoordinate { point [ " + strTexPoints +
           " ] }\n coordIndex [ " + strFaces + " ]\n texCoordIndex [ " + strTexFaces + " ]\n}\n";
}

std::string Points(int n) {
    std::string s;
    // Point i is (i, i % 7, 5), with the 5 written as 0.5e+1 so that exponents are read in every
    // case. Points 0, 1 and 2 lie on one line, which does not keep a face over them from
    // importing.
    for (int i = 0; i < n; ++i) s += std::to_string(i) + " " + std::to_string(i % 7) + " 0.5e+1, ";
    return s;
}

// The text up to its last closing bracket.
std::string Unclosed(const std::string& strText) { return strText.substr(0, strText.rfind(']')); }

TEST_F(MeshImportTest, VrmlObjectsOutsideTheirListsGiveNothingAndSayNothing) {
    KeepSize();
    // Four texture points, so the indices 0 to 3 are valid and the 4 in a case below is one too
    // many.
    const std::string strTex = "0 0, 1 0, 1 1, 0 1";
    struct Case { const char* pszWhy; std::string strText; bool bImports; };
    // The limit here is 5120 points, one more than the 5119 vertices of an ASCII object. A group
    // is three or four indices closed by -1: "0 1 2 3 0 -1" fails at the fifth index and "0 1 2"
    // for want of the -1. Texture groups must match the faces in number.
    for (const auto& [pszWhy, strText, bImports] : std::initializer_list<Case>{
             {"5120 points", Vrml(Points(5120), "0 1 2 -1", strTex, "0 1 2 -1"), true},
             {"5121 points", Vrml(Points(5121), "0 1 2 -1", strTex, "0 1 2 -1"), false},
             {"quad without its end", Vrml(Points(4), "0 1 2 3 0 -1", strTex, "0 1 2 -1"), false},
             {"group cut short", Vrml(Points(4), "0 1 2", strTex, "0 1 2 -1"), false},
             {"texture index beyond", Vrml(Points(4), "0 1 2 -1", strTex, "0 1 4 -1"), false},
             {"fewer texture groups", Vrml(Points(4), "0 1 2 -1, 1 2 3 -1", strTex, "0 1 2 -1"),
              false},
             {"word among numbers", Vrml("0 0 zero, 1 1 1, 2 2 2", "0 1 2 -1", strTex,
                                         "0 1 2 -1"), false},
             {"list never closed", Unclosed(Vrml(Points(4), "0 1 2 -1", strTex, "0 1 2 -1")),
              false}}) {
        SCOPED_TRACE(pszWhy);
        CImportContext context;
        context.m_dScale = 1.0;
        auto pMesh = ImportMeshObject(context, Put("gen.wrl", strText), "Gen", nullptr);
        EXPECT_EQ(pMesh != nullptr, bImports);
    }
    EXPECT_FALSE(Import(Fixture("no-texture-coordinates.wrl"), "Plain"));
    EXPECT_FALSE(Import(Fixture("index-out-of-range.wrl"), "Stray"));
    // A damaged ASCII object is reported by name, but for VRML the empty result is the only sign.
    EXPECT_TRUE(m_seen.m_boxes.empty());
}

TEST_F(MeshImportTest, VrmlNumbersTakeExponentsAndEndAtABracket) {
    KeepSize();
    // Each list ends in a bracket that touches its last number, such as "0]", and Vrml adds a
    // second one behind it. The number must stop at the first, and the extra bracket must do no
    // harm.
    auto pMesh = Import(Put("exp.wrl", Vrml("0 0 0, 1e+1 0 0, 0 -1.5E1 0]", "0 1 2 -1]",
                                            "0 0, 1 0, 0 1]", "0 1 2 -1]")),
                        "Gen");
    ASSERT_TRUE(pMesh);
    // 1e+1 gives a width of 10 and -1.5E1 a depth of 15. The height is 0, because the z of the
    // points is 0 throughout.
    EXPECT_EQ(pMesh->Sizes(), (std::array<int32_t, 3>{10, 0, 15}));
}

// The import as the dialogs drive it: chosen files, the folder setting and the reports.
class MeshImportDialogTest : public MeshImportTest {
protected:
    // Plays the user: the two callbacks record what the dialogs would be offered and answer with
    // the given path and object name. The names are captured by value, so the callbacks hold their
    // own copies.
    std::unique_ptr<CTriMesh> Choose(const std::string& strPath, const std::string& strObject) {
        CMeshImportDialogs dialogs;
        dialogs.m_fnChooseFile = [this, strPath](const std::string& strFolder) {
            m_folders.push_back(strFolder);
            return std::optional<std::string>(strPath);
        };
        dialogs.m_fnChooseObject = [this, strObject](const std::vector<std::string>& names) {
            m_lists.push_back(names);
            return std::optional<std::string>(strObject);
        };
        // Emptied first, so that a path left by an earlier call is not taken for the result of
        // this one.
        m_strOut.clear();
        return ImportMesh(m_context, &m_strOut, dialogs);
    }
    // One entry per opened dialog: the folder offered to the file dialog and the names offered to
    // the object dialog. An empty m_lists means that the object dialog was not reached.
    std::vector<std::string> m_folders;
    std::vector<std::vector<std::string>> m_lists;
    std::string m_strOut;
};

TEST_F(MeshImportDialogTest, TheChosenFolderIsOfferedNextTime) {
    KeepSize();
    // The folder must exist, since fs::equivalent below compares real folders and not spellings.
    // That also lets the paths differ in form, for example by a slash at the end.
    fs::create_directories(m_base.Path() / "Models");
    RegPutString("Directories", "MeshImportDir", "Models");
    ASSERT_TRUE(Choose(Fixture("two-objects.asc"), "Right"));
    EXPECT_TRUE(fs::equivalent(m_folders.back(), m_base.Path() / "Models"));
    EXPECT_EQ(m_lists.back(), (std::vector<std::string>{"Left", "Lamp", "Right"}));
    EXPECT_EQ(m_strOut, Fixture("two-objects.asc"));
    // The relative setting is replaced by the folder of the chosen file, with a slash appended.
    EXPECT_EQ(RegGetString("Directories", "MeshImportDir"),
              fs::path(Fixture("two-objects.asc")).parent_path().string() + "/");
    Choose(Fixture("sized-50-wide.asc"), "Wide");
    EXPECT_TRUE(fs::equivalent(m_folders.back(), fs::path(TESS_GEOMETRY_FIXTURES)));
}

TEST_F(MeshImportDialogTest, RefusedFormatsMissingFilesAndEmptyFilesAreReported) {
    const std::string strMissing = (m_files.Path() / "missing.asc").string();
    struct Case { std::string strPath; std::vector<std::string> boxes; bool bPathOut; };
    // The ending of the name decides. The .obj file holds a text that would name an object in an
    // .asc file, yet none is found. A refused 3DS or DXF file still hands out its path, and a
    // missing file gives two boxes, one for opening and one for the empty list.
    for (const auto& [strPath, boxes, bPathOut] : std::initializer_list<Case>{
             {Put("scene.3DS", "x"), {"File Vh_imp, Line 234\n3DS support disabled"}, true},
             {Put("plan.dxf", "x"), {"File Vh_imp, Line 259\nDXF support disabled"}, true},
             {Put("model.obj", "Named object: \"Hidden\""),
              {"The file contains no objects that can be imported."}, false},
             {strMissing,
              {"The file '" + strMissing + "' cannot be opened.",
               "The file contains no objects that can be imported."},
              false}}) {
        SCOPED_TRACE(strPath);
        m_seen.m_boxes.clear();
        m_lists.clear();
        EXPECT_FALSE(Choose(strPath, "Hidden"));
        EXPECT_EQ(m_seen.m_boxes, boxes);
        EXPECT_TRUE(m_lists.empty()) << "no object dialog without objects";
        EXPECT_EQ(m_strOut, bPathOut ? strPath : "");
    }
}

TEST_F(MeshImportDialogTest, CancellingEitherDialogImportsNothing) {
    CMeshImportDialogs dialogs;
    dialogs.m_fnChooseFile = [](const std::string&) { return std::optional<std::string>(); };
    EXPECT_FALSE(ImportMesh(m_context, nullptr, dialogs));
    // Without a chosen file the context stays as it was, with no entry. A null pointer for the
    // path is accepted.
    EXPECT_TRUE(m_context.Entries().empty());
    dialogs.m_fnChooseFile = [](const std::string&) {
        return std::optional<std::string>(Fixture("two-objects.asc"));
    };
    dialogs.m_fnChooseObject = [](const std::vector<std::string>&) {
        return std::optional<std::string>();
    };
    std::string strOut;
    EXPECT_FALSE(ImportMesh(m_context, &strOut, dialogs));
    // The file was chosen and has objects, but its path is not handed out when the object dialog
    // is cancelled.
    EXPECT_EQ(strOut, "");
    EXPECT_TRUE(m_seen.m_boxes.empty());
}

}  // namespace
