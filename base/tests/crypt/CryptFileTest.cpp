/*
 * Exercises an encrypting file class and the stream cipher under it, against stored vectors and by
 * round trips. The cipher tests drive CFileCipher directly: set a key, position, crypt. The file
 * tests write through one CCryptFile and read back through another or straight from disk, so that
 * a fault cannot hide in shared object state. Mode 0 depends on the offset alone and allows
 * seeking anywhere, while mode 1 carries feedback and is tested with restarts from the beginning.
 * The expansion multiplier is process-wide and loaded by CryptFileInit, so the settings test at
 * the end has to put it back.
 */
#include "base/crypt/CryptFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/settings/Registry.h"
#include "base/tests/CipherVectors.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/storage/RegistryStore.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace {

using ciphertest::FixturePath;
using ciphertest::FromHex;
using ciphertest::Vectors;
using platform::EFileCause;
using platform::File;
using platform::FileException;
using reporttest::ReadFile;

// Write access without read access, because mode 1 refuses a file opened for both. modeCreate
// empties an existing file, which lets tests reuse a path.
constexpr uint32_t kCreate = File::modeCreate | File::modeWrite | File::shareExclusive;
constexpr uint32_t kRead = File::modeRead | File::shareDenyWrite;

// Gives the file tests a captured trace and a temporary folder. GoogleTest builds a new fixture
// object for each test, so file names need to be unique only within one test.
class CryptFileTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
    }
    std::string PathOf(const std::string& strName) const {
        return (m_files.Path() / strName).string();
    }

    // Writes text through an encrypting file and answers the bytes on disk.
    std::string WriteEnciphered(const std::string& strPath, const std::string& text,
                                std::string_view strPass, int nMode) const {
        // Passing const data selects the Write overload that leaves the caller's bytes alone. The
        // overload for a mutable buffer encrypts in place.
        CCryptFile file(strPath, kCreate, strPass, nMode);
        file.Write(static_cast<const void*>(text.data()), text.size());
        // Closing ends the write before ReadFile looks at the stored bytes.
        file.Close();
        return ReadFile(strPath);
    }
    // nCount is an upper limit: the string shrinks to the count that Read returns, so a short file
    // gives a short string. The default exceeds the longest text here, 10000 bytes.
    std::string ReadDeciphered(const std::string& strPath, std::string_view strPass, int nMode,
                               size_t nCount = 100000) const {
        CCryptFile file(strPath, kRead, strPass, nMode);
        std::string text(nCount, '\0');
        text.resize(file.Read(text.data(), text.size()));
        return text;
    }

    testsupport::CTempFolder m_files{"cryptfile"};
};

TEST(FileCipher, ExpansionGoldenVectors) {
    // The expected keys below depend on this multiplier, so a wrong one shows up here first. The
    // vector holds it in decimal.
    EXPECT_EQ(CipherExpansionMultiplier(), uint32_t(std::stoi(Vectors("multiplier").at(0).at(0))));
    for (const std::vector<std::string>& v : Vectors("expand")) {
        SCOPED_TRACE(v.at(0));
        // Column 0 is the pass phrase and column 1 the expanded key, both in hex because they may
        // hold arbitrary bytes. Comparing as strings checks the length too.
        std::array<uint8_t, kCipherKeySize> key =
            ExpandPassPhrase(FromHex(v.at(0)), CipherExpansionMultiplier());
        EXPECT_EQ(std::string(key.begin(), key.end()), FromHex(v.at(1)));
    }
}

// Mode 0 on zeros gives the keystream: the rings of 23, 24 and 25 bytes, also for a pass phrase
// of one character.
TEST(FileCipher, KeystreamGoldenVectors) {
    for (const std::vector<std::string>& v : Vectors("stream")) {
        SCOPED_TRACE(v.at(0));
        CFileCipher cipher;
        ASSERT_TRUE(cipher.SetKey(FromHex(v.at(0))));
        // The expected stream decides how many zeros are enciphered. A zero byte combined with a
        // keystream byte leaves the keystream byte itself.
        std::string bytes(FromHex(v.at(1)).size(), '\0');
        cipher.Crypt(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(),
                     CFileCipher::kEncipher);
        EXPECT_EQ(bytes, FromHex(v.at(1)));

        // Random access: the keystream of offset x needs nothing before x.
        std::string tail(40, '\0');
        // The cipher has already run past this offset, so this is a jump backwards. The tail has
        // 40 bytes and substr(80) runs to the end, so a stream vector must be exactly 120 bytes
        // long.
        cipher.SetPosition(80);
        // Deciphering instead of enciphering on purpose: in mode 0 both directions apply the same
        // keystream.
        cipher.Crypt(reinterpret_cast<uint8_t*>(tail.data()), tail.size(), CFileCipher::kDecipher);
        EXPECT_EQ(tail, FromHex(v.at(1)).substr(80));
    }
}

