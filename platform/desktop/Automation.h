#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crypto/Guid.h"

// Automation objects of the program itself: a small dispatch interface (members found by name,
// called by number with an array of variants), the variant with the types scripts convert, and
// the in-process registry of automation classes by class id and ProgID. There is no system-wide
// object broker: a class that nobody registered is unknown, as an unregistered class is.
namespace platform {

using HRESULT = int32_t;
using DISPID = int32_t;

inline constexpr HRESULT kDispOk = 0;  // success
inline constexpr HRESULT E_NOTIMPL = int32_t(0x80004001u);
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = int32_t(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = int32_t(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = int32_t(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = int32_t(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = int32_t(0x80020006u);
inline constexpr HRESULT DISP_E_NONAMEDARGS = int32_t(0x80020007u);
inline constexpr HRESULT DISP_E_BADVARTYPE = int32_t(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = int32_t(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = int32_t(0x8002000Au);
inline constexpr HRESULT DISP_E_UNKNOWNLCID = int32_t(0x8002000Cu);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = int32_t(0x8002000Eu);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = int32_t(0x8002000Fu);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = int32_t(0x80040154u);

inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr uint32_t LOCALE_SYSTEM_DEFAULT = 0x800;

enum EInvokeKind : uint16_t {
    DISPATCH_METHOD = 1,
    DISPATCH_PROPERTYGET = 2,
    DISPATCH_PROPERTYPUT = 4,
};

using VARTYPE = uint16_t;
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

// Reference-counted objects: the creator holds the first reference.
class IUnknown {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// A value of the dispatch interface. Only the fields of its type are meaningful. A variant owns
// one reference to the object it holds; VT_BYREF refers to another variant it does not own.
struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    int32_t lVal = 0;    // VT_I2 (sign-extended), VT_I4, VT_UI1, VT_BOOL (-1 true), VT_ERROR
    int64_t cyVal = 0;   // VT_CY: the currency in units of 1/10000
    float fltVal = 0.0f; // VT_R4
    double dblVal = 0.0; // VT_R8, VT_DATE (days since 30 December 1899)
    std::u16string bstrVal;
    std::vector<VARIANT> parray;  // VT_ARRAY: one dimension, lower bound 0
    IUnknown* punkVal = nullptr;  // VT_DISPATCH, VT_UNKNOWN
    const VARIANT* pvarRef = nullptr;

    VARIANT() = default;
    ~VARIANT() { Clear(); }
    VARIANT(const VARIANT& other);
    VARIANT(VARIANT&& other) noexcept;
    VARIANT& operator=(VARIANT other) noexcept;

    // Releases what it holds and becomes VT_EMPTY.
    void Clear();
    // Takes a new reference to the object (null gives a null object of that type).
    static VARIANT Object(VARTYPE vt, IUnknown* pObject);
};

// Arguments of a call, the last argument first; named arguments name their places.
struct DISPPARAMS {
    std::span<VARIANT> rgvarg;
    std::span<const DISPID> rgdispidNamedArgs;
};

struct EXCEPINFO {
    uint16_t wCode = 0;
    std::u16string bstrSource;
    std::u16string bstrDescription;
    HRESULT scode = kDispOk;
};

inline constexpr uint32_t kArgErrNone = 0xFFFFFFFFu;

class IDispatch : public IUnknown {
public:
    // The number of one member, found without regard to case; DISP_E_UNKNOWNNAME for none.
    virtual HRESULT GetIDsOfNames(std::u16string_view name, uint32_t nLocale, DISPID& id) = 0;
    // pResult, pExcepInfo and puArgErr may be null. On DISP_E_TYPEMISMATCH and
    // DISP_E_PARAMNOTFOUND *puArgErr holds the failing argument's place in rgvarg.
    virtual HRESULT Invoke(DISPID id, uint32_t nLocale, uint16_t wFlags, DISPPARAMS& params,
                           VARIANT* pResult, EXCEPINFO* pExcepInfo, uint32_t* puArgErr) = 0;
};

// The registry. A factory gives a new object with one reference for its caller.
using AutomationFactory = std::function<IDispatch*()>;
// Registers (or replaces) a class; the ProgID may be empty.
void RegisterAutomationClass(const GUID& clsid, std::string_view progId, AutomationFactory factory);
void UnregisterAutomationClass(const GUID& clsid);
std::optional<std::string> ProgIDFromCLSID(const GUID& clsid);
// Found without regard to case.
std::optional<GUID> CLSIDFromProgID(std::string_view progId);
// A new object of a registered class, or null.
IDispatch* CreateAutomationObject(const GUID& clsid);
// The class id stored in the root of a compound file (a host path in UTF-8), or nothing when the
// file is no compound file or cannot be read.
std::optional<GUID> GetClassFile(const std::string& strPath);

}  // namespace platform
