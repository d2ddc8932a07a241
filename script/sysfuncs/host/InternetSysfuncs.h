#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/crypto/Guid.h"
#include "platform/web/HttpClient.h"

struct SysfuncRecord;

// HTTP requests, internet options, the community server's cookie, reverse lookup, scrambled URL
// texts, compact GUID texts and UTF-16 to code-page conversion for scripts.
std::span<SysfuncRecord> InternetSysfuncTable();

namespace sysfuncs {

// The request target of a URL text (and the object path when given): "HTTP://" or "HTTPS://"
// in any case taken off; nothing for another scheme. Without an object the text splits at its
// first "/", each side at most 1024 characters, an empty path becoming "/".
std::optional<platform::CHttpTarget> HttpTargetOf(std::string_view url,
                                                  const std::optional<std::string_view>& object);

// The 16 bytes of a 36-character GUID text read leniently: a "-" before a pair of digits is
// skipped, a character that is no hexadecimal digit counts as 0, past the end counts as 0.
platform::GUID ParseGuidLenient(std::string_view text);

// Everything after the first "m=" of a cookie text; empty without one.
std::string_view CookieAfterM(std::string_view cookies);

}  // namespace sysfuncs
