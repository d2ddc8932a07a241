/*
 * Collects snapshots by sender address, rebuilds each JPEG from its parts, decodes it for the view
 * and saves it to disk. ReceiveVideoPicture finds or makes the sender's record; a header resets it
 * and sizes its buffers, pieces fill the JPEG buffer, and the piece that completes the announced
 * size triggers Decode, a new layout and, with auto-save on, Save, which has ClDir thin out the
 * folder. g_pictures owns the records, while g_pOwn merely points at one of them and must be
 * cleared when that record goes.
 */
#include "media/video/VideoPicture.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "actors/world/Actor.h"
#include "actors/world/PuppetMaster.h"
#include "base/image/Jpeg.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/text/ResourceFormat.h"
#include "base/text/TextTools.h"
#include "media/video/Video.h"
#include "media/video/VideoTrace.h"
#include "media/video/VideoView.h"
#include "net/OwnAddress.h"
#include "net/VisSock.h"
#include "net/wire/PeerWire.h"
#include "net/wire/VisitPayloads.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/net/Socket.h"
#include "platform/text/Text1252.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kIdsUnknownSender = 1148;
constexpr uint32_t kIdsPictureSaved = 1203;
// The log view's kind of informative notices.
constexpr int32_t kLogKindInfo = 3;
constexpr size_t kFolderNameMax = 31;
constexpr size_t kSavePathMax = 260;
constexpr char kAutoSavePrefix[] = "(AutoSave) ";

CVideoPictureMap g_pictures;
VideoPicture* g_pOwn = nullptr;
// The auto-save times of ClDir, newest first.
std::vector<fs::file_time_type> g_autoSaveTimes;

std::string Dotted(uint32_t dwIPAddr) { return platform::AddressToDotted(dwIPAddr); }

void RelayoutView() {
    if (CVideoViewBase* pView = VideoView()) {
        pView->Layout();
        pView->Redraw();
    }
}

// Letters of 1252 above 0xC0 but the multiplication and division signs.
bool KeptNameChar(unsigned char ch) {
    if (std::isalnum(ch)) return true;
    if (ch == '(' || ch == ')' || ch == '+' || ch == '=' || ch == '#') return true;
    return ch >= 0xC0 && ch != 0xD7 && ch != 0xF7;
}

// The local date and time as the locale writes them, with the characters a file name cannot
// hold made underscores.
std::string TimeText() {
    const std::time_t now = std::time(nullptr);
    char szText[128] = "";
    if (const std::tm* pTime = std::localtime(&now))
        std::strftime(szText, sizeof szText, "%x %X", pTime);
    std::string strText = szText;
    // In the C locale "01/02/24 10:20:30" becomes "01_02_24 10_20_30"; the slashes would otherwise
    // read as folders. When localtime gives nothing, the text stays empty.
    for (char& ch : strText)
        if (std::string_view("*\\/:<>\"|").find(ch) != std::string_view::npos) ch = '_';
    return strText;
}

bool IsAutoSaveName(const std::string& strName) {
    constexpr size_t nPrefix = sizeof kAutoSavePrefix - 1;
    // The length is tested first so that prefix and extension cannot overlap and substr gets a
    // valid start. The prefix has 11 characters, so "(AutoSave) .jpg" with 15 is the shortest
    // match. The prefix must match in case, the extension need not.
    if (strName.size() < nPrefix + 4 || strName.compare(0, nPrefix, kAutoSavePrefix) != 0)
        return false;
    std::string strExt = strName.substr(strName.size() - 4);
    for (char& ch : strExt) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return strExt == ".jpg";
}

// The automatically saved pictures of the folder with their times, listed before fn sees the
// first, so that fn may delete.
template <class F>
void ForEachAutoSave(const fs::path& folder, F&& fn) {
    std::vector<std::pair<fs::path, fs::file_time_type>> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string strName = platform::Utf8ToAnsi(entry.path().filename().string());
        if (strName.empty() || strName.front() == '.' || entry.is_directory()) continue;
        if (!IsAutoSaveName(strName)) continue;
        files.emplace_back(entry.path(), entry.last_write_time());
    }
    for (const auto& [path, time] : files) fn(path, time);
}

// The frame's sender: on the host the visitor connection's peer, else the address the visited
// host put into the frame.
std::optional<uint32_t> SenderOf(std::span<const uint8_t> message, CVisSock* pSock) {
    if (pSock && pSock->m_pSpace) return pSock->m_dwIPAddr;
    return wire::GetAddress(message, 10);
}

