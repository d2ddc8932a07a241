// Postures and templates as stored sources, without an actor: a posture as a flat joint array and
// back into POSTURE text, one joint of a stored posture mirrored, the lists of stored postures and
// templates, a template's parent, and compiling every one ahead of use.
// The posture cache's compiled postures are shared by every thread and never changed in place: a
// changed posture is a new object, stored as source and then published under its name.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/world/sysfuncs/ActorArgs.h"
#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "base/ports/SpacesPort.h"
#include "base/sync/SpinLock.h"
#include "platform/files/FolderList.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimSpecial.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/shell/ShellCalls.h"

namespace {

// These two values go together into AgencyItemFolder, which answers the folder that the template
// list searches for .OUT files.
constexpr int kAgencyLocationUser = 0;
constexpr int kAgencyKindOutfit = 9;
constexpr int32_t kFullTurn = 360;

// The text a STRING carries up to its first NUL.
std::string StringText(const CPoly& value) {
    // The string is built from pointer and length, so a NUL inside the value is copied along and
    // then cut off. Without a NUL find() answers npos, and substr() returns the whole text.
    std::string s(value.Chars(), value.Length());
    return s.substr(0, s.find('\0'));
}

bool IsBool(const CPoly& value) { return value.Tag() == kPolyBool; }

// 0 .. 359 whatever the sign.
int32_t IntoTurn(int32_t nAngle) { return (nAngle % kFullTurn + kFullTurn) % kFullTurn; }

// The POSTURE text of a joint array under the name: false for a malformed group, a name the
// first line cannot carry, or a text longer than the store keeps.
bool JointArrayText(const ArrayHead& array, const std::string& strName, std::string& strText) {
    // The name stands between quotes on the first line, so a quote or a line break in it would end
    // the name or the line too early.
    if (strName.empty() || strName.find_first_of("\"\r\n") != std::string::npos) return false;
    strText = "POSTURE \"" + strName + "\"\r\n";
    // The array is read in steps of four and a group counts when all four elements are there. With
    // 10 elements the groups at 0 and 4 are read and elements 8 and 9 are passed over. An empty
    // array gives the first line alone and still answers true.
    for (uint32_t i = 0; i + 4 <= array.m_nCount; i += 4) {
        const CPoly* pGroup = array.m_pElements + i;
        // A group is a joint symbol and three INT angles; a REAL angle or a joint given as STRING
        // ends the conversion. The lines made so far stay in strText, so a caller must not use it
        // after false.
        if (pGroup[0].Tag() != kPolySymbol || pGroup[1].Tag() != kPolyInt ||
            pGroup[2].Tag() != kPolyInt || pGroup[3].Tag() != kPolyInt)
            return false;
        char line[64];
        // Brought into 0 to 359, each angle fits the three columns, so the line is always 12
        // characters long. The angles -30, 360 and 95 become 330, 0 and 95: -30 % 360 is -30, plus
        // 360 gives 330, and the second remainder turns 360 into 0.
        std::snprintf(line, sizeof line, "%3d %3d %3d ", IntoTurn(pGroup[1].IntValue()),
                      IntoTurn(pGroup[2].IntValue()), IntoTurn(pGroup[3].IntValue()));
        strText += line;
        strText += GetAtomText(pGroup[0].Atom());
        strText += "\r\n";
        // The size is tested after each group, so an oversized array stops the loop at the first
        // line past the limit instead of building the whole text.
        if (strText.size() > kAkashaMaxText) return false;
    }
    return true;
}

// Checks the types, turns the array into text, stores it and reads it back. Wrong argument types
// are reported; a missing store, a refused name or group and a text that was not kept answer FALSE
// without a report from here.
CPoly SfJointArrToPosture(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    const CPoly& name = pArgs[1];
    if (pArgs[0].Tag() != kPolyArray ||
        (name.Tag() != kPolySymbol && name.Tag() != kPolyString)) {
        SysfuncArgTypeError(SfJointArrToPosture, pArgs, nArgs);
        return CPoly::Bool(0);
    }
    // Both kinds of name become one std::string, because the store is given the name as a C
    // string. A STRING is therefore cut at its first NUL here, so that the name in the text and
    // the name of the entry are the same.
    const std::string strName =
        name.Tag() == kPolySymbol ? std::string(GetAtomText(name.Atom())) : StringText(name);
    // The shared pointer keeps the store alive until the text has been read back, even if the
    // global one is replaced meanwhile.
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore) return CPoly::Bool(0);
    // Held from the first line to the store, as every writer of posture text does.
    COwnerMutexGuard lock(SourceLock());
    std::string strText;
    if (!JointArrayText(*pArgs[0].Head(), strName, strText)) return CPoly::Bool(0);
    pStore->StoreSource(kSourcePosture, strName.c_str(), nullptr, strText.c_str(),
                        int32_t(strText.size()));
    // The store answers nothing: what it gives back tells whether it kept the text.
    uint32_t nLength = 0;
    const char* pszStored = pStore->RetrieveSource(kSourcePosture, strName.c_str(), nullptr,
                                                   &nLength);
    // The comparison takes the length the store reports and runs while the source lock is still
    // held, so another writer that takes this lock cannot replace the text in between. A null
    // pointer counts as not stored.
    return CPoly::Bool(pszStored && std::string_view(pszStored, nLength) == strText);
}

