/*
 * Translates between the forms a voice codec takes: stored GUID text, row index and GUID. Text is
 * parsed and then looked up by VoiceCodecFind, and VoiceCodecGuid turns an index back into a GUID.
 * Only the lookup reports a miss; the other two conversions fall back to the default row. The
 * table is a compile-time constant, so references into it stay valid for the whole run.
 */
#include "media/voice/VoiceCodecTable.h"

#include <string>

#include "base/shell/ShellWeb.h"

namespace {

// Bitrates follow the named codecs' own rates, lifted to Opus's lowest useful rate of 6 kbit/s.
constexpr CVoiceCodecTable kTable{{
    {{0xFE44A9FE, 0x8ED4, 0x48BF, {0x9D, 0x66, 0x1B, 0x1A, 0xDF, 0xF9, 0xFF, 0x6D}},
     "Voxware VR12 1.4kbit/s",
     6000},
    {{0x7D82A29B, 0x2242, 0x4F82, {0x8F, 0x39, 0x5D, 0x11, 0x53, 0xDF, 0x3E, 0x41}},
     "Voxware SC03 3.2kbit/s",
     6000},
    {{0x53DEF900, 0x7168, 0x4633, {0xB4, 0x7F, 0xD1, 0x43, 0x91, 0x6A, 0x13, 0xC7}},
     "Voxware SC06 6.4kbit/s",
     8000},
    {{0xD7954361, 0x5A0B, 0x11D3, {0x9B, 0xE4, 0x52, 0x54, 0x00, 0xD9, 0x85, 0xE7}},
     "TrueSpeech(TM) 8.6 kbit/s",
     10000},
    {{0x24768C60, 0x5A0D, 0x11D3, {0x9B, 0xE4, 0x52, 0x54, 0x00, 0xD9, 0x85, 0xE7}},
     "Microsoft GSM 6.10 13 kbit/s",
     13000},
    {{0x699B52C1, 0xA885, 0x46A8, {0xA3, 0x08, 0x97, 0x17, 0x24, 0x19, 0xAD, 0xC7}},
     "MS-ADPCM 32.8 kbit/s",
     32000},
    {{0x8DE12FD4, 0x7CB3, 0x48CE, {0xA7, 0xE8, 0x9C, 0x47, 0xA2, 0x2E, 0x8A, 0xC5}},
     "MS-PCM 64 kbit/s",
     64000},
}};

}  // namespace

const CVoiceCodecTable& VoiceCodecTable() { return kTable; }

int VoiceCodecFind(const platform::GUID& guid) {
    for (int i = 0; i < kVoiceCodecCount; ++i)
        if (kTable[i].guid == guid) return i;
    return -1;
}

// The setting is read with the lenient GUID reader the rest of the settings use.
int VoiceCodecFromText(std::string_view text) {
    if (text.empty()) return kVoiceCodecDefault;
    // A string_view need not end in a zero, which the C string passed to the reader must have.
    const std::string strText(text);
    platform::GUID guid;
    if (StringToGUID(strText.c_str(), guid) != kResultOk) return kVoiceCodecDefault;
    const int nIndex = VoiceCodecFind(guid);
    return nIndex < 0 ? kVoiceCodecDefault : nIndex;
}

const platform::GUID& VoiceCodecGuid(int nIndex) {
    // Both ends are checked because -1 from VoiceCodecFind may arrive here: -1 and 7 both give row
    // 1.
    if (nIndex < 0 || nIndex >= kVoiceCodecCount) nIndex = kVoiceCodecDefault;
    return kTable[nIndex].guid;
}
