/*
 * Gives scripts their calls on the shared source store. A handler turns its argument slots into a
 * kind, a name and a class, fetches the store through TheAkasha() and answers a BOOL, a STRING or
 * an empty CPoly. The handlers for a single source convert their arguments first and then hold
 * SourceLock() across the store call. The store pointer can be null, and each handler that fetches
 * it tests it before use. SourceSysfuncTable() ties the script names, argument types and
 * capability bits to the handlers.
 */
#include "script/sysfuncs/machine/SourceSysfuncs.h"

#include <filesystem>
#include <memory>
#include <string>

#include "base/text/Format.h"
#include "base/errors/LogFile.h"
#include "base/sync/SpinLock.h"
#include "platform/storage/CompoundFile.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/SrcEdit.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace {

using CSourceLockGuard = COwnerMutexGuard<RecordingOwnerSpinMutex>;

constexpr uint32_t P = kPolyPointer;
constexpr uint32_t N = kPolySymbolString;
constexpr uint32_t Y = kPolySymbol;
constexpr uint32_t kNone = kPolyNil;
constexpr CPoly kFalse = CPoly::Bool(0);
// Bytes in the stack buffer for an error text; the size is handed to BufPrintFL along with the
// buffer.
constexpr size_t kErrorSize = 512;

CPoly BoolOf(bool b) { return CPoly::Bool(b ? 1 : 0); }

// A name argument: a SYMBOL's name, a STRING's text, "NIL" for an omitted one.
std::string NameOf(CPoly& value) {
    switch (value.m_nTag) {
        case kPolySymbol:
            return GetAtomText(value.Atom());
        case kPolyString:
            return std::string(value.Chars(), value.Length());
        case kPolyNil:
            // An omitted name and one really spelled NIL look the same from here on.
            return "NIL";
        default:
            // When TypeError returns, the caller carries on with an empty name, just as for an
            // empty STRING.
            value.TypeError(kPolySymbolString);
            return "";
    }
}

// A kind argument: its symbol (or a STRING naming one) through the keyword table; 0 otherwise.
uint32_t KindOf(const CPoly& value) {
    // Find is given only the text, so a STRING whose symbol is not in the table ends as a lookup
    // of whatever Find answers for a missing entry. A value that is neither STRING nor SYMBOL is
    // not reported here; it is looked up as atom 0.
    if (value.m_nTag == kPolyString)
        return Atom2SourceType(Symbols.Find(std::string(value.Chars(), value.Length()).c_str()));
    return Atom2SourceType(value.m_nTag == kPolySymbol ? value.Atom() : 0);
}

// The entity an argument list names: kind, name, and class (ON only, "NIL" when omitted).
struct CEntityArgs {
    // Handed to the store as it is, 0 included, so an unknown kind is answered by the store and
    // not rejected by the handlers.
    uint32_t m_nKind;
    std::string m_strName;
    std::string m_strClass;
};

// Reads three slots in a row, so the caller needs three valid ones from pArgs on, with NIL for an
// omitted class. Braced initialisers run left to right, so a bad name is reported before a bad
// class.
CEntityArgs EntityArgs(CPoly* pArgs) {
    return {KindOf(pArgs[0]), NameOf(pArgs[1]), NameOf(pArgs[2])};
}

CPoly SfRetrieveSource(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // The kind is also kept as text, because KindOf reduces it to a number and the error message
    // below has to show what the script wrote. NameOf also reports a kind of the wrong type, which
    // KindOf does not.
    const std::string strKind = NameOf(pArgs[0]);
    CEntityArgs e = EntityArgs(pArgs);
    CPoly text;
    bool bFound = false;
    {
        // The text lies in the shared work buffer: it is copied out before the lock goes.
        CSourceLockGuard lock(SourceLock());
        // The shared_ptr keeps the store alive during the call. Being declared after the lock, it
        // is released before the lock is.
        std::shared_ptr<CAkasha> pStore = TheAkasha();
        uint32_t nLength = 0;
        const char* pszText = pStore ? pStore->RetrieveSource(e.m_nKind, e.m_strName.c_str(),
                                                              e.m_strClass.c_str(), &nLength)
                                     : nullptr;
        // Null means there is no such source. An entity with empty text gives a non-null pointer
        // and length 0, which counts as found and returns an empty STRING.
        if (pszText) {
            text = sim::NewStringCopy(thread, pszText, nLength);
            bFound = true;
        }
    }
    // Reported outside the block above, so the lock is already released when RTError runs. Kind
    // "FUNCTION" and name "Foo" give: RetrieveSource(): Invalid FUNCTION 'Foo'. If RTError
    // returns, the script receives an empty STRING.
    if (!bFound) {
        char szText[kErrorSize];
        BufPrintFL(szText, sizeof szText, "RetrieveSource(): Invalid %s '%s'", strKind.c_str(),
                   e.m_strName.c_str());
        RTError(szText);
        return CPoly::String(EmptyString(), 0);
    }
    return text;
}

