/*
 * Lets scripts hold COM objects and read, set and call their members by name through IDispatch. A
 * COM value carries a cell with the object's address and the atom of its class id; that atom finds
 * a record, shared by the values of the class, which caches the object's name and its member ids.
 * An access checks its arguments, turns the member symbol into a DISPID, converts the values to
 * VARIANTs, invokes, then converts the result back or raises a run-time error. The records sit
 * behind one spin lock, and ComDispatchInit has to run before scripts can call these functions by
 * name.
 */
#include "script/sysfuncs/host/ComDispatch.h"

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/sync/SpinLock.h"
#include "base/ports/ScriptPort.h"
#include "platform/text/Text1252.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimMethod.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/strings/GuidSysfuncs.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

using platform::DISPID;
using platform::HRESULT;
using platform::IDispatch;
using platform::VARIANT;

namespace {

constexpr const char* kSource = "ComDispatch.cpp";

// The conversion buffers of texts, terminator included.
constexpr size_t kToWideUnits = 4000;
// Texts coming back from COM are cut to 3999 bytes without a report, since one place is kept for
// the terminator.
constexpr size_t kToAnsiBytes = 4000;
// A member name past 255 units is cut before the object is asked for it.
constexpr size_t kMemberNameUnits = 256;
constexpr size_t kNameBytes = 64;
constexpr size_t kPathUnits = 260;
constexpr size_t kInvokeErrorSize = 512;
constexpr size_t kNotFoundSize = 128;
// Arguments beyond this place in a failed call are not named in the report.
constexpr uint32_t kNamedArgLimit = 16;

// Guards the records and every member map; held across GetIDsOfNames, never across Invoke. Not
// re-entrant.
SpinMutex g_comLock;

// Holds g_comLock for a scope, so early returns and exceptions release it too. Code inside the
// scope must not call a function that takes the guard itself, such as ComDispatchRecordAt, or the
// thread waits on itself.
class CComLockGuard {
public:
    explicit CComLockGuard(uint32_t nLine) { LockMutex(g_comLock, kSource, nLine); }
    ~CComLockGuard() { UnlockMutex(g_comLock); }
    // A copy would unlock the mutex a second time.
    CComLockGuard(const CComLockGuard&) = delete;
    CComLockGuard& operator=(const CComLockGuard&) = delete;
};

// Keyed by the atom of the class id's brace text. The 16 raw bytes would not do as a name:
// atoms compare without regard to case, which would fold distinct class ids together.
std::unordered_map<uint32_t, std::unique_ptr<ComDispatchRecord>>& Records() {
    // Built on first use, so it does not depend on the order of static initialisation. Callers
    // hold g_comLock while they touch the map. The records sit behind unique_ptr, so a record's
    // address stays valid when the map grows.
    static std::unordered_map<uint32_t, std::unique_ptr<ComDispatchRecord>> records;
    return records;
}

// Gives a borrowed pointer without adding a reference. The result is null for a value of another
// type, for one without a cell, and for a cell holding zero, which is how SfComRelease leaves it.
IDispatch* ObjectOf(const CPoly& com) {
    if (com.m_nTag != kPolyCom || !com.ComCell()) return nullptr;
    return reinterpret_cast<IDispatch*>(uintptr_t(*com.ComCell()));
}

std::string AtomName(uint32_t nAtom) {
    const char* pszText = Symbols.TextOrNull(nAtom);
    return pszText ? pszText : "";
}

// Converts and cuts to nUnits - 1 units, so a limit of 256 lets 255 through. nUnits must be at
// least 1, or the subtraction wraps and nothing is cut.
std::u16string ToWide(std::string_view text, size_t nUnits) {
    std::u16string wide = platform::AnsiToUtf16(text);
    if (wide.size() > nUnits - 1) wide.resize(nUnits - 1);
    return wide;
}

std::string ToAnsi(std::u16string_view wide, size_t nBytes) {
    std::string text = platform::Utf16ToAnsi(wide);
    if (text.size() > nBytes - 1) text.resize(nBytes - 1);
    return text;
}

// Returns null for a code without an entry; ComInvokeError then leaves the description out and the
// hexadecimal code has to speak for itself.
const char* DispErrorText(HRESULT hr) {
    struct Entry {
        uint32_t nCode;
        const char* pszText;
    };
    static constexpr Entry kTexts[] = {
        {0x80020001u, "Interface identifier not IID_NULL"},
        {0x80020003u, "Member invalid for this operation"},
        {0x80020004u, "Parameter DISPID does not correspond to parameter on the method"},
        {0x80020005u, "Argument could not be coerced"},
        {0x80020007u, "Named arguments not supported by this COM"},
        {0x80020008u, "An invalid parameter was passed"},
        {0x80020009u, "COM exception"},
        {0x8002000Au, "Argument coercion overflow"},
        {0x8002000Cu, "LCID for string argument not recognized"},
        {0x8002000Eu, "Invalid parameter count"},
        {0x8002000Fu, "Required parameter was omitted"},
    };
    for (const Entry& entry : kTexts)
        if (entry.nCode == uint32_t(hr)) return entry.pszText;
    return nullptr;
}

// Serves both interface classes that ComDispatchInit registers, so any class atom other than
// IDispatch reads as IUnknown.
int DescribeInterface(const CPoly&, uint32_t nClassAtom, char* pszBuf, size_t nSize) {
    BufPrintFL(pszBuf, nSize, "%s", nClassAtom == kAtomIDispatch ? "IDispatch" : "IUnknown");
    return 1;
}

// The object of a usable COM value and a SYMBOL member name, or null after the argument-type
// report.
IDispatch* MemberTarget(SysfuncHandler pHandler, const CPoly* pArgs, uint32_t nArgs) {
    // Both argument places are read without a count check, so callers make sure there are at least
    // two.
    IDispatch* pObject = ObjectOf(pArgs[0]);
    if (pObject && pArgs[1].m_nTag == kPolySymbol) return pObject;
    SysfuncArgTypeError(pHandler, pArgs, nArgs);
    return nullptr;
}

// Takes over the VARIANT of a successful Invoke. The conversion must come before Clear, because it
// reads the text or pointer still held there; a type without a script form gives nil.
CPoly ResultOf(RuntimeThread& thread, VARIANT& result) {
    CPoly value;
    if (!VariantToPoly(thread, result, value)) value = {};
    result.Clear();
    return value;
}

// Reads a property with no arguments. The object is not tested for null here, so callers go
// through MemberTarget first.
CPoly ComGetMember(RuntimeThread& thread, const CPoly& com, uint32_t nMember,
                   SysfuncHandler pHandler) {
    IDispatch* pObject = ObjectOf(com);
    DISPID id = ComGetIDsOfNames(com, nMember);
    if (id == -1) {
        ComMemberNotFound(com, nMember);
        return {};
    }
    VARIANT result;
    platform::DISPPARAMS params;
    HRESULT hr = pObject->Invoke(id, platform::LOCALE_SYSTEM_DEFAULT, platform::DISPATCH_PROPERTYGET,
                                 params, &result, nullptr, nullptr);
    // Failure HRESULTs are negative; success codes other than zero still deliver their result. No
    // argument was passed, so the report gets none to name.
    if (hr < 0) {
        ComInvokeError(com, pHandler, nMember, hr, platform::kArgErrNone, nullptr, 0, nullptr);
        return {};
    }
    return ResultOf(thread, result);
}

// Sets a property by value. As in ComGetMember, the caller has already checked the object.
void ComPutMember(const CPoly& com, uint32_t nMember, const CPoly& value, SysfuncHandler pHandler) {
    IDispatch* pObject = ObjectOf(com);
    DISPID id = ComGetIDsOfNames(com, nMember);
    if (id == -1) {
        ComMemberNotFound(com, nMember);
        return;
    }
    VARIANT argument;
    // A value without a VARIANT form is passed on as an empty VARIANT, since the return value is
    // not looked at.
    PolyToVariant(value, argument);
    // IDispatch expects the new value of a property put to be a named argument with this id, even
    // though it is the only argument.
    static constexpr DISPID kNamed[] = {platform::DISPID_PROPERTYPUT};
    platform::DISPPARAMS params{std::span<VARIANT>(&argument, 1), kNamed};
    HRESULT hr = pObject->Invoke(id, platform::LOCALE_SYSTEM_DEFAULT, platform::DISPATCH_PROPERTYPUT,
                                 params, nullptr, nullptr, nullptr);
    argument.Clear();
    // The argument index 0 with a count of 1 makes the report name the value as argument 1. It is
    // described from the script value, so clearing the VARIANT first loses nothing.
    if (hr < 0) ComInvokeError(com, pHandler, nMember, hr, 0, &value, 1, nullptr);
}

CPoly SfCom(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    SysfuncRestrictedCallArgs(SfCom, pArgs[0]);
    return CPoly::Com(DynAllocCell(thread), 0);
}

CPoly SfComGetActive(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    SysfuncRestrictedCallArgs(SfComGetActive, pArgs[0]);
    return CPoly::Com(DynAllocCell(thread), 0);
}

// The cell is zeroed before Release, so code that runs during the release already finds no object
// there. A second ComRelease on the same cell ends in the argument-type report instead of a second
// Release.
CPoly SfComRelease(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    IDispatch* pObject = ObjectOf(pArgs[0]);
    if (!pObject) {
        SysfuncArgTypeError(SfComRelease, pArgs, nArgs);
        return {};
    }
    *pArgs[0].ComCell() = 0;
    pObject->Release();
    return {};
}

// Finds the class id belonging to a file and gives its ProgID. Apart from a refused path, each
// failure yields the empty string value, so scripts test the result and not an error.
CPoly SfComProgIDFile(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyString) return sysfuncs::EmptyStringValue();
    std::string strPath(sysfuncs::TextOf(pArgs[0]));
    // Refused paths raise the script error here.
    std::filesystem::path hostPath = CheckPathAccess(strPath.c_str());
    // Too long a path is turned down, not cut, as a shortened path could name another file. The
    // ProgID below is cut to 259 bytes instead.
    if (strPath.size() > kPathUnits - 1) return sysfuncs::EmptyStringValue();
    std::optional<platform::GUID> clsid = platform::GetClassFile(hostPath.string());
    if (!clsid) return sysfuncs::EmptyStringValue();
    std::optional<std::string> progId = platform::ProgIDFromCLSID(*clsid);
    if (!progId) return sysfuncs::EmptyStringValue();
    std::string strProgId = *progId;
    if (strProgId.size() > kPathUnits - 1) strProgId.resize(kPathUnits - 1);
    return sysfuncs::NewStringValue(thread, strProgId);
}

}  // namespace