// A held key is not replaced: SetKey answers false until FreeKey has dropped it. A refused empty
// pass phrase leaves the cipher without a key, so a later SetKey still succeeds.
TEST(FileCipher, KeyIsSetOnlyOnceAndNeverFromAnEmptyPassPhrase) {
    CFileCipher cipher;
    EXPECT_FALSE(cipher.SetKey(""));
    EXPECT_FALSE(cipher.HasKey());
    EXPECT_TRUE(cipher.SetKey("first"));
    EXPECT_FALSE(cipher.SetKey("second"));
    cipher.FreeKey();
    EXPECT_FALSE(cipher.HasKey());
    EXPECT_TRUE(cipher.SetKey("second"));
}

TEST_F(CryptFileTest, ReadsTheMode1FixtureAndWritesItAgainByteForByte) {
    // The columns are the fixture's file name, the pass phrase in hex and the plain text in hex.
    for (const std::vector<std::string>& v : Vectors("priv")) {
        std::string strFixture = FixturePath(v.at(0));
        std::string strPass = FromHex(v.at(1));
        std::string plain = FromHex(v.at(2));
        EXPECT_EQ(ReadDeciphered(strFixture, strPass, 1), plain);
        // A wrong mode or pass phrase raises no error. Reading simply yields other bytes, so
        // callers cannot take a successful Read as proof of the right key.
        EXPECT_NE(ReadDeciphered(strFixture, strPass, 0), plain) << "mode 0 does not read it";
        EXPECT_NE(ReadDeciphered(strFixture, "rosebud", 1), plain) << "another pass phrase";
        // Enciphering has no random part: the same text, pass phrase and mode must give the
        // fixture's bytes again. The output path is shared by all vectors, and kCreate empties it
        // each time.
        EXPECT_EQ(WriteEnciphered(PathOf("again.priv"), plain, strPass, 1), ReadFile(strFixture));
    }
}

TEST_F(CryptFileTest, Mode1RoundTripAcrossWriteBlocks) {
    std::string text;
    // The pattern repeats after 251 bytes, out of step with block sizes that are powers of two.
    // Offset 256 holds 5 and not 0, so swapped or repeated blocks would be noticed.
    for (int i = 0; i < 10000; ++i) text += char(i % 251);
    std::string strPath = PathOf("long.priv");
    std::string stored = WriteEnciphered(strPath, text, "pass", 1);
    // Equal sizes show that the format adds neither header nor padding.
    EXPECT_EQ(stored.size(), text.size());
    EXPECT_NE(stored, text);
    EXPECT_EQ(ReadDeciphered(strPath, "pass", 1), text);
    EXPECT_NE(ReadDeciphered(strPath, "pass", 0), text);
}

TEST_F(CryptFileTest, Mode0SeeksAnywhere) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += char('A' + i % 26);
    std::string strPath = PathOf("seek.dat");
    WriteEnciphered(strPath, text, "k", 0);

    CCryptFile file(strPath, kRead, "k", 0);
    struct Case {
        int64_t nOffset;
        int nFrom;
        uint64_t nPos;
    };
    // The order of the cases matters, as the second one is relative. Seeking to 50 and reading 10
    // bytes leaves the position at 60, and 30 back from there is 30.
    for (auto [nOffset, nFrom, nPos] : std::initializer_list<Case>{
             {50, File::begin, 50},
             {-30, File::current, 30},
             {-1, File::end, 99},
             {0, File::begin, 0},
         }) {
        SCOPED_TRACE(nPos);
        EXPECT_EQ(file.Seek(nOffset, nFrom), nPos);
        char buf[10] = {};
        size_t nRead = file.Read(buf, sizeof buf);
        // At position 99 a single byte is left of the 100. Read returns 1, and substr stops at the
        // end of the text in the same way.
        EXPECT_EQ(std::string(buf, nRead), text.substr(nPos, 10));
    }
    // Reading at the end is no error but gives a count of 0.
    EXPECT_EQ(file.SeekToEnd(), 100u);
    char ch;
    EXPECT_EQ(file.Read(&ch, 1), 0u);
}

TEST_F(CryptFileTest, Mode0AppendsAfterSeekToEnd) {
    std::string strPath = PathOf("append.dat");
    WriteEnciphered(strPath, "first part, ", "k", 0);
    {
        // Opened without modeCreate, so the first part survives. The inner scope closes the file
        // before it is read back.
        CCryptFile file(strPath, File::modeWrite | File::shareExclusive, "k", 0);
        // "first part, " has 12 bytes. The appended text must be enciphered with the keystream
        // from offset 12 on, or the single pass that reads the whole file below would garble it.
        EXPECT_EQ(file.SeekToEnd(), 12u);
        file.Write(static_cast<const void*>("second part"), 11);
    }
    EXPECT_EQ(ReadDeciphered(strPath, "k", 0), "first part, second part");
}

