// Every path a script names lies in the program's own tree: relative to the base path, or below
// the product key when it starts with it. Scripts may come from peers, so writes and deletes of
// the protected settings are refused with the registry path report.
#include "script/sysfuncs/files/RegistrySysfuncs.h"

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/settings/ProtectedSettings.h"
#include "base/settings/Registry.h"
#include "base/ports/ScriptPort.h"
#include "platform/process/LastError.h"
#include "platform/storage/RegistryStore.h"
#include "platform/text/Text1252.h"
#include "script/runtime/DynMemory.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/basic/RuntimeSysfuncs.h"
#include "script/sysfuncs/strings/StringPrimitive.h"

using namespace sysfuncs;
using platform::CRegKey;
using platform::CRegValue;
using platform::ERegAccess;
using platform::ERegRoot;

namespace {

constexpr size_t kPathMax = 2048;      // a joined path or a parent part stays below it
constexpr size_t kResolvedMax = 255;   // a prefixed key path is cut to it
constexpr size_t kMultiMax = 2048;     // multi-strings read and written
constexpr uint32_t kKeyCurrentUser = 0x80000001u;
constexpr uint32_t kKeyLocalMachine = 0x80000002u;

// Where a call's keys lie: the store's root and whether the product key is the prefix.
struct CRoot {
    ERegRoot m_root = ERegRoot::CurrentUser;
    bool m_bProduct = false;
};

// NIL is the current user's root, 0 the product key below it; roots that do not exist here
// fail as a key that cannot be opened.
std::optional<CRoot> RootOf(const CPoly& arg) {
    if (arg.IsNil()) return CRoot{};
    CPoly v = arg;
    uint32_t n = uint32_t(v.AsInt());
    if (n == 0) return CRoot{ERegRoot::CurrentUser, true};
    if (n == kKeyCurrentUser) return CRoot{};
    if (n == kKeyLocalMachine) return CRoot{ERegRoot::LocalMachine, false};
    return std::nullopt;
}

// A name argument: a STRING, or NIL for none; another type is reported and ends the call.
bool NameOf(SysfuncHandler pHandler, const CPoly* pArgs, uint32_t nArgs, uint32_t nIndex,
            std::optional<std::string>& name) {
    const CPoly& v = pArgs[nIndex];
    if (v.IsNil()) return true;
    if (v.m_nTag != kPolyString) {
        SysfuncArgTypeError(pHandler, pArgs, nArgs);
        return false;
    }
    name = std::string(TextOf(v));
    return true;
}

void ArrayTypeError(const char* pszFunction, uint32_t nTag, uint32_t nIndex) {
    char text[256];
    BufPrintFN(text, sizeof text, "%s(): Invalid type %s instead of STRING in array [%d]",
               pszFunction, PolyTypeName(nTag), int(nIndex));
    ScriptPort()->RunTimeError(text);
}

// Elements [nFrom, nTo) of a path array joined with backslashes. A non-STRING element is the
// run-time error; a result that would reach the limit fails silently.
bool JoinPath(const char* pszFunction, const ArrayHead* pHead, uint32_t nFrom, uint32_t nTo,
              std::string& path) {
    path.clear();
    for (uint32_t i = nFrom; i < nTo; ++i) {
        const CPoly& e = pHead->m_pElements[i];
        if (e.m_nTag != kPolyString) {
            ArrayTypeError(pszFunction, e.m_nTag, i);
            return false;
        }
        if (i > nFrom) path += '\\';
        path += TextOf(e);
        if (path.size() >= kPathMax) return false;
    }
    return true;
}

// The path argument: a STRING as it is, an ARRAY joined; another type is reported.
bool PathOf(SysfuncHandler pHandler, const char* pszFunction, const CPoly* pArgs, uint32_t nArgs,
            std::string& path) {
    const CPoly& v = pArgs[0];
    if (v.m_nTag == kPolyString) {
        path = TextOf(v);
        return true;
    }
    if (v.m_nTag == kPolyArray && v.Head())
        return JoinPath(pszFunction, v.Head(), 0, v.Head()->m_nCount, path);
    SysfuncArgTypeError(pHandler, pArgs, nArgs);
    return false;
}

bool StartsWithProductKey(std::string_view path) {
    constexpr size_t n = sizeof kRegProductRoot - 1;
    return path.size() >= n && platform::AnsiCompareNoCase(path.substr(0, n), kRegProductRoot) == 0;
}

// The key path below the root: the product key for root 0, as given when it starts with the
// product key, else below the base path.
std::string Resolve(const CRoot& root, std::string_view path) {
    std::string prefix;
    if (root.m_bProduct)
        prefix = kRegProductRoot;
    else if (StartsWithProductKey(path))
        return std::string(path);
    else
        prefix = RegBasePath();
    if (path.empty() || path.front() != '\\') prefix += '\\';
    prefix += path;
    if (prefix.size() > kResolvedMax) prefix.resize(kResolvedMax);
    return prefix;
}

// The refusal of a protected setting: the report, access denied as the last error, FALSE.
CPoly Refuse(const std::string& strPath) {
    platform::SetLastError(RegistryPathError(strPath.c_str()));
    return CPoly::Bool(0);
}

CPoly NewString(RuntimeThread& thread, std::string_view text) {
    if (text.empty()) return EmptyStringValue();
    char* p = NewChars(thread, text.size());
    std::memcpy(p, text.data(), text.size());
    return CPoly::String(p, uint32_t(text.size()));
}

// ---- the common steps of a call on one key ----

enum class EOpen { Existing, Create };

struct CKeyCall {
    CRegKey m_key;
    std::string m_strPath;  // resolved
    std::optional<std::string> m_name;
};

// Root, name, path and the key opened or created. nName and nRoot are argument indexes.
bool BeginKeyCall(SysfuncHandler pHandler, const char* pszFunction, const CPoly* pArgs,
                  uint32_t nArgs, int nName, uint32_t nRoot, EOpen open, ERegAccess access,
                  CKeyCall& call, bool bShortCutIS = false, bool* pbShortCut = nullptr) {
    std::optional<CRoot> root = RootOf(pArgs[nRoot]);
    if (nName >= 0 && !NameOf(pHandler, pArgs, nArgs, uint32_t(nName), call.m_name)) return false;
    if (bShortCutIS && call.m_name && platform::AnsiCompareNoCase(*call.m_name, "IS") == 0) {
        *pbShortCut = true;
        return false;
    }
    std::string path;
    if (!PathOf(pHandler, pszFunction, pArgs, nArgs, path) || !root) return false;
    call.m_strPath = Resolve(*root, path);
    uint32_t nError = open == EOpen::Create
                          ? call.m_key.Create(root->m_root, call.m_strPath, kRegKeyClass)
                          : call.m_key.Open(root->m_root, call.m_strPath, access);
    return nError == platform::ERROR_SUCCESS;
}

std::string EntryOf(const CKeyCall& call) { return call.m_name ? *call.m_name : std::string(); }

// ---- reading ----

enum class EWant { Any, Int, Real, String, Bin };

CPoly Failure(RuntimeThread& thread, EWant want) {
    switch (want) {
        case EWant::Int: return CPoly::Int(0);
        case EWant::Real: return CPoly::Real(0.0);
        case EWant::String:
        case EWant::Bin: return EmptyStringValue();
        case EWant::Any: break;
    }
    (void)thread;
    return CPoly::Nil();
}

uint64_t Little(std::string_view bytes) {
    uint64_t n = 0;
    for (size_t i = bytes.size(); i-- > 0;) n = n << 8 | uint8_t(bytes[i]);
    return n;
}

CPoly ValueAs(RuntimeThread& thread, const CRegValue& value, EWant want) {
    const std::string& data = value.m_strData;
    bool bAny = want == EWant::Any;
    switch (value.m_nType) {
        case platform::REG_DWORD:
            if ((bAny || want == EWant::Int) && data.size() == 4)
                return CPoly::Int(int32_t(uint32_t(Little(data))));
            break;
        case platform::REG_BINARY:
            if (want == EWant::Bin) return NewString(thread, data);
            if ((bAny || want == EWant::Real) && data.size() == 8) {
                uint64_t n = Little(data);
                double d;
                std::memcpy(&d, &n, sizeof d);
                return CPoly::Real(d);
            }
            break;
        case platform::REG_SZ:
            if (bAny || want == EWant::String)
                return NewString(thread, std::string_view(data).substr(0, data.empty() ? 0 : data.size() - 1));
            break;
        case platform::REG_MULTI_SZ:
            if (bAny && data.size() <= kMultiMax) {
                std::vector<std::string> texts;
                std::string_view rest(data.data(), data.empty() ? 0 : data.size() - 1);
                size_t nStart = 0;
                for (size_t i = 0; i < rest.size(); ++i)
                    if (rest[i] == '\0') {
                        texts.emplace_back(rest.substr(nStart, i - nStart));
                        nStart = i + 1;
                    }
                return NewStringArray(thread, texts);
            }
            break;
        default: break;
    }
    return Failure(thread, want);
}

const char* GetterName(EWant want) {
    switch (want) {
        case EWant::Int: return "RegistryGetInt";
        case EWant::Real: return "RegistryGetReal";
        case EWant::String: return "RegistryGetString";
        case EWant::Bin: return "RegistryGetBin";
        case EWant::Any: break;
    }
    return "RegistryGet";
}

template <EWant W>
CPoly SfRegistryGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CKeyCall call;
    bool bShortCut = false;
    constexpr bool bIS = W == EWant::Any || W == EWant::String;
    if (!BeginKeyCall(SfRegistryGet<W>, GetterName(W), pArgs, nArgs, 1, 2, EOpen::Create,
                      ERegAccess::Read, call, bIS, &bShortCut))
        return Failure(thread, W);
    CRegValue value;
    if (call.m_key.QueryValue(EntryOf(call), value) != platform::ERROR_SUCCESS)
        return Failure(thread, W);
    return ValueAs(thread, value, W);
}

