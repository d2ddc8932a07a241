/*
 * Checks the registry layer by crossing two routes: what the tests plant through CRegKey is read
 * with the Reg functions, and what those write is looked up through CRegKey again. The fixture
 * gives each test a registry in a temporary folder and resets the global profile state, on which
 * the base path of the section functions depends. Set, Stored and Tree take full paths below the
 * current user's root, while the section functions add the product or profile path themselves. A
 * derived fixture plants a source and an old target tree for the copy and move tests, which
 * compare whole trees as text.
 */
#include "base/settings/Registry.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <functional>
#include <initializer_list>

#include "base/program/AppHooks.h"
#include "base/errors/LogFile.h"
#include "base/tests/ReportTestUtil.h"
#include "testsupport/TempFolder.h"

namespace {

using namespace reporttest;
using namespace std::string_literals;
using platform::CRegKey;
using platform::CRegKeyInfo;
using platform::CRegValue;
using platform::ERegAccess;
using platform::ERegRoot;
using platform::ERROR_SUCCESS;

// The root for sections while no profile is active, and for the product functions at any time.
const std::string kProduct = "Software\\velto\\Tessarand\\1.0";
const std::string kUserAnna = "Software\\velto\\User\\Anna";

// Each test has a registry of its own, no profile active and a trace log without stamps.
class RegistryTest : public ReportTest {
protected:
    // The variable is changed before CloseRegistry, so whatever opens the registry after that
    // finds the temporary folder. CaptureTrace comes last, and tests can then compare Trace() with
    // exact text.
    void SetUp() override {
        ReportTest::SetUp();
        const char* p = getenv("TESSARAND_CONFIG");
        // Copied into a string because a later setenv may invalidate the pointer from getenv. The
        // null check is needed because a std::string cannot be made from a null pointer.
        m_strSavedConfig = p ? p : "";
        setenv("TESSARAND_CONFIG", m_config.Path().c_str(), 1);
        platform::CloseRegistry();
        UserProfileActive = false;
        SetUserProfileName("");
        CaptureTrace();
    }
    // Undoes SetUp in reverse: the registry is closed while the variable still names the temporary
    // folder, and m_config, being a member, outlives this call.
    void TearDown() override {
        UserProfileActive = false;
        SetUserProfileName("");
        platform::CloseRegistry();
        setenv("TESSARAND_CONFIG", m_strSavedConfig.c_str(), 1);
        ReportTest::TearDown();
    }

    // Both globals count: the name selects the user's path and the flag decides whether it is
    // used. Clearing the flag alone brings the product path back.
    static void ActivateProfile(const std::string& strName) {
        SetUserProfileName(strName);
        UserProfileActive = true;
    }

    // Straight through the store, so that the layer is checked against paths, not itself.
    static CRegKey Key(const std::string& strPath) {
        // A key made here has the class "Other", whereas the layer gives its keys "Tessarand", so
        // ClassOf and Tree can tell who created a key. The check is an EXPECT because ASSERT
        // macros cannot be used in a function that returns a value.
        CRegKey key;
        EXPECT_EQ(key.Create(ERegRoot::CurrentUser, strPath, "Other"), ERROR_SUCCESS) << strPath;
        return key;
    }
    // The data go in as raw bytes, with no NUL added. A test that wants a terminated text must
    // write it out, as in "x\0"s, where the s suffix keeps the NUL in the string.
    static void Set(const std::string& strPath, const std::string& strName, uint32_t nType,
                    const std::string& data) {
        EXPECT_EQ(Key(strPath).SetValue(strName, nType, data), ERROR_SUCCESS);
    }
    // The stored value as "type:bytes", or "missing".
    static std::string Stored(const std::string& strPath, const std::string& strName) {
        // A missing key and a missing value give the same answer. The number is the registry type,
        // 1 for REG_SZ, 3 for REG_BINARY and 4 for REG_DWORD, and the bytes follow uncut: a
        // terminated "ab" gives "1:ab" and one NUL.
        CRegKey key;
        CRegValue value;
        if (key.Open(ERegRoot::CurrentUser, strPath, ERegAccess::Read) != ERROR_SUCCESS ||
            key.QueryValue(strName, value) != ERROR_SUCCESS)
            return "missing";
        return std::to_string(value.m_nType) + ":" + value.m_strData;
    }
    static bool Exists(const std::string& strPath) {
        // Open does not create, so asking leaves the registry as it was.
        CRegKey key;
        return key.Open(ERegRoot::CurrentUser, strPath, ERegAccess::Read) == ERROR_SUCCESS;
    }
    static std::string ClassOf(const std::string& strPath) {
        CRegKey key;
        CRegKeyInfo info;
        if (key.Open(ERegRoot::CurrentUser, strPath, ERegAccess::Read) != ERROR_SUCCESS ||
            key.QueryInfo(info) != ERROR_SUCCESS)
            return "missing";
        return info.m_strClass;
    }
    // A key's whole tree as text: "name[class]{value=type:data ... sub-keys...}".
    static std::string Tree(const std::string& strPath) {
        CRegKey key;
        if (key.Open(ERegRoot::CurrentUser, strPath, ERegAccess::Read) != ERROR_SUCCESS)
            return "missing";
        return TreeOf(key);
    }
    // Writes the class, then the values, then each sub-key by recursion. The key's own name is
    // left to the caller, so two trees under different names compare equal if their contents do. A
    // key of class "Other" with the value old="o" gives "[Other]{old=1:o }".
    static std::string TreeOf(const CRegKey& key) {
        CRegKeyInfo info;
        key.QueryInfo(info);
        std::string out = "[" + info.m_strClass + "]{";
        std::string strName;
        CRegValue value;
        // Indexes run from 0 until the first call that does not succeed, which ends the list. The
        // entries appear in the order of enumeration, and the expected texts depend on it.
        for (uint32_t i = 0; key.EnumValue(i, strName, value) == ERROR_SUCCESS; ++i)
            out += strName + "=" + std::to_string(value.m_nType) + ":" + value.m_strData + " ";
        for (uint32_t i = 0; key.EnumKey(i, strName) == ERROR_SUCCESS; ++i) {
            CRegKey child;
            child.Open(key, strName, ERegAccess::Read);
            out += strName + TreeOf(child) + " ";
        }
        return out + "}";
    }

