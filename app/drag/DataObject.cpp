/*
 * Answers a drag's requests for a file with reference-counted objects modelled on the OLE drag
 * interfaces. The data object keeps a small table of formats; the bytes are not stored there but
 * built on request from one shared path, so SetCurrentDragFile has to run before GetData. Its
 * enumerator walks a copy of that table, and the drop source decides from Escape and the left
 * button whether the drag goes on. The data object starts with one reference, while the enumerator
 * and the drop source start with none and need an AddRef from whoever makes them.
 */
#include "app/drag/DataObject.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "base/errors/LogFile.h"

using namespace dragole;

namespace {

std::mutex g_formatLock;
// Entries are not removed, so a number once given out stays valid and the table's size yields the
// next free one.
std::map<std::string, uint16_t> g_formats;  // guarded by g_formatLock
std::string g_strDragFile;

// Writes little-endian over four bytes that must already exist; it does not grow the block. 20
// becomes 14 00 00 00 in hex.
void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t n) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(n >> (8 * i));
}

// One item per name: its 16-bit size counting the two size bytes, then the name's bytes.
bool AppendItem(std::vector<uint8_t>& out, const std::string& strName) {
    // The size has to fit 16 bits together with its own two bytes, so the longest name is 65533
    // bytes. An empty name is refused too; "ann" gives 05 00 and three letters.
    const size_t nSize = strName.size() + 2;
    if (strName.empty() || nSize > 0xFFFF) return false;
    out.push_back(uint8_t(nSize));
    out.push_back(uint8_t(nSize >> 8));
    out.insert(out.end(), strName.begin(), strName.end());
    return true;
}

void EndList(std::vector<uint8_t>& out) {
    out.push_back(0);
    out.push_back(0);
}

}  // namespace

uint16_t RegisterClipboardFormat(const std::string& strName) {
    std::lock_guard lock(g_formatLock);
    // The size is taken before the insertion: the first name gets 0xC000, the second 0xC001. For a
    // known name emplace changes nothing and the iterator points at the old entry, whose number is
    // returned.
    auto [it, bNew] = g_formats.emplace(strName, uint16_t(0xC000 + g_formats.size()));
    return it->second;
}

void SetCurrentDragFile(const std::string& strPath) { g_strDragFile = strPath; }
const std::string& CurrentDragFile() { return g_strDragFile; }

std::vector<uint8_t> BuildFileList(const std::string& strPath) {
    constexpr size_t kHeader = 20;
    // A path cut to fit would name another file: a longer one is not handed out at all.
    if (strPath.empty() || strPath.size() >= kDragMaxPath) return {};
    // The block is 281 bytes whatever the path's length. The longest accepted path, 259 bytes,
    // ends at byte 279 and leaves two zeros, the NUL of the name and the one that ends the list.
    std::vector<uint8_t> block(kHeader + kDragMaxPath + 1, 0);
    PutU32(block, 0, uint32_t(kHeader));
    std::copy(strPath.begin(), strPath.end(), block.begin() + kHeader);
    return block;
}

std::string FileListPath(const std::vector<uint8_t>& block) {
    if (block.size() < 4) return {};
    // The names' offset is read from the block instead of assuming 20, so lists with another
    // header size work too. It is checked against the block's end before use.
    const size_t nAt = size_t(block[0]) | size_t(block[1]) << 8 | size_t(block[2]) << 16 |
                       size_t(block[3]) << 24;
    if (nAt >= block.size()) return {};
    const auto itEnd = std::find(block.begin() + long(nAt), block.end(), uint8_t(0));
    // Without a NUL before the end the name is incomplete, and no path is given rather than a cut
    // one.
    if (itEnd == block.end()) return {};
    return std::string(block.begin() + long(nAt), itEnd);
}

std::vector<uint8_t> BuildShellIdList(const std::string& strPath) {
    const std::filesystem::path path(strPath);
    // A path ending in a slash has no file name and is refused, as is a relative one, whose folder
    // could not be told from the block.
    if (!path.is_absolute() || !path.has_filename()) return {};
    std::vector<uint8_t> block(12, 0);
    PutU32(block, 0, 1);
    PutU32(block, 4, 12);
    // relative_path drops the root, so "/home/ann/a.txt" gives the folder items "home" and "ann".
    // A file directly under the root gives an empty folder list.
    for (const auto& component : path.parent_path().relative_path())
        if (!AppendItem(block, component.string())) return {};
    EndList(block);
    // The second offset is known only now that the folder's list is closed. For "/home/ann/a.txt"
    // it is 12 + 6 + 5 + 2 = 25, and the whole block ends up 34 bytes long.
    PutU32(block, 8, uint32_t(block.size()));
    if (!AppendItem(block, path.filename().string())) return {};
    EndList(block);
    return block;
}