// ---- writing ----

// The packed multi-string of an array of STRINGs below the limit; false otherwise.
bool PackStrings(const CPoly& array, std::string& data) {
    const ArrayHead* pHead = array.Head();
    data.clear();
    for (uint32_t i = 0; pHead && i < pHead->m_nCount; ++i) {
        const CPoly& e = pHead->m_pElements[i];
        if (e.m_nTag != kPolyString) return false;
        data += TextOf(e);
        data += '\0';
    }
    data += '\0';
    if (!pHead || pHead->m_nCount == 0) data.assign(1, '\0');
    return data.size() < kMultiMax;
}

CPoly WriteValue(CKeyCall& call, uint32_t nType, std::string_view data) {
    uint32_t nError = call.m_key.SetValue(EntryOf(call), nType, data);
    call.m_key.Close();
    // The store's code survives the close, for GetLastError().
    if (nError != platform::ERROR_SUCCESS) platform::SetLastError(nError);
    return CPoly::Bool(nError == platform::ERROR_SUCCESS ? 1 : 0);
}

// Resolves and checks the guard before the key is created, so a refused write changes nothing.
bool GuardedWriteBegin(SysfuncHandler pHandler, const char* pszFunction, const CPoly* pArgs,
                       uint32_t nArgs, CKeyCall& call, bool& bRefused) {
    bRefused = false;
    std::optional<CRoot> root = RootOf(pArgs[3]);
    if (!NameOf(pHandler, pArgs, nArgs, 2, call.m_name)) return false;
    std::string path;
    if (!PathOf(pHandler, pszFunction, pArgs, nArgs, path) || !root) return false;
    call.m_strPath = Resolve(*root, path);
    if (IsProtectedSettingValue(call.m_strPath, EntryOf(call))) {
        bRefused = true;
        return false;
    }
    return call.m_key.Create(root->m_root, call.m_strPath, kRegKeyClass) ==
           platform::ERROR_SUCCESS;
}

