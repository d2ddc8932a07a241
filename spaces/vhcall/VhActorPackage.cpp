// Actor packages and outfits, the actor studio, the own actor's body and the servant-add entry
// of the view's menu. The work is the actor model's and the owner's; these convert the
// arguments, and every file a script names passes the path guards first.
#include <memory>
#include <optional>
#include <string>

#include "actors/model/ActorPackage.h"
#include "actors/model/OutfitCompiler.h"
#include "actors/model/assembly/AsmContainer.h"
#include "actors/model/studio/ActorStudio.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorChoiceDlg.h"
#include "actors/world/ActorMenu.h"
#include "actors/world/Owner.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/sysfuncs/shell/UIFuncOnMain.h"
#include "spaces/vhcall/VhArgs.h"
#include "spaces/vhcall/VhCall.h"
#include "spaces/vhcall/VhSpace.h"

namespace {

CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }

// A value without text becomes the empty string. Handlers that must tell a missing text from an
// empty one call VhText themselves.
std::string TextArg(const CPoly& value) { return VhText(value).value_or(""); }

// NIL the default, a BOOL its payload; anything else is the runtime's type error (nothing).
std::optional<bool> FlagArg(const CPoly& value, bool bDefault) {
    if (value.IsNil()) return bDefault;
    if (value.Tag() == kPolyBool) return value.Word() != 0;
    // Answering nothing instead of false lets the caller tell a wrong type from a given FALSE and
    // stop before it does any work.
    CPoly copy = value;
    copy.TypeError(kPolyBool);
    return std::nullopt;
}

// The live actor a POINTER of class ACTOR names; null for the null pointer and for an actor
// that is gone. Another class is the runtime's class error.
CActor* LiveActorArg(const CPoly& value) {
    // The null pointer is answered here, ahead of the class check that comes with PtrObject.
    if (value.Tag() == kPolyPointer && value.PtrValue() == 0) return nullptr;
    CPoly copy = value;
    std::shared_ptr<CActor> pActor = copy.PtrObject<CActor>(kAtomActor);
    // The shared pointer ends with this function, so the result does not keep the actor alive. A
    // handler that passes it to the main thread asks IsValidActorPtr again there.
    return pActor && IsValidActorPtr(pActor.get()) ? pActor.get() : nullptr;
}

// Both routes of SfActorExport end here, so a file picked in the dialog passes the write guard
// just as one named by a script does.
int Export(const CActorExportChoice& choice) {
    const std::string strFile = VhGuardWritePath(choice.m_strFile).string();
    return ExportActorPackage(choice.m_strTemplate, choice.m_strOutfits, strFile,
                              choice.m_bRedistribute, choice.m_bSounds);
}

}  // namespace

// A NIL first argument leads to the dialog, whose choice then stands in for all five arguments.
// Otherwise the arguments are the choice, with both flags TRUE when left out. A flag of the wrong
// type or a dialog without a choice answers FALSE, and nothing is exported.
CPoly SfActorExport(RuntimeThread&, CPoly* pArgs, uint32_t) {
    if (!pArgs[0].IsNil()) {
        const std::optional<bool> redistribute = FlagArg(pArgs[3], true);
        const std::optional<bool> sounds = FlagArg(pArgs[4], true);
        if (!redistribute || !sounds) return Bool(false);
        return Bool(Export({TextArg(pArgs[0]), TextArg(pArgs[1]), TextArg(pArgs[2]), *redistribute,
                            *sounds}) != 0);
    }
    std::optional<CActorExportChoice> choice;
    // The lambda fills a local through a reference, so the call must not return before the lambda
    // has run. The other main-thread calls here depend on the same thing.
    UIFuncRunOnMain([&] { choice = ShellPort()->ActorExportDlg(); });
    if (!choice) return Bool(false);
    return Bool(Export(*choice) != 0);
}

CPoly SfActorImport(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strFile = VhGuardPath(TextArg(pArgs[0])).string();
    return Bool(ImportActorPackage(strFile) != 0);
}

CPoly SfCreateOutfit(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strText = TextArg(pArgs[0]);
    // An empty name is refused before the path guard sees it.
    if (strText.empty()) return Bool(false);
    return Bool(CreateOutfit(VhGuardPath(strText).string()) != 0);
}

