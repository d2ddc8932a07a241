// The registry functions of scripts on a registry of the test's own: the value types both ways,
// path arrays, key creation, parent and child, roots, the base path and the protected settings.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/settings/ProtectedSettings.h"
#include "base/settings/Registry.h"
#include "platform/process/LastError.h"
#include "platform/storage/RegistryStore.h"
#include "script/runtime/SimArray.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"
#include "testsupport/RegistryScope.h"

namespace {

using platform::CRegKey;
using platform::ERegAccess;
using platform::ERegRoot;

CPoly I(int32_t n) { return CPoly::Int(n); }
CPoly R(double d) { return CPoly::Real(d); }
// The length comes from strlen, so a text with a zero byte inside would be cut there; binary data
// goes through the std::string form below.
CPoly S(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }
// Keeps zero bytes, as the length is the string's own. The value points at the string's
// characters, so the string must live at least as long as the value is used.
CPoly S(const std::string& s) { return CPoly::String(s.data(), uint32_t(s.size())); }
const CPoly kNil = CPoly::Nil();
const CPoly kTrue = CPoly::Bool(1);
const CPoly kFalse = CPoly::Bool(0);
constexpr int32_t kLocalMachine = int32_t(0x80000002u);
const std::string kProduct = kRegProductRoot;

// Reads characters and length without looking at the tag, so the caller must be sure that the
// value is a string.
std::string Text(const CPoly& s) { return {s.Chars(), s.Length()}; }

// A value that is no array gives one marker text instead of a read through Head(), so a failed
// call shows up as a plain mismatch, and an empty array stays distinct from NIL.
std::vector<std::string> Texts(const CPoly& array) {
    std::vector<std::string> out;
    if (array.m_nTag != kPolyArray) return {"<not an array>"};
    for (uint32_t i = 0; i < array.Head()->m_nCount; ++i)
        out.push_back(Text(array.Head()->m_pElements[i]));
    return out;
}

// Opens for reading and so creates nothing itself, which lets the tests ask whether a script
// function has made a key.
bool KeyExists(ERegRoot root, const std::string& path) {
    CRegKey key;
    return key.Open(root, path, ERegAccess::Read) == platform::ERROR_SUCCESS;
}

class RegistrySysfuncs : public sysfunctest::CRegisteredSysfuncTest {
protected:
    // The profile flag, the profile name and the base path outlive a test. The base path is
    // derived again last, after the flag and the name are back, because it depends on both.
    void TearDown() override {
        UserProfileActive = false;
        SetUserProfileName("");
        RegSetBasePath();
        CRegisteredSysfuncTest::TearDown();
    }
    // An array built by the thread's heap from the given values.
    CPoly Array(std::vector<CPoly> values) {
        // An empty list is allowed and gives an array with a count of 0. The elements keep the
        // tags they came with, so mixed arrays for the error cases can be built too.
        return ArrayBuildFrom(CurrentRuntimeThread(), values.data(), uint32_t(values.size()));
    }
    // Writes through the store and not through a script function, so that a test can plant value
    // types and sizes that RegistryPut would not produce. The key is a full path below the current
    // user. A failed ASSERT leaves only this helper; the test itself runs on.
    void SetValue(const std::string& key, const char* pszName, uint32_t nType,
                  std::string_view data) {
        CRegKey k;
        ASSERT_EQ(k.Create(ERegRoot::CurrentUser, key, kRegKeyClass), platform::ERROR_SUCCESS);
        ASSERT_EQ(k.SetValue(pszName, nType, data), platform::ERROR_SUCCESS);
    }

