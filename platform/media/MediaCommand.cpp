#include "platform/media/MediaCommand.h"

#include <charconv>

#include "platform/desktop/Launcher.h"
#include "platform/media/MediaDevices.h"
#include "platform/text/Text1252.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// The owner number of the devices that command strings open.
constexpr uint32_t kCommandOwner = 1;

bool Is(std::string_view word, std::string_view keyword) {
    return AnsiCompareNoCase(word, keyword) == 0;
}

bool EndsWithNoCase(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && Is(text.substr(text.size() - end.size()), end);
}

struct CFlag {
    const char* m_pszName;
    bool m_bValue;  // takes the next word as its value
};

// Reads the keywords after the device name. Each may come once; unknown ones are refused.
uint32_t ReadFlags(const std::vector<std::string>& words, size_t nFrom,
                   std::initializer_list<CFlag> known,
                   std::vector<std::optional<std::string>>& values) {
    values.assign(known.size(), std::nullopt);
    for (size_t i = nFrom; i < words.size(); ++i) {
        size_t nFlag = 0;
        for (const CFlag& flag : known) {
            if (Is(words[i], flag.m_pszName)) break;
            ++nFlag;
        }
        if (nFlag == known.size()) return MCIERR_UNRECOGNIZED_KEYWORD;
        if (values[nFlag]) return MCIERR_DUPLICATE_FLAGS;
        const CFlag& flag = known.begin()[nFlag];
        if (!flag.m_bValue) {
            values[nFlag] = "";
            continue;
        }
        if (++i == words.size()) return MCIERR_MISSING_STRING_ARGUMENT;
        values[nFlag] = words[i];
    }
    return 0;
}

std::optional<uint32_t> Number(const std::string& text) {
    uint32_t n = 0;
    auto [pEnd, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || pEnd != text.data() + text.size()) return std::nullopt;
    return n;
}

uint32_t Open(const std::vector<std::string>& words, const MediaElementResolver& fnResolve) {
    std::vector<std::optional<std::string>> values;
    if (uint32_t nError = ReadFlags(words, 2, {{"type", true}, {"alias", true}}, values))
        return nError;
    const std::string& strName = words[1];
    if (Is(strName, "all")) return MCIERR_CANNOT_USE_ALL;
    CMediaOpen open;
    open.m_nOwner = kCommandOwner;
    open.m_strAlias = values[1].value_or("");
    std::string strElement;
    if (values[0]) {
        open.m_strType = *values[0];
        strElement = strName;
    } else if (size_t nBang = strName.find('!'); nBang != std::string::npos) {
        open.m_strType = strName.substr(0, nBang);
        strElement = strName.substr(nBang + 1);
    } else if (MediaIsKnownType(strName)) {
        open.m_strType = strName;
    } else {
        strElement = strName;
    }
    if (!strElement.empty()) {
        // A name that may not be read answers as a missing file: nothing tells whether it is
        // there.
        std::optional<fs::path> host = fnResolve ? fnResolve(strElement) : std::nullopt;
        if (!host) return MCIERR_FILE_NOT_FOUND;
        if (open.m_strType.empty()) {
            if (!EndsWithNoCase(strElement, ".mid") && !EndsWithNoCase(strElement, ".midi") &&
                !EndsWithNoCase(strElement, ".rmi"))
                return MCIERR_EXTENSION_NOT_FOUND;
            open.m_strType = "sequencer";
        }
        open.m_element = *host;
        open.m_strElementName = strElement;
    }
    if (!MediaIsKnownType(open.m_strType)) return MCIERR_INVALID_DEVICE_NAME;
    if (strElement.empty() && Is(open.m_strType, "sequencer")) return MCIERR_FILENAME_REQUIRED;
    uint32_t nDevice = 0;
    return MediaOpen(open, nDevice);
}

uint32_t Close(const std::vector<std::string>& words) {
    if (words.size() > 2) return MCIERR_UNRECOGNIZED_KEYWORD;
    if (Is(words[1], "all")) {
        for (uint32_t nDevice : MediaDevicesOf(kCommandOwner)) MediaClose(nDevice);
        return 0;
    }
    uint32_t nDevice = MediaFindDevice(words[1], kCommandOwner);
    return nDevice ? MediaClose(nDevice) : MCIERR_INVALID_DEVICE_NAME;
}

uint32_t Status(uint32_t nDevice, const std::vector<std::string>& words, std::string& strAnswer) {
    if (words.size() < 3) return MCIERR_MISSING_PARAMETER;
    EMediaStatus item;
    if (words.size() == 3 && Is(words[2], "mode"))
        item = EMediaStatus::Mode;
    else if (words.size() == 3 && Is(words[2], "length"))
        item = EMediaStatus::Length;
    else if (words.size() == 3 && Is(words[2], "position"))
        item = EMediaStatus::Position;
    else if (words.size() == 5 && Is(words[2], "number") && Is(words[3], "of") &&
             Is(words[4], "tracks"))
        item = EMediaStatus::Tracks;
    else
        return MCIERR_UNRECOGNIZED_KEYWORD;
    uint32_t nValue = 0;
    if (uint32_t nError = MediaStatus(nDevice, item, nValue)) return nError;
    if (item == EMediaStatus::Mode)
        strAnswer = nValue == kMediaModePlaying ? "playing" : "stopped";
    else
        strAnswer = std::to_string(nValue);
    return 0;
}

uint32_t Play(uint32_t nDevice, const std::vector<std::string>& words) {
    std::vector<std::optional<std::string>> values;
    if (uint32_t nError =
            ReadFlags(words, 2, {{"from", true}, {"to", true}, {"notify", false}}, values))
        return nError;
    std::optional<uint32_t> from, to;
    if (values[0] && !(from = Number(*values[0]))) return MCIERR_BAD_INTEGER;
    if (values[1] && !(to = Number(*values[1]))) return MCIERR_BAD_INTEGER;
    return MediaPlay(nDevice, from, to, values[2].has_value());
}

}  // namespace

std::string MediaCommand(std::string_view command, const MediaElementResolver& fnResolve,
                         uint32_t& nError) {
    nError = 0;
    std::vector<std::string> words = SplitCommandLine(command);
    if (words.empty()) {
        nError = MCIERR_MISSING_COMMAND_STRING;
        return {};
    }
    const std::string& strVerb = words[0];
    bool bKnown = Is(strVerb, "open") || Is(strVerb, "play") || Is(strVerb, "stop") ||
                  Is(strVerb, "close") || Is(strVerb, "status");
    if (!bKnown) {
        nError = MCIERR_UNRECOGNIZED_COMMAND;
        return {};
    }
    if (words.size() < 2) {
        nError = MCIERR_MISSING_DEVICE_NAME;
        return {};
    }
    if (Is(strVerb, "open")) {
        nError = Open(words, fnResolve);
        return {};
    }
    if (Is(strVerb, "close")) {
        nError = Close(words);
        return {};
    }
    if (Is(words[1], "all")) {
        nError = MCIERR_CANNOT_USE_ALL;
        return {};
    }
    uint32_t nDevice = MediaFindDevice(words[1], kCommandOwner);
    if (!nDevice) {
        nError = MCIERR_INVALID_DEVICE_NAME;
        return {};
    }
    std::string strAnswer;
    if (Is(strVerb, "status"))
        nError = Status(nDevice, words, strAnswer);
    else if (Is(strVerb, "play"))
        nError = Play(nDevice, words);
    else
        nError = words.size() > 2 ? MCIERR_UNRECOGNIZED_KEYWORD : MediaStop(nDevice);
    return strAnswer;
}

}  // namespace platform