CPoly SfRegistryPut(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    const CPoly& x = pArgs[1];
    if (x.m_nTag != kPolyInt && x.m_nTag != kPolyReal && x.m_nTag != kPolyString &&
        x.m_nTag != kPolyArray) {
        SysfuncArgTypeError(SfRegistryPut, pArgs, nArgs);
        return CPoly::Bool(0);
    }
    std::string data;
    uint32_t nType = 0;
    if (x.m_nTag == kPolyInt) {
        uint32_t n = x.Word();
        data.assign(reinterpret_cast<const char*>(&n), 4);
        nType = platform::REG_DWORD;
    } else if (x.m_nTag == kPolyReal) {
        double d = x.RealValue();
        data.assign(reinterpret_cast<const char*>(&d), 8);
        nType = platform::REG_BINARY;
    } else if (x.m_nTag == kPolyString) {
        data = TextOf(x);
        data += '\0';
        nType = platform::REG_SZ;
    } else {
        nType = platform::REG_MULTI_SZ;
    }
    CKeyCall call;
    bool bRefused = false;
    bool bOpen = GuardedWriteBegin(SfRegistryPut, "RegistryPut", pArgs, nArgs, call, bRefused);
    if (bRefused) return Refuse(call.m_strPath + "\\" + EntryOf(call));
    if (!bOpen) return CPoly::Bool(0);
    if (nType == platform::REG_MULTI_SZ && !PackStrings(x, data)) return CPoly::Bool(0);
    return WriteValue(call, nType, data);
}