VideoPicture& RecordOf(uint32_t dwSender) {
    // An existing record is returned as it is, so the name looked up below is the one known at the
    // sender's first part. Records are held by pointer, hence references to them stay good while
    // the map grows.
    if (VideoPicture* pPicture = FindVideoPicture(dwSender)) return *pPicture;
    auto pPicture = std::make_unique<VideoPicture>();
    CActor* pPuppet = FindPuppetActor(dwSender);
    pPicture->m_strName = pPuppet ? pPuppet->GetName()
                                  : LoadResourceString(kIdsUnknownSender).value_or("Unknown");
    pPicture->m_dwIPAddr = dwSender;
    pPicture->m_bLarge = g_pictures.empty();
    VideoTrace("WC: CP %s %s\n", pPicture->m_strName.c_str(), Dotted(dwSender).c_str());
    return *(g_pictures[dwSender] = std::move(pPicture));
}

void ReceiveHeader(VideoPicture& picture, const wire::CSnapshotHeader& header) {
    // The counters are zeroed first, which gives up an unfinished earlier picture. When SetSize
    // refuses the size, the former buffer and capacity stay and ReceivePiece measures against
    // those; a new record has capacity 0 and drops its pieces.
    picture.m_nParts = picture.m_nPartsReceived = 0;
    picture.m_nTotalSize = picture.m_nReceived = 0;
    picture.SetSize(header.nWidth, header.nHeight);
    picture.m_nTotalSize = header.nJpegSize;
    picture.m_nPictureId = int32_t(header.nNumber);
    picture.m_nParts = header.nPieces;
    VideoTrace("WC: RH id %d, pt %d, s %d\n", int32_t(header.nNumber), int32_t(header.nPieces),
               int32_t(header.nJpegSize));
    picture.DrawProgress();
}

// Parts are appended in the order they arrive, behind the header that came last; ids and part
// numbers are only logged.
void ReceivePiece(VideoPicture& picture, const wire::CSnapshotPiece& piece) {
    const size_t n = piece.bytes.size();
    VideoTrace("WC: RD id %d, pt %d, s %d\n", int32_t(piece.nNumber), int32_t(piece.nPiece),
               int32_t(n));
    picture.m_nPartsReceived += 1;
    // A 320 x 240 picture has room for 230400 bytes: with 230000 received, a piece of 400 still
    // fits, while one of 401 is dropped without moving m_nReceived.
    if (picture.m_nReceived + n > picture.m_nCapacity) {
        DebugLogF("OF ProSnap %d > %d (%s)\n", int32_t(picture.m_nReceived + n),
                  int32_t(picture.m_nCapacity), Dotted(picture.m_dwIPAddr).c_str());
        return;
    }
    std::copy(piece.bytes.begin(), piece.bytes.end(),
              picture.m_jpeg.begin() + ptrdiff_t(picture.m_nReceived));
    picture.m_nReceived += n;
    // With 2500 bytes announced, pieces of 1000, 1000 and 500 draw progress twice and decode on
    // the third. After a failed Decode there is neither a new layout nor an auto-save.
    if (picture.m_nReceived < picture.m_nTotalSize) {
        picture.DrawProgress();
        return;
    }
    if (!picture.Decode()) return;
    RelayoutView();
    if (VideoSettings().bAutoSave) picture.Save(true);
}

}  // namespace

int VideoPicture::SetSize(int64_t nWidth, int64_t nHeight) {
    VideoTrace("WC: %s SS %d, %d\n", m_strName.c_str(), int32_t(nWidth), int32_t(nHeight));
    // The sides come as 64 bits, so a large unsigned value from a header is compared as such and
    // does not turn negative.
    if (nWidth == 0 || nHeight == 0) {
        DebugLogText("F WC SS 0\n");
        return 0;
    }
    // Checked before anything is allocated: the buffer is width x height x 3 bytes.
    if (nWidth < 0 || nHeight < 0 || nWidth > wire::kSnapshotSideMax ||
        nHeight > wire::kSnapshotSideMax) {
        DebugLogF("F WC SS %lld, %lld\n", (long long)nWidth, (long long)nHeight);
        return 0;
    }
    // The same size returns before the buffers are touched, so the last decoded picture stays in
    // m_hDIB while the next one arrives.
    if (nWidth == m_nWidth && nHeight == m_nHeight && m_hDIB) return 1;
    // Made before any member changes: if it fails, size, picture and buffer still belong together.
    DIBHandle hDIB = DIBCreate(int32_t(nWidth), int32_t(nHeight), 16);
    if (!hDIB) return 0;
    m_hDIB = std::move(hDIB);
    m_nWidth = int32_t(nWidth);
    m_nHeight = int32_t(nHeight);
    m_nCapacity = size_t(nWidth) * size_t(nHeight) * 3;
    m_jpeg.assign(m_nCapacity, 0);
    return 1;
}