    testsupport::CTempFolder m_config{"config"};
    std::string m_strSavedConfig;
};

TEST_F(RegistryTest, AProfileMovesTheOrdinarySettingsButNotTheProductWideOnes) {
    // The same name gets different data under the two roots, so the text that comes back tells
    // which root was read.
    Set(kProduct + "\\Settings", "Color", platform::REG_SZ, "product\0"s);
    Set(kUserAnna + "\\Settings", "Color", platform::REG_SZ, "anna\0"s);

    EXPECT_EQ(RegBasePath(), kProduct);
    EXPECT_EQ(RegProductBasePath(), kProduct);
    EXPECT_EQ(RegGetString("Settings", "Color", "def"), "product");
    // "Owner" exists under neither root yet. Its creation further down is what turns the later
    // check to true.
    EXPECT_FALSE(RegSectionExists("Owner"));

    ActivateProfile("Anna");
    EXPECT_EQ(RegBasePath(), kUserAnna);
    EXPECT_EQ(RegProductBasePath(), kProduct);
    EXPECT_EQ(RegGetString("Settings", "Color", "def"), "anna");
    EXPECT_EQ(RegGetProductString("Settings", "Color", "def"), "product");
    // The key was created as "Settings", so this also checks that section names are found without
    // regard to case.
    EXPECT_TRUE(RegSectionExists("settings"));
    RegSetBasePath();  // only rebuilds the shared buffer

    ASSERT_TRUE(RegPutString("Owner", "Name", "Anna A."));
    ASSERT_TRUE(RegPutProductString("Owner", "Name", "Installer"));
    // The two writes share section and name but must land under different roots. The stored bytes
    // include the terminating NUL.
    EXPECT_EQ(Stored(kUserAnna + "\\Owner", "Name"), "1:Anna A.\0"s);
    EXPECT_EQ(Stored(kProduct + "\\Owner", "Name"), "1:Installer\0"s);
    EXPECT_EQ(ClassOf(kUserAnna + "\\Owner"), "Tessarand");
    EXPECT_TRUE(RegSectionExists("Owner"));

    // The name is still "Anna" here. With the flag cleared the layer must go back to the product's
    // value at once.
    UserProfileActive = false;
    EXPECT_EQ(RegGetString("Owner", "Name"), "Installer");
}

// The type of a value plays no part in a string read: the data are taken as characters and cut at
// the first NUL. Without a NUL, all bytes count.
TEST_F(RegistryTest, StringReadsTakeTheBytesOfAnyTypeUpToTheirFirstNul) {
    const std::string kSection = kProduct + "\\Types";
    Set(kSection, "sz", platform::REG_SZ, "text\0"s);
    Set(kSection, "szNoNul", platform::REG_SZ, "bare");
    Set(kSection, "expand", platform::REG_EXPAND_SZ, "%TEMP%\\x\0"s);
    Set(kSection, "dword", platform::REG_DWORD, "1234");  // 0x34333231 little-endian
    Set(kSection, "dwordA", platform::REG_DWORD, "A\0\0\0"s);
    // The third byte is zero, so only the first two come back and the \x01 behind it is dropped.
    Set(kSection, "binary", platform::REG_BINARY, "\xe4\xf6\x00\x01"s);
    // A value that exists with no data must read as an empty text. The default is for values that
    // are missing.
    Set(kSection, "empty", platform::REG_SZ, ""s);
    struct Case {
        const char* pszName;
        std::string_view def;
        const char* pszExpect;
    };
    // The last case passes a string_view without data as the default, which must give an empty
    // string.
    for (auto [pszName, def, pszExpect] : std::initializer_list<Case>{
             {"sz", "d", "text"},
             {"szNoNul", "d", "bare"},
             {"expand", "d", "%TEMP%\\x"},
             {"dword", "d", "1234"},
             {"dwordA", "d", "A"},
             {"binary", "d", "\xe4\xf6"},
             {"empty", "d", ""},
             {"missing", "d", "d"},
             {"missing", {}, ""}}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(RegGetString("Types", pszName, def), pszExpect);
    }
    EXPECT_EQ(RegGetString("NoSuchSection", "sz", "fallback"), "fallback");
}

// A number needs exactly four bytes and a block exactly the size of the caller's buffer. Any other
// size fails and leaves the caller's variable or buffer untouched.
TEST_F(RegistryTest, NumbersAndBinariesAreReadOnlyAtTheirExactSize) {
    ASSERT_TRUE(RegPutDWord("Num", "n", 0x01020304));
    // The number is stored with its lowest byte first, so 0x01020304 becomes 04 03 02 01.
    EXPECT_EQ(Stored(kProduct + "\\Num", "n"), "4:\x04\x03\x02\x01");
    const std::array<uint8_t, 5> kBlock{1, 0, 2, 0, 3};
    ASSERT_TRUE(RegPutBinary("Bin", "b", kBlock));
    EXPECT_EQ(Stored(kProduct + "\\Bin", "b"), "3:\x01\x00\x02\x00\x03"s);
    Set(kProduct + "\\Num", "three", platform::REG_BINARY, "abc");
    // With its NUL this text has four bytes, 61 62 63 00, which read as a little-endian number
    // give 0x00636261.
    Set(kProduct + "\\Num", "sz", platform::REG_SZ, "abc\0"s);

    struct Case {
        const char* pszSection;
        const char* pszName;
        bool bExpect;
        uint32_t nExpect;
    };
    for (auto [pszSection, pszName, bExpect, nExpect] : std::initializer_list<Case>{
             {"Num", "n", true, 0x01020304},
             {"Num", "sz", true, 0x00636261},  // any four bytes, whatever the type
             {"Num", "three", false, 7},
             {"Bin", "b", false, 7},
             {"Num", "missing", false, 7},
             {"Missing", "n", false, 7}}) {
        SCOPED_TRACE(std::string(pszSection) + "\\" + pszName);
        // Set to 7 anew for each case, so a failed read that still wrote to the variable would
        // show.
        uint32_t nValue = 7;
        EXPECT_EQ(RegGetValue(pszSection, pszName, nValue), bExpect);
        EXPECT_EQ(nValue, nExpect);
        // The same value through its full path below the current user's root. Only the result is
        // compared here.
        EXPECT_EQ(RegGetValueKey(kProduct + "\\" + pszSection, pszName, nValue), bExpect);
    }

    // The stored block has five bytes. A buffer that is too small, too large or empty must be
    // refused, and the 0xAA filling shows that nothing was copied in part.
    for (size_t nSize : {4u, 6u, 0u}) {
        SCOPED_TRACE(nSize);
        std::vector<uint8_t> buffer(nSize, 0xAA);
        EXPECT_FALSE(RegGetBinary("Bin", "b", buffer));
        EXPECT_EQ(buffer, std::vector<uint8_t>(nSize, 0xAA));
    }
    std::array<uint8_t, 5> exact{};
    EXPECT_TRUE(RegGetBinary("Bin", "b", exact));
    EXPECT_EQ(exact, kBlock);

    // The product-wide pair ignores the profile.
    ActivateProfile("Anna");
    ASSERT_TRUE(RegPutProductBinary("Place", "Main", kBlock));
    EXPECT_EQ(Stored(kProduct + "\\Place", "Main"), "3:\x01\x00\x02\x00\x03"s);
    exact = {};
    EXPECT_TRUE(RegGetProductBinary("Place", "Main", exact));
    EXPECT_EQ(exact, kBlock);
    // The block lies under the product only. With a profile active the ordinary getter fails
    // instead of falling back to the product's value.
    EXPECT_FALSE(RegGetBinary("Place", "Main", exact));
    ASSERT_TRUE(RegPutDWord("Num", "n", 9));
    EXPECT_EQ(Stored(kUserAnna + "\\Num", "n"), "4:\x09\x00\x00\x00"s);
}

TEST_F(RegistryTest, NamesAndTextsOfAnyKindAreStoredVerbatim) {
    // The texts hold characters that mean something in SQL, in format strings or outside ASCII.
    // Each serves as section, value name and data at once, so a place that pasted it unescaped
    // into a statement or format would alter it or fail.
    for (const char* pszText : {"it's", "\"quoted\"", "a;b;c", "'); DROP TABLE keys; --",
                                "x' OR '1'='1", "%s%n%d", "\xc4rger \xfc"}) {
        SCOPED_TRACE(pszText);
        ASSERT_TRUE(RegPutString(pszText, pszText, pszText));
        EXPECT_EQ(RegGetString(pszText, pszText, "def"), pszText);
        EXPECT_EQ(Stored(kProduct + "\\" + pszText, pszText), "1:"s + pszText + '\0');
        // The Key functions take a path below the current user's root, so this lands in "Explicit"
        // beside the product's tree, not inside it.
        ASSERT_TRUE(RegPutStringKey("Explicit\\"s + pszText, pszText, pszText));
        EXPECT_EQ(RegGetStringKey("Explicit\\"s + pszText, pszText, "def"), pszText);
    }
    // The loop stored "it's" in a section of that name. It must not turn up in another section.
    EXPECT_EQ(RegGetString("Settings", "it's", "def"), "def");
    // A text ends at its first NUL, as it did in the C text it stands for.
    ASSERT_TRUE(RegPutString("S", "nul", "ab\0cd"s));
    // The five bytes passed in are cut after "ab", and one terminating NUL is stored.
    EXPECT_EQ(Stored(kProduct + "\\S", "nul"), "1:ab\0"s);
}

// The items are appended to the caller's list, so "keep" must stay in front. Empty items are
// dropped and spaces are kept. The result is 1 when the value holds any text, even a lone ";" that
// yields no item, and 0 when it is empty or missing.
TEST_F(RegistryTest, StringListsSplitAtCommasAndSemicolons) {
    struct Case {
        const char* pszValue;  // null: no value at all
        int nExpect;
        std::vector<std::string> expect;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"a,b;c", 1, {"keep", "a", "b", "c"}},
             {"one", 1, {"keep", "one"}},
             {"a,,b;", 1, {"keep", "a", "b"}},
             {" x ; y", 1, {"keep", " x ", " y"}},
             {";", 1, {"keep"}},
             {"", 0, {"keep"}},
             {nullptr, 0, {"keep"}}}) {
        SCOPED_TRACE(c.pszValue ? c.pszValue : "(none)");
        // Removes what the case before stored, so that the null case finds no value. The empty
        // section name stands for the base path itself.
        RegDeleteSectionKey("", "Lists");
        if (c.pszValue) {
            ASSERT_TRUE(RegPutString("Lists", "L", c.pszValue));
        }
        std::vector<std::string> list{"keep"};
        EXPECT_EQ(RegGetStringList("Lists", "L", list), c.nExpect);
        EXPECT_EQ(list, c.expect);
    }
}

