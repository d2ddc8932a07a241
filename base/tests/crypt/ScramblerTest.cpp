/*
 * Tests a scrambler that combines each byte with a running state and a repeating key byte by
 * exclusive or, so that applying it twice restores the text. The state starts from the text's
 * length and never depends on the content. Stored vectors fix the shipped behaviour, and a simple
 * stepwise version in this code serves as the reference for the faster one. Key and addend are
 * process-wide and change only when ScramblerInit reads the settings, so the tests that store
 * their own values restore the shipped ones in TearDown.
 */
#include "base/crypt/Scrambler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/settings/Registry.h"
#include "base/tests/CipherVectors.h"
#include "platform/storage/RegistryStore.h"
#include "testsupport/RegistryScope.h"

namespace {

using ciphertest::FromHex;
using ciphertest::Vectors;

// Takes the text by value, so the in-place scrambling works on a copy and the caller can compare
// before and after.
std::string Scrambled(std::string text, const char* pszKey) {
    ScrambleBytes(text.data(), text.size(), pszKey);
    return text;
}

// A registry of the test's own; the scrambler goes back to the shipped values afterwards.
class ScramblerSettingsTest : public ::testing::Test {
protected:
    // A registry left open would count as leaked in forked children of later tests.
    void TearDown() override {
        // Ending the test's registry first lets the init find the ordinary settings again. The
        // close comes last because the init reads the registry.
        m_registry.reset();
        ScramblerInit();
        platform::CloseRegistry();
    }
    static std::string SettingsKey() { return RegProductBasePath() + "\\Settings"; }

    std::optional<testsupport::CRegistryScope> m_registry{std::in_place};
};

TEST(Scrambler, GoldenVectorsOfTheShippedKeyAndAddend) {
    EXPECT_EQ(ScramblerKeyText(), FromHex(Vectors("key").at(0).at(0)));
    EXPECT_EQ(ScramblerStepAddend(), std::stoi(Vectors("addend").at(0).at(0), nullptr, 16));
    // The columns are the key, the input, the output and the final state, all in hex. The word
    // "builtin" in the first column stands for the shipped key.
    for (const std::vector<std::string>& v : Vectors("scramble")) {
        ASSERT_EQ(v.size(), 4u);
        SCOPED_TRACE(v[0] + " " + v[1]);
        std::string strKey = v[0] == "builtin" ? ScramblerKeyText() : FromHex(v[0]);
        std::string text = FromHex(v[1]);
        // The result is the state after the last byte. Checking it catches a wrong state that the
        // output bytes alone would not reveal.
        uint8_t nState = ScrambleBytes(text.data(), text.size(), strKey.c_str());
        EXPECT_EQ(text, FromHex(v[2]));
        EXPECT_EQ(nState, std::stoi(v[3], nullptr, 16));

        std::string source = FromHex(v[1]);
        std::string target(source.size(), '\0');
        // The copying form must give the same bytes as the one in place.
        ScrambleBytesTo(target.data(), source.data(), source.size(), strKey.c_str());
        EXPECT_EQ(target, FromHex(v[2]));
        EXPECT_EQ(source, FromHex(v[1])) << "the source is left alone";
    }
}

TEST(Scrambler, TwiceRestoresTheBytesAtEveryLength) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += char(i * 37 + 11);
    // The keys include bytes above 0x7F, which would go wrong if treated as signed numbers, and
    // the empty key, where the state alone does the scrambling.
    for (const char* pszKey : {ScramblerKeyText(), "k", "\xE9\xFF\x01", ""}) {
        for (size_t nLen :
             {size_t(0), size_t(1), size_t(86), size_t(87), size_t(88), size_t(300)}) {
            SCOPED_TRACE(nLen);
            std::string part = text.substr(0, nLen);
            std::string once = Scrambled(part, pszKey);
            // With no bytes there is nothing that could differ.
            if (nLen > 0) {
                EXPECT_NE(once, part);
            }
            EXPECT_EQ(Scrambled(once, pszKey), part);
        }
    }
}

// Distinct start states never meet again, so every byte of the shorter text differs.
TEST(Scrambler, OneByteMoreChangesEveryByte) {
    std::string text = "The same text, once with one byte more";
    std::string shorter = Scrambled(text, ScramblerKeyText());
    std::string longer = Scrambled(text + "!", ScramblerKeyText());
    // The texts have 38 and 39 bytes, which gives different start states. A step rotates and adds,
    // which maps different states to different states, and the key byte at a given index is the
    // same in both, so it cannot cancel the difference.
    for (size_t i = 0; i < text.size(); ++i) EXPECT_NE(shorter[i], longer[i]) << "byte " << i;
}

TEST(Scrambler, OneByteKeyAppliesTheSameByteEverywhere) {
    std::string text(200, 'x');
    // The empty key adds nothing, so this is the text combined with the states alone. Combining it
    // with the keyed result cancels text and state and leaves the key byte.
    std::string keystream = Scrambled(text, "");
    std::string keyed = Scrambled(text, "K");
    for (size_t i = 0; i < text.size(); ++i)
        EXPECT_EQ(uint8_t(keyed[i] ^ keystream[i]), uint8_t('K')) << "byte " << i;
    // A null key counts as an empty one.
    EXPECT_EQ(Scrambled(text, nullptr), keystream);
}