CPoly SfRegistryPutBin(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (pArgs[1].m_nTag != kPolyString) {
        SysfuncArgTypeError(SfRegistryPutBin, pArgs, nArgs);
        return CPoly::Bool(0);
    }
    CKeyCall call;
    bool bRefused = false;
    bool bOpen =
        GuardedWriteBegin(SfRegistryPutBin, "RegistryPutBin", pArgs, nArgs, call, bRefused);
    if (bRefused) return Refuse(call.m_strPath + "\\" + EntryOf(call));
    if (!bOpen) return CPoly::Bool(0);
    return WriteValue(call, platform::REG_BINARY, TextOf(pArgs[1]));
}

CPoly SfRegistryDelete(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    CKeyCall call;
    std::optional<CRoot> root = RootOf(pArgs[2]);
    if (!NameOf(SfRegistryDelete, pArgs, nArgs, 1, call.m_name)) return CPoly::Bool(0);
    std::string path;
    if (!PathOf(SfRegistryDelete, "RegistryDelete", pArgs, nArgs, path) || !root)
        return CPoly::Bool(0);
    call.m_strPath = Resolve(*root, path);
    if (IsProtectedSettingValue(call.m_strPath, EntryOf(call)))
        return Refuse(call.m_strPath + "\\" + EntryOf(call));
    // A path string names an existing key; a path array's key is created.
    uint32_t nError = pArgs[0].m_nTag == kPolyString
                          ? call.m_key.Open(root->m_root, call.m_strPath, ERegAccess::All)
                          : call.m_key.Create(root->m_root, call.m_strPath, kRegKeyClass);
    if (nError != platform::ERROR_SUCCESS) return CPoly::Bool(0);
    return CPoly::Bool(call.m_key.DeleteValue(EntryOf(call)) == platform::ERROR_SUCCESS ? 1 : 0);
}

// ---- parent and child ----

// The parent's given path and the child's name of RegistryIsKey and RegistryDeleteKey.
bool ParentAndChild(SysfuncHandler pHandler, const char* pszFunction, const CPoly* pArgs,
                    uint32_t nArgs, std::string& parent, std::string& child) {
    std::optional<std::string> key;
    if (!NameOf(pHandler, pArgs, nArgs, 1, key)) return false;
    if (key) {
        child = *key;
        return PathOf(pHandler, pszFunction, pArgs, nArgs, parent);
    }
    const CPoly& v = pArgs[0];
    if (v.m_nTag == kPolyString) {
        std::string_view path = TextOf(v);
        size_t n = path.rfind('\\');
        if (n == std::string_view::npos) {
            parent = "\\";
            child = path;
            return true;
        }
        if (n + 1 >= kPathMax) return false;
        parent = path.substr(0, n);
        child = path.substr(n + 1);
        return true;
    }
    if (v.m_nTag != kPolyArray || !v.Head()) {
        SysfuncArgTypeError(pHandler, pArgs, nArgs);
        return false;
    }
    const ArrayHead* pHead = v.Head();
    if (pHead->m_nCount == 0) return false;
    uint32_t nLast = pHead->m_nCount - 1;
    if (!JoinPath(pszFunction, pHead, 0, nLast, parent)) return false;
    if (nLast == 0) parent = "\\";
    const CPoly& last = pHead->m_pElements[nLast];
    if (last.m_nTag != kPolyString) {
        ArrayTypeError(pszFunction, last.m_nTag, nLast);
        return false;
    }
    child = TextOf(last);
    return true;
}

CPoly SfRegistryIsKey(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    std::optional<CRoot> root = RootOf(pArgs[2]);
    std::string parent, child;
    if (!ParentAndChild(SfRegistryIsKey, "RegistryIsKey", pArgs, nArgs, parent, child) || !root)
        return CPoly::Bool(0);
    CRegKey parentKey, childKey;
    if (parentKey.Open(root->m_root, Resolve(*root, parent), ERegAccess::Read) !=
        platform::ERROR_SUCCESS)
        return CPoly::Bool(0);
    return CPoly::Bool(childKey.Open(parentKey, child, ERegAccess::Read) == platform::ERROR_SUCCESS);
}