// Each setter reports a key it cannot create once in the trace and once in a box, both naming
// "Registry", a line number and the full path. The numbers in the table are part of the expected
// text and must match what the setters report.
TEST_F(RegistryTest, ASetterThatCannotCreateItsKeyReportsItAndFails) {
    RecordBoxes();
    ShowInternal = 1;
    const std::array<uint8_t, 2> kData{1, 2};
    const std::string kBad = "Bad\\\\Name";  // an empty name inside the path
    struct Case {
        std::function<bool()> put;
        int nLine;
        std::string strPath;
    };
    // With a profile active the three kinds of setter build different paths: below the profile,
    // below the product, or the path exactly as given.
    ActivateProfile("Anna");
    for (const Case& c : std::initializer_list<Case>{
             {[&] { return RegPutString(kBad, "v", "t"); }, 788, kUserAnna + "\\" + kBad},
             {[&] { return RegPutStringKey(kBad, "v", "t"); }, 834, kBad},
             {[&] { return RegPutProductString(kBad, "v", "t"); }, 883, kProduct + "\\" + kBad},
             {[&] { return RegPutDWord(kBad, "v", 1); }, 1005, kUserAnna + "\\" + kBad},
             {[&] { return RegPutDWordKey(kBad, "v", 1); }, 1101, kBad},
             {[&] { return RegPutBinary(kBad, "v", kData); }, 1254, kUserAnna + "\\" + kBad},
             {[&] { return RegPutProductBinary(kBad, "v", kData); }, 1302,
              kProduct + "\\" + kBad}}) {
        SCOPED_TRACE(c.nLine);
        m_boxes.clear();
        // The trace keeps growing over the cases, so only the part added after this point is
        // compared.
        size_t nTraceBefore = Trace().size();
        EXPECT_FALSE(c.put());
        std::string strText = "Couldn't create reg key '" + c.strPath + "'";
        std::string strTrace = Trace().substr(nTraceBefore);
        EXPECT_TRUE(strTrace.starts_with("AppError Registry " + std::to_string(c.nLine) + " " +
                                         strText + "\n"))
            << strTrace;
        // An ASSERT, since the next check reads m_boxes[0], which must exist.
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].strText,
                  "File Registry, Line " + std::to_string(c.nLine) + "\n" + strText);
    }

    // A value that cannot be written fails without a report.
    m_boxes.clear();
    size_t nTraceBefore = Trace().size();
    // The section "Good" can be created, so this fails only at the value, whose name contains a
    // NUL.
    EXPECT_FALSE(RegPutString("Good", "nul\0name"s, "t"));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Trace().size(), nTraceBefore);
}