// The joint atom of a SYMBOL, or of a STRING that is a symbol already; -1 for another type.
int64_t JointAtom(const CPoly& value) {
    if (value.Tag() == kPolySymbol) return value.Atom();
    // Find is used and not Add, since a joint that the posture holds has its atom already; a
    // lookup needs no new symbol for a misspelt name.
    if (value.Tag() == kPolyString) return Symbols.Find(value.Chars(), value.Length());
    return -1;
}

// Works on a copy from start to end: the cached posture is expanded, one joint entry changed, a
// new posture filled from it, its source stored and the new object put into the cache. Each
// failure before the store returns FALSE with the stored source and the cache as they were.
CPoly SfPostureMirrorSource(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    std::shared_ptr<const Posture> pPosture;
    const int32_t nPosture = ArgPosture(SfPostureMirrorSource, nullptr, pArgs[0], pPosture);
    // An unresolved posture ends the call before the joint and the flags are looked at, so just
    // one of the two problems is dealt with per call.
    if (nPosture <= 0 || !pPosture) return CPoly::Bool(0);
    const int64_t nJoint = JointAtom(pArgs[1]);
    if (nJoint < 0 || !IsBool(pArgs[2]) || !IsBool(pArgs[3]) || !IsBool(pArgs[4])) {
        SysfuncArgTypeError(SfPostureMirrorSource, pArgs, nArgs);
        return CPoly::Bool(0);
    }
    // The flags keep the argument order flex, twist, pivot, so that chosen[k] belongs to angles[k]
    // in the loop below.
    const bool chosen[3] = {pArgs[2].Word() != 0, pArgs[3].Word() != 0, pArgs[4].Word() != 0};
    // With no angle chosen there is nothing to mirror; the call answers FALSE and neither the
    // source nor the cache is written.
    if (!chosen[0] && !chosen[1] && !chosen[2]) return CPoly::Bool(0);
    CompiledPosture compiled = pPosture->ToCompiled();
    // The search stops at the first entry with this atom, so if a joint is listed more than once
    // the later entries keep their angles.
    auto it = std::find_if(compiled.joints.begin(), compiled.joints.end(),
                           [&](const PostureJointEntry& e) { return e.nJoint == nJoint; });
    // Atom 0 is no joint name and is refused even if an entry should carry it. A joint the posture
    // does not hold also ends here, before anything is stored.
    if (nJoint == 0 || it == compiled.joints.end()) return CPoly::Bool(0);
    // Mirroring against 0 is the full turn minus the angle: 30 becomes 330, and 330 becomes 30
    // again. The result is not brought into 0 to 359, so 0 becomes 360, and a second call turns
    // that back into 0.
    for (size_t k = 0; k < 3; ++k)
        if (chosen[k]) it->angles[k] = kFullTurn - it->angles[k];
    auto pMirrored = std::make_shared<Posture>();
    pMirrored->Fill(compiled);
    // The name is set after Fill, so that whatever Fill writes, the new object carries the name it
    // is published under.
    pMirrored->m_nName = uint32_t(nPosture);
    const char* pszName = GetAtomText(uint32_t(nPosture));
    // Storing drops the cached posture; the changed copy then answers lookups, 360 included.
    if (!StorePostureSource(*pMirrored, pszName)) return CPoly::Bool(0);
    // The cache takes over the pointer; from here on other threads may hold the object, so any
    // change to it has to come before this line.
    PostureCache::Put(uint32_t(nPosture), std::move(pMirrored));
    return CPoly::Bool(1);
}