// Finds or creates the record of a class. The index goes out even when it is 0, the case where the
// dictionary gave no atom and no record is made.
ComDispatchRecord* ComDispatchRecordFor(const platform::GUID& clsid, uint32_t* pnIndex) {
    uint32_t nIndex = Symbols.Add(platform::GuidToText(clsid).c_str());
    if (pnIndex) *pnIndex = nIndex;
    if (nIndex == 0) return nullptr;
    CComLockGuard guard(__LINE__);
    // The lookup adds an empty slot for a new class. It is filled under the same lock, so other
    // threads do not meet a null record.
    std::unique_ptr<ComDispatchRecord>& pRecord = Records()[nIndex];
    if (!pRecord) pRecord = std::make_unique<ComDispatchRecord>();
    return pRecord.get();
}

// Looks up without creating. Index 0 stands for no class and has no record. The lock is taken
// here, so callers must not hold it.
ComDispatchRecord* ComDispatchRecordAt(uint32_t nIndex) {
    if (nIndex == 0) return nullptr;
    CComLockGuard guard(__LINE__);
    auto it = Records().find(nIndex);
    return it == Records().end() ? nullptr : it->second.get();
}

// Resolves the name on first use and keeps its atom in the record. It is the ProgID if there is
// one, else the class id's text, and "<unknown>" if the index atom does not parse as a GUID.
std::string ComObjectName(uint32_t nIndex) {
    ComDispatchRecord* pRecord = ComDispatchRecordAt(nIndex);
    if (!pRecord) return "";
    uint32_t nName = 0;
    {
        // The lock covers just the read, and is taken again for the write below, so the ProgID
        // lookup and the dictionary call run outside it. Two threads may both resolve the name;
        // the later one simply stores its own result.
        CComLockGuard guard(__LINE__);
        nName = pRecord->m_nNameAtom;
    }
    if (nName == 0) {
        std::string strName = "<unknown>";
        if (std::optional<platform::GUID> clsid = platform::GuidFromText(AtomName(nIndex))) {
            std::optional<std::string> progId = platform::ProgIDFromCLSID(*clsid);
            strName = progId ? *progId : platform::GuidToText(*clsid);
            if (strName.size() > kNameBytes - 1) strName.resize(kNameBytes - 1);
        }
        nName = Symbols.Add(strName.c_str());
        CComLockGuard guard(__LINE__);
        pRecord->m_nNameAtom = nName;
    }
    return AtomName(nName);
}