CPoly SfIsSource(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CEntityArgs e = EntityArgs(pArgs);
    CSourceLockGuard lock(SourceLock());
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore) return kFalse;
    // The store's IsSource takes the name as an atom, unlike the calls that take text, so the name
    // is put in the symbol table first. The class still goes as text.
    uint32_t nAtom = Symbols.Add(e.m_strName.c_str());
    return BoolOf(pStore->IsSource(e.m_nKind, nAtom, e.m_strClass.c_str()) != 0);
}

CPoly SfDeleteSource(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CEntityArgs e = EntityArgs(pArgs);
    CSourceLockGuard lock(SourceLock());
    // The script gets the same empty result whether or not a source was there; IsSource() can
    // answer that beforehand.
    if (std::shared_ptr<CAkasha> pStore = TheAkasha())
        pStore->DeleteSource(e.m_nKind, e.m_strName.c_str(), e.m_strClass.c_str());
    return {};
}

CPoly SfCopySource(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<platform::CStream> pStream = pArgs[0].PtrObject<platform::CStream>(kAtomStream);
    // Without a stream the answer is FALSE at once, and the remaining arguments are neither read
    // nor checked.
    if (!pStream) return kFalse;
    // Slot 0 holds the stream, so kind, name and class sit in slots 1 to 3 and bMethods in slot 4.
    CEntityArgs e = EntityArgs(pArgs + 1);
    // Stays false when slot 4 is omitted, and also after a reported type error if TypeError
    // returns.
    bool bMethods = false;
    if (pArgs[4].m_nTag == kPolyBool)
        bMethods = pArgs[4].IntValue() != 0;
    else if (pArgs[4].m_nTag != kPolyNil)
        pArgs[4].TypeError(kPolyBool);
    CSourceLockGuard lock(SourceLock());
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    // The comparison binds tighter than the &&, so a missing store gives FALSE without calling
    // CopySource.
    return BoolOf(pStore && pStore->CopySource(e.m_nKind, e.m_strName.c_str(), e.m_strClass.c_str(),
                                               *pStream, bMethods) != 0);
}

CPoly SfRaiseEditor(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Without a kind a new editor window is opened, and note, name, line and class are ignored.
    if (pArgs[1].m_nTag == kPolyNil) {
        if (!OpenNewSrcEditWindow()) DebugLogText("RaiseEditor(): no source editor\n");
        return {};
    }
    const uint32_t nKind = KindOf(pArgs[1]);
    // Name and class count only as SYMBOLs; a STRING or NIL becomes atom 0 without a report.
    const uint32_t nName = pArgs[2].m_nTag == kPolySymbol ? pArgs[2].Atom() : 0;
    const uint32_t nClass = pArgs[4].m_nTag == kPolySymbol ? pArgs[4].Atom() : 0;
    const int32_t nLine = pArgs[3].GetInt();
    const std::string strNote = pArgs[0].m_nTag == kPolyNil ? "" : pArgs[0].AsText();
    // A failed request goes to the debug log only; the script gets the same empty result either
    // way.
    if (!RequestSrcEdit(nKind, nName, nClass, nLine, strNote.c_str(), -1, -1))
        DebugLogF("RaiseEditor(): no source editor for %s '%s'\n", SourceTypeName(nKind),
                  GetAtomText(nName));
    return {};
}

CPoly SfSaveAllSources(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The export writes a file: the write guard, which also refuses program files.
    std::filesystem::path host = CheckWriteAccess(NameOf(pArgs[0]).c_str());
    // -1 stands for an omitted kind. A kind that is given but unknown becomes 0, so a misspelled
    // one is not mistaken for a request for all kinds.
    int32_t nKind = pArgs[1].m_nTag == kPolyNil ? -1 : int32_t(KindOf(pArgs[1]));
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    return BoolOf(pStore && ExportAllSourcesLocked(*pStore, host, nKind) != 0);
}

CPoly SfDeleteAllSources(RuntimeThread&, CPoly* pArgs, uint32_t) {
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore) return kFalse;
    // The kind is compared by atom, without KindOf, so a STRING is not accepted. Besides NIL only
    // the posture and template symbols delete anything; another value deletes nothing and answers
    // FALSE.
    const CPoly& kind = pArgs[0];
    if (kind.m_nTag == kPolyNil) return BoolOf(pStore->DeleteAllSources() != 0);
    if (kind.m_nTag == kPolySymbol && kind.Atom() == kAtomPosture)
        return BoolOf(pStore->DeleteAllPostures() != 0);
    if (kind.m_nTag == kPolySymbol && kind.Atom() == kAtomTemplate)
        return BoolOf(pStore->DeleteAllTemplates() != 0);
    return kFalse;
}