CPoly NameList(RuntimeThread& thread, const std::vector<uint16_t>& atoms) {
    std::vector<CPoly> names;
    names.reserve(atoms.size());
    for (uint16_t nAtom : atoms) names.push_back(CPoly::Symbol(nAtom));
    return ArrayBuildFrom(thread, names.data(), uint32_t(names.size()));
}

// Without a store the list is empty, so the list functions hand the script an empty array instead
// of failing.
std::vector<uint16_t> StoredNames(uint32_t nKind) {
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    return pStore ? pStore->ListOf(nKind) : std::vector<uint16_t>{};
}

CPoly SfPostureList(RuntimeThread& thread, CPoly*, uint32_t) {
    return NameList(thread, StoredNames(kSourcePosture));
}

// A template has outfits when "<template>@*.OUT" matches a file of the agency's outfit folder.
bool HasOutfits(const std::string& strFolder, const char* pszTemplate) {
    // An empty folder name has no last character for the separator test below, and the pattern
    // would lose its folder; no folder therefore means no outfits.
    if (strFolder.empty()) return false;
    std::string strPattern = strFolder;
    // A separator is added when the folder does not end in one. The folder C:\Out and the template
    // BODY give the pattern C:\Out\BODY@*.OUT.
    if (strPattern.back() != '\\' && strPattern.back() != '/') strPattern += '\\';
    strPattern += std::string(pszTemplate) + "@*.OUT";
    // A folder can match the pattern too, so the entry must be a file; the first one settles the
    // answer.
    for (const platform::CFolderEntry& entry : platform::FindFiles(strPattern))
        if (!entry.m_bFolder) return true;
    return false;
}

CPoly SfTemplateList(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    bool bOutfits = false;
    if (IsBool(pArgs[0])) {
        bOutfits = pArgs[0].Word() != 0;
    } else if (!pArgs[0].IsNil()) {
        // The report is raised on a copy, so the argument itself stays as passed. The list is then
        // built as if the flag were FALSE.
        CPoly flag = pArgs[0];
        flag.TypeError(kPolyBool);
    }
    std::vector<uint16_t> atoms = StoredNames(kSourceTemplate);
    if (bOutfits) {
        // The folder is asked for once, ahead of the filter; the filter then runs one file search
        // for each stored template, which makes this form slower than the plain list.
        const std::string strFolder =
            SpacesPort()->AgencyItemFolder(kAgencyLocationUser, kAgencyKindOutfit);
        std::erase_if(atoms, [&](uint16_t nAtom) { return !HasOutfits(strFolder, GetAtomText(nAtom)); });
    }
    return NameList(thread, atoms);
}

CPoly SfParentTemplate(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    uint32_t nAtom = 0;
    if (pArgs[0].Tag() == kPolySymbol) {
        nAtom = pArgs[0].Atom();
    } else if (pArgs[0].Tag() == kPolyString) {
        // A STRING is made a symbol here, because the template cache is asked by atom; a name not
        // seen before gets an atom by this.
        nAtom = Symbols.Add(pArgs[0].Chars(), pArgs[0].Length());
    } else {
        SysfuncArgTypeError(SfParentTemplate, pArgs, nArgs);
        return CPoly::Symbol(0);
    }
    if (nAtom == 0) return CPoly::Symbol(0);
    // The template cache compiles on the main thread only.
    uint32_t nParent = 0;
    // The lambda writes nParent through a reference and the line after the call reads it, so the
    // call must have finished its work when it returns. Turning it into a posted task would leave
    // a reference to a dead local.
    RunOnMainThread(
        [&] {
            // The shared pointer holds the template while its parent is read. A template that
            // cannot be had leaves nParent at 0, the same answer as for a template without a
            // parent.
            if (std::shared_ptr<const CTemplate> p = TemplateCache::Get(nAtom)) nParent = p->m_nParent;
        },
        0);
    return CPoly::Symbol(nParent);
}