    // As a member it is built before SetUp and destroyed after TearDown, so the base path is reset
    // while the test's registry is still in place.
    testsupport::CRegistryScope m_registry;
};

TEST_F(RegistrySysfuncs, ValuesRoundTripByType) {
    EXPECT_EQ(CallByName("RegistryPut", {S("Test\\Values"), R(1.5), S("Real")}), kTrue);
    EXPECT_EQ(CallByName("RegistryGetReal", {S("Test\\Values"), S("Real")}), R(1.5));
    // The entry was written as "Real" and is found as "real": entry names ignore case.
    EXPECT_EQ(CallByName("RegistryGet", {S("Test\\Values"), S("real")}), R(1.5));
    // A REAL is stored as the 8 bytes of the double, and the binary getter hands out those raw
    // bytes.
    EXPECT_EQ(Text(CallByName("RegistryGetBin", {S("Test\\Values"), S("Real")})).size(), 8u);
    // The typed getters do not convert: a stored REAL read as INT gives 0, and further down a
    // stored INT read as REAL gives 0.0.
    EXPECT_EQ(CallByName("RegistryGetInt", {S("Test\\Values"), S("Real")}), I(0));

    EXPECT_EQ(CallByName("RegistryPut", {S("Test\\Values"), I(-7), S("Int")}), kTrue);
    EXPECT_EQ(CallByName("RegistryGet", {S("Test\\Values"), S("Int")}), I(-7));
    EXPECT_EQ(CallByName("RegistryGetInt", {S("Test\\Values"), S("Int")}), I(-7));
    EXPECT_EQ(CallByName("RegistryGetReal", {S("Test\\Values"), S("Int")}), R(0.0));

    EXPECT_EQ(CallByName("RegistryPut", {S("Test\\Values"), S("text")}), kTrue);  // default value
    EXPECT_EQ(Text(CallByName("RegistryGet", {S("Test\\Values")})), "text");
    EXPECT_EQ(Text(CallByName("RegistryGetString", {S("Test\\Values")})), "text");

    // The explicit length 3 keeps the zero byte in the middle; built from the literal alone the
    // string would be just "a".
    const std::string bytes("a\0b", 3);
    EXPECT_EQ(CallByName("RegistryPutBin", {S("Test\\Values"), S(bytes), S("Bin")}), kTrue);
    EXPECT_EQ(Text(CallByName("RegistryGetBin", {S("Test\\Values"), S("Bin")})), bytes);
    // The getter without a type has no script value for 3 raw bytes and answers NIL, while the 8
    // bytes of a REAL above came back as a number.
    EXPECT_EQ(CallByName("RegistryGet", {S("Test\\Values"), S("Bin")}), kNil);

    EXPECT_EQ(CallByName("RegistryPut", {S("Test\\Values"), Array({S("one"), S("two")}), S("M")}),
              kTrue);
    EXPECT_EQ(Texts(CallByName("RegistryGet", {S("Test\\Values"), S("M")})),
              (std::vector<std::string>{"one", "two"}));
    // An empty array is a value of its own: it comes back as an array without elements, not as
    // NIL, which Texts would turn into its marker.
    EXPECT_EQ(CallByName("RegistryPut", {S("Test\\Values"), Array({}), S("Empty")}), kTrue);
    EXPECT_EQ(Texts(CallByName("RegistryGet", {S("Test\\Values"), S("Empty")})),
              std::vector<std::string>{});
    EXPECT_TRUE(Errors().empty());
}

TEST_F(RegistrySysfuncs, RefusedValuesWriteNothing) {
    // An element of another type, or packed data reaching 2048 bytes: FALSE without a message.
    EXPECT_EQ(CallByName("RegistryPut", {S("Test"), Array({S("a"), I(5)}), S("M")}), kFalse);
    std::string long2047(2046, 'x');  // with its zero and the closing zero: 2048 bytes
    EXPECT_EQ(CallByName("RegistryPut", {S("Test"), Array({S(long2047)}), S("M")}), kFalse);
    // One character less: 2045 characters, the text's zero and the closing zero make 2047 bytes,
    // the largest list that is still written.
    EXPECT_EQ(CallByName("RegistryPut", {S("Test"), Array({S(long2047.substr(1))}), S("M")}),
              kTrue);
    EXPECT_EQ(Texts(CallByName("RegistryGet", {S("Test"), S("M")})),
              std::vector<std::string>{long2047.substr(1)});
    EXPECT_TRUE(Errors().empty());
    // A value type the scripts cannot write is an argument error.
    EXPECT_EQ(CallByName("RegistryPut", {S("Test"), CPoly::Bool(1), S("B")}), kFalse);
    // The refusals above were silent, so this single report belongs to the BOOL.
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(RegistrySysfuncs, OtherStoredTypesReadAsFailure) {
    // SetValue wants the full path, while the script calls below pass only "Test"; starting from
    // the base path makes both reach the same key.
    const std::string key = RegBasePath() + "\\Test";
    // The length 7 takes the 6 characters and the zero that ends the stored text.
    SetValue(key, "Expand", platform::REG_EXPAND_SZ, std::string("%PATH%\0", 7));
    SetValue(key, "Short", platform::REG_BINARY, "abc");
    SetValue(key, "Big", platform::REG_MULTI_SZ, std::string(2049, 'm'));
    struct Case {
        const char* pszFunction;
        const char* pszEntry;
        CPoly expected;
    };
    // Where nothing usable is stored, the getter without a type answers NIL and the typed ones
    // answer the empty value of their type: an empty text, 0 or 0.0. "Short" has 3 bytes, too few
    // for a double.
    const Case cases[] = {
        {"RegistryGet", "Expand", kNil},        {"RegistryGetString", "Expand", S("")},
        {"RegistryGet", "Short", kNil},         {"RegistryGetReal", "Short", R(0.0)},
        {"RegistryGet", "Big", kNil},           {"RegistryGet", "Missing", kNil},
        {"RegistryGetInt", "Missing", I(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszFunction) + " " + c.pszEntry);
        CPoly result = CallByName(c.pszFunction, {S("Test"), S(c.pszEntry)});
        // Strings are compared by their characters, the other results as whole values, so that a
        // NIL is not taken for a 0.
        if (c.expected.m_nTag == kPolyString)
            EXPECT_EQ(Text(result), Text(c.expected));
        else
            EXPECT_EQ(result, c.expected);
    }
}

TEST_F(RegistrySysfuncs, PathArraysJoinAndNameTheirBadElement) {
    EXPECT_EQ(CallByName("RegistryPut", {Array({S("A"), S("B")}), I(3), S("N")}), kTrue);
    // Written through the array {"A", "B"} and read through the joined path: both name the same
    // key.
    EXPECT_EQ(CallByName("RegistryGetInt", {S("A\\B"), S("N")}), I(3));
    // The index in the report counts from 0, so [1] is the second element. The number given to
    // ExpectNewReport goes up by one with each failing call, which ties the checks to this order.
    EXPECT_EQ(CallByName("RegistryGetInt", {Array({S("A"), I(5)}), S("N")}), I(0));
    ExpectNewReport(0, "RegistryGetInt(): Invalid type INT instead of STRING in array [1]");
    EXPECT_EQ(CallByName("RegistryIsKey", {Array({S("A"), R(1.0), S("B")})}), kFalse);
    ExpectNewReport(1, "RegistryIsKey(): Invalid type REAL instead of STRING in array [1]");
    EXPECT_EQ(CallByName("RegistryDeleteKey", {Array({S("A"), I(2)})}), kFalse);
    ExpectNewReport(2, "RegistryDeleteKey(): Invalid type INT instead of STRING in array [1]");
    // The bad element stopped the delete as a whole; the valid first part "A" was not deleted in
    // its place. With no profile active the base path is the product root.
    EXPECT_TRUE(KeyExists(ERegRoot::CurrentUser, kProduct + "\\A\\B"));
}

TEST_F(RegistrySysfuncs, GettersCreateKeysAndTheTestsDoNot) {
    const std::string base = RegBasePath();
    // The entry name "is", in either case, only asks whether the key is there: the answer is NIL
    // or an empty text, and the key is not made.
    EXPECT_EQ(CallByName("RegistryGet", {S("Made"), S("is")}), kNil);
    EXPECT_EQ(Text(CallByName("RegistryGetString", {S("Made"), S("IS")})), "");
    EXPECT_FALSE(KeyExists(ERegRoot::CurrentUser, base + "\\Made"));
    EXPECT_EQ(CallByName("RegistryIsKey", {S("Made")}), kFalse);
    EXPECT_FALSE(KeyExists(ERegRoot::CurrentUser, base + "\\Made"));
    // With an ordinary entry name the getter creates the whole path, here both "Made" and "Here",
    // although there is no value to return.
    EXPECT_EQ(CallByName("RegistryGet", {S("Made\\Here"), S("x")}), kNil);
    EXPECT_TRUE(KeyExists(ERegRoot::CurrentUser, base + "\\Made\\Here"));
    EXPECT_EQ(CallByName("RegistryIsKey", {S("Made\\Here")}), kTrue);
    // A second argument names a child key, so the joined path, the parent with a child and the
    // path array are three spellings of one key.
    EXPECT_EQ(CallByName("RegistryIsKey", {S("Made"), S("Here")}), kTrue);
    EXPECT_EQ(CallByName("RegistryIsKey", {Array({S("Made"), S("Here")})}), kTrue);
    // Deleting an entry of a missing key by path string creates nothing.
    EXPECT_EQ(CallByName("RegistryDelete", {S("Gone"), S("x")}), kFalse);
    EXPECT_FALSE(KeyExists(ERegRoot::CurrentUser, base + "\\Gone"));
    EXPECT_EQ(CallByName("RegistryPut", {S("Made"), I(1), S("x")}), kTrue);
    EXPECT_EQ(CallByName("RegistryDelete", {S("Made"), S("x")}), kTrue);
    EXPECT_EQ(CallByName("RegistryGet", {S("Made"), S("x")}), kNil);
    EXPECT_TRUE(Errors().empty());
}

// Each case names the key that must be gone and, where there is one to check, the parent that must
// stay. The path string, the child argument and the array form are expected to delete the same
// key.
TEST_F(RegistrySysfuncs, DeleteKeyTakesTheLastKeyOrTheNamedChild) {
    const std::string base = RegBasePath();
    struct Case {
        std::vector<CPoly> args;
        const char* pszGone;
        const char* pszKept;
    };
    const Case cases[] = {
        {{S("A")}, "A", nullptr},
        {{S("A\\B")}, "A\\B", "A"},
        {{S("A"), S("B")}, "A\\B", "A"},
        {{Array({S("A"), S("B")})}, "A\\B", "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszGone);
        // Built anew in each round, since the round before deleted part of it. The "C" below also
        // shows that a key goes together with its subkeys.
        ASSERT_EQ(CallByName("RegistryPut", {S("A\\B\\C"), I(1)}), kTrue);
        EXPECT_EQ(CallWith("RegistryDeleteKey", c.args), kTrue);
        EXPECT_FALSE(KeyExists(ERegRoot::CurrentUser, base + "\\" + c.pszGone));
        if (c.pszKept) {
            EXPECT_TRUE(KeyExists(ERegRoot::CurrentUser, base + "\\" + c.pszKept));
        }
    }
    // Cleared first, so that the code checked afterwards can only come from the delete that fails.
    // "A" itself is still there from the last case; just the child is missing.
    platform::SetLastError(0);
    EXPECT_EQ(CallByName("RegistryDeleteKey", {S("A"), S("Nothing")}), kFalse);
    EXPECT_NE(platform::GetLastError(), 0u);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(RegistrySysfuncs, RootsBasePathAndProductPrefix) {
    // The order matters: RegSetBasePath works out the path from the profile flag and name set
    // before it.
    UserProfileActive = true;
    SetUserProfileName("Ann");
    RegSetBasePath();
    const std::string user = RegBasePath();
    // If both paths were equal, the checks below could not tell a write below the user's root from
    // one below the product root.
    ASSERT_NE(user, kProduct);
    // Four ways to name a root: without one the path is below the base path, here the user's; root
    // 0 means the product root; the machine root keeps the user's path but in another hive; a path
    // that starts with the product root is taken as absolute.
    EXPECT_EQ(CallByName("RegistryPut", {S("K"), I(1), S("Rel")}), kTrue);
    EXPECT_EQ(CallByName("RegistryPut", {S("K"), I(2), S("Zero"), I(0)}), kTrue);
    EXPECT_EQ(CallByName("RegistryPut", {S("K"), I(3), S("Machine"), I(kLocalMachine)}), kTrue);
    std::string upper = kProduct;
    // The upper-case prefix must still be recognised as the product root. The cast to uint8_t is
    // needed because toupper is undefined for negative char values.
    for (char& ch : upper) ch = char(std::toupper(uint8_t(ch)));
    EXPECT_EQ(CallByName("RegistryPut", {S(upper + "\\K"), I(4), S("Abs")}), kTrue);
    uint32_t n = 0;
    EXPECT_TRUE(RegGetValueKey(user + "\\K", "Rel", n) && n == 1);
    EXPECT_TRUE(RegGetValueKey(kProduct + "\\K", "Zero", n) && n == 2);
    EXPECT_TRUE(RegGetValueKey(kProduct + "\\K", "Abs", n) && n == 4);
    EXPECT_FALSE(RegGetValueKey(user + "\\K", "Machine", n));
    CRegKey machine;
    platform::CRegValue value;
    ASSERT_EQ(machine.Open(ERegRoot::LocalMachine, user + "\\K", ERegAccess::Read),
              platform::ERROR_SUCCESS);
    EXPECT_EQ(machine.QueryValue("Machine", value), platform::ERROR_SUCCESS);
    // Roots that do not exist here fail as a key that cannot be opened.
    EXPECT_EQ(CallByName("RegistryPut", {S("K"), I(5), S("Users"), I(int32_t(0x80000003u))}),
              kFalse);
    // Only "Rel" is listed, so the other writes went elsewhere and the refused one left nothing
    // behind.
    EXPECT_EQ(Texts(CallByName("RegistryList", {S("K")})),
              (std::vector<std::string>{"Rel"}));
    EXPECT_EQ(CallByName("RegistryPut", {S("K\\Sub"), I(1)}), kTrue);
    // Lists child keys and not entries: "Rel" in the same key does not appear.
    EXPECT_EQ(Texts(CallByName("RegistryKeyList", {S("K")})), (std::vector<std::string>{"Sub"}));
    EXPECT_TRUE(Errors().empty());
}

// Scripts may come from peers: settings that start programs, switch protections off or hold the
// program's keys are read-only to them, below the product root and any user's root.
TEST_F(RegistrySysfuncs, ProtectedSettingsAreRefusedAndKept) {
    // The program's own setters may write these names; the protection is met only on the way
    // through the script functions. No profile is active, so the relative paths of the cases reach
    // the same keys.
    ASSERT_TRUE(RegPutProductString("Settings", "RoomLoader", "loader"));
    ASSERT_TRUE(RegPutProductString("Settings", "EmailClient", "mail"));
    ASSERT_TRUE(RegPutProductString("Internet", "MaxDocument", "100"));
    // The texts outlive the table of values that point at them.
    const std::string productSettings = kProduct + "\\Settings";
    struct Case {
        const char* pszFunction;
        std::vector<CPoly> args;
    };
    // The same settings are tried by other routes: different case, an absolute path, an explicit
    // root, the binary writer, and the deletion of a section or of everything above it.
    // "UpdateKeyFile" is not set here, so a name is refused whether or not it has a value.
    const Case cases[] = {
        {"RegistryPut", {S("Settings"), S("other"), S("RoomLoader")}},
        {"RegistryPut", {S("settings"), S("other"), S("ROOMLOADER")}},
        {"RegistryPut", {S("Settings"), S("other"), S("UpdateKeyFile")}},
        {"RegistryPut", {S("Internet"), I(999999), S("MaxDocument")}},
        {"RegistryPut", {S(productSettings), S("other"), S("RoomLoader")}},
        {"RegistryPut", {S("Settings"), S("x"), S("RoomLoader"), I(0)}},
        {"RegistryPutBin", {S("Settings"), S("x"), S("ScramblerKey")}},
        {"RegistryDelete", {S("Settings"), S("EmailClient")}},
        {"RegistryDeleteKey", {S("Settings")}},
        {"RegistryDeleteKey", {S("Internet")}},
        {"RegistryDeleteKey", {S(productSettings)}},
        {"RegistryDeleteKey", {S("\\")}},
    };
    size_t nBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFunction + std::string(" ") + c.args[0].AsText());
        // Reset in each round, or the code left by the previous refusal would pass for this one's.
        platform::SetLastError(0);
        CPoly result = CallWith(c.pszFunction, c.args);
        EXPECT_EQ(result, kFalse);
        EXPECT_EQ(platform::GetLastError(), 5u);
        std::vector<std::string> errors = Errors();
        // Each refusal adds exactly one report. The ASSERT also keeps back() off an empty list.
        ASSERT_EQ(errors.size(), nBefore + 1);
        EXPECT_EQ(errors.back().rfind("Attempt to access registry path '", 0), 0u) << errors.back();
        nBefore = errors.size();
    }
    EXPECT_EQ(RegGetProductString("Settings", "RoomLoader"), "loader");
    EXPECT_EQ(RegGetProductString("Settings", "EmailClient"), "mail");
    EXPECT_EQ(RegGetProductString("Internet", "MaxDocument"), "100");
    // Reads stay allowed, and so do other settings of the same sections.
    EXPECT_EQ(Text(CallByName("RegistryGetString", {S("Settings"), S("RoomLoader")})), "loader");
    EXPECT_EQ(CallByName("RegistryPut", {S("Settings"), S("x"), S("TimeFormat")}), kTrue);
    // FALSE here means that the key is not there, not that it is protected: the unchanged number
    // of reports below shows the difference.
    EXPECT_EQ(CallByName("RegistryDeleteKey", {S("Settings\\Other")}), kFalse);
    EXPECT_EQ(Errors().size(), nBefore);
}

TEST(ProtectedSettings, UserRootsAndAddedSettings) {
    struct Case {
        const char* pszKey;
        const char* pszName;
        bool bProtected;
    };
    // Case, doubled backslashes and a trailing one do not matter, and any user's root counts like
    // the product root. The section must match exactly, though: "Settings\Sub" is not "Settings".
    const Case cases[] = {
        {"Software\\velto\\Tessarand\\1.0\\Settings", "RoomLoader", true},
        {"software\\VELTO\\tessarand\\1.0\\\\Settings\\", "roomloader", true},
        {"Software\\velto\\User\\Ann\\Settings", "ErrorMode", true},
        {"Software\\velto\\User\\Ann\\Directories", "PathName", true},
        {"Software\\velto\\User\\Ann\\Settings", "TimeFormat", false},
        {"Software\\velto\\Tessarand\\1.0\\Settings\\Sub", "RoomLoader", false},
        {"Software\\other\\Settings", "RoomLoader", false},
        {"Software\\velto\\Tessarand\\1.0\\Tools", "Viewer", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsProtectedSettingValue(c.pszKey, c.pszName), c.bProtected) << c.pszKey;
    // The table above expects "Viewer" to be unprotected, so it has to be checked before this call
    // adds the setting.
    ProtectSetting("Tools", "Viewer");
    EXPECT_TRUE(IsProtectedSettingValue("Software\\velto\\Tessarand\\1.0\\Tools", "Viewer"));
    // A tree is protected when a protected setting may lie anywhere below it, which is why even
    // "Software" is. "Spaces" holds none and may be deleted.
    EXPECT_TRUE(IsProtectedSettingTree("Software\\velto\\Tessarand\\1.0\\Tools"));
    EXPECT_TRUE(IsProtectedSettingTree("Software\\velto\\User"));
    EXPECT_TRUE(IsProtectedSettingTree("Software"));
    EXPECT_FALSE(IsProtectedSettingTree("Software\\velto\\Tessarand\\1.0\\Spaces"));
    EXPECT_FALSE(IsProtectedSettingTree("Software\\Elsewhere"));
}

}  // namespace