// ---- the format enumerator ----

CEnumFormatEtc::CEnumFormatEtc(std::vector<FORMATETC> formats, uint32_t nPosition)
    : m_nPosition(nPosition), m_formats(std::move(formats)) {}

CEnumFormatEtc::~CEnumFormatEtc() {
    // Release deletes at a count of zero, so this line shows up when someone deletes the object
    // directly while references are still held.
    if (m_nRefs != 0) DebugLogText("Deleting CEnumFormatEtc too early\n");
}

HRESULT CEnumFormatEtc::QueryInterface(EDragInterface iid, void** ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (iid != EDragInterface::Unknown && iid != EDragInterface::EnumFormatEtc)
        return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
}

uint32_t CEnumFormatEtc::AddRef() { return ++m_nRefs; }

uint32_t CEnumFormatEtc::Release() {
    const uint32_t n = --m_nRefs;
    if (n == 0) delete this;
    return n;
}

HRESULT CEnumFormatEtc::Next(uint32_t nCount, FORMATETC* pFormats, int32_t* pnFetched) {
    if (nCount == 0 || !pFormats || m_nPosition >= m_formats.size()) return S_FALSE;
    // Without pnFetched the caller could not learn how many entries came, so it may ask for just
    // one.
    if (!pnFetched && nCount != 1) return S_FALSE;
    uint32_t nCopied = 0;
    while (m_nPosition < m_formats.size() && nCopied < nCount)
        pFormats[nCopied++] = m_formats[m_nPosition++];
    if (pnFetched) *pnFetched = int32_t(nCopied) - int32_t(nCount - nCopied);
    return S_OK;
}

HRESULT CEnumFormatEtc::Skip(uint32_t nCount) {
    if (uint64_t(m_nPosition) + nCount >= m_formats.size()) return S_FALSE;
    m_nPosition += nCount;
    return S_OK;
}

HRESULT CEnumFormatEtc::Reset() {
    m_nPosition = 0;
    return S_OK;
}

HRESULT CEnumFormatEtc::Clone(CEnumFormatEtc** ppClone) {
    if (!ppClone) return S_FALSE;
    *ppClone = new (std::nothrow) CEnumFormatEtc(m_formats, m_nPosition);
    if (!*ppClone) return E_OUTOFMEMORY;
    (*ppClone)->AddRef();
    return S_OK;
}

// ---- the data object ----

CImpIDataObject::CImpIDataObject() = default;

CImpIDataObject::~CImpIDataObject() {
    if (m_nRefs != 0) DebugLogText("Deleting CImpIDataObject too early\n");
}

HRESULT CImpIDataObject::QueryInterface(EDragInterface iid, void** ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (iid != EDragInterface::Unknown && iid != EDragInterface::DataObject) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
}

uint32_t CImpIDataObject::AddRef() { return ++m_nRefs; }

uint32_t CImpIDataObject::Release() {
    const uint32_t n = --m_nRefs;
    if (n == 0) delete this;
    return n;
}

HRESULT CImpIDataObject::GetData(const FORMATETC* pFormat, STGMEDIUM* pMedium) {
    if (!pFormat || !pMedium) return E_INVALIDARG;
    // Cleared first, so that a failed request leaves no block from an earlier one in the caller's
    // medium.
    pMedium->hGlobal.reset();
    const uint16_t cfIdList = RegisterClipboardFormat(kShellIdListFormat);
    for (size_t i = 0; i < m_nFormats; ++i) {
        const FORMATETC& stored = m_formats[i];
        // Medium type and aspect must be equal here, not merely share a bit as in QueryGetData, so
        // a yes there does not promise data here.
        if (stored.tymed != pFormat->tymed || stored.dwAspect != pFormat->dwAspect ||
            stored.cfFormat != pFormat->cfFormat)
            continue;
        pMedium->tymed = m_media[i].tymed;
        std::vector<uint8_t> block;
        if (pFormat->cfFormat == cfIdList)
            block = BuildShellIdList(g_strDragFile);
        else if (pFormat->cfFormat == CF_HDROP)
            block = BuildFileList(g_strDragFile);
        // A path that cannot be expressed leaves hGlobal null while the result is still S_OK;
        // callers have to check both, as DoDragDrop does.
        if (!block.empty()) pMedium->hGlobal = std::make_shared<std::vector<uint8_t>>(std::move(block));
        return S_OK;
    }
    return DV_E_FORMATETC;
}

