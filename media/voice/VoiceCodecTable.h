#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/crypto/Guid.h"

// The voice codecs the settings and the option pages name, in their order: the index is the
// codec index of the voice pages, and the GUID is what the setting "VoiceCodec" stores. Each row
// stands for an Opus bitrate, since the named codecs themselves are not built.
struct CVoiceCodec {
    platform::GUID guid;
    const char* pszName;  // the display name of the advanced voice page's list
    int nBitrate;         // Opus bitrate in bit/s
};

inline constexpr int kVoiceCodecCount = 7;
// The codec wherever the stored one is missing or unreadable.
inline constexpr int kVoiceCodecDefault = 1;

using CVoiceCodecTable = std::array<CVoiceCodec, kVoiceCodecCount>;
const CVoiceCodecTable& VoiceCodecTable();

// The first row whose GUID equals the given one byte for byte; -1 when none does.
int VoiceCodecFind(const platform::GUID& guid);
// The row of a stored "VoiceCodec" text: empty, unreadable or unknown texts give the default.
int VoiceCodecFromText(std::string_view text);
// The row's GUID in the stored brace form; the default row's for an index out of range.
const platform::GUID& VoiceCodecGuid(int nIndex);
