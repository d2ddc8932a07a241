/*
 * Tests a hierarchical key and value store kept in SQLite files, one per root, through its key
 * handles. Each test points the configuration variable at its own folder and closes the registry,
 * because an open connection would go on using the earlier place. Keys are made and opened through
 * two small helpers, and whole subtrees are compared as text dumps. The later tests add threads, a
 * second process and finally writers killed with SIGKILL, whose acknowledged writes are looked up
 * again afterwards. Processes are forked before the test opens a database, since an SQLite
 * connection must not be carried across a fork.
 */
#include "platform/storage/RegistryStore.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/files/ScratchFolder.h"
#include "testsupport/TempFolder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Each test gets its own configuration folder and fresh connections.
class RegistryStoreTest : public testing::Test {
protected:
    // Saves the three variables that decide the folder, then redirects the store. CloseRegistry
    // comes after setenv so that the next registry call opens its database in this test's folder.
    void SetUp() override {
        for (const char* pszVar : {"TESSARAND_CONFIG", "XDG_CONFIG_HOME", "HOME"}) {
            const char* p = getenv(pszVar);
            // getenv answers null for an unset variable, and a std::string must not be built from
            // null, so empty text takes its place.
            m_saved.emplace_back(pszVar, p ? p : "");
        }
        setenv("TESSARAND_CONFIG", m_folder.Path().c_str(), 1);
        CloseRegistry();
    }
    // Closes the connections first, while m_folder still exists; members are destroyed after
    // TearDown has run.
    void TearDown() override {
        CloseRegistry();
        for (const auto& [strVar, strValue] : m_saved)
            setenv(strVar.c_str(), strValue.c_str(), 1);
    }

    testsupport::CTempFolder m_folder{"registry"};
    // Pairs of variable name and value as they were before the test.
    std::vector<std::pair<std::string, std::string>> m_saved;
};

// A failure is recorded with EXPECT and the key is returned regardless, so the caller runs on and
// may hold a handle that is not open.
CRegKey Created(ERegRoot root, std::string_view strPath, std::string_view strClass = "C") {
    CRegKey key;
    EXPECT_EQ(key.Create(root, strPath, strClass), ERROR_SUCCESS) << strPath;
    return key;
}

// Opens for reading unless told otherwise; a test that wants to change something through the
// handle has to pass ERegAccess::All.
CRegKey Opened(ERegRoot root, std::string_view strPath, ERegAccess access = ERegAccess::Read) {
    CRegKey key;
    EXPECT_EQ(key.Open(root, strPath, access), ERROR_SUCCESS) << strPath;
    return key;
}

// Printable ASCII stays, every other byte becomes \xHH.
std::string Shown(std::string_view bytes) {
    std::string out;
    // Room for a backslash, the x, two hex digits and the closing NUL.
    char buf[5];
    for (char ch : bytes) {
        // The backslash is escaped as well, as \x5c, so that a name containing the text \x41
        // cannot be mistaken for an escaped byte.
        if (ch >= 0x20 && ch < 0x7F && ch != '\\') {
            out += ch;
        } else {
            // Without the cast a negative char would be widened with its sign: 0xE9 would print as
            // ffffffe9 and be cut off to \xff by the buffer size.
            snprintf(buf, sizeof buf, "\\x%02x", uint8_t(ch));
            out += buf;
        }
    }
    return out;
}

// Everything a key holds, in enumeration order, as text that a test can compare.
void DumpInto(const CRegKey& key, const std::string& strIndent, std::string& out) {
    CRegKeyInfo info;
    // A handle whose key was deleted leaves a visible mark in the text, so that it cannot compare
    // equal to the dump of an empty key.
    if (key.QueryInfo(info) != ERROR_SUCCESS) {
        out += strIndent + "<gone>\n";
        return;
    }
    std::string strName;
    CRegValue value;
    // Enumeration goes by index until a call answers something other than success. A value line
    // reads name=type:data, for example label=1:src\x00 for a REG_SZ with its NUL.
    for (uint32_t i = 0; key.EnumValue(i, strName, value) == ERROR_SUCCESS; ++i)
        out += strIndent + Shown(strName) + "=" + std::to_string(value.m_nType) + ":" +
               Shown(value.m_strData) + "\n";
    for (uint32_t i = 0; key.EnumKey(i, strName) == ERROR_SUCCESS; ++i) {
        CRegKey child;
        // The child is opened relative to its parent, then dumped two spaces deeper by recursion.
        EXPECT_EQ(child.Open(key, strName, ERegAccess::Read), ERROR_SUCCESS);
        CRegKeyInfo childInfo;
        child.QueryInfo(childInfo);
        out += strIndent + "[" + Shown(strName) + "] " + Shown(childInfo.m_strClass) + "\n";
        DumpInto(child, strIndent + "  ", out);
    }
}

// The key's own name and class are not part of the text, just those of its subkeys. That is why
// the dumps of a source and of its copy under another path can be compared directly.
std::string Dump(const CRegKey& key) {
    std::string out;
    DumpInto(key, "", out);
    return out;
}

// Lays the number out with its lowest byte first: 7 becomes 07 00 00 00 and 0xDEADBEEF becomes EF
// BE AD DE.
std::string Dword(uint32_t n) {
    return std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
}

TEST_F(RegistryStoreTest, EveryTypeReadsBackAsRawBytes) {
    struct Case {
        std::string name;
        uint32_t nType;
        std::string data;
    };
    // The s suffix keeps the embedded and trailing NULs that a plain literal would lose when
    // turned into a string. Empty data, a value without a name, a missing terminator and an
    // unknown type number have to survive unchanged too.
    const std::vector<Case> cases = {
        {"", REG_SZ, "default\0"s},
        {"Sz", REG_SZ, "text\0"s},
        {"NoNul", REG_SZ, "text"},
        {"Expand", REG_EXPAND_SZ, "%HOME%\\x\0"s},
        {"Binary", REG_BINARY, "\0\xff\x80\x01"s},
        {"EmptyBinary", REG_BINARY, ""},
        {"Large", REG_BINARY, std::string(100000, '\xA7')},
        {"Dword", REG_DWORD, Dword(0xDEADBEEF)},
        {"Multi", REG_MULTI_SZ, "one\0two\0\0"s},
        {"OtherType", 0x12345, "x"},
    };
    {
        CRegKey key = Created(ERegRoot::CurrentUser, "Software\\Types");
        for (const Case& c : cases)
            EXPECT_EQ(key.SetValue(c.name, c.nType, c.data), ERROR_SUCCESS);
    }
    // Drops the connection, so the values below are read through a new one.
    CloseRegistry();
    CRegKey key = Opened(ERegRoot::CurrentUser, "Software\\Types");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRegValue value;
        ASSERT_EQ(key.QueryValue(c.name, value), ERROR_SUCCESS);
        EXPECT_EQ(value.m_nType, c.nType);
        EXPECT_EQ(value.m_strData, c.data);
    }

    // Setting again replaces type and bytes.
    CRegKey writable = Opened(ERegRoot::CurrentUser, "Software\\Types", ERegAccess::All);
    ASSERT_EQ(writable.SetValue("Dword", REG_SZ, "now text\0"s), ERROR_SUCCESS);
    CRegValue value;
    // key was opened before the change was made through writable, and still sees the new type and
    // bytes.
    ASSERT_EQ(key.QueryValue("Dword", value), ERROR_SUCCESS);
    EXPECT_EQ(value.m_nType, REG_SZ);
    EXPECT_EQ(value.m_strData, "now text\0"s);
}

