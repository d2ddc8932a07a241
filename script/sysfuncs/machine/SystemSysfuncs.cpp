/*
 * Answers questions that scripts ask about the host and about the script system itself. The
 * platform handlers take one number from a host service and pass it through IntResult. The list
 * handlers gather atoms in a vector, which SymbolArray turns into a script array; help texts
 * become script strings through NewString. A lookup that finds nothing gives an empty array or an
 * empty STRING, not an error. The window message calls are only reported and answered with a fixed
 * value. SystemSysfuncTable() ties names to handlers, with PlatformRow and QueryRow filling in the
 * fields that their rows share.
 */
#include "script/sysfuncs/machine/SystemSysfuncs.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/program/StartupChecks.h"
#include "base/ports/SoundPort.h"
#include "platform/process/LastError.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/Thread.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/AtomList.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimIntrospect.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

namespace {

using sysfuncs::NewChars;

// Keeps the 32 bits and changes only their reading: 0x80000000 reaches the script as -2147483648,
// so values with the top bit set appear negative.
CPoly IntResult(uint32_t nValue) { return CPoly::Int(int32_t(nValue)); }

// Scripts name drives by letter; the only one they can reach here is the installation drive.
CPoly SfGetLogicalDrives(RuntimeThread&, CPoly*, uint32_t) {
    // Drive C: gives 1 << 2, which is 4. A first character outside 'A' to 'Z', a lowercase letter
    // included, gives 0. The largest shift is 25, so the bit always fits.
    char chDrive = InstallDrivePrefix()[0];
    return IntResult(chDrive >= 'A' && chDrive <= 'Z' ? 1u << (chDrive - 'A') : 0u);
}

// Each ISoundPort counter named in a table row yields its own plain function with the handler
// signature, so the device rows need no handlers of their own. The member must take no arguments
// and return uint32_t.
template <uint32_t (ISoundPort::*pMember)()>
CPoly SfSoundDevices(RuntimeThread&, CPoly*, uint32_t) {
    return IntResult(((*SoundPort()).*pMember)());
}

// German (Germany) under a German locale, else English (United States).
CPoly SfLangId(RuntimeThread&, CPoly*, uint32_t) {
    // A Windows language id holds the main language in the low ten bits and the regional variant
    // above them: 0x0407 is variant 1 (0x0400) with language 7. The system and user rows both use
    // this handler, so they give the same answer.
    return IntResult(platform::DefaultResourceLanguage() == "de" ? 0x0407u : 0x0409u);
}

CPoly SfGetVersion(RuntimeThread&, CPoly*, uint32_t) { return IntResult(WindowsVersion.load()); }

CPoly SfGetLastError(RuntimeThread&, CPoly*, uint32_t) {
    // Reads the code that platform::SetLastError leaves behind, for example the 6 that the thread
    // calls set for a handle naming no live thread.
    return IntResult(platform::GetLastError());
}

CPoly SfGetCurrentProcessId(RuntimeThread&, CPoly*, uint32_t) {
    return IntResult(platform::CurrentProcessId());
}

CPoly SfGetCurrentThreadId(RuntimeThread&, CPoly*, uint32_t) {
    return IntResult(platform::CurrentThreadId());
}

CPoly NewString(RuntimeThread& thread, const std::string& strText) {
    char* pChars = NewChars(thread, strText.size());
    // With nothing to copy the memory is not touched, so it does not matter what NewChars hands
    // back for size 0.
    if (!strText.empty()) std::memcpy(pChars, strText.data(), strText.size());
    // The length travels with the STRING and no terminator is written here. A zero byte inside the
    // text is therefore kept.
    return CPoly::String(pChars, uint32_t(strText.size()));
}

CPoly SymbolArray(RuntimeThread& thread, const std::vector<uint32_t>& atoms) {
    // The array is allocated at its final size, which is why callers collect their atoms in a
    // vector first. Order and duplicates are kept, and an empty vector gives an array of length 0.
    ArrayHead* pHead = DynAllocArray(thread, uint32_t(atoms.size()));
    for (size_t i = 0; i < atoms.size(); ++i) pHead->m_pElements[i] = CPoly::Symbol(atoms[i]);
    return CPoly::Array(pHead);
}

// The head record the argument names (SYMBOL, INT atom or a STRING that is interned), or null.
const SysfuncRecord* NamedHead(CPoly& arg) { return SysfuncLookup(arg.AsSymbolOrInt()); }

CPoly SfSysFunctionList(RuntimeThread& thread, CPoly*, uint32_t) {
    std::vector<uint32_t> atoms;
    // The walk delivers one entry at a time and no total, so the atoms are gathered before the
    // array is sized. The script sees them in the order of the walk.
    SysfuncForEach([&](uint32_t nAtom, const SysfuncRecord&) { atoms.push_back(nAtom); });
    return SymbolArray(thread, atoms);
}

CPoly SfSysFunctionComment(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const SysfuncRecord* pHead = NamedHead(pArgs[0]);
    // An unknown function, a record without help and a record with an empty help text all give an
    // empty STRING, so the result cannot tell them apart.
    return NewString(thread, pHead && pHead->m_pszHelp ? pHead->m_pszHelp : "");
}

CPoly SfSysFunctionTypeString(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const SysfuncRecord* pHead = NamedHead(pArgs[0]);
    // The text is worked out from the record on each call; a name without a record gives an empty
    // STRING.
    return NewString(thread, pHead ? SysfuncHelpText(*pHead) : std::string());
}

// Shared by the function and class lists, which differ only in the kind they ask for. The store
// lists 16-bit atoms, widened here to the 32 bits that SymbolArray takes. Without a store the
// script gets an empty array.
CPoly StoreList(RuntimeThread& thread, uint32_t nKind) {
    std::vector<uint32_t> atoms;
    if (std::shared_ptr<CAkasha> pStore = TheAkasha())
        for (uint16_t nAtom : pStore->ListOf(nKind)) atoms.push_back(nAtom);
    return SymbolArray(thread, atoms);
}

CPoly SfFunctionList(RuntimeThread& thread, CPoly*, uint32_t) {
    return StoreList(thread, kSourceFunction);
}

CPoly SfClassList(RuntimeThread& thread, CPoly*, uint32_t) {
    return StoreList(thread, kSourceClass);
}

// The root ancestor's members first; each class adds its plain members, then its exported ones.
void AppendMemberNames(const CScriptClass* pClass, std::vector<uint32_t>& atoms) {
    if (!pClass) return;
    // Going up to the parent before adding anything puts ancestors first. If a parent holds a
    // plain and x exported, and its child b plain and y exported, the result is a, x, b, y.
    // Nothing is filtered, so an atom held by two classes in the chain appears twice.
    AppendMemberNames(pClass->m_pParent, atoms);
    atoms.insert(atoms.end(), pClass->m_ownAtoms.begin(), pClass->m_ownAtoms.end());
    atoms.insert(atoms.end(), pClass->m_exportedAtoms.begin(), pClass->m_exportedAtoms.end());
}

CPoly SfMemberNames(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    std::vector<uint32_t> atoms;
    // A value that is no instance is reported; if the report returns, the script gets an empty
    // array.
    if (pArgs[0].m_nTag != kPolyInstance) {
        SysfuncArgTypeError(SfMemberNames, pArgs, nArgs);
        return SymbolArray(thread, atoms);
    }
    const CScriptClass* pClass = ClassRecord(pArgs[0].ClassRecord());
    // The reservation only saves reallocations, so a count that is off does not change the result.
    // A null class record skips it and leaves the list empty, as AppendMemberNames accepts null.
    if (pClass)
        atoms.reserve(pClass->m_nInheritedCount + pClass->m_ownAtoms.size() +
                      pClass->m_exportedAtoms.size());
    AppendMemberNames(pClass, atoms);
    return SymbolArray(thread, atoms);
}

// The ON methods the store holds for the class that the argument's text names.
CPoly SfMethodList(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CStringSpan name = pArgs[0].AsStringSpan();
    // The span is a pointer with a length, while ListClassMethods takes no length; copying it into
    // a std::string supplies the terminated text.
    std::string strClass(name.m_pChars, name.m_nLength);
    std::vector<uint32_t> atoms;
    if (std::shared_ptr<CAkasha> pStore = TheAkasha()) {
        AtomList methods;
        methods.Reserve(1024);
        pStore->ListClassMethods(strClass.c_str(), methods);
        // Runs to the number of methods found, not to the 1024 places reserved above.
        for (uint32_t i = 0; i < methods.Count(); ++i) atoms.push_back(methods[i]);
    }
    return SymbolArray(thread, atoms);
}

// Window messages reach no window from scripts: the call is reported and answered -1.
CPoly SfSendMessage(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SysfuncRestrictedCallArgs(SfSendMessage, pArgs[0]);
    return CPoly::Int(-1);
}

// -1 in the original, which scripts read as TRUE; a BOOL here is 0 or 1.
CPoly SfPostMessage(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SysfuncRestrictedCallArgs(SfPostMessage, pArgs[0]);
    // A script that tests the result carries on as if the message had been posted.
    return CPoly::Bool(1);
}

constexpr const char kSendMessageHelp[] =
    "([hWnd, Msg, wParam, lParam]) if <hWnd> is not given, ##HWND_MAIN is assumed\nsee "
    "PostMessage(), ##HWND_LOG, ##HWND_XFER, ##HWND_EDIT, ##HWND_BROADCAST\nWIN SDK";
constexpr const char kPostMessageHelp[] =
    "([hWnd, Msg, wParam, lParam]) if <hWnd> is not given, ##HWND_MAIN is assumed\nsee "
    "SendMessage(), ##HWND_LOG, ##HWND_XFER, ##HWND_EDIT, ##HWND_BROADCAST\nWIN SDK";

// SysfuncFixedRecord takes no capability class, so it is set on the finished record. The rows made
// here take no arguments and return an INT. GetCurrentThreadId passes 0 as its class, the others
// CAP_QUERY.
SysfuncRecord PlatformRow(const char* pszName, SysfuncHandler pHandler, uint8_t nClass,
                          const char* pszHelp) {
    SysfuncRecord record = SysfuncFixedRecord(pszName, pHandler, 0, {}, kPolyInt, pszHelp);
    record.m_nClass = nClass;
    return record;
}

// The list of argument types stays empty even for rows with one argument; the handlers interpret
// it themselves through NamedHead.
SysfuncRecord QueryRow(const char* pszName, SysfuncHandler pHandler, uint8_t nArgs,
                       uint32_t nResult, const char* pszHelp) {
    SysfuncRecord record = SysfuncFixedRecord(pszName, pHandler, nArgs, {}, nResult, pszHelp);
    record.m_nClass = CAP_QUERY;
    return record;
}

}  // namespace

