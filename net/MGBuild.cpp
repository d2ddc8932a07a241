#include "net/MGBuild.h"

#include <cstring>
#include <memory>

#include "base/errors/LogFile.h"
#include "net/OwnAddress.h"
#include "net/wire/PeerWire.h"

namespace {

template <typename... Args>
void NetTrace(const char* pszFormat, Args... args) {
    if (std::shared_ptr<CLogFile> pLog = NetLogFile()) pLog->WriteF(pszFormat, args...);
}

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// The frame of one kind: where its text starts (0 for none) and the text.
struct CLayout {
    size_t nTextAt = 0;
    std::string_view strText;
    uint32_t dwTo = 0;
};

// The layout the kind's row asks for, when the fields given are the ones it takes.
std::optional<CLayout> LayoutOf(const wire::CKind& row, const CMgFields& fields) {
    if (row.nScrambledAt == wire::kPayloadAt) {
        if (const CMgText* p = std::get_if<CMgText>(&fields))
            return CLayout{wire::kPayloadAt, UpToNul(p->strText), 0};
        return std::nullopt;
    }
    if (row.nScrambledAt == wire::kPayloadAt + 4) {
        if (const CMgWhisper* p = std::get_if<CMgWhisper>(&fields))
            return CLayout{wire::kPayloadAt + 4, UpToNul(p->strText), p->dwTo};
        return std::nullopt;
    }
    if (row.bFixed && row.nLength == wire::kHeaderLength && row.sender != wire::ESender::Nobody &&
        std::holds_alternative<CMgNoFields>(fields))
        return CLayout{};
    return std::nullopt;
}

int Build(std::span<uint8_t> buf, uint16_t nKind, const CMgFields& fields) {
    if (!OwnAddressForBuild()) return -1;
    const wire::CKind* pRow = wire::FindKind(nKind);
    if (nKind == wire::MG_PUT || nKind == wire::MG_RECVFILE) {
        NetTrace("CreateMGBuf buf too small for 0x%x\n", unsigned(nKind));
        return -1;
    }
    std::optional<CLayout> layout = pRow ? LayoutOf(*pRow, fields) : std::nullopt;
    if (!layout) {
        NetTrace("CreateMGBuf unknown MG_ 0x%x\n", unsigned(nKind));
        return -1;
    }
    const size_t nLength =
        layout->nTextAt ? layout->nTextAt + layout->strText.size() + 1 : wire::kHeaderLength;
    if (!wire::WriteHeaderStart(buf, nKind, OwnAddress()) || buf.size() < nLength ||
        nLength > wire::kMaxBuiltLength) {
        NetTrace("CreateMGBuf buf too small for 0x%x\n", unsigned(nKind));
        return -1;
    }
    wire::WriteHeaderLength(buf, uint16_t(nLength));
    if (layout->nTextAt) {
        if (layout->nTextAt > wire::kPayloadAt)
            wire::PutAddress(buf, wire::kPayloadAt, layout->dwTo);
        std::span<uint8_t> text = buf.subspan(layout->nTextAt, layout->strText.size() + 1);
        std::memcpy(text.data(), layout->strText.data(), layout->strText.size());
        text.back() = 0;
        wire::ScrambleText(text);
    }
    return int(nLength);
}

}  // namespace

bool OwnAddressForBuild() {
    if (OwnAddress() != LoopbackAddress()) return true;
    NetTrace("CreateMGBuf: g_ia still loopback!\n");
    RefreshOwnerIA(nullptr);
    if (OwnAddress() != LoopbackAddress()) return true;
    NetTrace("CreateMGBuf failed (g_ia == loopback)\n");
    return false;
}

int CreateMGBuf(std::span<uint8_t> buf, uint16_t nKind, const CMgFields& fields) {
    try {
        return Build(buf, nKind, fields);
    } catch (...) {
        DebugLogF("C CreateMGBuf (%d, %d)\n", int(nKind), int(buf.size()));
        return -1;
    }
}