TEST_F(RegistryStoreTest, MissingKeysValuesAndRefusedAccessAnswerSystemCodes) {
    CRegKey key;
    // A failed Open leaves the handle closed, and the calls on a closed handle then answer
    // ERROR_INVALID_HANDLE instead of a lookup error.
    EXPECT_EQ(key.Open(ERegRoot::CurrentUser, "Nowhere", ERegAccess::Read), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key.IsOpen());
    CRegValue value;
    std::string strName;
    EXPECT_EQ(key.QueryValue("x", value), ERROR_INVALID_HANDLE);
    EXPECT_EQ(key.SetValue("x", REG_SZ, "y"), ERROR_INVALID_HANDLE);

    bool bCreated = false;
    // Creating A\B also makes A, which is opened further down. bCreated tells a new key from one
    // that was already there: true for this call, false for the next identical one.
    ASSERT_EQ(key.Create(ERegRoot::CurrentUser, "A\\B", "Cls", &bCreated), ERROR_SUCCESS);
    EXPECT_TRUE(bCreated);
    ASSERT_EQ(key.Create(ERegRoot::CurrentUser, "A\\B", "Cls", &bCreated), ERROR_SUCCESS);
    EXPECT_FALSE(bCreated);
    EXPECT_EQ(key.QueryValue("missing", value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.DeleteValue("missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.EnumKey(0, strName), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(key.EnumValue(0, strName, value), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(key.DeleteKey("missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.DeleteTree("missing"), ERROR_FILE_NOT_FOUND);

    // A key opened for reading changes nothing.
    ASSERT_EQ(key.SetValue("v", REG_SZ, "1"), ERROR_SUCCESS);
    ASSERT_EQ(key.Create(key, "Sub", "Cls"), ERROR_SUCCESS);  // key now names A\B\Sub
    // The reader is opened on A, so the refused calls below name their targets relative to A.
    CRegKey reader = Opened(ERegRoot::CurrentUser, "A");
    CRegKey child;
    EXPECT_EQ(reader.SetValue("v", REG_SZ, "2"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reader.DeleteValue("v"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(child.Create(reader, "New", "Cls"), ERROR_ACCESS_DENIED);
    // B\Sub has no subkeys, so this refusal comes from the read access. DeleteKey answers the same
    // code for a key that has subkeys, which would hide the difference.
    EXPECT_EQ(reader.DeleteKey("B\\Sub"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reader.DeleteTree("B"), ERROR_ACCESS_DENIED);
    // The return codes alone do not prove that nothing happened: v must still be 1, New must not
    // exist and B\Sub must still open.
    CRegKey b = Opened(ERegRoot::CurrentUser, "A\\B");
    ASSERT_EQ(b.QueryValue("v", value), ERROR_SUCCESS);
    EXPECT_EQ(value.m_strData, "1");
    EXPECT_EQ(child.Open(reader, "New", ERegAccess::Read), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(child.Open(reader, "B\\Sub", ERegAccess::Read), ERROR_SUCCESS);
}

// Each name is used as key name and as value name, written in one case and looked up in the other.
// The bytes are Windows-1252, where capitals lie at different distances: 0xE9 to 0xC9 is 0x20,
// 0x9C to 0x8C is 0x10 and 0xFF to 0x9F is 0x60, so clearing one bit would not fold them.
TEST_F(RegistryStoreTest, NamesIgnoreWindows1252Case) {
    struct Case {
        std::string given, other;
    };
    for (const auto& [given, other] : std::initializer_list<Case>{
             {"Caf\xE9", "CAF\xC9"},                // é É
             {"\x9Cuvre", "\x8CUVRE"},              // œ Œ
             {"\x9As\x9Eo\xFF", "\x8AS\x8EO\x9F"},  // š ž ÿ and their capitals
             {"na\xEFve", "NA\xCFVE"}}) {           // ï Ï
        SCOPED_TRACE(Shown(given));
        CRegKey key = Created(ERegRoot::CurrentUser, "Case\\" + given);
        ASSERT_EQ(key.SetValue(given, REG_SZ, "first"), ERROR_SUCCESS);

        CRegKey same = Opened(ERegRoot::CurrentUser, "CASE\\" + other, ERegAccess::All);
        CRegValue value;
        ASSERT_EQ(same.QueryValue(other, value), ERROR_SUCCESS);
        EXPECT_EQ(value.m_strData, "first");
        // Setting under the other case replaces the value and keeps its first name.
        ASSERT_EQ(same.SetValue(other, REG_SZ, "second"), ERROR_SUCCESS);
        std::string strName;
        ASSERT_EQ(key.EnumValue(0, strName, value), ERROR_SUCCESS);
        EXPECT_EQ(strName, given);
        EXPECT_EQ(value.m_strData, "second");
        // There is no second value: the write under the other case did not add one beside the
        // first.
        EXPECT_EQ(key.EnumValue(1, strName, value), ERROR_NO_MORE_ITEMS);

        // Starts as true, so the check below passes only if Create really writes false.
        bool bCreated = true;
        CRegKey again;
        ASSERT_EQ(again.Create(ERegRoot::CurrentUser, "case\\" + other, "C", &bCreated),
                  ERROR_SUCCESS);
        EXPECT_FALSE(bCreated);
        CRegKey parent = Opened(ERegRoot::CurrentUser, "Case", ERegAccess::All);
        // Deleting under the other case also empties the parent, so the count of 0 subkeys holds
        // in each round of the loop.
        ASSERT_EQ(parent.DeleteKey(other), ERROR_SUCCESS);
        CRegKeyInfo info;
        ASSERT_EQ(parent.QueryInfo(info), ERROR_SUCCESS);
        EXPECT_EQ(info.m_nSubKeys, 0u);
    }
    // ß has no capital: "GROSS" is another name.
    CRegKey key = Created(ERegRoot::CurrentUser, "Case\\Gro\xDF");
    CRegKey other;
    EXPECT_EQ(other.Open(ERegRoot::CurrentUser, "Case\\GROSS", ERegAccess::Read),
              ERROR_FILE_NOT_FOUND);
}

// Subkeys come back sorted without regard to case, values in the order in which they were first
// set. Sorted by plain bytes, C would precede aaa and bb.
TEST_F(RegistryStoreTest, EnumeratesKeysByNameAndValuesInOrderOfCreation) {
    CRegKey key = Created(ERegRoot::CurrentUser, "Enum", "The class");
    for (const char* pszName : {"bb", "C", "aaa"})
        Created(ERegRoot::CurrentUser, "Enum\\"s + pszName);
    ASSERT_EQ(key.SetValue("zzzz", REG_BINARY, "1234567890"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("y", REG_SZ, "a"), ERROR_SUCCESS);
    ASSERT_EQ(key.SetValue("X", REG_SZ, "b"), ERROR_SUCCESS);
    // Y names the value y, so this replaces its data and leaves its place and spelling alone.
    // Three values remain, not four.
    ASSERT_EQ(key.SetValue("Y", REG_SZ, "again"), ERROR_SUCCESS);

    std::vector<std::string> keys, values;
    std::string strName;
    CRegValue value;
    for (uint32_t i = 0; key.EnumKey(i, strName) == ERROR_SUCCESS; ++i)
        keys.push_back(strName);
    for (uint32_t i = 0; key.EnumValue(i, strName, value) == ERROR_SUCCESS; ++i)
        values.push_back(strName);
    EXPECT_EQ(keys, (std::vector<std::string>{"aaa", "bb", "C"}));
    EXPECT_EQ(values, (std::vector<std::string>{"zzzz", "y", "X"}));

    CRegKeyInfo info;
    ASSERT_EQ(key.QueryInfo(info), ERROR_SUCCESS);
    EXPECT_EQ(info.m_nSubKeys, 3u);
    // The maxima are byte counts taken over different entries: 3 from the subkey aaa, 4 from the
    // value name zzzz and 10 from the data 1234567890.
    EXPECT_EQ(info.m_nMaxSubKeyLen, 3u);
    EXPECT_EQ(info.m_nValues, 3u);
    EXPECT_EQ(info.m_nMaxValueNameLen, 4u);
    EXPECT_EQ(info.m_nMaxValueLen, 10u);
    EXPECT_EQ(info.m_strClass, "The class");

    // Removes y through its other spelling; the order of the remaining values does not change.
    ASSERT_EQ(key.DeleteValue("Y"), ERROR_SUCCESS);
    values.clear();
    for (uint32_t i = 0; key.EnumValue(i, strName, value) == ERROR_SUCCESS; ++i)
        values.push_back(strName);
    EXPECT_EQ(values, (std::vector<std::string>{"zzzz", "X"}));
}

TEST_F(RegistryStoreTest, DeleteKeyRefusesAKeyWithSubKeys) {
    Created(ERegRoot::CurrentUser, "A\\B\\C");
    // An empty path opens the root key itself.
    CRegKey root = Opened(ERegRoot::CurrentUser, "", ERegAccess::All);
    EXPECT_EQ(root.DeleteKey("A"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(root.DeleteKey("A\\B"), ERROR_ACCESS_DENIED);
    // The helper reports a failure if the refused deletions removed the deepest key after all.
    Opened(ERegRoot::CurrentUser, "A\\B\\C");
    // An empty path would mean the handle's own key, which neither kind of deletion accepts.
    EXPECT_EQ(root.DeleteKey(""), ERROR_BADKEY);
    EXPECT_EQ(root.DeleteTree(""), ERROR_BADKEY);

    // From the bottom up each deletion leaves its parent without subkeys, so the next one is
    // allowed.
    EXPECT_EQ(root.DeleteKey("A\\B\\C"), ERROR_SUCCESS);
    EXPECT_EQ(root.DeleteKey("a\\b"), ERROR_SUCCESS);
    EXPECT_EQ(root.DeleteKey("A"), ERROR_SUCCESS);
    CRegKey gone;
    EXPECT_EQ(gone.Open(ERegRoot::CurrentUser, "A", ERegAccess::Read), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryStoreTest, DeleteTreeRemovesEverythingBelowAndNothingBeside) {
    for (const char* pszPath :
         {"P\\Tree", "P\\Tree\\X", "P\\Tree\\X\\Deep", "P\\Tree\\Y", "P\\Keep"}) {
        CRegKey key = Created(ERegRoot::CurrentUser, pszPath);
        ASSERT_EQ(key.SetValue("v", REG_SZ, pszPath), ERROR_SUCCESS);
    }
    CRegKey keep = Opened(ERegRoot::CurrentUser, "P\\Keep");
    // Taken before the deletion, to be compared with the same handle's content afterwards.
    std::string strKeep = Dump(keep);

    CRegKey parent = Opened(ERegRoot::CurrentUser, "P", ERegAccess::All);
    // The name is matched without regard to case here as well.
    ASSERT_EQ(parent.DeleteTree("TREE"), ERROR_SUCCESS);
    CRegKey gone;
    EXPECT_EQ(gone.Open(ERegRoot::CurrentUser, "P\\Tree", ERegAccess::Read), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(gone.Open(ERegRoot::CurrentUser, "P\\Tree\\X\\Deep", ERegAccess::Read),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Dump(keep), strKeep);
    CRegKeyInfo info;
    ASSERT_EQ(parent.QueryInfo(info), ERROR_SUCCESS);
    EXPECT_EQ(info.m_nSubKeys, 1u);

    // A key created anew at the same path starts empty.
    CRegKey fresh = Created(ERegRoot::CurrentUser, "P\\Tree\\X");
    // Neither the old value v nor the subkey Deep may reappear under the new key.
    EXPECT_EQ(Dump(fresh), "");
}

// A handle stands for the key it was opened on, not for the path. After X\Y is deleted and made
// again, the old handle has to answer ERROR_KEY_DELETED to reads, writes, opening and copying, and
// the new key must remain untouched.
TEST_F(RegistryStoreTest, HandleOfADeletedKeyNeverReachesItsSuccessor) {
    CRegKey old = Created(ERegRoot::CurrentUser, "X\\Y");
    ASSERT_EQ(old.SetValue("v", REG_SZ, "old"), ERROR_SUCCESS);
    CRegKey root = Opened(ERegRoot::CurrentUser, "", ERegAccess::All);
    ASSERT_EQ(root.DeleteTree("X"), ERROR_SUCCESS);
    CRegKey successor = Created(ERegRoot::CurrentUser, "X\\Y");

    CRegValue value;
    std::string strName;
    CRegKeyInfo info;
    CRegKey child;
    EXPECT_EQ(old.SetValue("v", REG_SZ, "stale"), ERROR_KEY_DELETED);
    EXPECT_EQ(old.QueryValue("v", value), ERROR_KEY_DELETED);
    EXPECT_EQ(old.EnumValue(0, strName, value), ERROR_KEY_DELETED);
    EXPECT_EQ(old.EnumKey(0, strName), ERROR_KEY_DELETED);
    EXPECT_EQ(old.QueryInfo(info), ERROR_KEY_DELETED);
    EXPECT_EQ(child.Create(old, "Z", "C"), ERROR_KEY_DELETED);
    // Even the empty path, which names the handle's own key, is refused once that key is gone.
    EXPECT_EQ(child.Open(old, "", ERegAccess::Read), ERROR_KEY_DELETED);
    EXPECT_EQ(CopyTree(successor, old), ERROR_KEY_DELETED);
    // Shows that the stale write and the refused copy left nothing in the new key.
    EXPECT_EQ(Dump(successor), "");
}

TEST_F(RegistryStoreTest, ContainsTellsAKeyAndItsDescendantsFromOtherKeys) {
    CRegKey a = Created(ERegRoot::CurrentUser, "A");
    CRegKey ab = Created(ERegRoot::CurrentUser, "A\\B");
    // Differs from the existing A\B in case alone, so C is made below that key and ab becomes its
    // ancestor.
    CRegKey abc = Created(ERegRoot::CurrentUser, "a\\b\\C");
    CRegKey ac = Created(ERegRoot::CurrentUser, "A\\C");
    CRegKey abSecond = Opened(ERegRoot::CurrentUser, "A\\b");
    CRegKey root = Opened(ERegRoot::CurrentUser, "");
    CRegKey machineA = Created(ERegRoot::LocalMachine, "A\\B");
    // Holds references, so the cases look at the handles above without copying them.
    struct Case {
        const CRegKey& outer;
        const CRegKey& inner;
        bool bExpect;
        const char* pszWhat;
    };
    for (const Case& c : std::initializer_list<Case>{
             {a, abc, true, "grandchild"},
             {ab, abSecond, true, "the same key through another handle"},
             {root, ac, true, "the root holds everything"},
             {abc, a, false, "an ancestor"},
             {ab, ac, false, "a sibling's child"},
             {ac, abc, false, "a cousin"},
             {a, machineA, false, "the other root"}}) {
        SCOPED_TRACE(c.pszWhat);
        // Starts as the opposite of the expected answer, so a call that succeeds without setting
        // it fails the test.
        bool bContains = !c.bExpect;
        ASSERT_EQ(c.outer.Contains(c.inner, bContains), ERROR_SUCCESS);
        EXPECT_EQ(bContains, c.bExpect);
    }

    bool bContains = false;
    CRegKey closed;
    EXPECT_EQ(a.Contains(closed, bContains), ERROR_INVALID_HANDLE);
    CRegKey rootAll = Opened(ERegRoot::CurrentUser, "", ERegAccess::All);
    // ac stays open while its key is deleted, so Contains meets a handle that is valid in form but
    // has no key behind it.
    ASSERT_EQ(rootAll.DeleteTree("A\\C"), ERROR_SUCCESS);
    EXPECT_EQ(a.Contains(ac, bContains), ERROR_KEY_DELETED);
}

// Builds a source tree with classes and values, copies it over a partly filled target and compares
// the whole result as text. It then copies a tree into its own descendant and across the two
// roots.
TEST_F(RegistryStoreTest, CopyTreeCopiesTypesAndClassesMergesAndSkipsWhatItIsTold) {
    struct Node {
        const char* pszPath;
        const char* pszClass;
        const char* pszLabel;
    };
    for (auto [pszPath, pszClass, pszLabel] :
         std::initializer_list<Node>{{"Src", "root class", "src"},
                                     {"Src\\A", "class a", "a"},
                                     {"Src\\A\\SPID", "s", "deep SPID"},
                                     {"Src\\A\\B\\spid", "s", "deep spid"},
                                     {"Src\\SPID", "s", "SPID"},
                                     {"Src\\SPID2", "s2", "SPID2"}}) {
        // Src\A\B is not in the list: it comes into being when Src\A\B\spid is created and takes
        // the class s from that call.
        CRegKey key = Created(ERegRoot::CurrentUser, pszPath, pszClass);
        ASSERT_EQ(key.SetValue("label", REG_SZ, pszLabel + "\0"s), ERROR_SUCCESS);
        ASSERT_EQ(key.SetValue("n", REG_DWORD, Dword(7)), ERROR_SUCCESS);
    }
    CRegKey dst = Created(ERegRoot::CurrentUser, "Dst", "dst class");
    ASSERT_EQ(dst.SetValue("old", REG_BINARY, "o"), ERROR_SUCCESS);
    // The source calls this value n. The copy has to find it as the same name, replace its type
    // and data, and keep the spelling N and the place after old.
    ASSERT_EQ(dst.SetValue("N", REG_BINARY, "replaced"), ERROR_SUCCESS);
    // Matches the source's A apart from case, so the copy merges into it and does not make a
    // second key.
    CRegKey dstA = Created(ERegRoot::CurrentUser, "Dst\\a", "own class");
    ASSERT_EQ(dstA.SetValue("keep", REG_SZ, "k"), ERROR_SUCCESS);

    CRegKey src = Opened(ERegRoot::CurrentUser, "Src");
    // The predicate sees the bare name of a subkey, not its path, and true leaves that key out
    // with what lies below it. Both Src\SPID and Src\A\SPID are dropped; spid and SPID2 do not
    // compare equal and are copied.
    ASSERT_EQ(CopyTree(src, dst, [](std::string_view name) { return name == "SPID"; }),
              ERROR_SUCCESS);
    // The order is fixed by the enumeration rules: values as first set, then subkeys by name. The
    // type numbers are 1 for REG_SZ, 3 for REG_BINARY and 4 for REG_DWORD.
    EXPECT_EQ(Dump(dst),
              "old=3:o\n"
              "N=4:\\x07\\x00\\x00\\x00\n"  // replaced in its place, under its first name
              "label=1:src\\x00\n"
              "[a] own class\n"  // merged into the existing key, which keeps its class
              "  keep=1:k\n"
              "  label=1:a\\x00\n"
              "  n=4:\\x07\\x00\\x00\\x00\n"
              "  [B] s\n"  // made on the way, with the class it was made with

              "    [spid] s\n"  // only "SPID" exactly is left out, at any depth
              "      label=1:deep spid\\x00\n"
              "      n=4:\\x07\\x00\\x00\\x00\n"
              "[SPID2] s2\n"
              "  label=1:SPID2\\x00\n"
              "  n=4:\\x07\\x00\\x00\\x00\n");

    // Into its own tree: the source is read first, so the copy is the tree as it was before.
    CRegKey inner = Created(ERegRoot::CurrentUser, "Src\\A\\Inner");
    // Taken after Inner was made, so the expected copy contains Inner once more as an empty key. A
    // copy that read the source while writing to it would find its own output there.
    const std::string strBefore = Dump(src);
    ASSERT_EQ(CopyTree(src, inner), ERROR_SUCCESS);
    EXPECT_EQ(Dump(inner), strBefore);

    // Across the two roots, and a read-only target refuses.
    CRegKey machine = Created(ERegRoot::LocalMachine, "Copy");
    ASSERT_EQ(CopyTree(src, machine), ERROR_SUCCESS);
    EXPECT_EQ(Dump(machine), Dump(src));
    CRegKey readOnly = Opened(ERegRoot::LocalMachine, "Copy");
    // The keys and values already exist in the target, yet the copy is still refused, because it
    // goes through a handle opened for reading.
    EXPECT_EQ(CopyTree(src, readOnly), ERROR_ACCESS_DENIED);
}

// The names contain quotes, comment marks, wildcards, parameter markers and control bytes that
// would change a statement if they were pasted into SQL text. Each is used as key name, class,
// value name and data, then read back through a new connection.
TEST_F(RegistryStoreTest, NamesWithQuotesAndSqlTextAreStoredVerbatim) {
    const std::vector<std::string> names = {
        "it's",
        "say \"hi\"",
        "semi;colon",
        "x'); DROP TABLE keys;--",
        "x\"); DROP TABLE vals;--",
        "%s%n%%",
        "*?[]",
        "\xFF\x80\x01\x7F",
        "  spaced  ",
        "--",
        "/*",
        "?1",
    };
    {
        CRegKey parent = Created(ERegRoot::CurrentUser, "Odd");
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            CRegKey key;
            ASSERT_EQ(key.Create(parent, name, name), ERROR_SUCCESS);
            ASSERT_EQ(key.SetValue(name, REG_SZ, name), ERROR_SUCCESS);
            ASSERT_EQ(parent.SetValue(name, REG_BINARY, name), ERROR_SUCCESS);
        }
        // A backslash is a path separator in key names, an ordinary byte in value names.
        ASSERT_EQ(parent.SetValue("back\\slash", REG_SZ, "b"), ERROR_SUCCESS);
    }
    CloseRegistry();
    CRegKey parent = Opened(ERegRoot::CurrentUser, "Odd");
    CRegKeyInfo info;
    ASSERT_EQ(parent.QueryInfo(info), ERROR_SUCCESS);
    EXPECT_EQ(info.m_nSubKeys, names.size());
    // One more than the list, for the value back\slash set on the parent.
    EXPECT_EQ(info.m_nValues, names.size() + 1);
    for (uint32_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        std::string strName;
        CRegValue value;
        // Index i matches names[i] because values enumerate in order of creation. Subkeys
        // enumerate by name, so they are opened by name instead.
        ASSERT_EQ(parent.EnumValue(i, strName, value), ERROR_SUCCESS);
        EXPECT_EQ(strName, names[i]);
        EXPECT_EQ(value.m_strData, names[i]);
        CRegKey key;
        ASSERT_EQ(key.Open(parent, names[i], ERegAccess::Read), ERROR_SUCCESS);
        ASSERT_EQ(key.QueryValue(names[i], value), ERROR_SUCCESS);
        EXPECT_EQ(value.m_strData, names[i]);
        ASSERT_EQ(key.QueryInfo(info), ERROR_SUCCESS);
        EXPECT_EQ(info.m_strClass, names[i]);
    }
    CRegValue value;
    EXPECT_EQ(parent.QueryValue("back\\slash", value), ERROR_SUCCESS);
}

// A NUL in a path, value name or class is refused, and so are an empty path component and a
// leading backslash before a name. The answer is ERROR_INVALID_PARAMETER even for lookups, where a
// wellformed but unknown name would give ERROR_FILE_NOT_FOUND.
TEST_F(RegistryStoreTest, MalformedNamesAreRefused) {
    CRegKey key = Created(ERegRoot::CurrentUser, "K");
    CRegKey other;
    CRegValue value;
    struct Case {
        std::string path;
    };
    for (const auto& [path] :
         std::initializer_list<Case>{{"a\0b"s}, {"K\\\\b"}, {"\\K"}, {"K\\\\"}, {"\0"s}}) {
        SCOPED_TRACE(Shown(path));
        EXPECT_EQ(other.Create(ERegRoot::CurrentUser, path, "C"), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(other.Open(ERegRoot::CurrentUser, path, ERegAccess::Read),
                  ERROR_INVALID_PARAMETER);
        EXPECT_EQ(key.DeleteTree(path), ERROR_INVALID_PARAMETER);
    }
    EXPECT_EQ(other.Create(ERegRoot::CurrentUser, "L", "cl\0ass"s), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.SetValue("a\0b"s, REG_SZ, "x"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.QueryValue("a\0b"s, value), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key.DeleteValue("a\0b"s), ERROR_INVALID_PARAMETER);
    // The refused calls left no partly made key behind: K is still the sole entry below the root
    // and is empty.
    EXPECT_EQ(Dump(Opened(ERegRoot::CurrentUser, "")), "[K] C\n");
    // One trailing backslash names the same key.
    EXPECT_EQ(other.Open(ERegRoot::CurrentUser, "K\\", ERegAccess::Read), ERROR_SUCCESS);
}

TEST_F(RegistryStoreTest, TheTwoRootsAreSeparateFilesInTheConfigurationFolder) {
    CRegKey user = Created(ERegRoot::CurrentUser, "Software\\K");
    ASSERT_EQ(user.SetValue("v", REG_SZ, "user"), ERROR_SUCCESS);
    // The same path in the other root is not found, although the user root already holds it. The
    // handle is then reused for the key made there.
    CRegKey machine;
    EXPECT_EQ(machine.Open(ERegRoot::LocalMachine, "Software\\K", ERegAccess::Read),
              ERROR_FILE_NOT_FOUND);
    machine = Created(ERegRoot::LocalMachine, "Software\\K");
    ASSERT_EQ(machine.SetValue("v", REG_SZ, "machine"), ERROR_SUCCESS);
    CRegValue value;
    ASSERT_EQ(user.QueryValue("v", value), ERROR_SUCCESS);
    EXPECT_EQ(value.m_strData, "user");
    ASSERT_EQ(machine.QueryValue("v", value), ERROR_SUCCESS);
    EXPECT_EQ(value.m_strData, "machine");
    EXPECT_EQ(RegistryFile(ERegRoot::CurrentUser), m_folder.Path() / "registry-user.db");
    EXPECT_EQ(RegistryFile(ERegRoot::LocalMachine), m_folder.Path() / "registry-machine.db");
    EXPECT_TRUE(fs::exists(m_folder.Path() / "registry-user.db"));
    EXPECT_TRUE(fs::exists(m_folder.Path() / "registry-machine.db"));
}

// Reading settings of a configuration folder that has none makes no file; the first write does.
TEST_F(RegistryStoreTest, ReadingMakesNoDatabaseAndTheFirstWriteDoes) {
    // This folder does not exist yet, unlike the one SetUp chose, so the test can tell whether
    // reading creates it.
    const fs::path folder = m_folder.Path() / "fresh";
    setenv("TESSARAND_CONFIG", folder.c_str(), 1);
    CloseRegistry();
    // The root can be opened with full access before there is a file; asking for write access is
    // not yet a write.
    CRegKey root = Opened(ERegRoot::CurrentUser, "", ERegAccess::All);
    CRegKey key;
    EXPECT_EQ(key.Open(ERegRoot::CurrentUser, "Software\\K", ERegAccess::Read),
              ERROR_FILE_NOT_FOUND);
    CRegValue value;
    EXPECT_EQ(root.QueryValue("v", value), ERROR_FILE_NOT_FOUND);
    std::string strName;
    EXPECT_EQ(root.EnumKey(0, strName), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(root.EnumValue(0, strName, value), ERROR_NO_MORE_ITEMS);
    CRegKeyInfo info;
    ASSERT_EQ(root.QueryInfo(info), ERROR_SUCCESS);
    // Both counts are unsigned, so a sum of 0 means that each of them is 0.
    EXPECT_EQ(info.m_nSubKeys + info.m_nValues, 0u);
    // A lone backslash names the root, just as the empty path does.
    CRegKey same = Opened(ERegRoot::CurrentUser, "\\", ERegAccess::Read);
    bool bContains = false;
    ASSERT_EQ(root.Contains(same, bContains), ERROR_SUCCESS);
    EXPECT_TRUE(bContains);
    // Not even the folder may have been made by the calls above.
    EXPECT_FALSE(fs::exists(folder));

    // Another connection makes the file; the handle taken before sees what it wrote.
    CloseRegistry();
    CRegKey other = Created(ERegRoot::CurrentUser, "Software\\K");
    ASSERT_EQ(other.SetValue("v", REG_SZ, "other"), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(folder / "registry-user.db"));
    // root was opened before CloseRegistry and before there was a file, so a handle to the root
    // has to outlive the connection it was opened with.
    ASSERT_EQ(root.EnumKey(0, strName), ERROR_SUCCESS);
    EXPECT_EQ(strName, "Software");

    // A root whose file is still missing is made by a write through a handle taken before.
    CRegKey machine = Opened(ERegRoot::LocalMachine, "", ERegAccess::All);
    EXPECT_FALSE(fs::exists(folder / "registry-machine.db"));
    // The number 1 as four bytes, lowest first.
    ASSERT_EQ(machine.SetValue("m", REG_DWORD, "\x01\0\0\0"s), ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(folder / "registry-machine.db"));
    CloseRegistry();
    CRegKey again = Opened(ERegRoot::LocalMachine, "");
    ASSERT_EQ(again.QueryValue("m", value), ERROR_SUCCESS);
    EXPECT_EQ(value.m_strData, "\x01\0\0\0"s);
}

// A tool's scratch folder is thrown away at exit: its settings live in memory while the registry
// is open, both roots apart, and no file is made, whatever characters the folder's name holds.
TEST_F(RegistryStoreTest, SettingsInTheScratchFolderAreKeptInMemoryWhileOpen) {
    // Read as a URI without escaping, %41 would turn into the letter A, and ? and # would end the
    // path early and lead to another file name.
    const fs::path scratch = m_folder.Path() / "scratch %41?#";
    const fs::path folder = scratch / "config";
    // The scratch folder is set before the registry is closed, so the next opening already finds
    // the configuration folder inside it.
    SetScratchFolder(scratch);
    setenv("TESSARAND_CONFIG", folder.c_str(), 1);
    CloseRegistry();
    CRegKey user = Created(ERegRoot::CurrentUser, "Software\\K");
    ASSERT_EQ(user.SetValue("v", REG_SZ, "user"), ERROR_SUCCESS);
    CRegKey machine = Created(ERegRoot::LocalMachine, "Software\\K");
    ASSERT_EQ(machine.SetValue("v", REG_SZ, "machine"), ERROR_SUCCESS);
    CRegValue value;
    // The handle lives just for this statement; the settings must outlast it, and names still
    // ignore case in memory.
    ASSERT_EQ(Opened(ERegRoot::CurrentUser, "software\\k").QueryValue("V", value), ERROR_SUCCESS);
    EXPECT_EQ(value.m_strData, "user");
    ASSERT_EQ(machine.QueryValue("v", value), ERROR_SUCCESS);
    EXPECT_EQ(value.m_strData, "machine");
    // Nothing at all, also not a file at the name the characters would make of it unescaped.
    EXPECT_TRUE(fs::is_empty(m_folder.Path()));

    // Closing is what ends the life of settings kept in memory, so the key has to be gone
    // afterwards.
    CloseRegistry();
    CRegKey gone;
    EXPECT_EQ(gone.Open(ERegRoot::CurrentUser, "Software\\K", ERegAccess::Read),
              ERROR_FILE_NOT_FOUND);
    // Without a scratch folder the same configuration folder counts as an ordinary one, and the
    // next write makes a real file. The reset also keeps the setting from reaching later tests in
    // this process.
    SetScratchFolder({});
    CloseRegistry();
    Created(ERegRoot::CurrentUser, "Software\\K");
    EXPECT_TRUE(fs::exists(folder / "registry-user.db"));
}

// An absolute XDG_CONFIG_HOME wins; an empty or relative one is ignored in favour of .config below
// HOME. In each case a folder of the application's own is added.
TEST_F(RegistryStoreTest, WithoutItsOwnVariableTheFolderFollowsXdgThenHome) {
    const fs::path xdg = m_folder.Path() / "xdg";
    const fs::path home = m_folder.Path() / "home";
    struct Case {
        const char* pszXdg;
        fs::path expect;
    };
    for (const auto& [pszXdg, expect] :
         std::initializer_list<Case>{{xdg.c_str(), xdg / "tessarand"},
                                     {"", home / ".config" / "tessarand"},
                                     {"relative/ignored", home / ".config" / "tessarand"}}) {
        SCOPED_TRACE(pszXdg);
        // SetUp set this variable, and it would take precedence over the two under test.
        unsetenv("TESSARAND_CONFIG");
        setenv("XDG_CONFIG_HOME", pszXdg, 1);
        setenv("HOME", home.c_str(), 1);
        // Forgets the connection of the previous case, so that the folder is worked out again.
        CloseRegistry();
        EXPECT_EQ(RegistryFile(ERegRoot::CurrentUser), expect / "registry-user.db");
        Created(ERegRoot::CurrentUser, "K");
        struct stat st {};
        ASSERT_EQ(stat(expect.c_str(), &st), 0);
        // The folder made for the store is open to its owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(fs::exists(expect / "registry-user.db"));
    }
}

// The settings hold entry passwords: the store's files are readable by the user only, made so
// and set so when an older store readable by others is opened.
TEST_F(RegistryStoreTest, TheStoreFilesAreTheUsersAlone) {
    const fs::path db = m_folder.Path() / "registry-user.db";
    // Lists the permissions of the database and of the two side files that SQLite keeps in WAL
    // mode. An absent file becomes an entry too, so the comparison fails with a readable text.
    auto ModesOf = [&db] {
        std::vector<std::string> modes;
        for (const char* pszSuffix : {"", "-wal", "-shm"}) {
            fs::path file = db;
            file += pszSuffix;
            struct stat st {};
            if (stat(file.c_str(), &st) != 0) {
                modes.push_back(std::string(pszSuffix) + " missing");
                continue;
            }
            char text[16];
            snprintf(text, sizeof text, " %o", unsigned(st.st_mode & 0777));
            modes.push_back(pszSuffix + std::string(text));
        }
        return modes;
    };
    const std::vector<std::string> kPrivate = {" 600", "-wal 600", "-shm 600"};
    // Under this mask a new file could be readable by others, so a mode of 600 must come from the
    // store and not from the environment.
    const mode_t oldMask = umask(022);
    {
        CRegKey key = Created(ERegRoot::CurrentUser, "Software\\SPID\\G");
        ASSERT_EQ(key.SetValue("PASSWORD", REG_SZ, "secret"), ERROR_SUCCESS);
        // Checked while key is open: SQLite normally removes the -wal and -shm files when the last
        // connection closes.
        EXPECT_EQ(ModesOf(), kPrivate) << "made";
    }
    CloseRegistry();
    for (const char* pszSuffix : {"", "-wal", "-shm"}) {
        fs::path file = db;
        file += pszSuffix;
        // Loosens whichever files remained after closing, to look like a store made without
        // restrictions.
        if (fs::exists(file)) chmod(file.c_str(), 0644);
    }
    {
        CRegKey key = Opened(ERegRoot::CurrentUser, "Software\\SPID\\G");
        CRegValue value;
        ASSERT_EQ(key.QueryValue("PASSWORD", value), ERROR_SUCCESS);
        EXPECT_EQ(ModesOf(), kPrivate) << "opened";
    }
    // The mask belongs to the whole process, so it is put back for the tests that follow.
    umask(oldMask);
}

TEST_F(RegistryStoreTest, AFileThatIsNoDatabaseIsReportedAndLeftAsItWas) {
    // Far longer than an SQLite header and not beginning like one, so it cannot pass for an empty
    // or new database.
    const std::string strGarbage(8192, 'x');
    fs::path file = m_folder.Write("registry-user.db", strGarbage);
    CRegKey key;
    EXPECT_EQ(key.Create(ERegRoot::CurrentUser, "K", "C"), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(key.Open(ERegRoot::CurrentUser, "K", ERegAccess::Read), ERROR_REGISTRY_CORRUPT);
    // Reads the file back byte for byte: reporting the damage must not replace or empty it.
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), strGarbage);
    // A damaged user file does not keep the machine root from working.
    EXPECT_EQ(key.Create(ERegRoot::LocalMachine, "K", "C"), ERROR_SUCCESS);
}

TEST_F(RegistryStoreTest, ThreadsShareTheStore) {
    CRegKey shared = Created(ERegRoot::CurrentUser, "Threads");
    constexpr int kThreads = 4, kWrites = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop goes on changing it while the threads run.
        threads.emplace_back([t] {
            CRegKey key = Created(ERegRoot::CurrentUser, "Threads");
            for (int i = 0; i < kWrites; ++i) {
                std::string strName = std::to_string(t) + "." + std::to_string(i);
                // The four threads use the same 40 subkey names, so they race to create each of
                // them, while the value names carry the thread number and never collide.
                CRegKey sub = Created(ERegRoot::CurrentUser, "Threads\\" + std::to_string(i));
                EXPECT_EQ(key.SetValue(strName, REG_DWORD, Dword(i)), ERROR_SUCCESS);
                EXPECT_EQ(sub.SetValue(strName, REG_DWORD, Dword(i)), ERROR_SUCCESS);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    CRegKeyInfo info;
    ASSERT_EQ(shared.QueryInfo(info), ERROR_SUCCESS);
    // 4 threads times 40 writes leave 160 values, but just 40 subkeys, since each was shared.
    EXPECT_EQ(info.m_nValues, uint32_t(kThreads * kWrites));
    EXPECT_EQ(info.m_nSubKeys, uint32_t(kWrites));
}

// The child half of the two-process test: plain checks, an exit code, no test macros.
int WriteAsSecondProcess(const char* pszWho, int nWrites) {
    int nFailures = 0;
    CRegKey shared;
    if (shared.Create(ERegRoot::CurrentUser, "Shared", "C") != ERROR_SUCCESS) return 1;
    for (int i = 0; i < nWrites; ++i) {
        std::string strName = pszWho + std::to_string(i);
        CRegKey sub;
        // The results are used as conditions, which relies on ERROR_SUCCESS being 0. The chain
        // stops at the first failure, so a round counts as one failure at most.
        if (sub.Create(ERegRoot::CurrentUser, "Shared\\k" + std::to_string(i % 10), "C") ||
            sub.SetValue(strName, REG_SZ, strName) || shared.SetValue(strName, REG_SZ, strName))
            ++nFailures;
    }
    return nFailures ? 1 : 0;
}

TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kWrites = 120;
    // A gate: the child blocks in read until the parent sends one byte, which makes the two start
    // at nearly the same time.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        char ch;
        // The child closes its copy of the writing end; otherwise its read could never see the end
        // of the pipe if the parent went away.
        close(go[1]);
        if (read(go[0], &ch, 1) != 1) _exit(3);
        // _exit leaves without running destructors or the rest of the test program, which belong
        // to the parent.
        _exit(WriteAsSecondProcess("child", kWrites));
    }
    close(go[0]);
    // Both start on a database that does not exist yet.
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    EXPECT_EQ(WriteAsSecondProcess("parent", kWrites), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    CloseRegistry();
    CRegKey shared = Opened(ERegRoot::CurrentUser, "Shared");
    CRegKeyInfo info;
    ASSERT_EQ(shared.QueryInfo(info), ERROR_SUCCESS);
    // Value names begin with child or parent, so 120 from each process make 240 and none replaces
    // another.
    EXPECT_EQ(info.m_nValues, uint32_t(2 * kWrites));
    // Both processes use the keys k0 to k9, taken from i % 10, so each key is contested.
    EXPECT_EQ(info.m_nSubKeys, 10u);
    for (const char* pszWho : {"child", "parent"}) {
        for (int i = 0; i < kWrites; ++i) {
            std::string strName = pszWho + std::to_string(i);
            CRegKey sub = Opened(ERegRoot::CurrentUser, "Shared\\k" + std::to_string(i % 10));
            CRegValue value;
            EXPECT_EQ(shared.QueryValue(strName, value), ERROR_SUCCESS) << strName;
            EXPECT_EQ(sub.QueryValue(strName, value), ERROR_SUCCESS) << strName;
            EXPECT_EQ(value.m_strData, strName);
        }
    }
}

// The writes of the durability test, numbered: most set a value of varying size, every fourth
// copies a whole tree (which must land entirely or not at all).
std::string Payload(uint32_t n) {
    // Length and fill byte follow from n, so a reader can rebuild the expected data from the
    // number alone. Lengths run from 1 to 3000: n = 100 gives 3700 % 3000 + 1 = 701 bytes of 188,
    // the low byte of 700. The result is never empty.
    return std::string((n * 37) % 3000 + 1, char(n * 7));
}
// Writes 3, 7, 11 and so on are copies, the others are single values. Writer and checker both ask
// this function, so they agree on what number n stands for.
bool IsCopy(uint32_t n) {
    return n % 4 == 3;
}
std::string CopyPath(uint32_t n) {
    return "Copies\\c" + std::to_string(n);
}
constexpr uint32_t kSourceKeys = 3, kSourceValues = 10;
// Bounds how far one writer can get, and with it the number of acknowledgements in a reply.
constexpr uint32_t kWritesPerChild = 24;

// A closed pipe makes read answer 0, which differs from n, so the end of the stream is reported as
// false.
bool ReadAll(int fd, void* p, size_t n) {
    return read(fd, p, n) == ssize_t(n);  // pipe messages here are far below PIPE_BUF
}
// Anything but a complete write counts as failure; there is no loop for the remainder.
bool WriteAll(int fd, const void* p, size_t n) {
    return write(fd, p, n) == ssize_t(n);
}

// Acknowledges each write once it is committed, through fdAck.
[[noreturn]] void WriteUntilKilled(uint32_t nFirst, int fdAck) {
    CRegKey dur, src;
    // Src has to exist by now: the test builds it before it sends the first order.
    if (dur.Create(ERegRoot::CurrentUser, "Dur", "C") ||
        src.Open(ERegRoot::CurrentUser, "Src", ERegAccess::Read))
        _exit(2);
    for (uint32_t n = nFirst; n < nFirst + kWritesPerChild; ++n) {
        if (IsCopy(n)) {
            CRegKey copy;
            // Creating the key and filling it are two separate commits. A kill between them leaves
            // an empty copy, which the check afterwards allows for the last write.
            if (copy.Create(ERegRoot::CurrentUser, CopyPath(n), "C") || CopyTree(src, copy))
                _exit(2);
        } else if (dur.SetValue("v" + std::to_string(n), REG_BINARY, Payload(n))) {
            // Exit code 2 marks a failed registry call. The test can tell it from a kill, because
            // the process then did not end by a signal.
            _exit(2);
        }
        // Sent after the registry call has returned success, so a number in the pipe stands for a
        // write that must survive.
        if (!WriteAll(fdAck, &n, sizeof n)) _exit(2);
    }
    // Waits for the signal instead of returning: a regular exit would be reported as a failure.
    for (;;)
        pause();
}

// Travels through a pipe as raw bytes. Both ends are forks of one program, so the layout agrees.
struct CKillOrder {
    uint32_t m_nFirst;          // the writer's first write
    uint32_t m_nDelayUs;        // how long it lives...
    uint32_t m_bAfterFirstAck;  // ...counted from its first acknowledged write, else from its start
};

// Starts a writer for each order, kills it with SIGKILL and answers with how it ended and the
// writes it acknowledged. It is forked before the test touches the registry and stays small,
// so that its own forks stay cheap under the sanitizers.
[[noreturn]] void RunKiller(int fdOrders, int fdReplies) {
    CKillOrder order;
    // Serves orders until the test closes its end of the pipe, which makes ReadAll answer false.
    while (ReadAll(fdOrders, &order, sizeof order)) {
        int fds[2];
        if (pipe(fds) != 0) _exit(3);
        pid_t pid = fork();
        if (pid < 0) _exit(3);
        if (pid == 0) {
            close(fds[0]);
            WriteUntilKilled(order.m_nFirst, fds[1]);
        }
        // With this copy closed, the writer holds the last writing end. Its death then ends the
        // pipe, and readAck answers false instead of waiting for more.
        close(fds[1]);
        std::vector<uint32_t> acks;
        // Waits up to the given time for one acknowledgement and stores it; false on a timeout or
        // at the end of the pipe.
        auto readAck = [&](std::chrono::microseconds wait) {
            pollfd pfd{fds[0], POLLIN, 0};
            // Splits microseconds into seconds and nanoseconds: 1500000 becomes 1 second and
            // 500000000 nanoseconds.
            timespec ts{time_t(wait.count() / 1000000), long(wait.count() % 1000000) * 1000};
            uint32_t n = 0;
            if (ppoll(&pfd, 1, &ts, nullptr) <= 0 || !ReadAll(fds[0], &n, sizeof n)) return false;
            acks.push_back(n);
            return true;
        };
        // Gives up after ten seconds, so a writer that never acknowledges anything cannot block
        // the killer for good.
        if (order.m_bAfterFirstAck) readAck(std::chrono::seconds(10));
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::microseconds(order.m_nDelayUs);
        // Collects acknowledgements while the delay runs, each time waiting for no longer than
        // what is left of it.
        for (auto now = std::chrono::steady_clock::now(); now < deadline;
             now = std::chrono::steady_clock::now())
            readAck(std::chrono::duration_cast<std::chrono::microseconds>(deadline - now));
        kill(pid, SIGKILL);
        int32_t status = 0;
        // Reaps the writer before the pipe is drained for the last time. Once it is gone nothing
        // more can arrive, so the list is complete.
        waitpid(pid, &status, 0);
        // What the writer acknowledged before it died counts too.
        while (readAck(std::chrono::microseconds(0))) {
        }
        close(fds[0]);
        uint32_t nAcks = uint32_t(acks.size());
        // Kill reads the same three parts in this order: status, count, then the numbers.
        if (!WriteAll(fdReplies, &status, sizeof status) ||
            !WriteAll(fdReplies, &nAcks, sizeof nAcks) ||
            !WriteAll(fdReplies, acks.data(), acks.size() * sizeof(uint32_t)))
            _exit(3);
    }
    _exit(0);
}

// The killer process, ended (by closing its order pipe) however the test ends.
class CKiller {
public:
    CKiller() {
        int orders[2], replies[2];
        // If a pipe cannot be made, the pid stays -1 and Started answers false.
        if (pipe(orders) != 0 || pipe(replies) != 0) return;
        m_nPid = fork();
        if (m_nPid == 0) {
            // The killer must give up its copy of the order pipe's writing end. Holding it, the
            // killer would never see the end of its orders, and the destructor would wait forever.
            close(orders[1]);
            close(replies[0]);
            RunKiller(orders[0], replies[1]);
        }
        close(orders[0]);
        // Without this the test could not notice a dead killer, because its own copy would keep
        // the reply pipe open.
        close(replies[1]);
        m_fdOrders = orders[1];
        m_fdReplies = replies[0];
    }
    ~CKiller() {
        // Closing the order pipe is what makes the killer leave its loop, so it has to come before
        // waitpid.
        close(m_fdOrders);
        close(m_fdReplies);
        if (m_nPid > 0) waitpid(m_nPid, nullptr, 0);
    }
    // A copy would close the same descriptors and wait for the same process a second time.
    CKiller(const CKiller&) = delete;
    CKiller& operator=(const CKiller&) = delete;

    bool Started() const { return m_nPid > 0; }
    // False when the killer itself failed.
    bool Kill(const CKillOrder& order, int& status, std::vector<uint32_t>& acks) {
        uint32_t nAcks = 0;
        // Sends one order and blocks until the reply arrives, so orders and replies stay paired.
        if (!WriteAll(m_fdOrders, &order, sizeof order) ||
            !ReadAll(m_fdReplies, &status, sizeof status) ||
            !ReadAll(m_fdReplies, &nAcks, sizeof nAcks))
            return false;
        // With no acknowledgements the last read asks for zero bytes, and a result of 0 then
        // counts as success.
        acks.resize(nAcks);
        return ReadAll(m_fdReplies, acks.data(), nAcks * sizeof(uint32_t));
    }

private:
    pid_t m_nPid = -1;
    int m_fdOrders = -1;
    int m_fdReplies = -1;
};

// Answers the first column of the first row as text, or <error> when the statement cannot be
// prepared or yields no row, so that a failed query cannot equal an expected value.
std::string Scalar(sqlite3* pDb, const char* pszSql) {
    sqlite3_stmt* pStmt = nullptr;
    std::string out = "<error>";
    if (sqlite3_prepare_v2(pDb, pszSql, -1, &pStmt, nullptr) == SQLITE_OK &&
        sqlite3_step(pStmt) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(pStmt, 0));
    // Needed on the failure path too: sqlite3_close refuses to close a connection that has
    // unfinalized statements. Finalizing null does nothing.
    sqlite3_finalize(pStmt);
    return out;
}

TEST_F(RegistryStoreTest, AWriterKilledAtAnyMomentLosesNoAcknowledgedWrite) {
    // Has to come before the first registry call below, so that the killer and the writers it
    // forks inherit no open database.
    CKiller killer;
    ASSERT_TRUE(killer.Started());
    for (uint32_t k = 0; k < kSourceKeys; ++k) {
        CRegKey key = Created(ERegRoot::CurrentUser, "Src\\s" + std::to_string(k));
        for (uint32_t v = 0; v < kSourceValues; ++v)
            ASSERT_EQ(key.SetValue("v" + std::to_string(v), REG_BINARY, Payload(v * 11)),
                      ERROR_SUCCESS);
    }
    // The reference that copies are compared with; Src is not changed after this point.
    const std::string strSource = Dump(Opened(ERegRoot::CurrentUser, "Src"));

    const unsigned nSeed = std::random_device{}();
    // A failure prints the seed. It brings back the same sequence of orders, though not the same
    // timing of the processes.
    SCOPED_TRACE("seed " + std::to_string(nSeed));
    std::mt19937 rng(nSeed);
    // The checking connections stay open between most rounds, as a running client's would;
    // every tenth writer dies with no other connection open, so that the next open recovers.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> pCheck(nullptr, sqlite3_close);
    uint32_t nAcked = 0;  // writes 0 .. nAcked-1 were acknowledged
    int nKills = 0;
    for (int round = 0; round < 56; ++round) {
        // In rounds 0, 10, 20 and so on the test gives up its raw connection and the registry's,
        // so the writer is alone with the database when it is killed.
        if (round % 10 == 0) {
            pCheck.reset();
            CloseRegistry();
        }
        // Half the kills come at a random moment after the start (opening, recovery, first
        // writes), half at a random moment after the first acknowledged write.
        CKillOrder order{nAcked, 0, uint32_t(rng() % 2)};
        // Up to 4 milliseconds after the first acknowledgement, or up to 40 milliseconds from the
        // start, which has to cover opening the database as well.
        order.m_nDelayUs = uint32_t(order.m_bAfterFirstAck ? rng() % 4000 : rng() % 40000);
        int status = 0;
        std::vector<uint32_t> acks;
        ASSERT_TRUE(killer.Kill(order, status, acks));
        // A writer that ended by itself, for example with code 2 after a failed call, stops the
        // test here.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "writer ended with " << status;
        ++nKills;
        // The number of this round's first write; it separates copies that are new from those
        // checked in earlier rounds.
        const uint32_t nStart = nAcked;
        // Acknowledgements must come without a gap or repeat: starting at 7, the list has to read
        // 7, 8, 9, and nAcked moves on with each.
        for (uint32_t n : acks)
            ASSERT_EQ(n, nAcked++);

        if (!pCheck) {
            sqlite3* pDb = nullptr;
            ASSERT_EQ(sqlite3_open(RegistryFile(ERegRoot::CurrentUser).c_str(), &pDb), SQLITE_OK);
            pCheck.reset(pDb);
        }
        // Looks at the database through SQLite itself, apart from the registry code, before any
        // value is compared.
        ASSERT_EQ(Scalar(pCheck.get(), "PRAGMA integrity_check"), "ok");
        ASSERT_EQ(Scalar(pCheck.get(), "PRAGMA journal_mode"), "wal");

        CRegKey dur;
        // Before the first acknowledged write the writer may have died without creating Dur, so
        // the key is not demanded yet.
        if (nAcked) {
            ASSERT_EQ(dur.Open(ERegRoot::CurrentUser, "Dur", ERegAccess::Read), ERROR_SUCCESS);
        }
        // The write in flight at the kill may have landed; a copy lands whole or not at all.
        for (uint32_t n = 0; n <= nAcked; ++n) {
            SCOPED_TRACE(n);
            if (IsCopy(n)) {
                CRegKey copy;
                uint32_t nError = copy.Open(ERegRoot::CurrentUser, CopyPath(n), ERegAccess::Read);
                // Just the write in flight may be absent; an acknowledged copy that is not found
                // is a loss.
                if (n == nAcked && nError == ERROR_FILE_NOT_FOUND) continue;
                ASSERT_EQ(nError, ERROR_SUCCESS);
                CRegKeyInfo info;
                ASSERT_EQ(copy.QueryInfo(info), ERROR_SUCCESS);
                // The key was created, but the kill came before the copy was committed. Again this
                // is accepted for the last number alone.
                if (n == nAcked && info.m_nSubKeys == 0 && info.m_nValues == 0) continue;
                // Anything beyond an empty key has to be the whole tree, with all three source
                // subkeys.
                ASSERT_EQ(info.m_nSubKeys, kSourceKeys);
                // A copy acknowledged in an earlier round had its full content compared then, so
                // the subkey count is enough for it now.
                if (n >= nStart) {
                    ASSERT_EQ(Dump(copy), strSource);
                }
            } else if (n < nAcked) {
                CRegValue value;
                ASSERT_EQ(dur.QueryValue("v" + std::to_string(n), value), ERROR_SUCCESS);
                ASSERT_EQ(value.m_strData, Payload(n));
            }
        }
    }
    EXPECT_GE(nKills, 50);
    // If no write had ever been acknowledged, the checks above would have had nothing to prove.
    EXPECT_GT(nAcked, 0u);
}

}  // namespace
}  // namespace platform
