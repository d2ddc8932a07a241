/*
 * Runs two script methods on a new instance of a class and sorts what the second returns into two
 * string lists. Both methods are looked up before anything runs, so a class that lacks either has
 * no script code run here. The stream reaches the script as a handle that lasts only for this
 * call. The result is first unpacked into local lists, and the caller's lists grow only after the
 * whole value has passed its checks.
 */
#include "script/compiler/SoulExport.h"

#include "base/errors/LogFile.h"
#include "base/sync/SpinLock.h"
#include "platform/process/HandleTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimMachine.h"

namespace {

using CSourceLockGuard = COwnerMutexGuard<RecordingOwnerSpinMutex>;

// Appends the STRINGs of the array; false at an element of another type (NIL skipped when
// bSkipNil).
bool TakeStrings(const CPoly& array, bool bSkipNil, std::vector<std::string>& out) {
    const ArrayHead* pHead = array.Head();
    for (uint32_t i = 0; i < pHead->m_nCount; ++i) {
        const CPoly& element = pHead->m_pElements[i];
        // The NIL test must come before the type test, which would refuse NIL: with bSkipNil, "a",
        // NIL, "b" gives two strings, without it false. After a false, out keeps what was taken
        // before the bad element.
        if (bSkipNil && element.m_nTag == kPolyNil) continue;
        if (element.m_nTag != kPolyString) return false;
        out.emplace_back(element.Chars(), element.Length());
    }
    return true;
}

// The handle of the stream for the call, freed when the call is over.
class CStreamHandle {
public:
    explicit CStreamHandle(std::shared_ptr<platform::CStream> pStream)
        : m_value(NewPointer(kAtomStream, std::move(pStream))) {}
    ~CStreamHandle() {
        // Without a pointer value no handle was made, so there is nothing to free.
        if (m_value.m_nTag == kPolyPointer) platform::HandleTable().Free(m_value.PtrValue());
    }
    // A copy would free the same handle a second time.
    CStreamHandle(const CStreamHandle&) = delete;
    CStreamHandle& operator=(const CStreamHandle&) = delete;
    const CPoly& Value() const { return m_value; }

private:
    CPoly m_value;
};

}  // namespace

int CreateSoulInstance(const std::string& strSuffix, std::shared_ptr<platform::CStream> pStream,
                       std::vector<std::string>& sounds, std::vector<std::string>& items) {
    // "Soul" takes 4 bytes and the terminating null 1, which leaves 59 of the 64.
    if (strSuffix.size() > kMaxSoulSuffix) {
        DebugLogF("CreateSoulInstance: suffix '%s' too long\n", strSuffix.c_str());
        return 0;
    }
    if (!pStream) return 0;
    CScriptClass* pClass = ClassTable.GetClass(Symbols.Add(("Soul" + strSuffix).c_str()));
    if (!pClass) return 0;
    const CCell* pInit = nullptr;
    const CCell* pExport = nullptr;
    {
        // The scope covers the two lookups only, so the script calls below run without this guard.
        CSourceLockGuard lock(SourceLock());
        pInit = pClass->GetMethod(Symbols.Add("Init"));
        pExport = pClass->GetMethod(Symbols.Add("Export"));
    }
    if (!pInit || !pExport) return 0;

    RuntimeThread& thread = CurrentRuntimeThread();
    CPolyRoot self(thread, NewInstance(thread, *pClass));
    CPolyRoot result(thread, CPoly{});
    SimCallMethod(pInit, *result, 0, &*self, thread);
    CStreamHandle stream(std::move(pStream));
    if (stream.Value().m_nTag != kPolyPointer) return 0;
    // The instance goes first and is not counted: two values are passed with a count of 1, as Init
    // gets the instance alone with a count of 0.
    const CPoly args[2] = {*self, stream.Value()};
    // A call that ended in an error returned nothing to take.
    if (!SimCallMethod(pExport, *result, 1, args, thread)) return 0;

    const CPoly& value = *result;
    if (value.m_nTag == kPolyNil) return 1;
    if (value.m_nTag != kPolyArray) return 0;
    std::vector<std::string> newSounds, newItems;
    const ArrayHead* pHead = value.Head();
    // The first element decides the shape. An empty ARRAY takes the else branch and succeeds with
    // no names; elements after the second ARRAY are ignored.
    if (pHead->m_nCount > 0 && pHead->m_pElements[0].m_nTag == kPolyArray) {
        if (pHead->m_nCount < 2 || pHead->m_pElements[1].m_nTag != kPolyArray) return 0;
        if (!TakeStrings(pHead->m_pElements[1], true, newItems) ||
            !TakeStrings(pHead->m_pElements[0], false, newSounds))
            return 0;
    } else if (!TakeStrings(value, false, newSounds)) {
        return 0;
    }
    sounds.insert(sounds.end(), newSounds.begin(), newSounds.end());
    items.insert(items.end(), newItems.begin(), newItems.end());
    return 1;
}
