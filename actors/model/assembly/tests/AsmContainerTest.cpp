// Actor files and outfit packages written from assemblies, read back with the store container and
// with the independent reader of the store tests; the agency is a fake that answers from files of
// the test, the compiler, the resource cache, the studio's texture set and the JPEG codec are real.
#include "actors/model/assembly/AsmContainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "actors/model/StudioTextures.h"
#include "actors/model/Template.h"
#include "actors/model/assembly/tests/AsmTestFixture.h"
#include "base/content/Store.h"
#include "base/image/Dib.h"
#include "base/image/Jpeg.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/text/TextTools.h"
#include "geometry/GeometryPortImpl.h"
#include "geometry/TriMesh.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/files/ScratchFolder.h"
#include "scene/ResCache.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/TemplateCompile.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// TESS_BASE_TESTS must be a string literal from the build. The script is run through python3 by
// the entry-for-entry actor test, so that test needs Python on the machine.
const std::string kStoreTool = std::string(TESS_BASE_TESTS) + "/store_tool.py";

// Binary mode keeps every byte as written, which the comparisons with container entries rely on. A
// file that cannot be opened gives an empty string, not an error.
std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Failures come back as marker texts, so a comparison fails with a readable reason instead of a
// crash on a null entry. An entry of size zero gives an empty string without calling Read.
std::string EntryBytes(CStore& store, const char* pszName) {
    const StoreEntry* pEntry = store.Find(pszName);
    if (!pEntry) return "<missing>";
    std::string s(pEntry->nSize, '\0');
    if (pEntry->nSize && store.Read(pEntry, s.data(), pEntry->nSize) != pEntry->nSize)
        return "<unreadable>";
    return s;
}

// Keeps the order of the store's table; the tests compare order as well as names.
Lines EntryNames(const CStore& store) {
    Lines names;
    for (const StoreEntry& entry : store.Entries()) names.push_back(entry.strName);
    return names;
}

// A 16-bit picture with smooth gradients, which JPEG keeps well.
DIBHandle Gradient(int nWidth, int nHeight) {
    // Pixels are 5-6-5: red grows with x, green with y, blue stays 12. In a 32 by 32 picture the
    // pixel (16, 16) gets red 16*31/32 = 15 and green 16*63/32 = 31. Rows are addressed through
    // DIBRowBytes because DIB rows can be padded.
    DIBHandle h = DIBCreate(nWidth, nHeight, 16);
    uint8_t* p = DIBBits(h.Lock());
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            dib::Put16(p + y * DIBRowBytes(nWidth, 16) + 2 * x,
                       uint16_t((x * 31 / nWidth) << 11 | (y * 63 / nHeight) << 5 | 12));
    return h;
}

// The peak signal-to-noise ratio of two 16-bit pictures of the same size, over 8-bit channels.
double Psnr(const DIBHandle& a, const DIBHandle& b) {
    const uint8_t* pa = a.Lock();
    const uint8_t* pb = b.Lock();
    int nWidth = DIBWidth(pa), nHeight = DIBHeight(pa);
    EXPECT_EQ(DIBWidth(pb), nWidth);
    EXPECT_EQ(DIBHeight(pb), nHeight);
    double dSum = 0;
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            uint16_t ca = dib::Get16(DIBBits(a.Lock()) + y * DIBRowBytes(nWidth, 16) + 2 * x);
            uint16_t cb = dib::Get16(DIBBits(b.Lock()) + y * DIBRowBytes(nWidth, 16) + 2 * x);
            // Each channel is a shift and a maximum: red, green and blue of a 5-6-5 pixel. The
            // difference is scaled to 0..255, so one step of red or blue counts about 8.2 and one
            // step of green about 4.0.
            for (auto [nShift, nMax] : {std::pair{11, 31}, {5, 63}, {0, 31}}) {
                double d = 255.0 * (((ca >> nShift) & nMax) - ((cb >> nShift) & nMax)) / nMax;
                dSum += d * d;
            }
        }
    }
    // Three squared differences were added for each pixel, hence the factor 3 in the mean.
    double dMse = dSum / (3.0 * nWidth * nHeight);
    // Equal pictures have a mean error of zero, which would divide by zero in the formula; 99
    // stands for that perfect match.
    return dMse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / dMse);
}

// A mesh of nFaces triangles written as a surface file.
void WriteMesh(const fs::path& path, int nFaces) {
    CTriMesh mesh;
    for (int i = 0; i < nFaces; ++i)
        mesh.AddFace(CVector(float(i), 0, 0), CVector(float(i) + 1, 0, 0), CVector(0, 1, float(i)),
                     nullptr);
    platform::File file;
    ASSERT_TRUE(file.Open(path.string(), platform::File::modeCreate | platform::File::modeWrite));
    ASSERT_TRUE(mesh.Write(file));
}