TEST_F(CryptFileTest, Mode1WritesAgainAfterASeekToTheStart) {
    std::string strPath = PathOf("rewrite.priv");
    {
        CCryptFile file(strPath, kCreate, "pass", 1);
        file.Write(static_cast<const void*>("draft"), 5);
        // Going back to the start must also reset the feedback left by "draft". Otherwise "final"
        // would be enciphered as a continuation, and a reader starting afresh could not recover
        // it. Both words have 5 bytes, so nothing of the draft remains.
        file.SeekToBegin();
        file.Write(static_cast<const void*>("final"), 5);
    }
    EXPECT_EQ(ReadDeciphered(strPath, "pass", 1), "final");
}

TEST_F(CryptFileTest, Mode1ReadsAgainAfterASeekToTheStart) {
    std::string text = "Read twice from the start, the feedback starting afresh each time.";
    std::string strPath = PathOf("twice.priv");
    WriteEnciphered(strPath, text, "pass", 1);

    CCryptFile file(strPath, kRead, "pass", 1);
    std::string first(text.size(), '\0');
    file.Read(first.data(), first.size());
    EXPECT_EQ(first, text);
    // SeekToBegin and a plain Seek to offset 0 are separate calls, and both must restart the
    // feedback. The preceding read leaves the file at its end, so each round has to reposition.
    for (int nWay = 0; nWay < 2; ++nWay) {
        if (nWay == 0)
            file.SeekToBegin();
        else
            file.Seek(0, File::begin);
        std::string again(text.size(), '\0');
        file.Read(again.data(), again.size());
        EXPECT_EQ(again, text) << nWay;
    }
}

TEST_F(CryptFileTest, WriteLeavesTheCiphertextInTheCallersBuffer) {
    std::string text = "the caller's own buffer";
    std::string buffer = text;
    std::string strPath = PathOf("inplace.dat");
    {
        CCryptFile file(strPath, kCreate, "key", 1);
        // The mutable buffer selects the overload that enciphers in place, which saves a copy but
        // destroys the plain text. Whoever still needs the text must pass const data.
        file.Write(buffer.data(), buffer.size());
    }
    EXPECT_NE(buffer, text);
    EXPECT_EQ(ReadFile(strPath), buffer);
    // Through the file object the caller's bytes stay as they are and the file is the same.
    std::string other = text;
    {
        // The same path is emptied and written again with the same key, so the file must once more
        // equal the ciphertext kept in buffer.
        CCryptFile file(strPath, kCreate, "key", 1);
        File& plain = file;
        plain.Write(other.data(), other.size());
    }
    EXPECT_EQ(other, text);
    EXPECT_EQ(ReadFile(strPath), buffer);
}

TEST_F(CryptFileTest, Mode1WithReadWriteAccessIsRefused) {
    RecordBoxes();
    ShowInternal = 1;
    std::string strPath = PathOf("kept.priv");
    std::string stored = WriteEnciphered(strPath, "keep me", "pass", 1);
    // modeCreate is included on purpose: if the mode were checked after opening, the stored file
    // would already be empty when the refusal came.
    constexpr uint32_t kReadWrite = File::modeCreate | File::modeReadWrite | File::shareExclusive;

    CCryptFile file;
    // A forbidden mode throws even from Open, which answers false for a missing file or an empty
    // pass phrase.
    EXPECT_THROW(file.Open(strPath, "pass", kReadWrite, 1), FileException);
    EXPECT_NE(Trace().find("AppError C_CRYPTFIL 161 Bad Encryption Mode\n"), std::string::npos)
        << Trace();
    // The constructor has its own check, told apart by number and wording: 90 and "Wrong" here,
    // 161 and "Bad" from Open.
    EXPECT_THROW(CCryptFile(strPath, kReadWrite, "pass", 1), FileException);
    EXPECT_NE(Trace().find("AppError C_CRYPTFIL 90 Wrong Encryption Mode\n"), std::string::npos)
        << Trace();
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[0].strText, "File C_CRYPTFIL, Line 161\nBad Encryption Mode");
    EXPECT_EQ(m_boxes[1].strText, "File C_CRYPTFIL, Line 90\nWrong Encryption Mode");
    EXPECT_EQ(ReadFile(strPath), stored) << "nothing was emptied";

    // Mode 0 may read and write at once.
    EXPECT_TRUE(file.Open(strPath, "pass", File::modeReadWrite | File::shareExclusive, 0));
}

