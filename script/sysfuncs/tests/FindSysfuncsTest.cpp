// The search functions over a fixture folder of the test's own program folder: extension lists
// with and without narrowing, the size and time limits with their defaults, "." and "..", a
// sparse file beyond 2 GB, the read guard, and the disabled global-atom functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/FindData.h"
#include "platform/files/Path.h"
#include "script/runtime/SimArray.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/files/FindSysfuncs.h"
#include "script/sysfuncs/tests/StringSysfuncFixture.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Runs the file search functions against a real folder tree that the fixture builds afresh for
// each of its tests. SetUp makes the temporary folder the program folder, In turns a relative name
// into a full path below it, and Find sends the same arguments to FindFiles and FindFilesCount so
// that list and count are checked together. The base folder is state outside the fixture, so
// TearDown has to clear it. The last test calls the filter functions directly with literal names
// and sizes.
const CPoly kNil = CPoly::Nil();
CPoly I(int32_t n) { return CPoly::Int(n); }

class FindSysfuncs : public sysfunctest::CStringSysfuncTest {
protected:
    void SetUp() override {
        CStringSysfuncTest::SetUp();
        platform::SetBaseFolder(m_program.Path());
        // The length of each text is the file's size, which the size and DirSize tests rely on.
        // Changing a text here changes their expected numbers.
        m_program.Write("dir/empty.bin", "");
        m_program.Write("dir/one.bin", "1");
        m_program.Write("dir/a.txt", "aaa");
        m_program.Write("dir/B.TXT", "bb");
        m_program.Write("dir/c.doc", "cccc");
        m_program.Write("dir/noext", "nnnnn");
        m_program.Write("dir/trail.", "tt");
        fs::create_directory(m_program.Path() / "dir" / "sub");
        fs::path sparse = m_program.Write("dir/big.dat", "");
        // 3 * 2^30 = 3221225472 bytes, more than a signed 32-bit size can hold.
        fs::resize_file(sparse, 3ull << 30);  // sparse: no blocks written
    }
    void TearDown() override {
        // Runs while m_program still exists, since members are destroyed only after TearDown; the
        // setting therefore does not outlive the folder it names.
        platform::SetBaseFolder({});
        CStringSysfuncTest::TearDown();
    }
    std::string In(const std::string& strName) { return ProgramFolder() + strName; }
    CPoly Call(const char* pszName, std::vector<CPoly> args) { return CallWith(pszName, args); }
    CPoly Exts(const std::vector<std::string>& exts) {
        std::vector<CPoly> values;
        for (const std::string& s : exts) values.push_back(Str(s));
        return ArrayOf(values);
    }
    // The vector is a by-value parameter, so the elements behind data() stay valid until the array
    // has been built.
    CPoly ArrayOf(std::vector<CPoly> values) {
        return ArrayBuildFrom(CurrentRuntimeThread(), values.data(), uint32_t(values.size()));
    }
    // The names of an array result, sorted unless bKeepOrder.
    Names NamesOf(const CPoly& array, bool bKeepOrder = false) {
        EXPECT_EQ(array.m_nTag, kPolyArray);
        Names names;
        // A failed EXPECT does not leave the function, so the tag is tested again before Head() is
        // used on something that is no array.
        if (array.m_nTag != kPolyArray) return names;
        for (uint32_t i = 0; i < array.Head()->m_nCount; ++i)
            names.push_back(Text(array.Head()->m_pElements[i]));
        // Sorting goes by character code, so capitals come first: "B.TXT" stands before "a.txt" in
        // the expected lists.
        if (!bKeepOrder) std::sort(names.begin(), names.end());
        return names;
    }
    // The arguments are, in order: pattern, earliest and latest write time, smallest and largest
    // size, extension list. kNil or a missing argument leaves that limit at its default.
    Names Find(std::vector<CPoly> args) {
        Names names = NamesOf(Call("FindFiles", args));
        // The count is the length of the list, whatever the arguments.
        EXPECT_EQ(Call("FindFilesCount", args), I(int32_t(names.size())));
        return names;
    }
    // The file must exist, because the result of FindDataOf is dereferenced unchecked.
    uint64_t WriteTime(const std::string& strName) {
        return platform::FindDataOf(m_program.Path() / "dir" / strName)->m_nLastWrite;
    }