// Taking the member function as a template argument makes each instance a plain function with the
// handler signature, which a table row can store. The call goes through (*pStore).*Fn because
// shared_ptr has no ->* operator. Without a store nothing happens.
template <void (CAkasha::*Fn)()>
CPoly SfStoreCall(RuntimeThread&, CPoly*, uint32_t) {
    if (std::shared_ptr<CAkasha> pStore = TheAkasha()) ((*pStore).*Fn)();
    return {};
}

CPoly SfProvideClass(RuntimeThread&, CPoly* pArgs, uint32_t) {
    uint32_t nClass = pArgs[0].m_nTag == kPolySymbol ? pArgs[0].Atom() : 0;
    // Atom 0, which stands for an argument that is no SYMBOL, is turned down before the class
    // table is asked.
    return BoolOf(nClass != 0 && ClassTable.GetClass(nClass) != nullptr);
}

constexpr auto& Record = SysfuncRangeRecord;

}  // namespace

std::span<SysfuncRecord> SourceSysfuncTable() {
    // Built on the first call and kept until the program ends, so the returned span stays valid.
    // The number after the handler is the least count of arguments: RetrieveSource needs 2 of its
    // 3 and CopySource 3 of its 5, which is why the handlers treat NIL in the later slots as
    // omitted.
    static SysfuncRecord table[] = {
        Record("RefreshAll", SfStoreCall<&CAkasha::FlushCompiled>, 0, {}, kNone, CAP_SYSTEM,
               "() flag all entities to be 'not compiled'"),
        Record("ProvideAll", SfStoreCall<&CAkasha::ProvideAll>, 0, {}, kNone, 0,
               "() provides, that all entities are compiled"),
        Record("ProvideAllFunctions", SfStoreCall<&CAkasha::ProvideAllFunctions>, 0, {}, kNone, 0,
               "() provides, that all Functions are compiled\nsee CompileStoreFunction()"),
        Record("ProvideAllClasses", SfStoreCall<&CAkasha::ProvideAllClasses>, 0, {}, kNone, 0,
               "() provides, that all Classes are compiled"),
        Record("ProvideClass", SfProvideClass, 1, {Y}, kPolyBool, 0,
               "(symClass) is <symClass> and all its methods compiled"),
        Record("SaveAllSources", SfSaveAllSources, 0, {kPolyString, Y}, kPolyBool,
               CAP_READ | CAP_WRITE,
               "(sFile, [symEntityType]) Save sources of all [<symEntityType>] entities [to "
               "<sFile>]\nsee DeleteAllSources(), RetrieveSource(), ImportSource(), CopySource(), "
               "IsSource(), DeleteSource()"),
        Record("DeleteAllSources", SfDeleteAllSources, 0, {Y}, kPolyBool, CAP_WRITE,
               "([symEntityType]) delete sources of all entities / <symEntityType>\nsee "
               "SaveAllSources(), RetrieveSource(), ImportSource(), CopySource(), IsSource(), "
               "DeleteSource()"),
        Record("CopySource", SfCopySource, 3, {P, N, N, Y, kPolyBool}, kPolyBool,
               CAP_READ | CAP_WRITE,
               "(ptrIStream, symEntityType, EntityName, [ClassName], [bMethods])\nis source "
               "copied to <ptrIStream>\nsee RetrieveSource(), ImportSource(), IsSource(), "
               "DeleteSource()"),
        Record("RetrieveSource", SfRetrieveSource, 2, {Y, N, N}, kPolyString, CAP_READ,
               "(symEntityType, EntityName, [ClassName])\nsource as string\nsee CopySource(), "
               "ImportSource(), IsSource(), DeleteSource()"),
        Record("IsSource", SfIsSource, 2, {Y, N, N}, kPolyBool, CAP_READ,
               "(symEntityType, EntityName, [ClassName])\nis source available?\nsee "
               "RetrieveSource(), CopySource(), ImportSource(), FunctionExec(),\n"
               "ExecSelfMethod(), DeleteSource()"),
        Record("DeleteSource", SfDeleteSource, 2, {Y, N, N}, kNone, CAP_READ | CAP_WRITE,
               "(symEntityType, EntityName, [ClassName])\ndelete source\nsee "
               "DeleteAllSources(), IsSource(), RetrieveSource(), CopySource(), ImportSource()"),
        Record("RaiseEditor", SfRaiseEditor, 0, {0, Y, Y, kPolyInt, Y}, kNone, 0,
               "(xInfo, symEntityType, symEntityName, nCodeLine, [symClassName])\nraises source "
               "editor\nsee Ed()"),
    };
    return table;
}