// Wraps an object in a script value that owns a reference of its own; the caller keeps the one it
// came with. For a null object no reference is taken and no cell is registered, but the value
// still carries its class index.
CPoly ComValueFor(RuntimeThread& thread, IDispatch* pObject, const platform::GUID& clsid) {
    uint32_t nIndex = 0;
    ComDispatchRecordFor(clsid, &nIndex);
    uint64_t* pCell = DynAllocCell(thread);
    if (pObject) {
        pObject->AddRef();
        *pCell = uint64_t(reinterpret_cast<uintptr_t>(pObject));
        DynRegisterComCell(thread, pCell);
    }
    return CPoly::Com(pCell, nIndex);
}

// Returns false, with the variant left empty, for a type that has no VARIANT form. An array counts
// as converted even if some of its elements were not.
bool PolyToVariant(const CPoly& value, VARIANT& variant) {
    variant.Clear();
    switch (value.m_nTag) {
        case kPolyBool:
            variant.vt = platform::VT_BOOL;
            // COM writes true as -1, with all bits set, so a script's 1 must not go over
            // unchanged.
            variant.lVal = value.IntValue() != 0 ? -1 : 0;
            return true;
        case kPolyInt:
            variant.vt = platform::VT_I4;
            variant.lVal = value.IntValue();
            return true;
        case kPolyReal:
            variant.vt = platform::VT_R8;
            variant.dblVal = value.RealValue();
            return true;
        case kPolySymbol: {
            const char* pszName = Symbols.TextOrNull(value.Atom());
            variant.vt = platform::VT_BSTR;
            // A symbol whose atom has no text is sent as "#".
            variant.bstrVal = ToWide(pszName ? pszName : "#", kToWideUnits);
            return true;
        }
        case kPolyString:
            variant.vt = platform::VT_BSTR;
            variant.bstrVal = ToWide(sysfuncs::TextOf(value), kToWideUnits);
            return true;
        case kPolyArray: {
            const ArrayHead* pHead = value.Head();
            // An array value without a head is sent as an array of zero elements.
            uint32_t nCount = pHead ? pHead->m_nCount : 0;
            variant.vt = platform::VT_ARRAY | platform::VT_VARIANT;
            variant.parray.resize(nCount);
            // An element without a variant form stays empty.
            for (uint32_t i = 0; i < nCount; ++i) PolyToVariant(pHead->m_pElements[i], variant.parray[i]);
            return true;
        }
        default:
            return false;
    }
}