// Runs on the calling thread, unlike the template version below, which has to go through the main
// thread.
CPoly SfProvideAllPostures(RuntimeThread&, CPoly*, uint32_t) {
    if (std::shared_ptr<CAkasha> pStore = TheAkasha()) pStore->ProvideAllPostures();
    return {};
}

CPoly SfProvideAllTemplates(RuntimeThread&, CPoly*, uint32_t) {
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore) return {};
    // The lambda borrows the local shared pointer, which keeps the store alive for as long as the
    // call waits for the main thread.
    RunOnMainThread([&] { pStore->ProvideAllTemplates(); }, 0);
    return {};
}

}  // namespace

// The array is static, so the span stays valid after the return. It is built on the first call,
// and later calls hand out the same records, which the caller can write to.
std::span<SysfuncRecord> ActorPostureSourceRows() {
    static SysfuncRecord rows[] = {
        SysfuncMake({.handler = SimPostureToJointArr, .check = &kPostureToJointArrArgCheck}),
        SysfuncMake({.name = "JointArrToPosture",
                     .handler = SfJointArrToPosture,
                     .args = {kPolyArray, kPolySymbol | kPolyString},
                     .result = kPolyBool,
                     .help = "(aJoints, Posture) stores the groups {Joint, nFlex, nTwist, nPivot} "
                             "of <aJoints>\nas the source of the posture <Posture>\n"
                             "see PostureToJointArr(), PostureMirrorSource()"}),
        SysfuncMake({.name = "PostureMirrorSource",
                     .handler = SfPostureMirrorSource,
                     .args = {kPolySymbol | kPolyString, kPolySymbol | kPolyString, kPolyBool,
                              kPolyBool, kPolyBool},
                     .result = kPolyBool,
                     .help = "(Posture, Joint, bFlex, bTwist, bPivot) mirrors the chosen angles "
                             "of <Joint>\nin the posture against 0 and stores its source\n"
                             "see JointArrToPosture(), PostureToJointArr()"}),
        SysfuncMake({.name = "PostureList",
                     .handler = SfPostureList,
                     .result = kPolyArray,
                     .cls = CAP_QUERY,
                     .help = "() the names of all stored postures\n"
                             "see TemplateList(), ProvideAllPostures()"}),
        SysfuncMake({.name = "TemplateList",
                     .handler = SfTemplateList,
                     .args = {kPolyBool},
                     .result = kPolyArray,
                     .cls = CAP_QUERY,
                     .min = 0,
                     .help = "([bOutfits]) the names of all stored templates, with <bOutfits> "
                             "only\nof those with outfits\n"
                             "see PostureList(), ParentTemplate(), ProvideAllTemplates()"}),
        SysfuncMake({.name = "ParentTemplate",
                     .handler = SfParentTemplate,
                     .args = {kPolySymbol | kPolyString},
                     .result = kPolySymbol,
                     .help = "(s/symTemplate) the name of the template's parent template, 0 "
                             "without one\nsee TemplateList()"}),
        SysfuncMake({.name = "ProvideAllPostures",
                     .handler = SfProvideAllPostures,
                     .result = kPolyNil,
                     .help = "() compiles every stored posture\n"
                             "see ProvideAllTemplates(), PostureList()"}),
        SysfuncMake({.name = "ProvideAllTemplates",
                     .handler = SfProvideAllTemplates,
                     .result = kPolyNil,
                     .help = "() compiles every stored template\n"
                             "see ProvideAllPostures(), TemplateList()"}),
    };
    return rows;
}