CPoly SfCreateJpegPvw(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }

CPoly SfEnterActorStudio(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // NIL counts as TRUE and enters the studio; only a given FALSE leaves it.
    const std::optional<bool> enter = FlagArg(pArgs[0], true);
    if (!enter) return Bool(false);
    // The studio changes the scene and the windows: done on the main thread.
    int nResult = 0;
    UIFuncRunOnMain([&] { nResult = EnterOrLeaveStudio(*enter); });
    return Bool(nResult != 0);
}

CPoly SfCreateActorFile(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }

CPoly SfOwnerCreate(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strFile = TextArg(pArgs[0]);
    // The user name comes from the spaces port and not from the script, so a script sets the file
    // for the current user only.
    const std::string strUser = SpacesPort()->UserName();
    int nResult = 0;
    UIFuncRunOnMain([&] { nResult = OwnerSetActorFile(strUser.c_str(), strFile.c_str(), 0); });
    return Bool(nResult != 0);
}

CPoly SfAsmFileToOutfit(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strAsm = VhGuardPath(TextArg(pArgs[0])).string();
    const std::string strOutfit = VhGuardWritePath(TextArg(pArgs[1])).string();
    // A missing creator is passed on as a null pointer, which keeps it distinct from an empty
    // name. The result is tested with >= 0, so zero is a success here, unlike in the neighbouring
    // handlers.
    const std::optional<std::string> creator = VhText(pArgs[2]);
    return Bool(AsmFileToOutfitFile(strAsm.c_str(), strOutfit.c_str(),
                                    creator ? creator->c_str() : nullptr) >= 0);
}

CPoly SfEditInfluences(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }

CPoly SfOwnerChangeBody(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strTemplate = TextArg(pArgs[0]);
    const std::string strOutfit = TextArg(pArgs[1]);
    const std::optional<std::string> soul = VhText(pArgs[2]);
    // An exception that reaches this thread ends here as a log line and FALSE, and does not go on
    // into the script runtime.
    try {
        int nResult = 0;
        UIFuncRunOnMain([&] {
            nResult = ChangeOwnerBody(strTemplate.c_str(), strOutfit.c_str(),
                                      soul ? soul->c_str() : nullptr);
        });
        return Bool(nResult != 0);
    } catch (...) {
        DebugLogText("C VH_SysOwnerChangeBody\n");
        return Bool(false);
    }
}

CPoly SfOwnerSwitchBody(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CActor* pActor = LiveActorArg(pArgs[0]);
    if (!pActor) return Bool(false);
    int nResult = 0;
    UIFuncRunOnMain([&] {
        // The actor may have gone between the lookup on the calling thread and this moment on the
        // main thread. The result then stays 0 and the script gets FALSE.
        if (IsValidActorPtr(pActor)) nResult = pActor->OnCommand(kActorCmdBodySwitch);
    });
    return Bool(nResult != 0);
}

CPoly SfActorEnableBodySwitch(RuntimeThread&, CPoly* pArgs, uint32_t) {
    CActor* pActor = LiveActorArg(pArgs[0]);
    if (!pActor) return Bool(false);
    // The old state is read before the change because it is the answer: with the flag at 1,
    // passing FALSE stores 0 and answers TRUE. Without a BOOL the call is a plain query.
    const bool bAllowed = pActor->m_bBodySwitch != 0;
    if (pArgs[1].Tag() == kPolyBool) pActor->m_bBodySwitch = pArgs[1].Word() != 0 ? 1 : 0;
    return Bool(bAllowed);
}

CPoly SfPostureWizard(RuntimeThread&, CPoly*, uint32_t) { return Bool(false); }

CPoly SfSetServantAdd(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // This is a copy, taken before the entry is replaced, since its routine is the answer. Two
    // NILs clear the routine but keep the menu text; in the other case both are set, and a missing
    // text becomes empty.
    const CVhServantAdd previous = VhServantAdd();
    if (pArgs[0].IsNil() && pArgs[1].IsNil())
        SetVhServantAdd(0, previous.m_strMenuText);
    else
        SetVhServantAdd(VhRoutineAtom(pArgs[0]), VhText(pArgs[1]).value_or(""));
    return CPoly::Symbol(previous.m_nRoutine);
}