int VideoPicture::Decode() {
    // The smallest of the announced, received and buffered sizes: a header may announce more than
    // the buffer holds, and pieces may bring more than was announced.
    const size_t nSize = std::min({m_nTotalSize, m_nReceived, m_jpeg.size()});
    // Into the picture made for the announced size only: a JPEG of another size fails.
    if (!m_hDIB || !JpegToDIB16(std::span<const uint8_t>(m_jpeg.data(), nSize), m_hDIB)) {
        DebugLogF("F ProSnap J2D16 (%s)\n", Dotted(m_dwIPAddr).c_str());
        return 0;
    }
    return 1;
}

void VideoPicture::DrawProgress() const {
    CVideoViewBase* pView = VideoView();
    if (!pView) return;
    // Parts past the announced count would exceed 100, hence the cap, and a count of 0 is taken as
    // complete instead of being divided by. 3 of 8 parts give 37. The 64-bit product cannot
    // overflow.
    const int64_t nPercent =
        m_nParts == 0 ? 100 : int64_t(m_nPartsReceived) * 100 / int64_t(m_nParts);
    pView->DrawCaption(*this, false, int32_t(std::min<int64_t>(nPercent, 100)));
}

int VideoPicture::Save(bool bAutomatic) const {
    // A picture saved before any user's activation read the settings still goes to the folder.
    if (VideoSettings().strSnapFolder.empty()) VideoReadSettings();
    const std::string strName = SnapshotFolderName(m_strName, m_dwIPAddr);
    const std::string strFolder = VideoSettings().strSnapFolder + strName + "\\";
    std::error_code ec;
    fs::create_directories(platform::HostPath(strFolder), ec);
    std::string strFile = strFolder + (bAutomatic ? kAutoSavePrefix : "") + strName + " " +
                          TimeText() + ".jpg";
    if (strFile.size() > kSavePathMax) {
        DebugLogF("F WC Save %s\n", strFile.c_str());
        return 0;
    }
    const size_t nSize = std::min({m_nTotalSize, m_nReceived, m_jpeg.size()});
    try {
        platform::File file(platform::HostPath(strFile).string(),
                            platform::File::modeCreate | platform::File::modeWrite);
        file.Write(m_jpeg.data(), nSize);
        file.Close();
    } catch (const std::exception&) {
        DebugLogF("F WC Save %s\n", strFile.c_str());
        return 0;
    }
    // Runs after the file is written and closed, so the new picture counts toward the limit. Files
    // without the prefix are neither counted nor deleted.
    if (bAutomatic) ClDir(strFolder);
    std::shared_ptr<IShellPort> pShell = ShellPort();
    if (pShell->LogViewWindow() != 0)
        pShell->LogViewAddLines(FormatResourceTexts(kIdsPictureSaved, "%s", {strFile}),
                                kLogKindInfo);
    return 1;
}

const CVideoPictureMap& VideoPictures() { return g_pictures; }

VideoPicture* FindVideoPicture(uint32_t dwIPAddr) {
    auto it = g_pictures.find(dwIPAddr);
    return it == g_pictures.end() ? nullptr : it->second.get();
}

VideoPicture* OwnVideoPicture() { return g_pOwn; }

int ReceiveVideoPicture(std::span<const uint8_t> message, CVisSock* pSock) {
    const std::optional<uint32_t> sender = SenderOf(message, pSock);
    if (!sender) return 1;
    const std::string strSender = Dotted(*sender);
    VideoTrace("WC: P %s\n", strSender.c_str());
    wire::CSnapshotHeader header;
    wire::CSnapshotPiece piece;
    const bool bHeader = wire::Read(message, header);
    const bool bPiece = !bHeader && wire::Read(message, piece) && !piece.bytes.empty();
    if (!bHeader && !bPiece) {
        // Nothing of a part that does not read is kept, not even a record of its sender.
        const int32_t nMark = int32_t(wire::GetU32(message, 14).value_or(0));
        DebugLogF("OF ProSnap %s %d, %d (%s)\n", nMark == -1 ? "SS" : "part",
                  int32_t(wire::GetU32(message, 22).value_or(0)),
                  int32_t(wire::GetU32(message, 26).value_or(0)), strSender.c_str());
        return 1;
    }
    VideoPicture& picture = RecordOf(*sender);
    if (bHeader)
        ReceiveHeader(picture, header);
    else
        ReceivePiece(picture, piece);
    return 1;
}