// RegDeleteSectionKey removes a key with all below it, while RegDeleteSubKey removes only a key
// without sub-keys. Both write a trace line when the parent cannot be opened, but not when the key
// to delete is missing.
TEST_F(RegistryTest, DeletesTakeWholeTreesAndTraceWhatTheyCannotOpen) {
    Set(kProduct + "\\Sec\\Gone\\Deep", "v", platform::REG_SZ, "x");
    Set(kProduct + "\\Sec\\Stays", "v", platform::REG_SZ, "x");
    EXPECT_TRUE(RegDeleteSectionKey("Sec", "gone"));
    EXPECT_FALSE(Exists(kProduct + "\\Sec\\Gone"));
    EXPECT_TRUE(Exists(kProduct + "\\Sec\\Stays"));
    EXPECT_FALSE(RegDeleteSectionKey("Sec", "Gone"));
    // An empty name must be refused: taken as the section itself, it would delete "Stays" as well.
    EXPECT_FALSE(RegDeleteSectionKey("Sec", ""));
    EXPECT_TRUE(Exists(kProduct + "\\Sec\\Stays"));
    EXPECT_EQ(Trace(), "");
    EXPECT_FALSE(RegDeleteSectionKey("NoSec", "X"));
    EXPECT_EQ(Trace(), "F RegDE NoSec X\n");

    Set("K\\Leaf", "v", platform::REG_SZ, "x");
    Set("K\\Branch\\Twig", "v", platform::REG_SZ, "x");
    EXPECT_FALSE(RegDeleteSubKey("K", "Branch"));  // has a sub-key of its own
    EXPECT_TRUE(Exists("K\\Branch\\Twig"));
    EXPECT_TRUE(RegDeleteSubKey("K", "Leaf"));
    EXPECT_FALSE(Exists("K\\Leaf"));
    EXPECT_FALSE(RegDeleteSubKey("NoKey", "Leaf"));
    // The trace accumulates, so the line from the section function comes first. The refused
    // "Branch" delete has added none.
    EXPECT_EQ(Trace(), "F RegDE NoSec X\nF RDEFP RegOp NoKey\n");

    CRegKey parent;
    ASSERT_EQ(parent.Open(ERegRoot::CurrentUser, "K", ERegAccess::All), ERROR_SUCCESS);
    // RegDeleteKeyTree returns the registry's error code, while RegDeleteTree gives only success
    // or failure for the same empty name.
    EXPECT_EQ(RegDeleteKeyTree(parent, ""), platform::ERROR_BADKEY);
    EXPECT_EQ(RegDeleteKeyTree(parent, "Nothing"), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(RegDeleteTree(parent, ""));
    EXPECT_TRUE(Exists("K\\Branch\\Twig"));
    EXPECT_TRUE(RegDeleteTree(parent, "Branch"));
    // "Leaf" and "Branch" are both gone, and "K" itself stays as an empty key with its class.
    EXPECT_EQ(Tree("K"), "[Other]{}");
    CRegKey readOnly;
    // The empty path opens the current user's root, the parent of "K". Opened for reading, it must
    // not allow the delete.
    ASSERT_EQ(readOnly.Open(ERegRoot::CurrentUser, "", ERegAccess::Read), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyTree(readOnly, "K"), platform::ERROR_ACCESS_DENIED);
}

// Both getters return the default when nothing is stored, but RegGetStringAt leaves the key behind
// with the layer's class.
TEST_F(RegistryTest, TheStringAtAnExplicitKeyCreatesItAndTheKeyGetterDoesNot) {
    EXPECT_EQ(RegGetStringKey("Control Panel\\International", "sShortDate", "M/d/yy"), "M/d/yy");
    EXPECT_FALSE(Exists("Control Panel\\International"));
    EXPECT_EQ(RegGetStringAt("Control Panel\\International", "sShortDate", "M/d/yy"), "M/d/yy");
    EXPECT_EQ(ClassOf("Control Panel\\International"), "Tessarand");
    Set("Control Panel\\International", "sShortDate", platform::REG_SZ, "dd.MM.yyyy\0"s);
    EXPECT_EQ(RegGetStringAt("Control Panel\\International", "sShortDate", "M/d/yy"), "dd.MM.yyyy");
}

// A profile tree as the product root holds it, with the per-installation "SPID" keys.
void MakeProfileTree(const std::string& strRoot) {
    // strKey is empty for the root or starts with a backslash. The lambda returns void because it
    // uses ASSERT macros, and a failure there leaves only the lambda. The data carry no NUL, so
    // Tree shows "v=1:kept".
    auto set = [&](const std::string& strKey, const char* pszName, const std::string& data) {
        CRegKey key;
        ASSERT_EQ(key.Create(ERegRoot::CurrentUser, strRoot + strKey, "Src"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetValue(pszName, platform::REG_SZ, data), ERROR_SUCCESS);
    };
    set("", "top", "1");
    set("\\SPID", "id", "secret");
    set("\\A\\SPID", "id", "secret");
    set("\\A\\B\\SPID", "id", "secret");
    set("\\A\\B", "v", "kept");
    set("\\A\\SPID2", "v", "kept");
    set("\\C\\spid", "v", "kept");
}

TEST_F(RegistryTest, TreeCopiesLeaveOutEverySpidKeyButNoOther) {
    MakeProfileTree("Src");
    // The "SPID" keys at three depths are missing, while "SPID2" and the lower-case "spid" are
    // copied: the whole name must match, case included. The new root gets the layer's class and
    // the sub-keys keep "Src".
    const std::string kExpect =
        "[Tessarand]{top=1:1 A[Src]{B[Src]{v=1:kept } SPID2[Src]{v=1:kept } } "
        "C[Src]{spid[Src]{v=1:kept } } }";
    ASSERT_TRUE(RegCopyKey("Src", "Dst"));
    EXPECT_EQ(Tree("Dst"), kExpect);

    // Into an existing key the copy merges.
    Set("Dst2", "old", platform::REG_SZ, "o");
    CRegKey source;
    CRegKey target;
    ASSERT_EQ(source.Open(ERegRoot::CurrentUser, "Src", ERegAccess::Read), ERROR_SUCCESS);
    ASSERT_EQ(target.Open(ERegRoot::CurrentUser, "Dst2", ERegAccess::All), ERROR_SUCCESS);
    ASSERT_TRUE(RegCopyKeyTree(source, target));
    // The existing key keeps its class and its value "old", and the copied entries follow. The
    // expected text is made by replacing the opening "[Tessarand]{" with that of "Dst2".
    EXPECT_EQ(Tree("Dst2"),
              "[Other]{old=1:o " + kExpect.substr(std::string("[Tessarand]{").size()));

    EXPECT_FALSE(RegCopyKey("NoSource", "Dst3"));
    // A missing source must be noticed before the target is created.
    EXPECT_FALSE(Exists("Dst3"));
}

TEST_F(RegistryTest, CopyValuesTakesValuesAloneWithTheirTypes) {
    Set("From", "s", platform::REG_SZ, "x\0"s);
    Set("From", "n", platform::REG_DWORD, "\x01\x00\x00\x00"s);
    Set("From\\Sub", "v", platform::REG_SZ, "y");
    Set("To", "s", platform::REG_SZ, "old");
    CRegKey from;
    CRegKey to;
    ASSERT_EQ(from.Open(ERegRoot::CurrentUser, "From", ERegAccess::Read), ERROR_SUCCESS);
    ASSERT_EQ(to.Open(ERegRoot::CurrentUser, "To", ERegAccess::All), ERROR_SUCCESS);
    // The target comes first here, the reverse of RegCopyKeyTree.
    ASSERT_TRUE(RegCopyValues(to, from));
    // "s" is overwritten and keeps its place, "n" is added with its own type, and "Sub" does not
    // come along.
    EXPECT_EQ(Tree("To"), "[Other]{s=1:x\0"s + " n=4:\x01\x00\x00\x00"s + " }");
    CRegKey readOnly;
    ASSERT_EQ(readOnly.Open(ERegRoot::CurrentUser, "To", ERegAccess::Read), ERROR_SUCCESS);
    EXPECT_FALSE(RegCopyValues(readOnly, from));
}

// Adds "Users\\Src" as the source and "Users\\Old" as a target that already has contents.
// m_strSource is the source's tree before any copy, "SPID" keys included.
class RegistryCopyTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        MakeProfileTree("Users\\Src");
        Set("Users\\Old", "only", platform::REG_SZ, "old");
        Set("Users\\Old\\OldSub", "v", platform::REG_SZ, "old");
        // The source has a sub-key "A" too but no value "gone", so a copy that merged instead of
        // replacing would leave this value behind.
        Set("Users\\Old\\A", "gone", platform::REG_SZ, "old");
        ASSERT_EQ(m_users.Open(ERegRoot::CurrentUser, "Users", ERegAccess::All), ERROR_SUCCESS);
        m_strSource = Tree("Users\\Src");
    }
    CRegKey m_users;
    std::string m_strSource;
};