std::span<SysfuncRecord> SystemSysfuncTable() {
    // Created on the first call and kept for the rest of the program, so the span stays valid.
    // Later calls return the same records, along with changes made through an earlier span.
    static SysfuncRecord table[] = {
        PlatformRow("GetLogicalDrives", SfGetLogicalDrives, CAP_QUERY,
                    "() the drives as bits, bit 0 drive A:\nhere only the installation drive\n"
                    "WIN SDK"),
        PlatformRow("waveOutGetNumDevs", SfSoundDevices<&ISoundPort::WaveOutDevices>, CAP_QUERY,
                    "() the number of wave output devices\nWIN SDK"),
        PlatformRow("waveInGetNumDevs", SfSoundDevices<&ISoundPort::WaveInDevices>, CAP_QUERY,
                    "() the number of wave input devices\nWIN SDK"),
        PlatformRow("midiOutGetNumDevs", SfSoundDevices<&ISoundPort::MidiOutDevices>, CAP_QUERY,
                    "() the number of MIDI output devices\nWIN SDK"),
        PlatformRow("midiInGetNumDevs", SfSoundDevices<&ISoundPort::MidiInDevices>, CAP_QUERY,
                    "() the number of MIDI input devices\nWIN SDK"),
        PlatformRow("auxGetNumDevs", SfSoundDevices<&ISoundPort::AuxDevices>, CAP_QUERY,
                    "() the number of auxiliary audio devices\nWIN SDK"),
        PlatformRow("GetSystemDefaultLangID", SfLangId, CAP_QUERY,
                    "() the language of the system, 0x0407 German, 0x0409 English\nWIN SDK"),
        PlatformRow("GetUserDefaultLangID", SfLangId, CAP_QUERY,
                    "() the language of the user, see GetSystemDefaultLangID\nWIN SDK"),
        PlatformRow("GetVersion", SfGetVersion, CAP_QUERY,
                    "() the version word of the operating system\nsee GetVersionInfo()\nWIN SDK"),
        PlatformRow("GetLastError", SfGetLastError, CAP_QUERY,
                    "() the last error code of the calling thread\nsee SetLastError(), "
                    "ErrorString()\nWIN SDK"),
        PlatformRow("GetCurrentProcessId", SfGetCurrentProcessId, CAP_QUERY,
                    "() the id of the process\nWIN SDK"),
        PlatformRow("GetCurrentThreadId", SfGetCurrentThreadId, 0,
                    "() the id of the calling thread\nsee GetMainThreadId()\nWIN SDK"),
        QueryRow("SysFunctionList", SfSysFunctionList, 0, kPolyArray,
                 "() the names of all system functions as SYMBOLs\n"
                 "see SysFunctionComment(), SysFunctionTypeString()"),
        QueryRow("SysFunctionComment", SfSysFunctionComment, 1, kPolyString,
                 "(symSysFunction) the help text of a system function\n"
                 "see SysFunctionList(), SysFunctionTypeString()"),
        QueryRow("SysFunctionTypeString", SfSysFunctionTypeString, 1, kPolyString,
                 "(symSysFunction) the argument and result types of a system function\n"
                 "see SysFunctionList(), SysFunctionComment()"),
        QueryRow("FunctionList", SfFunctionList, 0, kPolyArray,
                 "() the names of the stored FUNCTIONs as SYMBOLs\nsee ClassList()"),
        QueryRow("ClassList", SfClassList, 0, kPolyArray,
                 "() the names of the stored CLASSes as SYMBOLs\nsee FunctionList()"),
        SysfuncFixedRecord("MemberNames", SfMemberNames, 1, {kPolyInstance}, kPolyArray,
                           "(instance) array of all member name symbols for <instance>\nsee "
                           "InstanceGet(), InstancePut(), CodeArgNames(), CodeLocalNames(), "
                           "GlobalList(),\nExternList(), ClassList(), MethodList(), CodeSelf(), "
                           "SELF"),
        SysfuncRangeRecord("MethodList", SfMethodList, 1, {kPolySymbol | kPolyString}, kPolyArray,
                           CAP_QUERY,
                           "(symClass) the names of the stored methods of the class as SYMBOLs\n"
                           "see ClassList(), MemberNames()"),
        SysfuncRangeRecord("SendMessage", SfSendMessage, 0,
                           {kPolyInt, kPolyInt, kPolyInt, kPolyInt}, kPolyInt,
                           CAP_EXEC | CAP_DISABLED, kSendMessageHelp),
        SysfuncRangeRecord("PostMessage", SfPostMessage, 0,
                           {kPolyInt, kPolyInt, kPolyInt, kPolyInt}, kPolyBool,
                           CAP_EXEC | CAP_DISABLED, kPostMessageHelp),
        [] {
            // The record has to be altered after it is made, so a lambda called on the spot builds
            // it inside the initialiser.
            SysfuncRecord record = SysfuncFixedRecord(
                "IsRecursive", SfIsRecursive, 1, {kPolyNumber}, SYSFUNC_PRIMITIVE | kPolyBool,
                "([nLevel]) TRUE when the routine at the calling level, 0 the "
                "caller, runs further up the chain too\nsee CodeName()");
            // The fixed record is declared with one argument; lowering the minimum to 0 makes
            // nLevel optional.
            record.m_nMinArgs = 0;
            return record;
        }(),
    };
    return table;
}
