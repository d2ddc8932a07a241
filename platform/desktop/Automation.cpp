/*
 * Implements the variant's ownership rules and the process-wide registry of automation classes. A
 * variant counts one reference for the object it holds: copying adds one, moving hands it over and
 * Clear gives it back. The registry maps class ids to a ProgID and a factory under one mutex, and
 * CreateAutomationObject runs the factory found there. GetClassFile reads a class id from a
 * compound file without consulting the registry.
 */
#include "platform/desktop/Automation.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/storage/CompoundFile.h"
#include "platform/text/Text1252.h"

namespace platform {

VARIANT::VARIANT(const VARIANT& other)
    : vt(other.vt),
      lVal(other.lVal),
      cyVal(other.cyVal),
      fltVal(other.fltVal),
      dblVal(other.dblVal),
      bstrVal(other.bstrVal),
      parray(other.parray),
      punkVal(other.punkVal),
      pvarRef(other.pvarRef) {
    // The copied pointer is a second owner. Array elements are copied by this same constructor and
    // so take their own references.
    if (punkVal) punkVal->AddRef();
}

// The source becomes VT_EMPTY without its object, so its destructor releases nothing; its leftover
// numbers mean nothing under that type.
VARIANT::VARIANT(VARIANT&& other) noexcept
    : vt(std::exchange(other.vt, VT_EMPTY)),
      lVal(other.lVal),
      cyVal(other.cyVal),
      fltVal(other.fltVal),
      dblVal(other.dblVal),
      bstrVal(std::move(other.bstrVal)),
      parray(std::move(other.parray)),
      punkVal(std::exchange(other.punkVal, nullptr)),
      pvarRef(std::exchange(other.pvarRef, nullptr)) {}

// The argument is a separate value made before Clear runs, so assigning a variant to itself or
// from an element of its own array works.
VARIANT& VARIANT::operator=(VARIANT other) noexcept {
    Clear();
    vt = std::exchange(other.vt, VT_EMPTY);
    lVal = other.lVal;
    cyVal = other.cyVal;
    fltVal = other.fltVal;
    dblVal = other.dblVal;
    bstrVal = std::move(other.bstrVal);
    parray = std::move(other.parray);
    punkVal = std::exchange(other.punkVal, nullptr);
    pvarRef = std::exchange(other.pvarRef, nullptr);
    return *this;
}

void VARIANT::Clear() {
    // The pointer is emptied before Release, so code run by the object's destruction does not find
    // it here again.
    if (IUnknown* p = std::exchange(punkVal, nullptr)) p->Release();
    vt = VT_EMPTY;
    lVal = 0;
    cyVal = 0;
    fltVal = 0.0f;
    dblVal = 0.0;
    bstrVal.clear();
    parray.clear();
    pvarRef = nullptr;
}

VARIANT VARIANT::Object(VARTYPE vtObject, IUnknown* pObject) {
    VARIANT v;
    v.vt = vtObject;
    v.punkVal = pObject;
    // The caller keeps its own reference: an object just created with one reference has two now,
    // and the caller must still release its own.
    if (pObject) pObject->AddRef();
    return v;
}

namespace {

struct CAutomationClass {
    std::string m_strProgId;
    AutomationFactory m_factory;
};

struct CRegistry {
    std::mutex m_lock;
    // Keyed by the 16 bytes because GUID defines equality but no order, which the map needs.
    std::map<std::array<uint8_t, 16>, CAutomationClass> m_classes;
};

CRegistry& Registry() {
    // Built on first use, so classes can be registered even during static initialisation.
    static CRegistry registry;
    return registry;
}

}  // namespace

void RegisterAutomationClass(const GUID& clsid, std::string_view progId, AutomationFactory factory) {
    CRegistry& registry = Registry();
    std::lock_guard guard(registry.m_lock);
    registry.m_classes[clsid.ToBytes()] = {std::string(progId), std::move(factory)};
}

void UnregisterAutomationClass(const GUID& clsid) {
    CRegistry& registry = Registry();
    std::lock_guard guard(registry.m_lock);
    registry.m_classes.erase(clsid.ToBytes());
}

std::optional<std::string> ProgIDFromCLSID(const GUID& clsid) {
    CRegistry& registry = Registry();
    std::lock_guard guard(registry.m_lock);
    auto it = registry.m_classes.find(clsid.ToBytes());
    if (it == registry.m_classes.end() || it->second.m_strProgId.empty()) return {};
    return it->second.m_strProgId;
}

std::optional<GUID> CLSIDFromProgID(std::string_view progId) {
    CRegistry& registry = Registry();
    std::lock_guard guard(registry.m_lock);
    // A linear search in the order of the id bytes; if two classes share a ProgID, the lower id
    // wins. The empty test keeps an empty name from matching a class registered without one.
    for (const auto& [bytes, cls] : registry.m_classes)
        if (!progId.empty() && AnsiCompareNoCase(cls.m_strProgId, progId) == 0)
            return GUID::FromBytes(bytes);
    return {};
}

IDispatch* CreateAutomationObject(const GUID& clsid) {
    AutomationFactory factory;
    {
        CRegistry& registry = Registry();
        std::lock_guard guard(registry.m_lock);
        auto it = registry.m_classes.find(clsid.ToBytes());
        if (it == registry.m_classes.end()) return nullptr;
        // The factory is copied, so it stays valid even if another thread unregisters the class
        // before it runs.
        factory = it->second.m_factory;
    }
    // Outside the lock: a factory may look the registry up itself.
    return factory ? factory() : nullptr;
}

std::optional<GUID> GetClassFile(const std::string& strPath) {
    std::unique_ptr<CStorage> pRoot;
    if (StgFailed(CompoundFile::Open(strPath, STGM_READ | STGM_SHARE_DENY_WRITE, &pRoot)))
        return {};
    CStatStg stat;
    if (StgFailed(pRoot->Stat(&stat))) return {};
    return GUID::FromBytes(stat.clsid);
}

}  // namespace platform