TEST_F(CryptFileTest, OpenFailuresAndEmptyPassPhrases) {
    std::string strMissing = PathOf("missing.priv");
    CCryptFile file;
    FileException error;
    // With an error object passed in, Open answers false and records the cause and path there.
    EXPECT_FALSE(file.Open(strMissing, "pass", kRead, 1, &error));
    EXPECT_EQ(error.Cause(), EFileCause::FileNotFound);
    EXPECT_EQ(error.Path(), strMissing);

    std::string strNew = PathOf("new.priv");
    // The pass phrase is checked before the file is created, so a refused key leaves no empty file
    // behind.
    EXPECT_FALSE(file.Open(strNew, "", kCreate, 1, &error));
    EXPECT_FALSE(std::filesystem::exists(strNew)) << "no file without a key";
    // A constructor has no result to return, so the same refusal arrives as an exception.
    EXPECT_THROW(CCryptFile(strNew, kCreate, "", 1), FileException);
    EXPECT_FALSE(std::filesystem::exists(strNew));
    // The error object merely serves as an address for one byte, since the call is expected to
    // throw.
    EXPECT_THROW(file.Read(&error, 1), FileException) << "a keyless file neither reads nor writes";
}

TEST_F(CryptFileTest, ReopeningUsesTheNewPassPhrase) {
    std::string strPath = PathOf("rekey.dat");
    CCryptFile file;
    ASSERT_TRUE(file.Open(strPath, "one", kCreate, 1));
    file.Write(static_cast<const void*>("abc"), 3);
    // Opens a second file on the same object without a Close in between. The key of "one" must
    // give way to that of "two", or the last line could not read the text back.
    ASSERT_TRUE(file.Open(PathOf("rekey2.dat"), "two", kCreate, 1));
    file.Write(static_cast<const void*>("abc"), 3);
    file.Close();
    EXPECT_EQ(ReadDeciphered(PathOf("rekey2.dat"), "two", 1), "abc");
}

TEST_F(CryptFileTest, TakesOverAnOpenFileAtItsPosition) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += char(i);
    std::string strPath = PathOf("handle.dat");
    WriteEnciphered(strPath, text, "k", 0);

    File plain(strPath, kRead);
    plain.Seek(60, File::begin);
    // The cipher must start at the position of the file it takes over, here 60. A keystream begun
    // at 0 would decipher these bytes wrongly.
    CCryptFile file(std::move(plain), "k", 0);
    // Ownership of the open file has moved, so the source no longer counts as open.
    EXPECT_FALSE(plain.IsOpen());
    char buf[5];
    ASSERT_EQ(file.Read(buf, sizeof buf), sizeof buf);
    EXPECT_EQ(std::string(buf, sizeof buf), text.substr(60, 5));
    EXPECT_EQ(file.GetFilePath(), strPath);
}

// A registry of the test's own; the shipped multiplier comes back afterwards.
class CipherSettingsTest : public ::testing::Test {
protected:
    // A registry left open would count as leaked in forked children of later tests.
    void TearDown() override {
        // The order matters. The test's registry goes first so that the init no longer finds the
        // changed multiplier, and the registry is closed last because the init reads from it.
        m_registry.reset();
        CryptFileInit();
        platform::CloseRegistry();
    }
    // Constructed with the fixture, before the test body runs. It is optional so that TearDown can
    // end it early.
    std::optional<testsupport::CRegistryScope> m_registry{std::in_place};
};

TEST_F(CipherSettingsTest, InitReadsTheMultiplier) {
    // Builds a new cipher on each call, so the pass phrase is expanded with the multiplier of that
    // moment. EXPECT is used because ASSERT cannot return from a lambda that yields a string.
    auto keystream = [] {
        CFileCipher cipher;
        EXPECT_TRUE(cipher.SetKey("pass"));
        std::string bytes(30, '\0');
        cipher.Crypt(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size(),
                     CFileCipher::kEncipher);
        return bytes;
    };
    // Nothing has been stored in the test's registry yet, so this loads the shipped multiplier as
    // the value to compare with.
    CryptFileInit();
    const uint32_t nShipped = CipherExpansionMultiplier();
    const std::string shipped = keystream();
    ASSERT_TRUE(
        RegPutDWordKey(RegProductBasePath() + "\\Settings", "CipherExpansionMultiplier", 11));
    EXPECT_EQ(CipherExpansionMultiplier(), nShipped) << "read once, by the init";
    CryptFileInit();
    EXPECT_EQ(CipherExpansionMultiplier(), 11u);
    // The multiplier enters the key expansion, so files written under another multiplier cannot be
    // read with the same pass phrase.
    EXPECT_NE(keystream(), shipped);
}

}  // namespace
