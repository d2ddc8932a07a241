// Signed command texts against key pairs made here with libcrypto, signed as the community
// side signs: MD5 over the text and its NUL, PKCS #1 v1.5, the signature little-endian in the
// 6-bit text. The resource pack of a temporary base folder holds the public key.
#include "net/commands/SignedText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/text/TextEncoders.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/testing/BareCrypto.h"
#include "testsupport/TempFolder.h"

namespace {

using platform::testing::CTestRsaKey;

std::string Blob(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class SignedText : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pKey = new CTestRsaKey(512);
        s_pOther = new CTestRsaKey(512);
    }
    static void TearDownTestSuite() {
        delete s_pKey;
        delete s_pOther;
    }
    void SetUp() override {
        m_prevBase = platform::BaseFolder();
        platform::SetBaseFolder(m_base.Path());
        m_base.Write("res/en/strings.txt", "1017\tENGLISH\n");
        m_base.Write("res/en/bin/ANA/489", Blob(s_pKey->PublicBlob()));
        ASSERT_TRUE(platform::LoadResourcePack("en"));
    }
    void TearDown() override {
        platform::SetBaseFolder(m_prevBase);
        platform::UnloadResourcePack();
    }
    // The 6-bit text of a signature over the bytes (the text with its NUL unless bNul is false).
    static std::string Sign(const std::string& strText, bool bNul = true,
                            const CTestRsaKey* pKey = nullptr) {
        const auto* p = reinterpret_cast<const uint8_t*>(strText.c_str());
        std::vector<uint8_t> sig =
            (pKey ? pKey : s_pKey)->SignMd5({p, strText.size() + (bNul ? 1 : 0)});
        std::reverse(sig.begin(), sig.end());
        std::string strOut(Encoded6BitLength(sig.size()) + 1, '\0');
        EXPECT_EQ(Encode6Bit(sig.data(), sig.size(), strOut.data(), strOut.size()), 1);
        strOut.pop_back();
        return strOut;
    }
    static std::u16string Wide(const std::string& strAscii) {
        return std::u16string(strAscii.begin(), strAscii.end());
    }
    static const char* Verify(const std::string& strText, const std::string& strSig, char* pBuf,
                              size_t nCapacity = 4000) {
        return VerifySignedText(strText.c_str(), strSig.c_str(), pBuf, nCapacity);
    }

    static CTestRsaKey* s_pKey;
    static CTestRsaKey* s_pOther;
    testsupport::CTempFolder m_base{"signed"};
    std::filesystem::path m_prevBase;
};
CTestRsaKey* SignedText::s_pKey = nullptr;
CTestRsaKey* SignedText::s_pOther = nullptr;

// The text comes back in the caller's buffer in the program's single-byte text, from wide
// characters or UTF-8 alike.
TEST_F(SignedText, AValidSignatureGivesTheText) {
    const std::string strText = "L|J\xf6rg|House|127.0.0.1";
    const std::string strSig = Sign(strText);
    char buf[4000];
    EXPECT_EQ(Verify("L|J\xc3\xb6rg|House|127.0.0.1", strSig, buf), buf);
    EXPECT_EQ(std::string(buf), strText);
    std::fill(std::begin(buf), std::end(buf), 'x');
    const std::u16string wide = u"L|J\u00f6rg|House|127.0.0.1";
    const std::u16string wideSig = Wide(strSig);
    EXPECT_EQ(VerifySignedText(wide.c_str(), wideSig.c_str(), buf, sizeof buf), buf);
    EXPECT_EQ(std::string(buf), strText);
}

