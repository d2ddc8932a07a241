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

CPoly IntResult(uint32_t nValue) { return CPoly::Int(int32_t(nValue)); }

// Scripts name drives by letter; the only one they can reach here is the installation drive.
CPoly SfGetLogicalDrives(RuntimeThread&, CPoly*, uint32_t) {
    char chDrive = InstallDrivePrefix()[0];
    return IntResult(chDrive >= 'A' && chDrive <= 'Z' ? 1u << (chDrive - 'A') : 0u);
}

template <uint32_t (ISoundPort::*pMember)()>
CPoly SfSoundDevices(RuntimeThread&, CPoly*, uint32_t) {
    return IntResult(((*SoundPort()).*pMember)());
}

// German (Germany) under a German locale, else English (United States).
CPoly SfLangId(RuntimeThread&, CPoly*, uint32_t) {
    return IntResult(platform::DefaultResourceLanguage() == "de" ? 0x0407u : 0x0409u);
}

CPoly SfGetVersion(RuntimeThread&, CPoly*, uint32_t) { return IntResult(WindowsVersion.load()); }

CPoly SfGetLastError(RuntimeThread&, CPoly*, uint32_t) {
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
    if (!strText.empty()) std::memcpy(pChars, strText.data(), strText.size());
    return CPoly::String(pChars, uint32_t(strText.size()));
}

CPoly SymbolArray(RuntimeThread& thread, const std::vector<uint32_t>& atoms) {
    ArrayHead* pHead = DynAllocArray(thread, uint32_t(atoms.size()));
    for (size_t i = 0; i < atoms.size(); ++i) pHead->m_pElements[i] = CPoly::Symbol(atoms[i]);
    return CPoly::Array(pHead);
}

// The head record the argument names (SYMBOL, INT atom or a STRING that is interned), or null.
const SysfuncRecord* NamedHead(CPoly& arg) { return SysfuncLookup(arg.AsSymbolOrInt()); }

CPoly SfSysFunctionList(RuntimeThread& thread, CPoly*, uint32_t) {
    std::vector<uint32_t> atoms;
    SysfuncForEach([&](uint32_t nAtom, const SysfuncRecord&) { atoms.push_back(nAtom); });
    return SymbolArray(thread, atoms);
}

CPoly SfSysFunctionComment(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const SysfuncRecord* pHead = NamedHead(pArgs[0]);
    return NewString(thread, pHead && pHead->m_pszHelp ? pHead->m_pszHelp : "");
}

CPoly SfSysFunctionTypeString(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const SysfuncRecord* pHead = NamedHead(pArgs[0]);
    return NewString(thread, pHead ? SysfuncHelpText(*pHead) : std::string());
}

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
    AppendMemberNames(pClass->m_pParent, atoms);
    atoms.insert(atoms.end(), pClass->m_ownAtoms.begin(), pClass->m_ownAtoms.end());
    atoms.insert(atoms.end(), pClass->m_exportedAtoms.begin(), pClass->m_exportedAtoms.end());
}

CPoly SfMemberNames(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    std::vector<uint32_t> atoms;
    if (pArgs[0].m_nTag != kPolyInstance) {
        SysfuncArgTypeError(SfMemberNames, pArgs, nArgs);
        return SymbolArray(thread, atoms);
    }
    const CScriptClass* pClass = ClassRecord(pArgs[0].ClassRecord());
    if (pClass)
        atoms.reserve(pClass->m_nInheritedCount + pClass->m_ownAtoms.size() +
                      pClass->m_exportedAtoms.size());
    AppendMemberNames(pClass, atoms);
    return SymbolArray(thread, atoms);
}