// Leaves value untouched when it returns false, so the caller decides what an unsupported type
// becomes.
bool VariantToPoly(RuntimeThread& thread, const VARIANT& variant, CPoly& value) {
    if (variant.vt & platform::VT_BYREF) {
        // A by-reference variant is followed to the one it points at; a null reference fails here
        // before it is read.
        if (!variant.pvarRef) return false;
        return VariantToPoly(thread, *variant.pvarRef, value);
    }
    // Arrays are accepted but not converted: value keeps what it held, which is nil when the call
    // comes from ResultOf. The test has to precede the switch, whose cases match plain types
    // without the array flag.
    if (variant.vt & platform::VT_ARRAY) return true;
    switch (variant.vt) {
        case platform::VT_I2:
            // Takes the low 16 bits with their sign, so 0xFFFF becomes -1. The byte case below has
            // no sign, and 0xFF becomes 255.
            value = CPoly::Int(int16_t(variant.lVal));
            return true;
        case platform::VT_I4:
            value = CPoly::Int(variant.lVal);
            return true;
        case platform::VT_UI1:
            value = CPoly::Int(uint8_t(variant.lVal));
            return true;
        case platform::VT_R4:
            value = CPoly::Real(double(variant.fltVal));
            return true;
        case platform::VT_R8:
            value = CPoly::Real(variant.dblVal);
            return true;
        case platform::VT_CY:
            // Currency is a whole number of ten-thousandths: 12345 becomes 1.2345.
            value = CPoly::Real(double(variant.cyVal) * 0.0001);
            return true;
        // The offset is the 109205 days between the two starting dates times 864000000000. A date
        // of 0.5, noon on the first day, gives 9.4353552e16.
        case platform::VT_DATE:
            // Days since 30 December 1899 to the system's time value (100 ns since 1601).
            value = CPoly::Real(variant.dblVal * 864000000000.0 + 9.435312e16);
            return true;
        case platform::VT_BSTR:
            value = sysfuncs::NewStringValue(thread, ToAnsi(variant.bstrVal, kToAnsiBytes));
            return true;
        case platform::VT_BOOL:
            // Just -1 reads as true, the same value PolyToVariant writes.
            value = CPoly::Bool(variant.lVal == -1);
            return true;
        case platform::VT_DISPATCH:
        case platform::VT_UNKNOWN: {
            // No reference is taken: the handle only names the object.
            uint32_t nClass = variant.vt == platform::VT_DISPATCH ? kAtomIDispatch : kAtomIUnknown;
            value = NewPointer(nClass, std::shared_ptr<void>(variant.punkVal, [](void*) {}));
            return true;
        }
        default:
            return false;
    }
}