TEST(Scrambler, BuildScramblerKeyNegatesEveryByte) {
    // Negation is modulo 256: 0x01 becomes 0xFF, 0xBF becomes 0x41, and 0x80 is its own negative.
    // Doing it twice gives the original back.
    std::string text("\x01\x80\xFF\xBF", 4);
    BuildScramblerKey(text);
    EXPECT_EQ(text, std::string("\xFF\x80\x01\x41", 4));
}

// One dependent step per byte, as the scrambler is defined.
std::string ScrambledStepwise(std::string text, const char* pszKey, uint8_t nAddend,
                              uint8_t* pnState = nullptr) {
    const char* pKey = pszKey ? pszKey : "";
    const char* pNext = pKey;
    // The length counts modulo 256, so a text of 300 bytes starts at 44.
    uint8_t nState = uint8_t(text.size());
    for (char& ch : text) {
        // Rotates right by one bit, then adds modulo 256. For a text of 3 bytes and the addend
        // 0x5D the state goes from 0x03 to 0x81 by the rotation and to 0xDE by the addition.
        nState = uint8_t(((nState >> 1) | (nState << 7)) + nAddend);
        const uint8_t nKeyByte = uint8_t(*pNext);
        // Moves on to the next key byte and wraps at the terminator, so the key "ab" gives a, b,
        // a, b. The first test keeps an empty key from being read past its terminator.
        if (*pNext != '\0' && *++pNext == '\0') pNext = pKey;
        ch = char(uint8_t(ch) ^ nState ^ nKeyByte);
    }
    if (pnState) *pnState = nState;
    return text;
}

// The scrambler works in runs over each cycle of its states: the same bytes and final state as
// the step-by-step definition for every length, key and addend, short cycles included.
TEST_F(ScramblerSettingsTest, RunsGiveTheBytesOfTheStepwiseDefinition) {
    std::string text;
    // A state is one byte, so a cycle has at most 256 states. At 1100 bytes even the longest cycle
    // comes round several times.
    for (int i = 0; i < 1100; ++i) text += char(i * 131 + 7);
    // Longer than the longest possible cycle, so the states repeat before the key does.
    const std::string strLongKey(300, 'q');
    // Addend 0 leaves a bare rotation, whose cycles have at most 8 states, and the state 0 then
    // stays 0. Such short cycles are the hard case for working in runs.
    for (uint32_t nAddend : {0x5Du, 0x00u, 0x01u, 0x80u, 0xFFu, 0xA5u}) {
        ASSERT_TRUE(RegPutDWordKey(SettingsKey(), "ScramblerStepAddend", nAddend));
        ScramblerInit();
        for (const char* pszKey : {ScramblerKeyText(), "k", "\xE9\xFF\x01", strLongKey.c_str(), "",
                                   static_cast<const char*>(nullptr)}) {
            // Takes every length up to 300, past the wrap of the start state at 256, then steps of
            // 97 up to 1076 to keep the test quick.
            for (size_t nLen = 0; nLen <= text.size(); nLen += nLen < 300 ? 1 : 97) {
                SCOPED_TRACE(testing::Message() << nAddend << " " << nLen);
                const std::string part = text.substr(0, nLen);
                uint8_t nExpected = 0;
                const std::string expected = ScrambledStepwise(part, pszKey, uint8_t(nAddend),
                                                               &nExpected);
                std::string inPlace = part;
                // ASSERT stops at the first mismatch, as one error would otherwise be reported for
                // thousands of combinations.
                ASSERT_EQ(ScrambleBytes(inPlace.data(), nLen, pszKey), nExpected);
                ASSERT_EQ(inPlace, expected);
                std::string copied(nLen, '\0');
                ScrambleBytesTo(copied.data(), part.data(), nLen, pszKey);
                ASSERT_EQ(copied, expected);
            }
        }
    }
}

TEST_F(ScramblerSettingsTest, InitReadsKeyAndAddendFromTheSettings) {
    ScramblerInit();
    // Copied into a string, because later inits change what ScramblerKeyText gives.
    const std::string strShipped = ScramblerKeyText();
    const std::string strShippedStream = Scrambled("addend", "");

    // Stored negated: 0xBF 0xBE is the key "AB".
    const uint8_t stored[] = {0xBF, 0xBE};
    ASSERT_TRUE(RegPutProductBinary("Settings", "ScramblerKey", stored));
    // Deliberately wider than a byte: of 0x1A5 the part 0xA5 remains.
    ASSERT_TRUE(RegPutDWordKey(SettingsKey(), "ScramblerStepAddend", 0x1A5));
    EXPECT_EQ(ScramblerKeyText(), strShipped) << "read once, by the init";
    ScramblerInit();
    EXPECT_STREQ(ScramblerKeyText(), "AB");
    EXPECT_EQ(ScramblerStepAddend(), 0xA5) << "the low 8 bits count";

    // With an empty key the difference can come only from the addend.
    EXPECT_NE(Scrambled("addend", ""), strShippedStream) << "the new addend is used";

    // An empty value is no key: the shipped one stays.
    ASSERT_TRUE(RegPutProductString("Settings", "ScramblerKey", ""));
    ScramblerInit();
    EXPECT_EQ(ScramblerKeyText(), strShipped);
}

}  // namespace