// The ON methods the store holds for the class that the argument's text names.
CPoly SfMethodList(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CStringSpan name = pArgs[0].AsStringSpan();
    std::string strClass(name.m_pChars, name.m_nLength);
    std::vector<uint32_t> atoms;
    if (std::shared_ptr<CAkasha> pStore = TheAkasha()) {
        AtomList methods;
        methods.Reserve(1024);
        pStore->ListClassMethods(strClass.c_str(), methods);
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
    return CPoly::Bool(1);
}

constexpr const char kSendMessageHelp[] =
    "([hWnd, Msg, wParam, lParam]) if <hWnd> is not given, ##HWND_MAIN is assumed\nsee "
    "PostMessage(), ##HWND_LOG, ##HWND_XFER, ##HWND_EDIT, ##HWND_BROADCAST\nWIN SDK";
constexpr const char kPostMessageHelp[] =
    "([hWnd, Msg, wParam, lParam]) if <hWnd> is not given, ##HWND_MAIN is assumed\nsee "
    "SendMessage(), ##HWND_LOG, ##HWND_XFER, ##HWND_EDIT, ##HWND_BROADCAST\nWIN SDK";

}  // namespace

std::span<SysfuncRecord> SystemSysfuncTable() {
    static SysfuncRecord table[] = {
        SysfuncMake({.name = "GetLogicalDrives",
                     .handler = SfGetLogicalDrives,
                     .result = kPolyInt,
                     .cls = CAP_QUERY,
                     .help =
                         "() the drives as bits, bit 0 drive A:\nhere only the installation drive\n"
                         "WIN SDK"}),
        SysfuncMake({.name = "waveOutGetNumDevs",
                     .handler = SfSoundDevices<&ISoundPort::WaveOutDevices>,
                     .result = kPolyInt,
                     .cls = CAP_QUERY,
                     .help = "() the number of wave output devices\nWIN SDK"}),
        SysfuncMake({.name = "waveInGetNumDevs",
                     .handler = SfSoundDevices<&ISoundPort::WaveInDevices>,
                     .result = kPolyInt,
                     .cls = CAP_QUERY,
                     .help = "() the number of wave input devices\nWIN SDK"}),
        SysfuncMake({.name = "midiOutGetNumDevs",
                     .handler = SfSoundDevices<&ISoundPort::MidiOutDevices>,
                     .result = kPolyInt,
                     .cls = CAP_QUERY,
                     .help = "() the number of MIDI output devices\nWIN SDK"}),
        SysfuncMake({.name = "midiInGetNumDevs",
                     .handler = SfSoundDevices<&ISoundPort::MidiInDevices>,
                     .result = kPolyInt,
                     .cls = CAP_QUERY,
                     .help = "() the number of MIDI input devices\nWIN SDK"}),
        SysfuncMake({.name = "auxGetNumDevs",
                     .handler = SfSoundDevices<&ISoundPort::AuxDevices>,
                     .result = kPolyInt,
                     .cls = CAP_QUERY,
                     .help = "() the number of auxiliary audio devices\nWIN SDK"}),
        SysfuncMake(
            {.name = "GetSystemDefaultLangID",
             .handler = SfLangId,
             .result = kPolyInt,
             .cls = CAP_QUERY,
             .help = "() the language of the system, 0x0407 German, 0x0409 English\nWIN SDK"}),
        SysfuncMake({.name = "GetUserDefaultLangID",
                     .handler = SfLangId,
                     .result = kPolyInt,
                     .cls = CAP_QUERY,
                     .help = "() the language of the user, see GetSystemDefaultLangID\nWIN SDK"}),
        SysfuncMake(
            {.name = "GetVersion",
             .handler = SfGetVersion,
             .result = kPolyInt,
             .cls = CAP_QUERY,
             .help = "() the version word of the operating system\nsee GetVersionInfo()\nWIN SDK"}),
        SysfuncMake({.name = "GetLastError",
                     .handler = SfGetLastError,
                     .result = kPolyInt,
                     .cls = CAP_QUERY,
                     .help = "() the last error code of the calling thread\nsee SetLastError(), "
                             "ErrorString()\nWIN SDK"}),
        SysfuncMake({.name = "GetCurrentProcessId",
                     .handler = SfGetCurrentProcessId,
                     .result = kPolyInt,
                     .cls = CAP_QUERY,
                     .help = "() the id of the process\nWIN SDK"}),
        SysfuncMake({.name = "GetCurrentThreadId",
                     .handler = SfGetCurrentThreadId,
                     .result = kPolyInt,
                     .help = "() the id of the calling thread\nsee GetMainThreadId()\nWIN SDK"}),
        SysfuncMake({.name = "SysFunctionList",
                     .handler = SfSysFunctionList,
                     .result = kPolyArray,
                     .cls = CAP_QUERY,
                     .help = "() the names of all system functions as SYMBOLs\n"
                             "see SysFunctionComment(), SysFunctionTypeString()"}),
        SysfuncMake({.name = "SysFunctionComment",
                     .handler = SfSysFunctionComment,
                     .result = kPolyString,
                     .cls = CAP_QUERY,
                     .max = 1,
                     .help = "(symSysFunction) the help text of a system function\n"
                             "see SysFunctionList(), SysFunctionTypeString()"}),
        SysfuncMake({.name = "SysFunctionTypeString",
                     .handler = SfSysFunctionTypeString,
                     .result = kPolyString,
                     .cls = CAP_QUERY,
                     .max = 1,
                     .help = "(symSysFunction) the argument and result types of a system function\n"
                             "see SysFunctionList(), SysFunctionComment()"}),
        SysfuncMake({.name = "FunctionList",
                     .handler = SfFunctionList,
                     .result = kPolyArray,
                     .cls = CAP_QUERY,
                     .help = "() the names of the stored FUNCTIONs as SYMBOLs\nsee ClassList()"}),
        SysfuncMake({.name = "ClassList",
                     .handler = SfClassList,
                     .result = kPolyArray,
                     .cls = CAP_QUERY,
                     .help = "() the names of the stored CLASSes as SYMBOLs\nsee FunctionList()"}),
        SysfuncMake({.name = "MemberNames",
                     .handler = SfMemberNames,
                     .args = {kPolyInstance},
                     .result = kPolyArray,
                     .help = "(instance) array of all member name symbols for <instance>\nsee "
                             "InstanceGet(), InstancePut(), CodeArgNames(), CodeLocalNames(), "
                             "GlobalList(),\nExternList(), ClassList(), MethodList(), CodeSelf(), "
                             "SELF"}),
        SysfuncMake({.name = "MethodList",
                     .handler = SfMethodList,
                     .args = {kPolySymbol | kPolyString},
                     .result = kPolyArray,
                     .cls = CAP_QUERY,
                     .help = "(symClass) the names of the stored methods of the class as SYMBOLs\n"
                             "see ClassList(), MemberNames()"}),
        SysfuncMake({.name = "SendMessage",
                     .handler = SfSendMessage,
                     .args = {kPolyInt, kPolyInt, kPolyInt, kPolyInt},
                     .result = kPolyInt,
                     .cls = CAP_EXEC | CAP_DISABLED,
                     .min = 0,
                     .help = kSendMessageHelp}),
        SysfuncMake({.name = "PostMessage",
                     .handler = SfPostMessage,
                     .args = {kPolyInt, kPolyInt, kPolyInt, kPolyInt},
                     .result = kPolyBool,
                     .cls = CAP_EXEC | CAP_DISABLED,
                     .min = 0,
                     .help = kPostMessageHelp}),
        SysfuncMake({.name = "IsRecursive",
                     .handler = SfIsRecursive,
                     .args = {kPolyNumber},
                     .result = SYSFUNC_PRIMITIVE | kPolyBool,
                     .min = 0,
                     .help = "([nLevel]) TRUE when the routine at the calling level, 0 the "
                             "caller, runs further up the chain too\nsee CodeName()"}),
    };
    return table;
}