// Gives the member's DISPID, or -1 for no object or an unknown name. Ids are cached per class, so
// one object's answer serves the other values of that class. Failures are not cached and the
// object is asked again next time.
DISPID ComGetIDsOfNames(const CPoly& com, uint32_t nMember) {
    IDispatch* pObject = ObjectOf(com);
    if (!pObject) return -1;
    // This call takes the lock itself, so it must stay ahead of the guard below.
    ComDispatchRecord* pRecord = ComDispatchRecordAt(com.ComType());
    CComLockGuard guard(__LINE__);
    if (pRecord) {
        auto it = pRecord->m_members.find(nMember);
        if (it != pRecord->m_members.end()) return it->second;
    }
    DISPID id = -1;
    std::u16string name = ToWide(AtomName(nMember), kMemberNameUnits);
    // The lock is still held here, so an object's GetIDsOfNames must not come back into this
    // module on the same thread.
    if (pObject->GetIDsOfNames(name, platform::LOCALE_SYSTEM_DEFAULT, id) < 0) return -1;
    // A value whose class has no record works too, but its names are looked up on each access.
    if (pRecord) pRecord->m_members[nMember] = id;
    return id;
}

// Builds one message of up to three parts: the failed call with its code, the known text for that
// code, and the object's own description. Each part is appended at nLength within the space left.
// pExcepInfo may be null.
void ComInvokeError(const CPoly& com, SysfuncHandler pHandler, uint32_t nMember, HRESULT hr,
                    uint32_t nArgErr, const CPoly* pArgs, uint32_t nArgs,
                    const platform::EXCEPINFO* pExcepInfo) {
    std::string strObject = ComObjectName(com.ComType());
    std::string strMember = AtomName(nMember);
    const char* pszName = SysfuncName(pHandler);
    char text[kInvokeErrorSize];
    size_t nLength = 0;
    // The limit applies to the reversed index, so it counts from the last argument. Of 20
    // arguments, index 15 is named as number 5, while index 16, number 4, is not. kArgErrNone with
    // a count of zero also ends in the shorter message.
    if (nArgErr < kNamedArgLimit && nArgErr < nArgs) {
        // The variant array runs last argument first.
        uint32_t nNumber = nArgs - nArgErr;
        const CPoly& arg = pArgs[nNumber - 1];
        // A string argument appears just as the word STRING, so its contents stay out of the
        // report.
        std::string strArg = arg.m_nTag == kPolyString ? "STRING" : arg.AsText();
        nLength = size_t(BufPrintFL(text, sizeof text, "%s() Com(%s).%s failed [%d: %s](0x%x):\n",
                                    pszName, strObject.c_str(), strMember.c_str(), int(nNumber),
                                    strArg.c_str(), unsigned(hr)));
    } else {
        nLength = size_t(BufPrintFL(text, sizeof text, "%s() Com(%s).%s failed (0x%x):\n", pszName,
                                    strObject.c_str(), strMember.c_str(), unsigned(hr)));
    }
    if (const char* pszDescription = DispErrorText(hr))
        nLength += size_t(BufPrintFL(text + nLength, sizeof text - nLength, "%s", pszDescription));
    if (pExcepInfo && !pExcepInfo->bstrDescription.empty() && nLength + 1 < sizeof text) {
        std::string strDescription = ToAnsi(pExcepInfo->bstrDescription, sizeof text);
        BufPrintFL(text + nLength, sizeof text - nLength, "\n%s", strDescription.c_str());
    }
    ScriptPort()->RunTimeError(text);
}