TEST_F(SignedText, EveryFailureGivesNone) {
    const std::string strText = "M|Hello";
    const std::string strSig = Sign(strText);
    std::string strLongCount = strSig;
    strLongCount.replace(0, 4, "????");  // 65535 bytes announced
    struct Case {
        const char* pszWhat;
        std::string text, sig;
        size_t nCapacity;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"signed without the NUL", strText, Sign(strText, false), 4000},
             {"one character changed", "M|Hellp", strSig, 4000},
             {"a signature of another text", strText, Sign("M|Bye"), 4000},
             {"signed with another key", strText, Sign(strText, true, s_pOther), 4000},
             {"a count beyond the signature text", strText, strLongCount, 4000},
             {"a signature text cut short", strText, strSig.substr(0, strSig.size() - 4), 4000},
             {"no signature bytes", strText, "0000", 4000},
             {"a text of the capacity's length", strText, strSig, strText.size()},
             {"a character 1252 lacks", "M|\xe4\xb8\x80", Sign("M|?"), 4000}}) {
        SCOPED_TRACE(c.pszWhat);
        char buf[4000];
        EXPECT_EQ(Verify(c.text, c.sig, buf, c.nCapacity), nullptr);
    }
    // One byte more than the text is enough.
    char buf[4000];
    EXPECT_EQ(Verify(strText, strSig, buf, strText.size() + 1), buf);
    // Missing texts.
    EXPECT_EQ(VerifySignedText(static_cast<const char*>(nullptr), strSig.c_str(), buf, 4000),
              nullptr);
    EXPECT_EQ(VerifySignedText(strText.c_str(), static_cast<const char*>(nullptr), buf, 4000),
              nullptr);
    EXPECT_EQ(VerifySignedText(static_cast<const char16_t*>(nullptr), u"0000", buf, 4000), nullptr);
    // No key in the pack.
    std::filesystem::remove(m_base.Path() / "res/en/bin/ANA/489");
    EXPECT_EQ(Verify(strText, strSig, buf), nullptr);
}

// Characters after the signature's groups are not read, so the length limit shows alone: 64000
// characters are decoded and verified, 64001 are refused before decoding.
TEST_F(SignedText, SignatureTextsUpTo64000CharactersAreRead) {
    const std::string strText = "D|http://shop/a.QBX";
    const std::string strSig = Sign(strText);
    char buf[4000];
    const std::string strAtLimit = strSig + std::string(kSignatureTextMax - strSig.size(), 'A');
    EXPECT_EQ(Verify(strText, strAtLimit, buf), buf);
    EXPECT_EQ(Verify(strText, strAtLimit + "A", buf), nullptr);
    const std::u16string wideAtLimit = Wide(strAtLimit);
    const std::u16string wideText = Wide(strText);
    EXPECT_EQ(VerifySignedText(wideText.c_str(), wideAtLimit.c_str(), buf, sizeof buf), buf);
    EXPECT_EQ(VerifySignedText(wideText.c_str(), (wideAtLimit + u"A").c_str(), buf, sizeof buf),
              nullptr);
}

// The blob is read field by field: each field that differs from a 512-bit RSA signature key's
// public blob gives no key.
TEST_F(SignedText, OnlyTheBlobOfA512BitSignatureKeyGivesAKey) {
    const std::vector<uint8_t> good = s_pKey->PublicBlob();
    ASSERT_EQ(good.size(), kSignatureKeyBlobSize);
    EXPECT_TRUE(SignatureKeyFromBlob(good));
    struct Case {
        const char* pszWhat;
        size_t nAt;
        uint8_t nValue;
    };
    for (const Case& c : std::initializer_list<Case>{{"type", 0, 7},
                                                     {"version", 1, 3},
                                                     {"algorithm", 5, 0xA4},
                                                     {"magic", 11, '2'},
                                                     {"bit length", 13, 4}}) {
        SCOPED_TRACE(c.pszWhat);
        std::vector<uint8_t> blob = good;
        blob[c.nAt] = c.nValue;
        EXPECT_FALSE(SignatureKeyFromBlob(blob));
    }
    EXPECT_FALSE(SignatureKeyFromBlob(std::span(good).first(83)));
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(SignatureKeyFromBlob(longer));
    // A 1024-bit key's blob is no key of this kind either.
    EXPECT_FALSE(SignatureKeyFromBlob(CTestRsaKey(1024).PublicBlob()));
}

// The shipped pack holds the project's own public key.
TEST(SignedTextShipped, TheShippedPackHoldsTheKey) {
    platform::UnloadResourcePack();
    ASSERT_TRUE(platform::LoadResourcePack("de"));
    EXPECT_TRUE(LoadSignatureKey());
    platform::UnloadResourcePack();
}

}  // namespace
