// The graphics-device module as GDCallInit registers it (table order, rows still to come, records,
// constants, class atoms), and the storage and stream handlers called directly: handles that name
// no live object of their class, reads, writes and seeks at the edges, releases and the texts of
// handles.
#include "script/sysfuncs/graphics/GDCall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/storage/CompoundFile.h"
#include "platform/files/Path.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"
#include "testsupport/TempFolder.h"

namespace {

// Checks the module in two layers. The GDCall fixture runs GDCallInit on top of the registered
// system functions and then looks up names, records, constants and atoms in the shared tables.
// StorageHandlers adds a temporary base folder and works the storage functions by name: NewFile
// creates a compound file, its handle creates streams and storages, and those handles go into
// later calls. Handles stay plain script values after a release, so much of the testing is about
// what a stale or mismatched one gives. Streams and inner storages are released before their root.
CPoly I(int32_t n) { return CPoly::Int(n); }
// The length comes from strlen, so a text made here ends at its first zero byte.
CPoly S(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }
std::string Text(const CPoly& v) { return v.AsText(); }

constexpr int32_t kCreate = 0x1000 | 0x2 | 0x10;  // create, read-write, exclusive
constexpr int32_t kElement = 0x2 | 0x10;          // read-write, exclusive

class GDCall : public sysfunctest::CRegisteredSysfuncTest {
protected:
    void SetUp() override {
        CRegisteredSysfuncTest::SetUp();
        // GDCallInit reports success with 1. A fatal failure during SetUp keeps the test body from
        // running on tables that were not filled.
        ASSERT_EQ(GDCallInit(), 1);
    }
    void TearDown() override {
        // Undone in reverse order: the module leaves before the tables it registered in are torn
        // down.
        GDCallExit();
        CRegisteredSysfuncTest::TearDown();
    }
};

// Needs no fixture, because the name table can be read without GDCallInit having run.
TEST(GDTableNames, ThirtySevenNamesOnceInTableOrder) {
    std::vector<std::string> names(GDTableNames().begin(), GDTableNames().end());
    ASSERT_EQ(names.size(), 37u);
    EXPECT_EQ(names.front(), "TexCreateDC");
    // The 20 rows before it and the 17 storage rows from here on make up the 37.
    EXPECT_EQ(names[20], "StgOpenStorage");  // the first storage row
    EXPECT_EQ(names.back(), "CopyStreamToFile");
    // A set drops duplicates, so equal sizes mean that no name occurs twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
}

TEST_F(GDCall, RowsStillToComeAreNone) {
    // The included text supplies the initializers of this list. Its order matters, because the two
    // vectors are compared element by element.
    const std::vector<std::string> kMissing = {
#include "script/sysfuncs/tests/GDTableMissing.inc"
    };
    EXPECT_EQ(GDTableMissingRows(), kMissing);
    for (const std::string& strName : kMissing)
        EXPECT_EQ(SysfuncLookupName(strName.c_str()), nullptr) << strName;
}

// Registered in table order: the names' atoms rise along the table.
TEST_F(GDCall, PresentRowsAreRegisteredInTableOrder) {
    // Atoms of registered names must be above 0, so 0 serves as the value before the first row.
    uint32_t nPrevious = 0;
    size_t nRegistered = 0;
    for (const char* pszName : GDTableNames()) {
        // Rows without a handler have no record and are passed over; the sum after the loop
        // accounts for them.
        if (!SysfuncLookupName(pszName)) continue;
        uint32_t nAtom = Symbols.Find(pszName);
        // A name that had already been interned before its turn would have a smaller atom and fail
        // here.
        EXPECT_GT(nAtom, nPrevious) << pszName;
        nPrevious = nAtom;
        ++nRegistered;
    }
    // Together with the missing rows, the registered ones must cover the table. Without this a row
    // lost from registration would simply be skipped above.
    EXPECT_EQ(nRegistered + GDTableMissingRows().size(), 37u);
}

// Counts, masks and result as the signature text shows them (an INT result reads NUM there);
// every record of class 0 without variants or folder.
TEST_F(GDCall, StorageRecords) {
    struct Case {
        const char* pszName;
        // The signature shows the result type, the argument types in order and, in square
        // brackets, an argument that may be left out, such as the count of StreamWrite.
        const char* pszSignature;
    };
    const Case cases[] = {
        {"StgOpenStorage", "POINTER <- ( STRING, INT )"},
        {"StgIsStorageFile", "BOOL <- ( STRING )"},
        {"StgCreateDocfile", "POINTER <- ( STRING, INT )"},
        {"StorageRelease", "NUM <- ( POINTER )"},
        {"StorageCreateStream", "POINTER <- ( POINTER, STRING, INT )"},
        {"StorageOpenStream", "POINTER <- ( POINTER, STRING, INT )"},
        {"StorageCreateStorage", "POINTER <- ( POINTER, STRING, INT )"},
        {"StorageOpenStorage", "POINTER <- ( POINTER, STRING, INT )"},
        {"StorageDestroyElement", "BOOL <- ( POINTER, STRING )"},
        {"StorageRenameElement", "BOOL <- ( POINTER, STRING, STRING )"},
        {"StorageEnumerate", "NUM <- ( POINTER, SYMBOL )"},
        {"StreamRelease", "NUM <- ( POINTER )"},
        {"StreamRead", "STRING <- ( POINTER, INT )"},
        {"StreamWrite", "NUM <- ( POINTER, STRING,[INT])"},
        {"StreamSeek", "NUM <- ( POINTER, INT, INT )"},
        {"CopyFileToStream", "BOOL <- ( POINTER, STRING )"},
        {"CopyStreamToFile", "BOOL <- ( POINTER, STRING )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(c.pszName);
        // Fatal, because the checks below dereference the record.
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(SysfuncHelpText(*pRecord), c.pszSignature);
        EXPECT_EQ(pRecord->m_nClass, 0);
        EXPECT_EQ(pRecord->m_pNext, nullptr);
        EXPECT_EQ(pRecord->m_pFolder, nullptr);
        ASSERT_NE(pRecord->m_pszHelp, nullptr);
        EXPECT_EQ(pRecord->m_pszHelp[0], '(');
    }
    // Compares the wording and line breaks of one complete help text, where the loop looks only at
    // the first character.
    EXPECT_STREQ(SysfuncLookupName("StreamSeek")->m_pszHelp,
                 "(pStream, nPos, nOrigin STREAM_....)\nChanges the seek pointer to a new "
                 "location relative\nto the beginning of the stream,\nto the end of the stream,\n"
                 "or to the current seek pointer\nreturns new position");
}

TEST_F(GDCall, ConstantsInTheirOrder) {
    struct Case {
        const char* pszName;
        int32_t nValue;
    };
    // The row order is part of the check: entry i must have the same name as entry i of
    // GDConstants.
    const Case cases[] = {
        {"PS_SOLID", 0},
        {"PS_DASH", 1},
        {"PS_DOT", 2},
        {"PS_DASHDOT", 3},
        {"PS_DASHDOTDOT", 4},
        {"PS_NULL", 5},
        {"PS_INSIDEFRAME", 6},
        {"STGM_DIRECT", 0},
        {"STGM_TRANSACTED", 0x10000},
        {"STGM_SIMPLE", 0x8000000},
        {"STGM_READ", 0},
        {"STGM_WRITE", 1},
        {"STGM_READWRITE", 2},
        {"STGM_SHARE_DENY_NONE", 0x40},
        {"STGM_SHARE_DENY_READ", 0x30},
        {"STGM_SHARE_DENY_WRITE", 0x20},
        {"STGM_SHARE_EXCLUSIVE", 0x10},
        {"STGM_PRIORITY", 0x40000},
        {"STGM_DELETEONRELEASE", 0x4000000},
        {"STGM_CREATE", 0x1000},
        {"STGM_CONVERT", 0x20000},
        {"STGM_FAILIFTHERE", 0},
        {"STGM_NOSCRATCH", 0x100000},
        {"STREAM_SEEK_SET", 0},
        {"STREAM_SEEK_CUR", 1},
        {"STREAM_SEEK_END", 2},
    };
    std::span<FixedSymbolRecord> constants = GDConstants();
    // Must hold before the loop, which uses one index for both tables.
    ASSERT_EQ(constants.size(), std::size(cases));
    for (size_t i = 0; i < constants.size(); ++i) {
        SCOPED_TRACE(cases[i].pszName);
        EXPECT_STREQ(constants[i].m_pszName, cases[i].pszName);
        // The name is checked in the module's own table, but value and comment in the record found
        // through the symbol table, so the registration itself is tested too.
        const FixedSymbolRecord* pRegistered = FixedSymbolGet(FixedSymbols.Find(cases[i].pszName));
        ASSERT_NE(pRegistered, nullptr);
        EXPECT_EQ(pRegistered->m_nValue, cases[i].nValue);
        EXPECT_STREQ(pRegistered->m_pszComment, "");
    }
}

TEST_F(GDCall, ClassAtomsInternedInOrder) {
    EXPECT_EQ(GDAtomHDC(), Symbols.Find("HDC"));
    EXPECT_EQ(GDAtomHGDIOBJ(), Symbols.Find("HGDIOBJ"));
    // Equality alone would also hold if the accessor and the lookup both gave 0.
    EXPECT_NE(GDAtomHDC(), 0u);
    // The larger atom was interned later, so HDC came before HGDIOBJ.
    EXPECT_GT(GDAtomHGDIOBJ(), GDAtomHDC());
}

// ---- handlers, called directly in a base folder of the test's own ----

// Type errors come as message boxes, answered with Ignore so that the handler carries on to its
// failure value.
class StorageHandlers : public GDCall {
protected:
    void SetUp() override {
        GDCall::SetUp();
        // Comes after the base SetUp and before a test builds a path, since Path puts names below
        // the program folder.
        platform::SetBaseFolder(m_folder.Path());
    }
    void TearDown() override {
        platform::SetBaseFolder({});
        GDCall::TearDown();
    }
    std::string Path(const char* pszName) { return ProgramFolder() + pszName; }
    // Returns the handle of a new root storage, opened for exclusive use. The test has to release
    // it before the file can be opened another way. The path is kept in a local variable so that
    // its characters last through the call.
    CPoly NewFile(const char* pszName) {
        std::string strPath = Path(pszName);
        return CallByName("StgCreateDocfile", {S(strPath.c_str()), I(kCreate)});
    }

    testsupport::CTempFolder m_folder{"gdcall"};
    sysfunctest::CIgnoredBoxes m_boxes;
};

// Passes each bad handle to the storage and stream functions and expects the failure value of
// each: -1, an empty string, the null pointer or FALSE. Live objects exist alongside, so that a
// handle wrongly accepted would leave traces the end of the test can see.
TEST_F(StorageHandlers, HandlesNamingNoLiveObjectOfTheClassFail) {
    CPoly root = NewFile("h.stg");
    // A handle carries the atom of its class besides its number; the rest of the test depends on
    // both.
    ASSERT_EQ(root.PtrClass(), uint32_t(kAtomStorage));
    CPoly stream = CallByName("StorageCreateStream", {root, S("open"), I(kCreate)});
    ASSERT_EQ(stream.PtrClass(), uint32_t(kAtomStream));
    // An element that exists and is not open, so that only the handle can make an open fail.
    CPoly closed = CallByName("StorageCreateStream", {root, S("d"), I(kCreate)});
    ASSERT_EQ(CallByName("StreamRelease", {closed}), I(0));
    // Releasing ends the handle but leaves the element "gone" in the file, so this value has a
    // well-formed class and a number that no longer names an object.
    CPoly released = CallByName("StorageCreateStream", {root, S("gone"), I(kCreate)});
    ASSERT_EQ(CallByName("StreamRelease", {released}), I(0));
    // The number of a live stream under the class of a storage. Looking up the number alone would
    // find an object of the wrong kind.
    CPoly forgedClass = CPoly::Pointer(stream.PtrValue(), kAtomStorage);

    // The live handles work.
    CPoly opened = CallByName("StorageOpenStream", {root, S("d"), I(kElement)});
    EXPECT_EQ(opened.PtrClass(), uint32_t(kAtomStream));
    // Leaves exactly one byte in "open"; seeking to its end later must therefore still give 1.
    EXPECT_EQ(CallByName("StreamWrite", {stream, S("x")}), I(1));
    // Closes "d" again, so that an element already in use cannot be the reason why the opens below
    // fail.
    ASSERT_EQ(CallByName("StreamRelease", {opened}), I(0));

    struct Case {
        const char* pszWhat;
        CPoly handle;
        // A pointer that names nothing fails quietly. Only a value that is no pointer at all
        // brings up the type error's message box.
        bool bTypeError;
    };
    const Case cases[] = {
        {"Ptr(5, #STREAM)", CPoly::Pointer(5, kAtomStream), false},
        {"Ptr(5, #STORAGE)", CPoly::Pointer(5, kAtomStorage), false},
        {"an INT", I(5), true},
        {"a released stream", released, false},
        {"a storage's handle named STREAM", CPoly::Pointer(root.PtrValue(), kAtomStream), false},
        {"a stream's handle named STORAGE", forgedClass, false},
        {"the null handle", CPoly::Pointer(0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // Discards the boxes collected so far, so that those taken at the end of the pass belong
        // to this case.
        m_boxes.Take();
        // A handle goes only to the functions of its own class. The null handle has neither class,
        // so both flags are true and it goes through both groups.
        bool bStream = c.handle.PtrClass() != kAtomStorage;
        bool bStorage = c.handle.PtrClass() != kAtomStream;
        if (bStream) {
            EXPECT_EQ(CallByName("StreamWrite", {c.handle, S("abc")}), I(-1));
            EXPECT_EQ(Text(CallByName("StreamRead", {c.handle, I(10)})), "");
            EXPECT_EQ(CallByName("StreamSeek", {c.handle, I(0), I(0)}), I(-1));
        }
        if (bStorage) {
            EXPECT_EQ(CallByName("StorageOpenStream", {c.handle, S("d"), I(kElement)}),
                      CPoly::Pointer(0, 0));
            EXPECT_EQ(CallByName("StorageDestroyElement", {c.handle, S("d")}), CPoly::Bool(0));
            // Passes a symbol other than 0, so the failure does not come from the missing function
            // tested after the loop.
            EXPECT_EQ(CallByName("StorageEnumerate", {c.handle, CPoly::Symbol(kAtomStream)}),
                      I(-1));
        }
        // Both releases are tried on each handle whatever its class, since either function accepts
        // either kind.
        EXPECT_EQ(CallByName("StreamRelease", {c.handle}), I(-1));
        EXPECT_EQ(CallByName("StorageRelease", {c.handle}), I(-1));
        std::vector<std::string> boxes = m_boxes.Take();
        if (c.bTypeError) {
            // Without this an empty list would pass the loop below unchecked.
            ASSERT_FALSE(boxes.empty());
            for (const std::string& strBox : boxes)
                EXPECT_NE(strBox.find("has type INT instead of POINTER"), std::string::npos)
                    << strBox;
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        }
    }
    // A live storage with no FUNCTION to call.
    EXPECT_EQ(CallByName("StorageEnumerate", {root, CPoly::Symbol(0)}), I(-1));
    // Nothing above touched the live objects.
    EXPECT_EQ(CallByName("StreamSeek", {stream, I(0), I(2)}), I(1));
    EXPECT_EQ(CallByName("StreamRelease", {stream}), I(0));
    // The root was created for exclusive use, so it is released before the file is opened again
    // below.
    EXPECT_EQ(CallByName("StorageRelease", {root}), I(0));
    // Reads the file through the platform layer, so the check does not depend on the handlers
    // under test.
    std::unique_ptr<platform::CStorage> pCheck;
    ASSERT_EQ(platform::CompoundFile::Open((m_folder.Path() / "h.stg").string(),
                                           platform::STGM_READ | platform::STGM_SHARE_DENY_WRITE,
                                           &pCheck),
              platform::S_OK);
    std::vector<platform::CStatStg> elements;
    ASSERT_EQ(pCheck->EnumElements(&elements), platform::S_OK);
    // Neither releasing a stream nor StorageDestroyElement with a bad handle may have removed an
    // element.
    EXPECT_EQ(elements.size(), 3u);  // d, gone, open
}

// Either release takes either kind of handle, once.
TEST_F(StorageHandlers, ReleasesAreInterchangeableAndCountDown) {
    // Creates a root, an inner storage and a stream, then releases each with the function named
    // after the other kind.
    CPoly root = NewFile("r.stg");
    CPoly sub = CallByName("StorageCreateStorage", {root, S("sub"), I(kCreate)});
    CPoly stream = CallByName("StorageCreateStream", {root, S("s"), I(kCreate)});
    // The first release returns 0, the remaining count. The second finds no object under that
    // handle and returns -1.
    EXPECT_EQ(CallByName("StorageRelease", {stream}), I(0));
    EXPECT_EQ(CallByName("StorageRelease", {stream}), I(-1));
    EXPECT_EQ(CallByName("StreamRelease", {sub}), I(0));
    // Reading through a released handle gives an empty string, just as at the end of a stream.
    EXPECT_EQ(Text(CallByName("StreamRead", {stream, I(10)})), "");
    EXPECT_EQ(CallByName("StreamRelease", {root}), I(0));
    EXPECT_EQ(CallByName("StreamRelease", {root}), I(-1));
    // Releasing twice counts as an ordinary failure and not as a type error, so no box appears.
    EXPECT_EQ(m_boxes.Take(), std::vector<std::string>{});
}

TEST_F(StorageHandlers, WritesReadsAndSeeksAtTheEdges) {
    CPoly root = NewFile("e.stg");
    CPoly s = CallByName("StorageCreateStream", {root, S("s"), I(kCreate)});
    struct Write {
        CPoly content;
        CPoly count;
        int32_t nWritten;
    };
    // The rows are written one after another into the same stream, each starting where the last
    // one stopped. What they leave is "ab", "xyz", nothing, "r", "tu", "12345" and "vw", 15 bytes
    // in all. Reordering or changing a row also changes pszAll and the positions below.
    const Write writes[] = {
        {S("abcdef"), I(2), 2},          // the count replaces the length
        {S("xyz"), I(100), 3},           // never past the content
        {S("q"), I(-1), 0},              // a negative count writes nothing
        {S("rs"), CPoly::Real(0.6), 1},  // a REAL count is rounded
        {S("tu"), CPoly::Nil(), 2},      // no count: the whole content
        {I(12345), CPoly::Nil(), 5},     // another value: its text
        {S("vw"), S("1"), 2},            // a count that is no number counts nothing
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(Text(w.content));
        EXPECT_EQ(CallByName("StreamWrite", {s, w.content, w.count}), I(w.nWritten));
    }
    const char* pszAll = "abxyzrtu12345vw";
    int32_t nAll = int32_t(std::strlen(pszAll));
    // The writes left the position at the end, so the stream is rewound before reading.
    EXPECT_EQ(CallByName("StreamSeek", {s, I(0), I(0)}), I(0));
    // The count is an upper limit: the largest INT brings back just the 15 bytes there are.
    EXPECT_EQ(Text(CallByName("StreamRead", {s, I(0x7FFFFFFF)})), pszAll);
    struct Step {
        const char* pszWhat;
        int32_t nMove, nOrigin;
        int32_t nPosition;
        int32_t nRead;
        const char* pszRead;
    };
    // The steps depend on each other, because origin 1 counts from where the previous read
    // stopped. Reading "w" ends at 15, so 3 back is 12, where "5" stands. Moving to 2 and reading
    // "xyz" ends at 5, and the next two steps still find 5 because a count of 0 or less moves
    // nothing. Seeking beyond the end is allowed, but nothing can be read there.
    const Step steps[] = {
        {"back 2 from the end", -2, 2, nAll - 2, 10, "vw"},
        {"at the end", 0, 1, nAll, 10, ""},
        {"back 1 from the end", -1, 2, nAll - 1, 10, "w"},
        {"back 3 from here", -3, 1, nAll - 3, 1, "5"},
        {"to 2", 2, 0, 2, 3, "xyz"},
        {"nothing asked", 0, 1, 5, 0, ""},
        {"a negative amount", 0, 1, 5, -4, ""},
        {"beyond the end", 100, 0, 100, 5, ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pszWhat);
        // StreamSeek returns the new position counted from the start, whatever the origin was.
        EXPECT_EQ(CallByName("StreamSeek", {s, I(step.nMove), I(step.nOrigin)}), I(step.nPosition));
        EXPECT_EQ(Text(CallByName("StreamRead", {s, I(step.nRead)})), step.pszRead);
    }
    EXPECT_EQ(CallByName("StreamSeek", {s, I(-1), I(0)}), I(-1));  // before the start
    EXPECT_EQ(CallByName("StreamSeek", {s, I(0), I(7)}), I(-1));   // no such origin
    EXPECT_EQ(CallByName("StreamRelease", {s}), I(0));
    EXPECT_EQ(CallByName("StorageRelease", {root}), I(0));
    EXPECT_EQ(m_boxes.Take(), std::vector<std::string>{});
}

// The text of a live handle is its class and the element's name in quotes. Where no live object of
// that class is found, only the class remains.
TEST_F(StorageHandlers, TextsOfHandles) {
    CPoly root = NewFile("t.stg");
    CPoly sub = CallByName("StorageCreateStorage", {root, S("sub"), I(kCreate)});
    CPoly stream = CallByName("StorageCreateStream", {root, S("c"), I(kCreate)});
    EXPECT_EQ(Text(stream), "Stream 'c'");
    EXPECT_EQ(Text(sub), "Storage 'sub'");
    // The number 0 names no object, so the class atom alone decides the text.
    EXPECT_EQ(Text(CPoly::Pointer(0, kAtomStream)), "Stream");
    EXPECT_EQ(Text(CPoly::Pointer(0, kAtomStorage)), "Storage");
    // A handle of the other class names nothing of this one.
    EXPECT_EQ(Text(CPoly::Pointer(sub.PtrValue(), kAtomStream)), "Stream");
    CallByName("StreamRelease", {stream});
    // The value in the variable has not changed, but its object is gone, and the name with it.
    EXPECT_EQ(Text(stream), "Stream");
    CallByName("StorageRelease", {sub});
    CallByName("StorageRelease", {root});
}

}  // namespace