CPoly SfRegistryDeleteKey(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    std::optional<CRoot> root = RootOf(pArgs[2]);
    std::string parent, child;
    if (!ParentAndChild(SfRegistryDeleteKey, "RegistryDeleteKey", pArgs, nArgs, parent, child) ||
        !root)
        return CPoly::Bool(0);
    std::string strParent = Resolve(*root, parent);
    std::string strKey = strParent;
    if (!strKey.empty() && strKey.back() != '\\') strKey += '\\';
    strKey += child;
    if (IsProtectedSettingTree(strKey)) return Refuse(strKey);
    CRegKey parentKey;
    if (parentKey.Open(root->m_root, strParent, ERegAccess::All) != platform::ERROR_SUCCESS)
        return CPoly::Bool(0);
    uint32_t nError = RegDeleteKeyTree(parentKey, child);
    parentKey.Close();
    if (nError != platform::ERROR_SUCCESS) platform::SetLastError(nError);
    return CPoly::Bool(nError == platform::ERROR_SUCCESS ? 1 : 0);
}

// ---- lists ----

template <bool bKeys>
CPoly SfRegistryListOf(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    CKeyCall call;
    std::vector<std::string> names;
    if (BeginKeyCall(SfRegistryListOf<bKeys>, bKeys ? "RegistryKeyList" : "RegistryList", pArgs,
                     nArgs, -1, 1, EOpen::Create, ERegAccess::Read, call)) {
        platform::CRegKeyInfo info;
        if (call.m_key.QueryInfo(info) == platform::ERROR_SUCCESS) {
            uint32_t n = bKeys ? info.m_nSubKeys : info.m_nValues;
            names.resize(n);
            for (uint32_t i = 0; i < n; ++i) {
                std::string name;
                CRegValue value;
                uint32_t nError = bKeys ? call.m_key.EnumKey(i, name)
                                        : call.m_key.EnumValue(i, name, value);
                if (nError == platform::ERROR_SUCCESS) names[i] = name.substr(0, kPathMax - 1);
            }
        }
    }
    return NewStringArray(thread, names);
}

// ---- records ----

constexpr uint32_t kPath = kPolyString | kPolyArray;
constexpr uint32_t kName = kPolyString | kPolyMaskNil;
constexpr uint32_t kStartKey = kPolyNumber | kPolyMaskNil;

// A registry function's help: what it does, the note every one of them shares on paths and
// start keys, and the rest (what else to see). The texts live as long as the table.
const char* Help(std::string_view what, std::string_view rest) {
    static std::deque<std::string> texts;
    texts.push_back(std::string(what) +
                    "\n<Path> may be a string path or an array of strings\nIf <nStartKey> is not "
                    "given, ##HKEY_CURRENT_USER is assumed\n" +
                    std::string(rest));
    return texts.back().c_str();
}

// The getters differ in the type they give and what else to see.
template <EWant W>
SysfuncRecord Getter(uint32_t nResult, std::string_view type, std::string_view see) {
    return SysfuncMake(
        {.name = GetterName(W),
         .handler = SfRegistryGet<W>,
         .args = {kPath, kName, kStartKey},
         .result = nResult,
         .cls = CAP_QUERY,
         .min = 1,
         .help = Help("(Path, [sEntry], [nStartKey])\nvalue of registry key/its <sEntry> "
                      "identified by <Path>\n" +
                          std::string(type),
                      see)});
}

}  // namespace