int RemoveVideoPicture(uint32_t dwIPAddr) {
    VideoTrace("WC: VG %s\n", Dotted(dwIPAddr).c_str());
    auto it = g_pictures.find(dwIPAddr);
    if (it == g_pictures.end()) return 1;
    // Taken out of the map before it is destroyed, since its address and m_bLarge are still needed
    // below, and reset before RelayoutView, so that the view finds just the remaining records.
    std::unique_ptr<VideoPicture> pGone = std::move(it->second);
    g_pictures.erase(it);
    if (pGone.get() == g_pOwn) g_pOwn = nullptr;
    // The map is ordered by address, so the record with the numerically lowest key takes over as
    // the large one.
    if (pGone->m_bLarge && !g_pictures.empty()) g_pictures.begin()->second->m_bLarge = true;
    pGone.reset();
    RelayoutView();
    return 1;
}

void DeleteAllPictures() {
    VideoTrace("WC: DA\n");
    g_pictures.clear();
    g_pOwn = nullptr;
}

VideoPicture* CreateOwnPicture() {
    VideoTrace("WC: CO\n");
    auto pPicture = std::make_unique<VideoPicture>();
    pPicture->m_strName = SpacesPort()->UserName();
    pPicture->m_dwIPAddr = OwnAddress();
    pPicture->m_bLarge = true;
    // Taken before the move empties pPicture. Storing under an address already present destroys
    // the former record, so g_pOwn has to point at the new one by then.
    g_pOwn = pPicture.get();
    g_pictures[g_pOwn->m_dwIPAddr] = std::move(pPicture);
    RelayoutView();
    return g_pOwn;
}

void VideoPicturesExit() {
    g_pictures.clear();
    g_pOwn = nullptr;
    g_autoSaveTimes = {};
}

std::string SnapshotFolderName(const std::string& strName, uint32_t dwIPAddr) {
    std::string strOut;
    // The limit counts kept characters, not those read: "Ann/B. 2" becomes "AnnB2". Names that
    // reduce to the same text share a folder and with it the auto-save limit.
    for (char ch : strName) {
        if (strOut.size() >= kFolderNameMax) break;
        if (KeptNameChar(static_cast<unsigned char>(ch))) strOut += ch;
    }
    return strOut.empty() ? "peer-" + Dotted(dwIPAddr) : strOut;
}

int ClDir(const std::string& strFolder) {
    // Clamped before the cast, since a negative setting would become a huge size.
    const size_t nMax = size_t(std::max(VideoSettings().nMaxToSnap, 1));
    // The fillers stand at the earliest possible time, so real files push them out. With a limit
    // of 3 and file times 5, 9, 7, 8 the list begins with 5, then 9 5, then 9 7 5, and ends as 9 8
    // 7.
    g_autoSaveTimes.assign(nMax, fs::file_time_type::min());
    const fs::path folder = platform::HostPath(strFolder);
    size_t nCount = 0;
    try {
        ForEachAutoSave(folder, [&](const fs::path&, fs::file_time_type time) {
            ++nCount;
            // Newest first: in front of the first entry that is not newer; the last falls off.
            auto it = std::find_if(g_autoSaveTimes.begin(), g_autoSaveTimes.end(),
                                   [&](fs::file_time_type kept) { return kept <= time; });
            if (it == g_autoSaveTimes.end()) return;
            g_autoSaveTimes.insert(it, time);
            g_autoSaveTimes.pop_back();
        });
    } catch (const std::exception&) {
        DebugLogText("C ClDir\n");
        return 0;
    }
    if (nCount <= nMax) return 1;
    // In that example 7 is the oldest time kept, so the file of time 5 goes. Times 9, 7, 7 with a
    // limit of 2 delete nothing, because equal times stay; the folder can then hold more files
    // than the limit.
    const fs::file_time_type oldestKept = g_autoSaveTimes[nMax - 1];
    try {
        ForEachAutoSave(folder, [&](const fs::path& path, fs::file_time_type time) {
            if (time >= oldestKept) return;
            fs::remove(path);
            VideoTrace("WC: Del %s\n", platform::Utf8ToAnsi(path.string()).c_str());
        });
    } catch (const std::exception&) {
        DebugLogText("C ClDir 2\n");
        return 0;
    }
    return 1;
}
