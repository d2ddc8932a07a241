// Update signatures as `openssl dgst -sha256 -sign` makes them.
#include "platform/crypto/Signature.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using platform::VerifyRsaSha256;

// Binary mode matters because signatures are raw bytes. A file that cannot be opened yields an
// empty string, not an error.
std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two RSA key pairs, an EC key and a signature of a small file made with the first pair.
class SignatureTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the tests share these files and must only read them. A
    // failing ASSERT leaves the function at once, with the later files not made.
    static void SetUpTestSuite() {
        s_pFolder = new testsupport::CTempFolder("keys");
        const fs::path& f = s_pFolder->Path();
        std::ofstream(f / "data") << "new program";
        ASSERT_TRUE(testsupport::OpensslMakeKeyPair(f / "a.key", f / "a.pub"));
        ASSERT_TRUE(testsupport::OpensslMakeKeyPair(f / "b.key", f / "b.pub"));
        // The last argument selects the EC key, whose public half is well-formed PEM but must be
        // refused for its type.
        ASSERT_TRUE(testsupport::OpensslMakeKeyPair(f / "c.key", f / "c.pub", false));
        ASSERT_TRUE(testsupport::OpensslSign(f / "a.key", f / "data", f / "data.sig"));
        // A valid signature of the same data by the other pair, to show that a genuine signature
        // still fails under the wrong key.
        ASSERT_TRUE(testsupport::OpensslSign(f / "b.key", f / "data", f / "data.b.sig"));
    }
    // The suite owns the folder through a raw pointer, so it is deleted here, after the last test.
    static void TearDownTestSuite() {
        delete s_pFolder;
        s_pFolder = nullptr;
    }
    static std::string File(const char* pszName) { return Read(s_pFolder->Path() / pszName); }

    static testsupport::CTempFolder* s_pFolder;
};
testsupport::CTempFolder* SignatureTest::s_pFolder = nullptr;

TEST_F(SignatureTest, AcceptsOnlyTheSignatureOfTheKeysOwnPair) {
    std::string strData = File("data");
    std::string strSig = File("data.sig");
    std::string strReason;
    EXPECT_TRUE(VerifyRsaSha256(strData, strSig, File("a.pub"), &strReason)) << strReason;

    struct Case { const char* pszWhat; std::string data, sig, key; const char* pszReason; };
    std::string strFlipped = strData;
    // Changes the first letter from n (0x6E) to o (0x6F), so the length stays the same and only
    // the content differs.
    strFlipped[0] ^= 1;
    std::string strBadSig = strSig;
    strBadSig.back() ^= 1;
    // Each row spoils one input of the call that succeeded above. A missing or cut signature gives
    // the same reason as a wrong one, while key problems are told apart: text that is not a public
    // key, and a public key of another type.
    for (const auto& [pszWhat, data, sig, key, pszReason] : std::initializer_list<Case>{
             {"other key", strData, strSig, File("b.pub"), "the signature does not match"},
             {"other signer", strData, File("data.b.sig"), File("a.pub"), "the signature does not match"},
             {"changed data", strFlipped, strSig, File("a.pub"), "the signature does not match"},
             {"cut data", strData.substr(0, 5), strSig, File("a.pub"), "the signature does not match"},
             {"changed signature", strData, strBadSig, File("a.pub"), "the signature does not match"},
             {"cut signature", strData, strSig.substr(0, 100), File("a.pub"), "the signature does not match"},
             {"no signature", strData, "", File("a.pub"), "the signature does not match"},
             {"private key given", strData, strSig, File("a.key"), "the key is not a public key in PEM form"},
             {"no key", strData, strSig, "", "the key is not a public key in PEM form"},
             {"garbage key", strData, strSig, "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n",
              "the key is not a public key in PEM form"},
             {"EC key", strData, strSig, File("c.pub"), "the key is not RSA"}}) {
        SCOPED_TRACE(pszWhat);
        std::string strWhy;
        EXPECT_FALSE(VerifyRsaSha256(data, sig, key, &strWhy));
        // The reason is compared as exact text, so rewording it in the verifier means changing
        // this table.
        EXPECT_EQ(strWhy, pszReason);
    }
}

}  // namespace