void ComMemberNotFound(const CPoly& com, uint32_t nMember) {
    std::string strObject = ComObjectName(com.ComType());
    char text[kNotFoundSize];
    BufPrintFL(text, sizeof text, "Com(%s).%s not found", strObject.c_str(),
               AtomName(nMember).c_str());
    ScriptPort()->RunTimeError(text);
}

CPoly SfComGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!MemberTarget(SfComGet, pArgs, nArgs)) return {};
    return ComGetMember(thread, pArgs[0], pArgs[1].Atom(), SfComGet);
}

CPoly SfComPut(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (!MemberTarget(SfComPut, pArgs, nArgs)) return {};
    ComPutMember(pArgs[0], pArgs[1].Atom(), pArgs[2], SfComPut);
    return {};
}

// Calls a method with whatever follows the object and the member symbol. Failures are reported and
// give nil.
CPoly SfComCall(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (nArgs < 2 || !MemberTarget(SfComCall, pArgs, nArgs)) {
        // MemberTarget has already reported its own failures; only the short argument list, which
        // it never saw, still needs a report.
        if (nArgs < 2) SysfuncArgTypeError(SfComCall, pArgs, nArgs);
        return {};
    }
    IDispatch* pObject = ObjectOf(pArgs[0]);
    uint32_t nMember = pArgs[1].Atom();
    DISPID id = ComGetIDsOfNames(pArgs[0], nMember);
    if (id == -1) {
        ComMemberNotFound(pArgs[0], nMember);
        return {};
    }
    const CPoly* pPassed = pArgs + 2;
    uint32_t nPassed = nArgs - 2;
    std::vector<VARIANT> arguments(nPassed);
    // IDispatch takes arguments last first, so for (a, b) slot 0 gets b and slot 1 gets a. A value
    // that cannot be converted leaves its slot empty, which keeps the others in place.
    for (uint32_t i = 0; i < nPassed; ++i) PolyToVariant(pPassed[i], arguments[nPassed - 1 - i]);
    platform::DISPPARAMS params{arguments, {}};
    VARIANT result;
    platform::EXCEPINFO excepInfo;
    uint32_t nArgErr = platform::kArgErrNone;
    HRESULT hr = pObject->Invoke(id, platform::LOCALE_SYSTEM_DEFAULT, platform::DISPATCH_METHOD,
                                 params, &result, &excepInfo, &nArgErr);
    arguments.clear();
    if (hr < 0) {
        // pPassed starts after the object and the member name, so the argument number in the
        // report counts from the first value handed to the method.
        ComInvokeError(pArgs[0], SfComCall, nMember, hr, nArgErr, pPassed, nPassed, &excepInfo);
        return {};
    }
    return ResultOf(thread, result);
}