std::span<SysfuncRecord> RegistrySysfuncTable() {
    static SysfuncRecord table[] = {
        SysfuncMake({.name = "RegistryIsKey",
                     .handler = SfRegistryIsKey,
                     .args = {kPath, kName, kStartKey},
                     .result = kPolyBool,
                     .cls = CAP_QUERY,
                     .min = 1,
                     .help = Help("(Path, [sKey], [nStartKey]) is key identified by <Path> / "
                                  "<Path> + <sKey>",
                                  "see RegistryDeleteKey(), RegistryKeyList(), RegistryPath()")}),
        SysfuncMake({.name = "RegistryDeleteKey",
                     .handler = SfRegistryDeleteKey,
                     .args = {kPath, kName, kStartKey},
                     .result = kPolyBool,
                     .cls = CAP_SYSTEM,
                     .min = 1,
                     .help = Help("(Path, [sKey], [nStartKey]) is key identified by <Path> / "
                                  "<Path> + <sKey> deleted",
                                  "All subkeys are removed, too\nsee RegistryIsKey(), "
                                  "RegistryDelete(), RegistryPut(), RegistryGet(),\n"
                                  "RegistryKeyList(), RegistryPath()")}),
        SysfuncMake({.name = "RegistryPutBin",
                     .handler = SfRegistryPutBin,
                     .args = {kPath, kPolyString, kName, kStartKey},
                     .result = kPolyBool,
                     .cls = CAP_SYSTEM,
                     .min = 2,
                     .help = Help("(Path, x, [sEntry], [nStartKey]) is registry key/its <sEntry> "
                                  "identified by <Path>\nset to <s>\n<s> may contain Chr(0)",
                                  "see RegistryGetBin()")}),
        SysfuncMake({.name = "RegistryPut",
                     .handler = SfRegistryPut,
                     .args = {kPath, kPolyNumber | kPolyString | kPolyArray, kName, kStartKey},
                     .result = kPolyBool,
                     .cls = CAP_SYSTEM,
                     .min = 2,
                     .help = Help("(Path, x, [sEntry], [nStartKey]) is registry key/its <sEntry> "
                                  "identified by <Path>\nset to value <x>\nType of <x> maybe "
                                  "numeric, string or array of strings",
                                  "see RegistryGet(), RegistryPutBin(), RegistryList(), "
                                  "RegistryKeyList(),\nRegistryDelete(), RegistryDeleteKey(), "
                                  "RegistryIsKey(), RegistryPath(),\nLogFilesSwitch()")}),
        Getter<EWant::Any>(SYSFUNC_ANY, "Type maybe numeric, string or array of strings",
                           "see RegistryGetInt(), RegistryGetReal(), RegistryGetString(), "
                           "RegistryGetBin(),\nRegistryPut(), RegistryList(), "
                           "RegistryKeyList(), RegistryPath()"),
        Getter<EWant::Int>(kPolyInt, "Type is Int",
                           "see RegistryPut(), RegistryGet(), RegistryGetReal()"),
        Getter<EWant::Real>(kPolyReal, "Type is Real",
                            "see RegistryPut(), RegistryGetInt(), RegistryGet()"),
        Getter<EWant::String>(kPolyString, "Type is String",
                              "see RegistryPut(), RegistryGet(), RegistryGetBin()"),
        Getter<EWant::Bin>(kPolyString, "result is converted from binary to string",
                           "see RegistryPutBin(), RegistryGet(), RegistryGetString()"),
        SysfuncMake({.name = "RegistryDelete",
                     .handler = SfRegistryDelete,
                     .args = {kPath, kName, kStartKey},
                     .result = kPolyBool,
                     .cls = CAP_SYSTEM,
                     .min = 1,
                     .help = Help("(Path, sEntry, [nStartKey])\nis <sEntry> deleted",
                                  "see RegistryPut(), RegistryGet(), RegistryDeleteKey(), "
                                  "RegistryIsKey(),\nRegistryList(), RegistryKeyList(), "
                                  "RegistryPath()")}),
        SysfuncMake({.name = "RegistryKeyList",
                     .handler = SfRegistryListOf<true>,
                     .args = {kPath, kStartKey},
                     .result = kPolyArray,
                     .cls = CAP_QUERY,
                     .min = 1,
                     .help = Help("(Path, [nStartKey]) array of all subkeys of registry key "
                                  "identified by <Path>",
                                  "see RegistryPut(), RegistryGet(), RegistryList(), "
                                  "RegistryIsKey(),\nRegistryDeleteKey(), RegistryPath()")}),
        SysfuncMake({.name = "RegistryList",
                     .handler = SfRegistryListOf<false>,
                     .args = {kPath, kStartKey},
                     .result = kPolyArray,
                     .cls = CAP_QUERY,
                     .min = 1,
                     .help = Help("(Path, [nStartKey]) array of all entries of registry key "
                                  "identified by <Path>",
                                  "see RegistryKeyList(), RegistryPut(), RegistryGet(), "
                                  "RegistryPath()")}),
    };
    return table;
}
