// Binding a soul to an actor, building an instance from template text and from an actor file.
#include <algorithm>
#include <atomic>
#include <cctype>

#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Routine.h"
#include "script/compiler/TemplateCompile.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimMachine.h"

namespace {

std::atomic<bool> g_bOnline{false};

CScriptClass* SoulClass(uint32_t nAtom, std::string& strClass) {
    const char* pszText = GetAtomText(nAtom);
    strClass = std::string("Soul") + (pszText ? pszText : "");
    return ClassTable.GetClass(Symbols.Add(strClass.c_str()));
}

std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

// Calls the soul's method with SELF and the arguments.
void CallSoulCell(const CPoly& soul, const CCell* pCode, std::initializer_list<CPoly> args) {
    RuntimeThread& thread = CurrentRuntimeThread();
    CPoly cells[kCallCells];
    cells[0] = soul;
    uint32_t n = 0;
    for (const CPoly& arg : args)
        if (n + 1 < kCallCells) cells[++n] = arg;
    CPolyRoot result(thread, CPoly{});
    SimCallMethod(pCode, result.Value(), n, cells, thread);
}

}  // namespace

bool ClientOnline() { return g_bOnline.load(); }
void SetClientOnline(bool bOnline) { g_bOnline.store(bOnline); }

bool DeveloperMode() {
    std::vector<std::string> names;
    RegGetStringList("Settings", "DeveloperNames", names);
    if (names.empty()) return false;
    const std::string strHouse = Upper(RegGetString("Owner", "OwnerHouseName"));
    for (const std::string& strName : names) {
        const std::string strUpper = Upper(strName);
        if (!strUpper.empty() && strHouse.find(strUpper) != std::string::npos) return true;
    }
    return false;
}

int CActor::BindSoul(uint32_t nSoul) {
    const CTemplate* pTemplate = Template();
    if (!pTemplate) return 0;
    const uint32_t nOwn = pTemplate->m_nName;
    const bool bForeign = nSoul != nOwn;
    RuntimeThread& thread = CurrentRuntimeThread();
    CScriptClass* pClass = nullptr;
    std::string strClass;
    for (int nTry = 0; !pClass; ++nTry) {
        std::string strOwnClass;
        if (CScriptClass* pOwnClass = SoulClass(nOwn, strOwnClass)) {
            if (!bForeign) {
                pClass = pOwnClass;
                strClass = strOwnClass;
                break;
            }
            // The template's own soul hears first that another takes over.
            const CCell* pInit = pOwnClass->GetMethod(kAtomInit);
            const CCell* pPreChange = pOwnClass->GetMethod(kAtomPreChange);
            if (pInit && pPreChange) {
                m_aCall[0] = NewInstance(thread, *pOwnClass);
                CallSoulCell(Soul(), pInit, {});
                CallSoulCell(Soul(), pPreChange, {SelfValue()});
            }
        }
        pClass = SoulClass(nSoul, strClass);
        if (pClass) break;
        DebugLogF("Missing actor soul class '%s'\n", strClass.c_str());
        if (!bForeign || nTry > 0) return 0;
    }
    const CCell* pInit = pClass->GetMethod(kAtomInit);
    const CCell* pConnect = pClass->GetMethod(kAtomConnect);
    if (!pInit || !pConnect) {
        DebugLogF(pInit ? "Missing: ON %s Connect()\n" : "Missing: ON %s Init()\n",
                  strClass.c_str());
        m_aCall[0] = CPoly{};
        return 0;
    }
    m_aCall[0] = NewInstance(thread, *pClass);
    CallSoulCell(Soul(), pInit, {});
    CallSoulCell(Soul(), pConnect, {SelfValue()});
    if (IsDebugMode() && ShowInternal.load() && !ClientOnline() && !bForeign && nSoul != kAtomBox &&
        DeveloperMode())
        CheckSetup();
    Tick();
    Measure();
    UpdateNearDistances();
    return 1;
}

void CActor::FindSkeletonJoints() {
    // Which joints interactions would look up is not known; only the reset remains.
    ResetJoints();
}

int CInstance::BuildFromTemplateText(const std::string& strText) {
    CompiledTemplate compiled;
    {
        // The text is the program's own (the studio's files, an outfit's skeleton), without the
        // TEMPLATE line. A fault in it is logged: a box would stop the script that asked.
        CompilerOptionBlock options = CompilerUserOptions;
        options[kOptRefresh] = -1;
        options[kOptQuiet] = 1;
        CCompiler c(options);
        if (!CompileTemplate(c, strText.c_str(), compiled, nullptr)) return 0;
    }
    auto pNew = std::make_shared<CTemplate>();
    pNew->Fill(compiled);
    // The text names no template: the rebuilt one keeps the old name.
    if (m_templates.m_pCurrent) pNew->m_nName = m_templates.m_pCurrent->m_nName;
    CPoly result;
    if (m_templates.m_pCurrent) {
        CallRoutineWithActor(m_apRoutine[kRoutineExit], {CPoly::Bool(0)}, result);
        if (std::shared_ptr<Routine> pExit = ActorExitRoutine(); pExit && pExit->m_pCode) {
            RuntimeThread& thread = CurrentRuntimeThread();
            const CPoly args[2] = {SelfValue(), CPoly::Bool(0)};
            CPolyRoot res(thread, CPoly{});
            SimCallRoutine(pExit->Code(), res.Value(), 2, args, thread);
        }
        m_nStandState = 0;
    }
    // A private copy and an own stand posture go with the old template. The arrays are refilled
    // in place: one whose count stays keeps its storage.
    m_templates.m_pBase = nullptr;
    m_templates.m_pCurrent = pNew;
    m_pOwnStand.reset();
    m_pPostureStand = nullptr;
    AllocateJointArrays(*pNew);

    m_pOwnStand = std::make_unique<Posture>();
    m_pOwnStand->FromTemplate(*pNew);
    m_pPostureStand = m_pOwnStand.get();
    m_bOwnPostureStand = 1;
    SetStandPosture(*m_pOwnStand);
    Remeasure();

    Flag();
    if (std::shared_ptr<Routine> pInit = ActorInitRoutine(); pInit && pInit->m_pCode) {
        RuntimeThread& thread = CurrentRuntimeThread();
        const CPoly args[2] = {SelfValue(), CPoly::Bool(1)};
        CPolyRoot res(thread, CPoly{});
        SimCallRoutine(pInit->Code(), res.Value(), 2, args, thread);
    }
    AsActor()->FindSkeletonJoints();
    UpdatePartCorners();
    m_bBoxStale = 1;
    Tick();
    m_bBoxStale = 1;
    Measure();
    UpdateNearDistances();
    return 1;
}

int CActor::ApplyActorFile(const std::string& strPath) {
    platform::File file;
    if (!file.Open(platform::HostPath(strPath).string(), platform::File::modeRead)) return 0;
    // The whole file, however long, as one text of its own.
    std::string strText;
    try {
        strText.resize(size_t(file.GetLength()));
        strText.resize(file.Read(strText.data(), strText.size()));
        file.Close();
    } catch (const std::exception&) {
        return 0;
    }
    const int nResult = BuildFromTemplateText(strText);
    if (nResult) {
        const char* pszSoul = GetAtomText(GetSoulNameAtom());
        SetSoulByName(pszSoul ? pszSoul : "");
    }
    return nResult;
}