TEST_F(RegistryCopyTest, CopyTreeToReplacesAnExistingTargetEntirely) {
    // The arguments are the target's parent and name, then the source's parent and name.
    ASSERT_TRUE(RegCopyTreeTo(m_users, "Old", m_users, "Src"));
    // Everything, "SPID" keys and the source's classes included; nothing of the old target.
    EXPECT_EQ(Tree("Users\\Old"), m_strSource);
    EXPECT_EQ(Tree("Users\\Src"), m_strSource);

    // Neither "New" nor "Deep" exists, so the copy has to create the keys on the way.
    ASSERT_TRUE(RegCopyTreeTo(m_users, "New\\Deep", m_users, "Src"));
    EXPECT_EQ(Tree("Users\\New\\Deep"), m_strSource);
}

TEST_F(RegistryCopyTest, CopyTreeToKeepsTheSourceWhereverTheTargetLies) {
    // Onto itself (the names differ in case only).
    ASSERT_TRUE(RegCopyTreeTo(m_users, "SRC", m_users, "Src"));
    EXPECT_EQ(Tree("Users\\Src"), m_strSource);

    // Onto a key that holds the source.
    CRegKey src;
    ASSERT_EQ(src.Open(m_users, "Src", ERegAccess::All), ERROR_SUCCESS);
    std::string strA = Tree("Users\\Src\\A");
    // Replacing "Src" removes the source "A" along with it, so the contents of "A" must be taken
    // before the old tree goes.
    ASSERT_TRUE(RegCopyTreeTo(m_users, "Src", src, "A"));
    EXPECT_EQ(Tree("Users\\Src"), strA);

    // Into the source's own tree: the copy is of the source as it was.
    std::string strBefore = Tree("Users\\Src");
    // Opened anew because "Src" was replaced after the handle src had been opened.
    CRegKey srcNow;
    ASSERT_EQ(srcNow.Open(m_users, "Src", ERegAccess::All), ERROR_SUCCESS);
    ASSERT_TRUE(RegCopyTreeTo(srcNow, "Copy", m_users, "Src"));
    // The copy must not contain a "Copy" of its own, which a copy that reads the source while
    // writing into it could produce.
    EXPECT_EQ(Tree("Users\\Src\\Copy"), strBefore);
}