HRESULT CImpIDataObject::GetDataHere(const FORMATETC* pFormat, STGMEDIUM* pMedium) {
    return pFormat && pMedium ? E_NOTIMPL : E_INVALIDARG;
}

// The clipboard format is not compared: any stored medium type that fits answers.
HRESULT CImpIDataObject::QueryGetData(const FORMATETC* pFormat) {
    if (!pFormat) return S_FALSE;
    if (!(pFormat->dwAspect & DVASPECT_CONTENT)) return DV_E_DVASPECT;
    for (size_t i = 0; i < m_nFormats; ++i)
        if (pFormat->tymed & m_formats[i].tymed) return S_OK;
    return DV_E_TYMED;
}

HRESULT CImpIDataObject::GetCanonicalFormatEtc(const FORMATETC*, FORMATETC*) {
    return DATA_S_SAMEFORMATETC;
}

HRESULT CImpIDataObject::SetData(const FORMATETC* pFormat, const STGMEDIUM* pMedium,
                                 bool bRelease) {
    // The object accepts a medium only when it is handed over for good, and this is tested before
    // the pointers.
    if (!bRelease) return E_FAIL;
    if (!pFormat || !pMedium) return E_INVALIDARG;
    // There is one slot per clipboard format: setting a known format again replaces its entry,
    // even when all five slots are taken, and only a new format can run out of room.
    size_t nAt = 0;
    while (nAt < m_nFormats && m_formats[nAt].cfFormat != pFormat->cfFormat) ++nAt;
    if (nAt == m_nFormats) {
        if (m_nFormats == kDataObjectFormats) return E_OUTOFMEMORY;
        ++m_nFormats;
    }
    m_formats[nAt] = *pFormat;
    m_media[nAt] = *pMedium;
    return S_OK;
}

HRESULT CImpIDataObject::EnumFormatEtc(uint32_t nDirection, CEnumFormatEtc** ppEnum) {
    // Only the formats that can be fetched are listed; the other direction is referred to the
    // registry by its result code.
    if (nDirection != DATADIR_GET) return OLE_S_USEREG;
    if (!ppEnum) return E_INVALIDARG;
    *ppEnum = new CEnumFormatEtc(
        std::vector<FORMATETC>(m_formats.begin(), m_formats.begin() + long(m_nFormats)));
    (*ppEnum)->AddRef();
    return S_OK;
}

HRESULT CImpIDataObject::DAdvise() { return E_NOTIMPL; }
HRESULT CImpIDataObject::DUnadvise() { return E_NOTIMPL; }
HRESULT CImpIDataObject::EnumDAdvise() { return OLE_E_ADVISENOTSUPPORTED; }

// ---- the drop source ----

CImpIDropSource::~CImpIDropSource() {
    if (m_nRefs != 0) DebugLogText("Deleting CImpIDropSource too early\n");
}

HRESULT CImpIDropSource::QueryInterface(EDragInterface iid, void** ppv) {
    if (!ppv) return E_INVALIDARG;
    *ppv = nullptr;
    if (iid != EDragInterface::Unknown && iid != EDragInterface::DropSource) return E_NOINTERFACE;
    *ppv = this;
    AddRef();
    return S_OK;
}

uint32_t CImpIDropSource::AddRef() { return ++m_nRefs; }

uint32_t CImpIDropSource::Release() {
    const uint32_t n = --m_nRefs;
    if (n == 0) delete this;
    return n;
}

HRESULT CImpIDropSource::QueryContinueDrag(bool bEscapePressed, uint32_t nKeyState) {
    // Escape is tested before the button, so pressing it while letting go cancels instead of
    // dropping.
    if (bEscapePressed) return DRAGDROP_S_CANCEL;
    if (!(nKeyState & MK_LBUTTON)) return DRAGDROP_S_DROP;
    return S_OK;
}

HRESULT CImpIDropSource::GiveFeedback(uint32_t) { return DRAGDROP_S_USEDEFAULTCURSORS; }
