// The voice codec table: the stored GUID texts, their rows and the bitrates they stand for.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "media/voice/VoiceCodecTable.h"
#include "platform/crypto/Guid.h"

namespace {

// Checks the voice codec table from both sides: row to GUID text, name and bitrate, and stored
// text back to row number. A row's position is part of what is checked, so reordering the table
// fails here even when its contents stay the same. Text that matches no row has to give the
// default row.
TEST(VoiceCodecTable, RowsInTheirOrderWithTheirBitrates) {
    const CVoiceCodecTable& table = VoiceCodecTable();
    struct Case {
        const char* pszGuid;
        const char* pszName;
        int nKbit;
    };
    int nRow = 0;
    // The bitrate is not always the one in the name: row 0 is named 1.4kbit/s but expects 6 * 1000
    // = 6000.
    for (auto [pszGuid, pszName, nKbit] : std::initializer_list<Case>{
             {"{FE44A9FE-8ED4-48BF-9D66-1B1ADFF9FF6D}", "Voxware VR12 1.4kbit/s", 6},
             {"{7D82A29B-2242-4F82-8F39-5D1153DF3E41}", "Voxware SC03 3.2kbit/s", 6},
             {"{53DEF900-7168-4633-B47F-D143916A13C7}", "Voxware SC06 6.4kbit/s", 8},
             {"{D7954361-5A0B-11D3-9BE4-525400D985E7}", "TrueSpeech(TM) 8.6 kbit/s", 10},
             {"{24768C60-5A0D-11D3-9BE4-525400D985E7}", "Microsoft GSM 6.10 13 kbit/s", 13},
             {"{699B52C1-A885-46A8-A308-97172419ADC7}", "MS-ADPCM 32.8 kbit/s", 32},
             {"{8DE12FD4-7CB3-48CE-A7E8-9C47A22E8AC5}", "MS-PCM 64 kbit/s", 64}}) {
        SCOPED_TRACE(nRow);
        EXPECT_EQ(platform::GuidToText(table[nRow].guid), pszGuid);
        EXPECT_STREQ(table[nRow].pszName, pszName);
        EXPECT_EQ(table[nRow].nBitrate, nKbit * 1000);
        EXPECT_EQ(VoiceCodecFromText(pszGuid), nRow);
        ++nRow;
    }
    // nRow ends at 7, so changing kVoiceCodecCount without changing the cases fails.
    EXPECT_EQ(nRow, kVoiceCodecCount);
}

TEST(VoiceCodecTable, StoredTextsToRows) {
    struct Case {
        const char* pszText;
        int nRow;
    };
    // Hex digits match in either case, but the braces are required. The all-zero GUID is well
    // formed yet has no row.
    for (auto [pszText, nRow] : std::initializer_list<Case>{
             {"{24768C60-5A0D-11D3-9BE4-525400D985E7}", 4},
             {"{24768c60-5a0d-11d3-9be4-525400d985e7}", 4},
             {"{bad}", kVoiceCodecDefault},
             {"", kVoiceCodecDefault},
             {"24768C60-5A0D-11D3-9BE4-525400D985E7", kVoiceCodecDefault},
             {"{00000000-0000-0000-0000-000000000000}", kVoiceCodecDefault}}) {
        SCOPED_TRACE(pszText);
        EXPECT_EQ(VoiceCodecFromText(pszText), nRow);
    }
    EXPECT_EQ(
        VoiceCodecTable()[VoiceCodecFromText("{24768C60-5A0D-11D3-9BE4-525400D985E7}")].nBitrate,
        13000);
    // VoiceCodecFind reports a miss as -1, which, unlike VoiceCodecFromText's result, can't index
    // the table.
    EXPECT_EQ(VoiceCodecFind(platform::GUID{}), -1) << "the option pages show 0 for none";
    // 9 lies past the last row, 6, so the default row's GUID comes back.
    EXPECT_EQ(VoiceCodecGuid(9), VoiceCodecTable()[kVoiceCodecDefault].guid);
    EXPECT_EQ(VoiceCodecGuid(6), VoiceCodecTable()[6].guid);
}

}  // namespace
