#pragma once

// The thing handed to another program by the desktop's drag and drop, as the data object, its
// format enumerator and the drop source keep their rules: which formats are stored, which
// requests they answer, and the bytes each format hands out. Display-free: the desktop's drag
// (XDND through wxDropSource) asks these objects, and tests ask them directly.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using HRESULT = int32_t;

// The platform's result codes and flags, kept apart: other modules name some of them too.
namespace dragole {
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = int32_t(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = int32_t(0x80004002u);
inline constexpr HRESULT E_FAIL = int32_t(0x80004005u);
inline constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = int32_t(0x80070057u);
inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = int32_t(0x80040003u);
inline constexpr HRESULT DV_E_FORMATETC = int32_t(0x80040064u);
inline constexpr HRESULT DV_E_TYMED = int32_t(0x80040069u);
inline constexpr HRESULT DV_E_DVASPECT = int32_t(0x8004006Bu);
inline constexpr HRESULT OLE_S_USEREG = 0x00040000;
inline constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
inline constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
inline constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
inline constexpr HRESULT DATA_S_SAMEFORMATETC = 0x00040130;

inline constexpr uint32_t DVASPECT_CONTENT = 1;
inline constexpr uint32_t TYMED_HGLOBAL = 1;
inline constexpr uint32_t DATADIR_GET = 1;
inline constexpr uint32_t DATADIR_SET = 2;
inline constexpr uint32_t MK_LBUTTON = 1;
// The desktop's dropped-files list.
inline constexpr uint16_t CF_HDROP = 15;
inline constexpr const char* kShellIdListFormat = "Shell IDList Array";
// The longest path the file list carries.
inline constexpr size_t kDragMaxPath = 260;
inline constexpr size_t kDataObjectFormats = 5;
}  // namespace dragole

// The interfaces a QueryInterface may ask for.
enum class EDragInterface { Unknown, DataObject, EnumFormatEtc, DropSource, Other };

// A clipboard format registered by name: the same name gives the same number, from 0xC000.
uint16_t RegisterClipboardFormat(const std::string& strName);

struct FORMATETC {
    uint16_t cfFormat = 0;
    bool bTargetDevice = false;  // a target device is never described here
    uint32_t dwAspect = 0;
    int32_t lindex = -1;
    uint32_t tymed = 0;
    bool operator==(const FORMATETC&) const = default;
};

// A global memory block of the desktop's clipboard.
using HGLOBAL = std::shared_ptr<std::vector<uint8_t>>;

struct STGMEDIUM {
    uint32_t tymed = 0;
    HGLOBAL hGlobal;
    bool bReleaseInterface = false;
};


class CEnumFormatEtc {
public:
    explicit CEnumFormatEtc(std::vector<FORMATETC> formats, uint32_t nPosition = 0);
    ~CEnumFormatEtc();
    CEnumFormatEtc(const CEnumFormatEtc&) = delete;
    CEnumFormatEtc& operator=(const CEnumFormatEtc&) = delete;

    HRESULT QueryInterface(EDragInterface iid, void** ppv);
    uint32_t AddRef();
    uint32_t Release();
    // pnFetched receives the number copied less the count still asked for (0 when all came).
    HRESULT Next(uint32_t nCount, FORMATETC* pFormats, int32_t* pnFetched);
    HRESULT Skip(uint32_t nCount);
    HRESULT Reset();
    HRESULT Clone(CEnumFormatEtc** ppClone);

    uint32_t RefCount() const { return m_nRefs; }

private:
    uint32_t m_nRefs = 0;
    uint32_t m_nPosition = 0;
    std::vector<FORMATETC> m_formats;
};

class CImpIDataObject {
public:
    CImpIDataObject();
    ~CImpIDataObject();
    CImpIDataObject(const CImpIDataObject&) = delete;
    CImpIDataObject& operator=(const CImpIDataObject&) = delete;

    HRESULT QueryInterface(EDragInterface iid, void** ppv);
    uint32_t AddRef();
    uint32_t Release();
    HRESULT GetData(const FORMATETC* pFormat, STGMEDIUM* pMedium);
    HRESULT GetDataHere(const FORMATETC* pFormat, STGMEDIUM* pMedium);
    HRESULT QueryGetData(const FORMATETC* pFormat);
    HRESULT GetCanonicalFormatEtc(const FORMATETC* pIn, FORMATETC* pOut);
    HRESULT SetData(const FORMATETC* pFormat, const STGMEDIUM* pMedium, bool bRelease);
    HRESULT EnumFormatEtc(uint32_t nDirection, CEnumFormatEtc** ppEnum);
    HRESULT DAdvise();
    HRESULT DUnadvise();
    HRESULT EnumDAdvise();

    uint32_t RefCount() const { return m_nRefs; }
    size_t FormatCount() const { return m_nFormats; }
    const FORMATETC& Format(size_t n) const { return m_formats[n]; }

private:
    uint32_t m_nRefs = 1;
    size_t m_nFormats = 0;
    std::array<FORMATETC, dragole::kDataObjectFormats> m_formats{};
    std::array<STGMEDIUM, dragole::kDataObjectFormats> m_media{};
};

class CImpIDropSource {
public:
    CImpIDropSource() = default;
    ~CImpIDropSource();
    CImpIDropSource(const CImpIDropSource&) = delete;
    CImpIDropSource& operator=(const CImpIDropSource&) = delete;

    HRESULT QueryInterface(EDragInterface iid, void** ppv);
    uint32_t AddRef();
    uint32_t Release();
    HRESULT QueryContinueDrag(bool bEscapePressed, uint32_t nKeyState);
    HRESULT GiveFeedback(uint32_t nEffect);

    uint32_t RefCount() const { return m_nRefs; }

private:
    uint32_t m_nRefs = 0;
};

// The file whose thing the data object hands out: set at each desktop drag and kept after it.
void SetCurrentDragFile(const std::string& strPath);
const std::string& CurrentDragFile();

// The blocks of one file: the desktop's file list (20-byte header, the path of at most 260
// characters, NUL, NUL; a longer path gives none) and the shell item list (count 1, two offsets, the folder's items and
// the name's item, each list ended by a 0 size). Empty when the path cannot be expressed.
std::vector<uint8_t> BuildFileList(const std::string& strPath);
std::vector<uint8_t> BuildShellIdList(const std::string& strPath);
// The first path of a file list; empty when the block holds none.
std::string FileListPath(const std::vector<uint8_t>& block);