TEST_F(RegistryCopyTest, AFailedCopyTreeToChangesNothing) {
    std::string strOld = Tree("Users\\Old");
    CRegKey readOnly;
    ASSERT_EQ(readOnly.Open(ERegRoot::CurrentUser, "Users", ERegAccess::Read), ERROR_SUCCESS);
    struct Case {
        // A reference, so the cases use the fixture's and the test's open keys themselves and not
        // copies.
        CRegKey& targetParent;
        const char* pszTarget;
        const char* pszSource;
        const char* pszWhat;
    };
    for (auto [targetParent, pszTarget, pszSource, pszWhat] : std::initializer_list<Case>{
             {m_users, "Old", "Missing", "no source"},
             {m_users, "Old", "", "no source name"},
             {m_users, "", "Src", "no target name"},
             {readOnly, "Old", "Src", "a target parent opened for reading"},
             {readOnly, "Fresh", "Src", "a new target below a parent opened for reading"}}) {
        SCOPED_TRACE(pszWhat);
        EXPECT_FALSE(RegCopyTreeTo(targetParent, pszTarget, m_users, pszSource));
        // Checked after each case: a refused copy must not have cleared the old target first.
        EXPECT_EQ(Tree("Users\\Old"), strOld);
        EXPECT_EQ(Tree("Users\\Src"), m_strSource);
        EXPECT_FALSE(Exists("Users\\Fresh"));
    }
}