// Fixture for all container tests that need an agency, a studio texture set or temporary files.
// The helpers place the same item name in the agency, in a package or in the studio set, and
// m_asked and TempFiles then show which source was consulted and what was left on disk.
class AsmContainerTest : public asmtest::AsmTest {
protected:
    void SetUp() override {
        AsmTest::SetUp();
        platform::SetBaseFolder(m_base.Path());
        platform::SetScratchFolder(m_base.Path());
        // The old value is kept so that TearDown can put it back; the environment belongs to the
        // whole process and would leak into later tests.
        const char* pszTmp = getenv("TMPDIR");
        if (pszTmp) m_strOldTmp = pszTmp;
        // The temporary folder is a subfolder of its own, apart from the containers and agency
        // files in m_base, so that anything found in it was left behind by the code under test or
        // by the test itself.
        fs::create_directories(TempPath());
        setenv("TMPDIR", TempPath().c_str(), 1);
        InitResCache();
        // Calls recorded during the set-up are taken away here, so a test can compare the whole
        // list with BusyCalls.
        m_shell->m_rec.TakeCalls();
        m_shell.Set(&basetest::CShellPortFake::m_fnBeginBusy, [](const std::string&) { return true; });
        m_agency.Set(&basetest::CSpacesPortFake::m_fnFindItemFile,
                     [this](const char* pszName, int nType, std::string& strPath) {
                         // The question is logged before the lookup, so misses appear in m_asked
                         // too. Type and name form one key, for example "2 head" for a surface; an
                         // unknown key returns false and leaves strPath as it was.
                         m_asked.push_back(std::to_string(nType) + " " + pszName);
                         auto it = m_items.find(std::to_string(nType) + " " + pszName);
                         if (it == m_items.end()) return false;
                         strPath = it->second.string();
                         return true;
                     });
        m_agency.Set(&basetest::CSpacesPortFake::m_fnLoadSurface,
                     [this](const char* pszName) -> std::shared_ptr<CTriMesh> {
                         m_asked.push_back(std::string("surface ") + pszName);
                         // Surfaces loaded as meshes share the "2 name" items with the file lookup
                         // above, but are logged as "surface name". That lets a test tell a
                         // request for a mesh from a request for a file.
                         auto it = m_items.find(std::string("2 ") + pszName);
                         return it == m_items.end() ? nullptr : ReadMeshFile(it->second.c_str());
                     });
    }
    void TearDown() override {
        ClearStudioTextures();
        ExitResCache();
        // An unset variable and an empty one are different states, so the variable is removed when
        // there was none before.
        if (m_strOldTmp)
            setenv("TMPDIR", m_strOldTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
        platform::SetScratchFolder({});
        platform::SetBaseFolder({});
        AsmTest::TearDown();
    }

    fs::path TempPath() const { return m_base.Path() / "tmp"; }
    std::string PathOf(const std::string& strName) const {
        return (m_base.Path() / strName).string();
    }
    // An agency item of the type holding the bytes.
    fs::path AgencyItem(int nType, const std::string& strName, const std::string& strBytes) {
        fs::path path = m_base.Write("agency/" + std::to_string(nType) + "/" + strName, strBytes);
        m_items[std::to_string(nType) + " " + strName] = path;
        return path;
    }
    // The agency's bitmap of the name: the picture as a ".BMP" file.
    void AgencyBitmap(const std::string& strName, const DIBHandle& hDIB) {
        fs::path path = m_base.Path() / "agency" / (strName + ".BMP");
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(DIBSave(hDIB, path.c_str()));
        m_items["1 " + strName] = path;
    }
    // A container of the entries, all stored.
    std::string Container(const std::string& strName, int nKind,
                          const std::map<std::string, std::string>& entries) {
        // The map hands the entries over sorted by name, not in the order the test lists them.
        // Flags 0 means no compression. The store is committed before its path is returned, so
        // callers can open it at once.
        std::string strPath = PathOf(strName);
        CStoreCreator creator(strPath.c_str(), nKind);
        for (const auto& [name, bytes] : entries)
            EXPECT_EQ(creator.AddBuffer(bytes.data(), uint32_t(bytes.size()), name.c_str(), 0),
                      kResultOk);
        EXPECT_EQ(creator.Commit(), kResultOk);
        return strPath;
    }
    // The studio's temporary copy of a container entry; its identity.
    std::string StudioCopy(const std::string& strEntry, const std::string& strBytes) {
        std::string strPath = Container("studio-" + strEntry + ".store", kStoreGeneral,
                                        {{strEntry, strBytes}});
        CStore store;
        EXPECT_EQ(store.Open(strPath.c_str()), kResultOk);
        const StoreEntry* pEntry = store.Find(strEntry.c_str());
        EXPECT_NE(pEntry, nullptr);
        EXPECT_GE(RegisterStudioTexture(store, *pEntry, strEntry), 0);
        return pEntry->InfoText();
    }
    // The busy display of a creation, on and off.
    static Lines BusyCalls() {
        return {"BeginBusy " + LoadResourceString(133).value_or(""), "EndBusy"};
    }
    // The order of a directory listing is unspecified, so this suits comparison with an empty
    // list; sort the names before comparing with more than one.
    Lines TempFiles() const {
        Lines names;
        for (const auto& entry : fs::directory_iterator(TempPath()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Names become atoms through A. The part is a cube of 10 with its origin in the middle; the
    // caller adds files, flags and decorations and links the parts through m_pNext.
    static std::unique_ptr<AsmPart> Part(const char* pszName, const char* pszJoint,
                                         const char* pszFrom) {
        auto p = std::make_unique<AsmPart>();
        p->m_nName = A(pszName);
        p->m_nJoint = A(pszJoint);
        p->m_nParent = A(pszFrom);
        p->m_size = {10, 10, 10};
        p->m_origin = {5, 5, 5};
        p->m_jointEnd = {0, 5, 0};
        return p;
    }

    // Declared first, so it is built before and destroyed after the other members of the fixture.
    // Paths made in member initialisers of derived fixtures depend on that.
    testsupport::CTempFolder m_base{"asmfile"};
    std::optional<std::string> m_strOldTmp;
    CScopedPort<IGeometryPort> m_geometry{&InstallGeometryPort,
                                          std::make_shared<CGeometryPortImpl>()};
    basetest::CPortFake<basetest::CSpacesPortFake> m_agency;
    std::map<std::string, fs::path> m_items;  // "type name" to file
    // Questions to the agency in the order they came, including those without an answer. It grows
    // until a test clears it.
    Lines m_asked;
};

// ---- actor files ----

class ActorFileTest : public AsmContainerTest {
protected:
    // The base set-up must run first, since the studio copy and the agency items below need its
    // folders and the resource cache. The parts end up in the order HEAD, _leftjoint, Arm, which
    // is also the expected order of template indices and sub-part records.
    void SetUp() override {
        AsmContainerTest::SetUp();
        // HEAD: its surface a studio copy, its texture only an agency bitmap. _leftjoint: no
        // surface. Arm: its surface from the agency, one decoration from the source assembly's
        // package and one from the agency.
        auto pHead = Part("HEAD", "Top", "ORIGIN");
        pHead->m_strSurface = "head";
        // The agency has no JPEG of this name, so storing the texture has to fall through to the
        // bitmap and convert it.
        pHead->m_strPaintTexture = "skin";
        pHead->m_nPaintWidth = pHead->m_nPaintHeight = 32;
        pHead->m_nFlags = kAsmPartFlagsStart | kAsmPartNoShadow;
        // The package's decoration twice: its second copy is not kept.
        pHead->m_decorations = {{5, 6, "hat", kAsmUnsetBlock}};
        auto pJoint = Part("_leftjoint", "LJ", "HEAD");
        auto pArm = Part("Arm", "Shoulder", "HEAD");
        pArm->m_strSurface = "arm";
        // One decoration leaves its block unset and the other fills all eight values, so both
        // forms pass through the record streams.
        pArm->m_decorations = {{1, 2, "hat", kAsmUnsetBlock},
                               {3, 4, "badge", {1, 2, 3, 4, 5, 6, 7, 8}}};
        // The list is linked from the tail: each part owns the next one, and a moved pointer is
        // empty afterwards, so pArm has to be in place before pJoint is moved.
        pJoint->m_pNext = std::move(pArm);
        pHead->m_pNext = std::move(pJoint);
        m_list.m_pHead = std::move(pHead);

        m_strHeadId = StudioCopy("head.SRF", "head surface");
        // Kept as a member because the decoded JPEG is compared with it later.
        m_picture = Gradient(32, 32);
        AgencyBitmap("skin", m_picture);
        AgencyItem(kAsmItemSurface, "arm", "arm surface");
        AgencyItem(kAsmItemComponent, "badge", "badge bitmap");
        m_pSource = CAssembly::Create();
        // The assembly has no parts of its own; the path alone makes it a source from which the
        // hat can be copied.
        m_pSource->m_strPackagePath =
            Container("source.outfit", kStoreOutfit, {{"hat.VTG", "hat from the package"}});
    }
    // Returns whether the file was created. The default empty soul name is stored as "Male".
    bool Create(const char* pszSoul = "") {
        // A named variable keeps the picture alive through the call, which receives raw pointers
        // to its header and bits.
        DIBHandle hThumb = Gradient(4, 2);
        return CAsmContainer::CreateActorFile(m_strActor.c_str(), m_list.m_pHead.get(), pszSoul,
                                              hThumb.Lock(), DIBBits(hThumb.Lock()),
                                              m_pSource.get());
    }

    AsmPartList m_list;
    CAsmRef m_pSource;
    DIBHandle m_picture;
    std::string m_strHeadId;
    // This initialiser runs before SetUp; it can call PathOf because the base class with m_base is
    // already constructed.
    std::string m_strActor = PathOf("Doll.actor");
};

TEST_F(ActorFileTest, APartListBecomesAnActorFileThatReadsBackEntryForEntry) {
    ASSERT_TRUE(Create());
    EXPECT_EQ(m_shell->m_rec.TakeCalls(), BusyCalls());
    EXPECT_EQ(FileText(m_strActor).substr(0, 12), "VELTO_ACTOR1");

    CStore store;
    ASSERT_EQ(store.Open(m_strActor.c_str()), kResultOk);
    EXPECT_EQ(store.Kind(), kStoreActor);
    // Entries follow the parts: surface, texture and decorations of HEAD, then those of Arm.
    // hat.VTG therefore stands before arm.SRF, and Arm's use of the hat adds no second entry. The
    // two record streams come last, when the identities of the entries are known.
    const Lines names = {"*TB*",     "*TEMPLATE", "*SOULNAME", "head.SRF", "skin.JPG",
                         "hat.VTG",  "arm.SRF",   "badge.VTG", "*OUTFIT2", "*OUTFIT2X"};
    ASSERT_EQ(EntryNames(store), names);

    // The independent reader sees the same entries, compressed as the table says.
    std::string strOut;
    ASSERT_EQ(testsupport::CommandOutput("python3 " + kStoreTool + " read " + m_strActor, &strOut),
              0)
        << strOut;
    std::istringstream lines(strOut);
    // The entry "*TB*" is absent on purpose of this table, so its compression flag is not checked;
    // the loop below tests for presence before it looks up.
    const std::map<std::string, bool> compressed = {
        {"*TEMPLATE", true}, {"*SOULNAME", false}, {"head.SRF", true},  {"skin.JPG", false},
        {"arm.SRF", true},   {"hat.VTG", false},   {"badge.VTG", false}, {"*OUTFIT2", true},
        {"*OUTFIT2X", true}};
    size_t n = 0;
    // The counter survives the loop: the bound inside catches extra lines before they index past
    // the names, and the comparison after it catches missing ones.
    for (std::string line; std::getline(lines, line); ++n) {
        SCOPED_TRACE(line);
        ASSERT_LT(n, names.size());
        // A line has five fields split by '|'. Used here are the name, the flags in hexadecimal,
        // the size in decimal and the identity text; the last field is not compared.
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '|');) fields.push_back(field);
        ASSERT_EQ(fields.size(), 5u);
        EXPECT_EQ(fields[0], names[n]);
        const StoreEntry& entry = store.Entries()[n];
        EXPECT_EQ(fields[3], entry.InfoText());
        EXPECT_EQ(std::stoul(fields[2]), entry.nSize);
        if (compressed.count(fields[0])) {
            EXPECT_EQ((std::stoul(fields[1], nullptr, 16) & kStoreCompressed) != 0,
                      compressed.at(fields[0]));
        }
    }
    EXPECT_EQ(n, names.size());

    // The length is given explicitly because the entry includes its terminating zero; without it
    // the string would end after four characters.
    EXPECT_EQ(EntryBytes(store, "*SOULNAME"), std::string("Male\0", 5));
    EXPECT_EQ(EntryBytes(store, "head.SRF"), "head surface");
    EXPECT_EQ(EntryBytes(store, "arm.SRF"), "arm surface");
    EXPECT_EQ(EntryBytes(store, "hat.VTG"), "hat from the package");
    EXPECT_EQ(EntryBytes(store, "badge.VTG"), "badge bitmap");
    // A copied entry keeps the identity of its source and does not get a new one, which is what
    // lets records refer to it.
    EXPECT_STREQ(store.Find("head.SRF")->InfoText(), m_strHeadId.c_str());

    // The template text has no terminator and compiles back to the list's skeleton; every part
    // knows its template index.
    std::string strText = EntryBytes(store, "*TEMPLATE");
    EXPECT_EQ(strText.find('\0'), std::string::npos);
    EXPECT_EQ(strText, AsmTemplateText(m_list.m_pHead.get()));
    CompilerOptionBlock options = CompilerUserOptions;
    options[kOptRefresh] = -1;
    CCompiler c(options);
    CompiledTemplate compiled;
    ASSERT_TRUE(CompileTemplate(c, strText.c_str(), compiled, nullptr));
    // Must stop the test on failure, since the loop below indexes the compiled parts by the
    // position in the list.
    ASSERT_EQ(compiled.arrays.parts.size(), 3u);
    int32_t nIndex = 0;
    for (const AsmPart* p = m_list.m_pHead.get(); p; p = p->m_pNext.get(), ++nIndex) {
        EXPECT_EQ(compiled.arrays.parts[size_t(nIndex)].nName, p->m_nName);
        EXPECT_EQ(p->m_nTemplateIndex, nIndex);
    }

    // The bitmap texture went in as a JPEG of the same picture.
    std::string strJpeg = (TempPath() / "skin.jpg").string();
    // Saved to disk because the decoder takes a path. The file is removed again below, otherwise
    // the final check of the temporary folder would find the test's own file.
    ASSERT_EQ(store.SaveToFile("skin.JPG", strJpeg.c_str()), kResultOk);
    DIBHandle hDecoded = JpegFileToDIB16(strJpeg.c_str());
    ASSERT_TRUE(hDecoded);
    // 30 dB means a mean squared error of about 65, or a typical error near 8 of 255, roughly one
    // step of a five-bit channel. It allows for JPEG loss but not for a wrong picture or swapped
    // channels.
    EXPECT_GE(Psnr(m_picture, hDecoded), 30.0);
    fs::remove(strJpeg);

    // Both record streams are the writers' bytes for the records the list gives: the joint
    // part marked, every identity the one its entry carries.
    auto id = [&](const char* pszEntry) { return SubPartIdentityOf(store.Find(pszEntry)->InfoText()); };
    // Expected records are built from the parts and then given the identities read from the
    // finished store.
    std::vector<SubPartMesh> records(3);
    records[0] = SubPartMesh::FromAsmPart(*m_list.m_pHead);
    records[0].m_surfaceId = id("head.SRF");
    records[0].m_textureId = id("skin.JPG");
    records[0].m_decorations[0].identity = id("hat.VTG");
    // The joint part has no surface, texture or decoration, so apart from this flag its record
    // stays at the defaults.
    records[1].m_nFlags = kSubPartJointPart;
    records[2] = SubPartMesh::FromAsmPart(*m_list.m_pHead->m_pNext->m_pNext);
    // Arm has no texture, so its texture identity is left empty.
    records[2].m_surfaceId = id("arm.SRF");
    records[2].m_decorations[0].identity = id("hat.VTG");
    records[2].m_decorations[1].identity = id("badge.VTG");
    EXPECT_STREQ(records[0].m_surfaceId.data(), m_strHeadId.c_str());
    // The same records are written in both layouts, so the two entries are checked against one set
    // of data.
    for (auto [layout, pszEntry] : {std::pair{ESubPartStream::Names, "*OUTFIT2"},
                                    {ESubPartStream::Identities, "*OUTFIT2X"}}) {
        SCOPED_TRACE(pszEntry);
        fs::path written = TempPath() / "stream";
        platform::File file;
        ASSERT_TRUE(file.Open(written.string(), platform::File::modeCreate | platform::File::modeWrite));
        ASSERT_EQ(WriteSubPartStream(file, records, layout), 1);
        // Closed before reading, so that all buffered bytes are in the file when it is compared.
        file.Close();
        EXPECT_EQ(EntryBytes(store, pszEntry), FileText(written));
        fs::remove(written);
    }

    EXPECT_TRUE(IsLocalSourceCurrent(m_strActor.c_str()));
    // The converted texture and the package's copy went with the commit.
    EXPECT_EQ(TempFiles(), Lines{});
}

TEST_F(ActorFileTest, AListWhoseFirstPartIsNotHeadWritesNoFile) {
    std::unique_ptr<AsmPart> pHead = std::move(m_list.m_pHead);
    std::unique_ptr<AsmPart> pRest = std::move(pHead->m_pNext);
    // Turns HEAD, _leftjoint, Arm into _leftjoint, Arm, HEAD. Arm was the last part, so moving its
    // empty successor into HEAD cuts HEAD off from the rest; then HEAD is hung behind Arm.
    pHead->m_pNext = std::move(pRest->m_pNext->m_pNext);
    pRest->m_pNext->m_pNext = std::move(pHead);
    m_list.m_pHead = std::move(pRest);
    ASSERT_EQ(GetAtomText(m_list.m_pHead->m_nName), std::string("_leftjoint"));

    EXPECT_FALSE(Create());
    // The trace shows that the creation stopped for want of a template, not for a missing item.
    EXPECT_NE(TraceSince().find("F AsmContainer pTpl = NULL\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_strActor));
    EXPECT_FALSE(IsLocalSourceCurrent(m_strActor.c_str()));
    EXPECT_EQ(m_shell->m_rec.TakeCalls(), BusyCalls());
    EXPECT_EQ(TempFiles(), Lines{});
    // An empty list is refused as well, with every other pointer null.
    EXPECT_FALSE(CAsmContainer::CreateActorFile(m_strActor.c_str(), nullptr, "", nullptr, nullptr,
                                                nullptr));
    EXPECT_FALSE(fs::exists(m_strActor));
}

TEST_F(ActorFileTest, ADecorationNoSourceHasIsLeftOutOfTheFile) {
    // Type 14 is a component. With the item gone neither the package nor the agency has the badge,
    // yet the creation still succeeds: a missing decoration is tolerated here, unlike a missing
    // file in an outfit package.
    m_items.erase("14 badge");
    ASSERT_TRUE(Create("Robot"));
    CStore store;
    ASSERT_EQ(store.Open(m_strActor.c_str()), kResultOk);
    EXPECT_EQ(store.Find("badge.VTG"), nullptr);
    EXPECT_EQ(EntryBytes(store, "*SOULNAME"), std::string("Robot\0", 6));
    // The record still names it, without an identity.
    std::string strX = EntryBytes(store, "*OUTFIT2X");
    auto records = ReadSubPartStream(
        std::span(reinterpret_cast<const uint8_t*>(strX.data()), strX.size()),
        ESubPartStream::Identities);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 3u);
    ASSERT_EQ((*records)[2].m_decorations.size(), 2u);
    // The decoration keeps its place in the record, so a reader must expect an empty identity and
    // cannot assume that each decoration has an entry.
    EXPECT_STREQ((*records)[2].m_decorations[1].identity.data(), "");
    EXPECT_STREQ((*records)[2].m_decorations[0].identity.data(), store.Find("hat.VTG")->InfoText());
}

TEST(SoulNameEntry, AnEmptyNameIsMale) {
    testsupport::CTempFolder folder{"soul"};
    struct Case {
        const char* pszSoul;
        std::string expect;
    };
    for (const Case& c : {Case{nullptr, std::string("Male\0", 5)}, Case{"", std::string("Male\0", 5)},
                          Case{"Nixie", std::string("Nixie\0", 6)}}) {
        std::string strPath = (folder.Path() / "soul.store").string();
        {
            // The inner scope ends the creator before the store is opened. Every case writes to
            // the same path, so each commit also replaces the file of the case before.
            CStoreCreator creator(strPath.c_str(), kStoreActor);
            ASSERT_EQ(SoulNameToStore(c.pszSoul, creator), kResultOk);
            ASSERT_EQ(creator.Commit(), kResultOk);
        }
        CStore store;
        ASSERT_EQ(store.Open(strPath.c_str()), kResultOk);
        EXPECT_EQ(EntryBytes(store, "*SOULNAME"), c.expect);
        EXPECT_EQ(store.Find("*SOULNAME")->nFlags & kStoreCompressed, 0u);
    }
}

// ---- part files ----

TEST_F(AsmContainerTest, AStudioCopyWinsOverThePackageAndThePackageOverTheAgency) {
    std::string strId = StudioCopy("shoe.SRF", "from the studio");
    CAsmRef pSource = CAssembly::Create();
    pSource->m_strPackagePath =
        Container("src.outfit", kStoreOutfit, {{"shoe.SRF", "from the package"}});
    AgencyItem(kAsmItemSurface, "shoe", "from the agency");

    // All three sources hold the same name with different bytes, so the bytes tell which one
    // answered. Each round removes the source that has just won, which exposes the next one.
    for (const char* pszExpect : {"from the studio", "from the package", "from the agency"}) {
        SCOPED_TRACE(pszExpect);
        std::string strPath = PathOf("order.store");
        SubPartIdentity identity{};
        {
            CStoreCreator creator(strPath.c_str(), kStoreActor);
            ASSERT_TRUE(AsmStoreItemFile("shoe", creator, kAsmItemSurface, pSource.get(),
                                         kStoreCompressed, ".SRF", identity));
            ASSERT_EQ(creator.Commit(), kResultOk);
        }
        CStore store;
        ASSERT_EQ(store.Open(strPath.c_str()), kResultOk);
        EXPECT_EQ(EntryBytes(store, "shoe.SRF"), pszExpect);
        // The identity handed back has to match the entry in the finished file, because records
        // are filled from it.
        EXPECT_STREQ(identity.data(), store.Find("shoe.SRF")->InfoText());
        EXPECT_NE(store.Find("shoe.SRF")->nFlags & kStoreCompressed, 0u);
        if (std::string(pszExpect) == "from the studio") {
            EXPECT_STREQ(identity.data(), strId.c_str());
            ClearStudioTextures();
        } else if (std::string(pszExpect) == "from the package") {
            // An assembly with an empty package path has no package to search, so the agency is
            // next.
            pSource->m_strPackagePath.clear();
        }
    }
    EXPECT_EQ(TempFiles(), Lines{});
}

TEST_F(AsmContainerTest, ANameThatCouldLeaveItsFolderIsAMissingFile) {
    AgencyItem(kAsmItemSurface, "ok", "surface");
    CStoreCreator creator(PathOf("names.store").c_str(), kStoreActor);
    SubPartIdentity identity{};
    // A step up, both kinds of slash, a leading dot and an empty name. Surfaces and textures are
    // both tried, as textures choose their own extension and get a null one here.
    for (const char* pszName : {"../x.srf", "a/b", "a\\b", ".hidden", ""}) {
        SCOPED_TRACE(pszName);
        EXPECT_FALSE(AsmStoreItemFile(pszName, creator, kAsmItemSurface, nullptr, 0, ".SRF",
                                      identity));
        EXPECT_FALSE(AsmStoreItemFile(pszName, creator, kAsmItemTexture, nullptr, 0, nullptr,
                                      identity));
    }
    // Has to come before the valid name below, which does ask the agency.
    EXPECT_EQ(m_asked, Lines{}) << "no path was made for a refused name";
    EXPECT_EQ(creator.PendingCount(), 0u);
    // A refusal leaves the creator usable: the next valid name is still accepted.
    EXPECT_TRUE(AsmStoreItemFile("ok", creator, kAsmItemSurface, nullptr, 0, ".SRF", identity));
}

TEST_F(AsmContainerTest, PartSurfacesComeFromThePackageTheStudioOrTheAgency) {
    // The face count identifies the source: 1 for the package, 2 for the studio, 3 for the agency.
    WriteMesh(m_base.Path() / "one.srf", 1);
    WriteMesh(m_base.Path() / "two.srf", 2);
    WriteMesh(m_base.Path() / "three.srf", 3);
    CAsmRef pSource = CAssembly::Create();
    pSource->m_strPackagePath =
        Container("src.outfit", kStoreOutfit, {{"body.SRF", FileText(m_base.Path() / "one.srf")}});
    StudioCopy("body.SRF", FileText(m_base.Path() / "two.srf"));
    m_items["2 body"] = m_base.Path() / "three.srf";

    auto faces = [](const std::shared_ptr<CTriMesh>& p) { return p ? p->FaceCount() : -1; };
    // For loading, the package wins over the studio copy; AsmStoreItemFile searches the studio
    // first. The two orders are not interchangeable.
    EXPECT_EQ(faces(AsmLoadPartSurface("body", pSource.get(), nullptr)), 1);
    EXPECT_EQ(faces(AsmLoadPartSurface("body", nullptr, nullptr)), 2);
    ClearStudioTextures();
    EXPECT_EQ(faces(AsmLoadPartSurface("body", pSource.get(), nullptr)), 1);
    EXPECT_EQ(faces(AsmLoadPartSurface("body", nullptr, nullptr)), 3);
    // Four loads were made and just one reached the agency, the one without package and studio
    // copy.
    EXPECT_EQ(m_asked, Lines{"surface body"}) << "the package does not ask the agency itself";
    EXPECT_EQ(faces(AsmLoadPartSurface("nobody", nullptr, nullptr)), -1);
    // An open store is asked instead of the agency.
    CStore store;
    ASSERT_EQ(store.Open(pSource->m_strPackagePath.c_str()), kResultOk);
    // The agency still has a mesh of three faces under this name, so one face proves that the
    // store answered.
    EXPECT_EQ(faces(AsmLoadPartSurface("body", nullptr, &store)), 1);
}

// ---- outfit packages ----

TEST(AsmFileRefs, OnlyTheFirstTokenOfALineCounts) {
    struct Case {
        std::string text;
        std::vector<AsmFileRef> expect;
    };
    // PAINT names a texture unless numbers follow: "RGB 1 2 3" is a colour while a lone "rgb" is a
    // name, and "64 64 skin" gives nothing while "3dskin" is no number and counts. In the last
    // case the first piece holds "SRF " and kAsmFileLineMax - 4 letters; the four letters left
    // over form a line without a keyword.
    const std::vector<Case> cases = {
        {"\tSRF head", {{kAsmItemSurface, "head"}}},
        {"srf head\r\nAdd hat\n", {{kAsmItemSurface, "head"}, {kAsmItemComponent, "hat"}}},
        {"Head: SRF head", {}},
        {"Head SRF head", {}},
        {"PAINT RGB 1 2 3", {}},
        {"PAINT rgb", {{kAsmItemTexture, "rgb"}}},
        {"PAINT 64 64 skin", {}},
        {"PAINT 64, 64, skin", {}},
        {"PAINT skin TILED", {{kAsmItemTexture, "skin"}}},
        {"PAINT 3dskin", {{kAsmItemTexture, "3dskin"}}},
        {"SRF\nPAINT\n", {}},
        {"ASM doll\nHEAD DIM 1 1 1\n", {}},
        // A line past the limit goes on as a line of its own.
        {std::string(kAsmFileLineMax, ' ') + "SRF far", {{kAsmItemSurface, "far"}}},
        {"SRF " + std::string(kAsmFileLineMax, 'n'),
         {{kAsmItemSurface, std::string(kAsmFileLineMax - 4, 'n')}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(ScanAsmFileRefs(c.text), c.expect);
    }
}

TEST_F(AsmContainerTest, AnAssemblyFileBecomesAnOutfitPackage) {
    AgencyItem(kAsmItemSurface, "head", "head surface");
    AgencyItem(kAsmItemComponent, "hat", "hat bitmap");
    AgencyItem(kAsmItemTexture, "wood.JPG", "wood picture");
    DIBHandle hSkin = Gradient(16, 16);
    AgencyBitmap("skin", hSkin);
    // "Head: SRF gone" names an item the agency lacks; the package succeeds because that line is
    // not a reference. Neither are the colour and the sized PAINT. wood.JPG is found under its
    // full name, skin is converted from the bitmap, and its repetition adds no second entry.
    const std::string strAsm = "ASM Doll\n\tSRF head\nHead: SRF gone\nADD hat\nPAINT RGB 1 2 3\n"
                               "PAINT 64 64 skin\nPAINT wood.JPG\nPAINT skin\nPAINT skin\n";
    std::string strAsmPath = m_base.Write("doll.asm", strAsm).string();
    std::string strPackage = PathOf("Doll.outfit");
    ASSERT_EQ(AsmFileToOutfitFile(strAsmPath.c_str(), strPackage.c_str(), "me"), kResultOk);

    CStore store;
    ASSERT_EQ(store.Open(strPackage.c_str()), kResultOk);
    EXPECT_EQ(store.Kind(), kStoreOutfit);
    EXPECT_EQ(EntryNames(store),
              (Lines{"*ASM", "*CREATOR", "head.SRF", "hat.VTG", "wood.JPG", "skin.JPG"}));
    EXPECT_EQ(EntryBytes(store, "*ASM"), strAsm);
    EXPECT_EQ(EntryBytes(store, "*CREATOR"), std::string("me\0", 3));
    EXPECT_EQ(EntryBytes(store, "wood.JPG"), "wood picture");
    // Text and surfaces are compressed, pictures are not. "*CREATOR" is compressed although the
    // similar "*SOULNAME" of an actor file is not.
    for (auto [pszName, bCompressed] : {std::pair{"*ASM", true}, {"*CREATOR", true},
                                        {"head.SRF", true}, {"hat.VTG", false},
                                        {"wood.JPG", false}, {"skin.JPG", false}}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ((store.Find(pszName)->nFlags & kStoreCompressed) != 0, bCompressed);
    }
    EXPECT_EQ(TempFiles(), Lines{});

    // The package's assembly loads with the package remembered, and its parts' files come from
    // the package.
    CAsmRef pAssembly = CAssembly::Create();
    EXPECT_EQ(pAssembly->LoadFromPackage(strPackage.c_str()), kResultOk);
    EXPECT_EQ(pAssembly->m_strPackagePath, strPackage);
    EXPECT_EQ(pAssembly->m_strName, "Doll");
    CStoreCreator creator(PathOf("from-package.store").c_str(), kStoreActor);
    SubPartIdentity identity{};
    // With the agency emptied, the hat can come from nowhere but the remembered package.
    m_items.clear();
    EXPECT_TRUE(AsmStoreItemFile("hat", creator, kAsmItemComponent, pAssembly.get(), 0, ".VTG",
                                 identity));
}

TEST_F(AsmContainerTest, AMissingPartFileWritesNoPackage) {
    // The texture is converted before the bad line is reached, so a temporary file exists when the
    // package is abandoned and its removal is really tested.
    DIBHandle hSkin = Gradient(16, 16);
    AgencyBitmap("skin", hSkin);
    AgencyItem(kAsmItemSurface, "head", "head surface");
    struct Case {
        const char* pszLine;
        const char* pszMiss;
        Lines asked;  // of the agency, after the texture and the surface of the first lines
    };
    // The last case expects no question at all: a name with a path in it is refused before the
    // agency is asked.
    for (const Case& c : {Case{"SRF gone", "MISS gone.SRF\n", {"2 gone"}},
                          Case{"ADD gone", "MISS gone.VTG\n", {"14 gone"}},
                          // The texture is looked for as a JPEG, then as a bitmap.
                          Case{"PAINT rgb", "MISS rgb.JPG/.BMP\n", {"10 rgb.JPG", "1 rgb"}},
                          Case{"SRF ../head", "MISS ../head.SRF\n", {}}}) {
        SCOPED_TRACE(c.pszLine);
        std::string strAsmPath =
            m_base.Write("miss.asm", std::string("PAINT skin\nSRF head\n") + c.pszLine + "\n")
                .string();
        std::string strPackage = PathOf("miss.outfit");
        // The log grows from round to round, and each case compares it as a whole.
        m_asked.clear();
        EXPECT_EQ(AsmFileToOutfitFile(strAsmPath.c_str(), strPackage.c_str(), nullptr),
                  E_INVALIDARG);
        EXPECT_NE(TraceSince().find(c.pszMiss), std::string::npos);
        EXPECT_FALSE(fs::exists(strPackage));
        // The converted texture went with the abandoned package.
        EXPECT_EQ(TempFiles(), Lines{});
        // The first two lines of the assembly cause these in every round: skin as a JPEG, skin as
        // a bitmap, then the surface head. The questions of the bad line follow.
        Lines asked = {"10 skin.JPG", "1 skin", "2 head"};
        asked.insert(asked.end(), c.asked.begin(), c.asked.end());
        EXPECT_EQ(m_asked, asked);
    }
    // An assembly file that cannot be read gives E_FAIL, while a missing part file gives
    // E_INVALIDARG.
    EXPECT_EQ(AsmFileToOutfitFile(PathOf("none.asm").c_str(), PathOf("x.outfit").c_str(), nullptr),
              E_FAIL);
}

TEST_F(AsmContainerTest, APackageWithoutAssemblyLoadsNothing) {
    std::string strPath = Container("bare.outfit", kStoreOutfit, {{"hat.VTG", "hat"}});
    CAsmRef pAssembly = CAssembly::Create();
    // A container without an "*ASM" entry still returns kResultOk. The result alone does not tell
    // a caller that something was loaded; the empty part list, the empty package path and the
    // trace do.
    EXPECT_EQ(pAssembly->LoadFromPackage(strPath.c_str()), kResultOk);
    EXPECT_TRUE(pAssembly->m_parts.empty());
    EXPECT_EQ(pAssembly->m_strPackagePath, "");
    EXPECT_NE(TraceSince().find("F Bad/Miss Asm in '" + strPath + "'\n"), std::string::npos);
    EXPECT_EQ(pAssembly->LoadFromPackage(PathOf("none.outfit").c_str()), E_FAIL);
    // A file that exists but is no container fails the same way as a file that does not exist.
    std::string strJunk = m_base.Write("junk.outfit", "not a container").string();
    EXPECT_EQ(pAssembly->LoadFromPackage(strJunk.c_str()), E_FAIL);
}

}  // namespace