    testsupport::CTempFolder m_program{"program"};
    sysfunctest::CIgnoredBoxes m_boxes;
};

TEST_F(FindSysfuncs, ExtensionListsNarrowOrFilter) {
    struct Case {
        const char* pszWhat;
        std::string strPattern;
        std::vector<std::string> exts;
        Names expected;
    };
    const std::vector<Case> cases = {
        {"one extension narrows", "dir\\*.*", {"txt"}, {"B.TXT", "a.txt"}},
        {"two extensions filter", "dir\\*.*", {"txt", "DOC"}, {"B.TXT", "a.txt", "c.doc"}},
        {"empty string: names without an extension", "dir\\*.*", {""}, {"noext", "trail."}},
        {"no list", "dir\\*.txt", {}, {"B.TXT", "a.txt"}},
        {"dot-less pattern", "dir\\*.", {}, {"noext"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // A row without extensions passes nil, meaning no list at all. The row {""} has one
        // element and does become an array, which asks for names without an extension.
        CPoly exts = c.exts.empty() ? kNil : Exts(c.exts);
        EXPECT_EQ(Find({Str(In(c.strPattern)), kNil, kNil, kNil, kNil, exts}), c.expected);
    }
    // A list element that is no STRING matches nothing and does not narrow.
    EXPECT_EQ(Find({Str(In("dir\\*.*")), kNil, kNil, kNil, kNil, ArrayOf({I(5)})}), Names{});
}

TEST_F(FindSysfuncs, SizeLimitsAndTheirDefaults) {
    const std::string all = In("dir\\*");
    // The defaults leave out the empty file, the folder, "." and ".."; the sparse file passes.
    EXPECT_EQ(Find({Str(all)}),
              (Names{"B.TXT", "a.txt", "big.dat", "c.doc", "noext", "one.bin", "trail."}));
    // Keeps the function's own order, so that the next checks show "." and ".." being delivered
    // first and not merely sorted there.
    Names withZero = NamesOf(Call("FindFiles", {Str(all), kNil, kNil, I(0)}), true);
    ASSERT_GE(withZero.size(), 2u);
    EXPECT_EQ(withZero[0], ".");
    EXPECT_EQ(withZero[1], "..");
    // The 7 names of the default search plus empty.bin, sub, "." and ".." make 11.
    EXPECT_EQ(withZero.size(), 11u);
    EXPECT_NE(std::find(withZero.begin(), withZero.end(), "sub"), withZero.end());
    EXPECT_NE(std::find(withZero.begin(), withZero.end(), "empty.bin"), withZero.end());
    // Bounds are included: a file of exactly nSizeMax bytes stays, one below drops it.
    EXPECT_EQ(Find({Str(In("dir\\c.doc")), kNil, kNil, kNil, I(4)}), Names{"c.doc"});
    EXPECT_EQ(Find({Str(In("dir\\c.doc")), kNil, kNil, kNil, I(3)}), Names{});
    // c.doc has 4 bytes and still passes a lower limit of 4.4, so the REAL is turned into the
    // whole number 4 before comparing.
    EXPECT_EQ(Find({Str(In("dir\\c.doc")), kNil, kNil, CPoly::Real(4.4)}), Names{"c.doc"});
    // Beyond 32 bits, as a REAL.
    EXPECT_EQ(Find({Str(all), kNil, kNil, CPoly::Real(3.0 * (1ull << 30))}), Names{"big.dat"});
    // A limit of another type keeps its default.
    EXPECT_EQ(Find({Str(In("dir\\empty.bin")), kNil, kNil, Str("0")}), Names{});
}

TEST_F(FindSysfuncs, TimeLimitsCompareTheWriteTime) {
    fs::path old = m_program.Path() / "dir" / "a.txt";
    // Moves a.txt 365 days back, so that one limit can separate it from the files just written.
    fs::last_write_time(old, fs::last_write_time(old) - std::chrono::hours(24 * 365));
    // A 64-bit time loses at most 1024 units when converted to double. The margin of 1e9 used
    // below is far larger, so rounding cannot move a file across a limit.
    double dOld = double(WriteTime("a.txt"));
    double dNew = double(WriteTime("c.doc"));
    const std::string txt = In("dir\\*.*");
    EXPECT_EQ(Find({Str(txt), CPoly::Real(dOld + 1e9)}),
              (Names{"B.TXT", "big.dat", "c.doc", "noext", "one.bin", "trail."}));
    EXPECT_EQ(Find({Str(txt), kNil, CPoly::Real(dOld + 1e9)}), Names{"a.txt"});
    // The limit lies after the newest file, so nothing is left.
    EXPECT_EQ(Find({Str(txt), CPoly::Real(dNew + 1e9)}), Names{});
}

TEST_F(FindSysfuncs, FoldersAndExistence) {
    Names dirs = NamesOf(Call("FindDirs", {Str(In("dir\\*"))}), true);
    EXPECT_EQ(dirs, (Names{".", "..", "sub"}));
    // The pattern applies to folder names as well: only files match *.txt here, so the list is
    // empty.
    EXPECT_EQ(NamesOf(Call("FindDirs", {Str(In("dir\\*.txt"))})), Names{});

    EXPECT_EQ(Call("IsFile", {Str(In("dir"))}), CPoly::Bool(1));  // a folder counts
    // A pattern counts as existing as soon as something matches it; here that is c.doc.
    EXPECT_EQ(Call("IsFile", {Str(In("dir\\*.doc"))}), CPoly::Bool(1));
    EXPECT_EQ(Call("IsFile", {Str(In("dir\\*.xls"))}), CPoly::Bool(0));
    // The installation drive's prefix names the program folder too.
    EXPECT_EQ(Call("IsFile", {Str(InstallDrivePrefix() + "DIR\\A.TXT")}), CPoly::Bool(1));
    EXPECT_EQ(Call("IsDir", {Str(In("dir\\sub"))}), CPoly::Bool(1));
    // An existing file and a missing name give the same FALSE.
    EXPECT_EQ(Call("IsDir", {Str(In("dir\\a.txt"))}), CPoly::Bool(0));
    EXPECT_EQ(Call("IsDir", {Str(In("missing"))}), CPoly::Bool(0));
}

TEST_F(FindSysfuncs, DirSizeTakesNamesAndPatterns) {
    // The small files add up to 17 bytes and empty.bin adds nothing, so the total is 3221225489. A
    // double holds that exactly, which allows comparing for equality.
    const double dAll = double(1 + 3 + 2 + 4 + 5 + 2) + double(3ull << 30);
    struct Case {
        std::string strName;
        double dSize;
    };
    // A trailing backslash makes no difference, and "a*" finds only a.txt with its 3 bytes. The
    // name of 300 characters gives 0 instead of an error.
    for (const Case& c : std::vector<Case>{{In("dir"), dAll},
                                           {In("dir\\"), dAll},
                                           {In("dir\\a*"), 3.0},
                                           {In("dir\\*.txt"), 0.0},  // taken as a folder name
                                           {In("dir\\" + std::string(300, 'x')), 0.0}}) {
        SCOPED_TRACE(c.strName);
        EXPECT_EQ(Call("DirSize", {Str(c.strName)}), CPoly::Real(c.dSize));
    }
}

TEST_F(FindSysfuncs, GuardsAndArgumentTypes) {
    testsupport::CTempFolder outside("outside");
    // Gives the pattern something to match, so a refusal cannot be mistaken for an empty search.
    outside.Write("x.txt", "x");
    std::string strOutside = (outside.Path() / "*.*").string();
    for (const char* pszName : {"FindFiles", "FindFilesCount", "FindDirs", "IsFile", "DirSize"}) {
        SCOPED_TRACE(pszName);
        EXPECT_TRUE(Raises(pszName, {Str(strOutside)}));
    }
    // The number of reports so far is also the index of the next one, which is how ExpectNewReport
    // is used below.
    size_t nBefore = Errors().size();
    EXPECT_EQ(Call("IsDir", {Str(outside.Path().string())}), CPoly::Bool(0));
    EXPECT_EQ(Errors().size(), nBefore);  // refused silently

    EXPECT_EQ(NamesOf(Call("FindFiles", {I(3)})), Names{});
    ExpectNewReport(nBefore, "Arg 1 for sysfunc 'FindFiles'");
    // An extension argument that is no array makes the whole call fail with 0, unlike a size limit
    // of the wrong type, which is passed over for its default.
    EXPECT_EQ(Call("FindFilesCount", {Str(In("dir\\*")), kNil, kNil, kNil, kNil, I(1)}), I(0));
    ExpectNewReport(nBefore + 1, "Arg 6 for sysfunc 'FindFilesCount'");
}

TEST_F(FindSysfuncs, GlobalAtomsOnlyReport) {
    struct Case {
        const char* pszName;
        CPoly arg;
        CPoly result;
        const char* pszReport;
    };
    const std::vector<Case> cases = {
        {"GlobalAddAtom", Str("abc"), I(0), "Attempt to call Sysfunc 'GlobalAddAtom(abc)'"},
        {"GlobalDeleteAtom", I(7), CPoly::Bool(0), "Attempt to call Sysfunc 'GlobalDeleteAtom(7)'"},
        {"GlobalGetAtomName", I(7), kNil, "Attempt to call Sysfunc 'GlobalGetAtomName(7)'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        size_t nBefore = Errors().size();
        CPoly result = Call(c.pszName, {c.arg});
        // Nil in the table means that the result has an empty text, so the text is compared and
        // not the value itself.
        if (c.result.IsNil())
            EXPECT_EQ(Text(result), "");
        else
            EXPECT_EQ(result, c.result);
        ExpectNewReport(nBefore, c.pszReport);
    }
}

TEST(FindFilter, NarrowingAndExtensionRules) {
    sysfuncs::CFindFilter filter;
    filter.m_bByExtension = true;
    filter.m_extensions = {"txt"};
    // With a single extension the pattern does the filtering itself, so the call also clears the
    // flag in the filter passed to it.
    EXPECT_EQ(sysfuncs::NarrowFindPattern("C:\\dir\\*.*", filter), "C:\\dir\\*.txt");
    EXPECT_FALSE(filter.m_bByExtension);
    // The previous call cleared the flag; it must be set again for the next one.
    filter.m_bByExtension = true;
    // Only a pattern ending in "*.*" was rewritten. "*" stays as it is and the flag stays set,
    // leaving the extension to be checked name by name.
    EXPECT_EQ(sysfuncs::NarrowFindPattern("C:\\dir\\*", filter), "C:\\dir\\*");
    EXPECT_TRUE(filter.m_bByExtension);
    EXPECT_TRUE(sysfuncs::FindFilterAccepts(filter, "A.TxT", 0, 1));
    // Only the part after the last dot counts, here "bak".
    EXPECT_FALSE(sysfuncs::FindFilterAccepts(filter, "a.txt.bak", 0, 1));
    EXPECT_FALSE(sysfuncs::FindFilterAccepts(filter, "a.txt", 0, 0));  // nSizeMin 1
    // Sizes from 2^63 on are negative as signed numbers and fail the lower bound.
    EXPECT_FALSE(sysfuncs::FindFilterAccepts(filter, "a.txt", 0, 1ull << 63));
}

}  // namespace