std::span<SysfuncRecord> ComSysfuncTable() {
    constexpr uint32_t kAny = SYSFUNC_ANY;
    // Static, because the returned span refers to it after the function ends.
    static SysfuncRecord table[] = {
        SysfuncFixedRecord("GUIDStringCreate", SfGUIDStringCreate, 0, {}, kPolyString,
                           "() create GUID string"),
        SysfuncFixedRecord("GUIDString2Bin", SfGUIDString2Bin, 1, {kPolyString}, kPolyString,
                           "(sGUID) <sGUID> as binary string"),
        SysfuncRangeRecord("ComProgIDFile", SfComProgIDFile, 1, {kPolyString}, kPolyString,
                           CAP_QUERY, "(sFile)"),
        SysfuncRangeRecord("Com", SfCom, 1, {kPolyString, kPolyBool}, kPolyCom, CAP_QUERY,
                           "(sID, [bCLSID])"),
        SysfuncRangeRecord("ComGetActive", SfComGetActive, 1, {kPolyString, kPolyBool}, kPolyCom,
                           CAP_QUERY, "(sID, [bCLSID])"),
        SysfuncFixedRecord("ComRelease", SfComRelease, 1, {kPolyCom}, kPolyNil,
                           "(com) releases <com>"),
        [] {
            SysfuncRecord record =
                SysfuncRangeRecord("ComCall", SfComCall, 2, {kPolyCom, kPolySymbol},
                                   SYSFUNC_VARARGS | kAny, CAP_EXEC, "(com, symMethodName, ...)");
            // The type list covers just the object and the symbol; the maximum is lifted so that
            // any number of method arguments can follow.
            record.m_nMaxArgs = kSysfuncVariadic;
            return record;
        }(),
        SysfuncRangeRecord("ComGet", SfComGet, 2, {kPolyCom, kPolySymbol}, kAny, CAP_QUERY,
                           "(com, symName)"),
        [] {
            SysfuncRecord record = SysfuncRangeRecord("ComPut", SfComPut, 3, {kPolyCom, kPolySymbol},
                                                      kPolyNil, CAP_SYSTEM, "(com, symName, val)");
            // The value to store may be of any type and so is missing from the type list; the
            // maximum is set to 3 to let it in, equal to the minimum.
            record.m_nMaxArgs = 3;
            return record;
        }(),
    };
    return table;
}

int ComDispatchInit() {
    SysfuncRegisterTable(ComSysfuncTable());
    // These cover the two pointer classes VariantToPoly hands out.
    RegisterPtrDescriber({DescribeInterface, uint16_t(kAtomIDispatch)});
    RegisterPtrDescriber({DescribeInterface, uint16_t(kAtomIUnknown)});
    SetComCallHandler(SfComCall);
    return 1;
}

// Member read for callers outside the function table. It packs its arguments as a script call
// would, so a bad object gives the same report, under ComGet's name.
CPoly ComMemberGet(const CPoly& com, uint32_t nMember) {
    CPoly args[2] = {com, CPoly::Symbol(nMember)};
    if (!MemberTarget(SfComGet, args, 2)) return CPoly{};
    return ComGetMember(CurrentRuntimeThread(), com, nMember, SfComGet);
}

// The writing counterpart of ComMemberGet. A failed check is reported and nothing is stored.
void ComMemberPut(const CPoly& com, uint32_t nMember, const CPoly& value) {
    CPoly args[3] = {com, CPoly::Symbol(nMember), value};
    if (MemberTarget(SfComPut, args, 3)) ComPutMember(com, nMember, value, SfComPut);
}

// Takes the number a cell held. Zero is skipped, so a cell already emptied by SfComRelease is not
// released again.
void ComReleaseObject(uint64_t nObject) {
    if (nObject) reinterpret_cast<platform::IUnknown*>(uintptr_t(nObject))->Release();
}

// The records are keyed by atoms of the symbol dictionary, which ends after this module: a
// dictionary started afresh must not meet the member numbers of the old one's atoms.
int ComDispatchExit() {
    CComLockGuard guard(__LINE__);
    // Ends the records themselves, so pointers from ComDispatchRecordFor and ComDispatchRecordAt
    // must not be used afterwards. COM values that outlive this find no record: their names read
    // as empty and their member ids are no longer cached.
    Records().clear();
    return 1;
}