TEST_F(RegistryCopyTest, MoveKeyCopiesThenDeletesTheSource) {
    ASSERT_TRUE(RegMoveKey(m_users, "Old", m_users, "Src"));
    EXPECT_EQ(Tree("Users\\Old"), m_strSource);
    EXPECT_FALSE(Exists("Users\\Src"));
    // The source went with the first move, so a second one fails and must not leave an empty
    // target.
    EXPECT_FALSE(RegMoveKey(m_users, "Other", m_users, "Src"));
    EXPECT_FALSE(Exists("Users\\Other"));
}

TEST_F(RegistryCopyTest, MoveKeyNeverLosesTheTreeItMoves) {
    // A rename that changes the case only moves the key onto itself.
    ASSERT_TRUE(RegMoveKey(m_users, "SRC", m_users, "Src"));
    EXPECT_EQ(Tree("Users\\Src"), m_strSource);

    // A key cannot move into its own tree.
    CRegKey src;
    ASSERT_EQ(src.Open(m_users, "Src\\A", ERegAccess::All), ERROR_SUCCESS);
    // RegCopyTreeTo allows such a target, but a move must refuse it: deleting the source would
    // take the new copy along.
    EXPECT_FALSE(RegMoveKey(src, "Inner", m_users, "Src"));
    EXPECT_EQ(Tree("Users\\Src"), m_strSource);

    // A key moved onto a key that holds it replaces that key.
    std::string strB = Tree("Users\\Src\\A\\B");
    // src is "Src\\A", so the source is "Src\\A\\B". Afterwards "Src" holds just what "B" held,
    // and its other keys are gone.
    ASSERT_TRUE(RegMoveKey(m_users, "Src", src, "B"));
    EXPECT_EQ(Tree("Users\\Src"), strB);
}

// SettingsRead gives only the default until RegistryInit connects it to the registry layer, and
// does so again after RegistryExit.
TEST_F(RegistryTest, OnceInstalledTheLayerAnswersTheSettingsOfTheModulesBelow) {
    Set(kProduct + "\\Directories", "DebugLog", platform::REG_SZ, m_logs.Path().string() + '\0');
    // Product and profile get different data for each setting, so every answer below shows which
    // root it came from.
    Set(kProduct + "\\Settings", "NetLog", platform::REG_SZ, "0\0"s);
    Set(kProduct + "\\Settings", "ErrorLog", platform::REG_SZ, "product\0"s);
    Set(kUserAnna + "\\Settings", "NetLog", platform::REG_SZ, "1\0"s);
    Set(kUserAnna + "\\Settings", "ErrorLog", platform::REG_SZ, "anna\0"s);
    Set(kUserAnna + "\\Directories", "DebugLog", platform::REG_SZ, "-\0"s);

    RegistryInit();
    EXPECT_EQ(SettingsRead("Settings", "NetLog", "d"), "0");
    EXPECT_EQ(SettingsRead("Settings", "Missing", "d"), "d");
    // A null default is allowed and gives an empty text.
    EXPECT_EQ(SettingsRead("Settings", "Missing", nullptr), "");
    ActivateProfile("Anna");
    EXPECT_EQ(SettingsRead("Settings", "NetLog", "d"), "1");
    // The trace log's switch and the log folder stay the installation's.
    EXPECT_EQ(SettingsRead("settings", "errorlog", "d"), "product");
    // The folder is still the one stored under the product, though the active profile has its own
    // "DebugLog" value.
    EXPECT_EQ(LogFolder(), m_logs.Path());

    // Activating the profile switches the logs by the user's settings.
    SwitchLogFiles();
    // "NetLog" is "1" for Anna and "0" for the product, so an open log shows that the profile's
    // value was used. An ASSERT, because the pointer is followed next.
    ASSERT_NE(NetLogFile(), nullptr);
    EXPECT_EQ(std::filesystem::path(NetLogFile()->Path()).parent_path(), m_logs.Path());
    CloseProgramLog(EProgramLog::Net);

    RegistryExit();
    // The value is still stored and the profile still active. Only the connection is gone.
    EXPECT_EQ(SettingsRead("Settings", "NetLog", "d"), "d");
}

}  // namespace
