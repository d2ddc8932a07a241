#pragma once

// The script calls, recorded instead of run: "CallFunction atom nArgs", "RunFunction atom",
// "IsSource kind atom", "ExecStringOnThread text". The arguments of each call are kept; a call
// answers m_result (NIL unless set; m_fnAnswer's answer for CallFunction when that is set),
// IsSource whether m_sources holds the atom.
#include <functional>
#include <set>

#include "base/testing/CallRecorder.h"
#include "base/testing/PortFake.h"
#include "base/testing/ScriptPortFake.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/Poly.h"

namespace toolkittest {

class CScriptHostHooksFake : public basetest::CPortFake<basetest::CScriptPortFake> {
public:
    CScriptHostHooksFake() {
        Set(&basetest::CScriptPortFake::m_fnCallFunction, [this](uint32_t nAtom, CPoly& result, uint32_t nArgs,
                                        const CPoly* pArgs) {
            m_rec.Record("CallFunction", nAtom, nArgs);
            m_args.emplace_back(pArgs, pArgs + nArgs);
            result = m_fnAnswer ? m_fnAnswer(nAtom, nArgs, pArgs) : m_result;
            return m_nCallResult;
        });
        Set(&basetest::CScriptPortFake::m_fnRunFunction, [this](uint32_t nAtom, CPoly& result) {
            m_rec.Record("RunFunction", nAtom);
            result = m_result;
        });
        Set(&basetest::CScriptPortFake::m_fnIsSource, [this](uint32_t nKind, uint32_t nAtom, const char*) {
            m_rec.Record("IsSource", nKind, nAtom);
            return nKind == kSourceFunction && m_sources.count(nAtom) != 0;
        });
        Set(&basetest::CScriptPortFake::m_fnExecStringOnThread, [this](const char* pChars, uint32_t nLength) {
            m_rec.Record("ExecStringOnThread", std::string(pChars, nLength));
            return nLength ? m_nThread : 0;
        });
    }

    CPoly m_result;
    // When set, answers each CallFunction in place of m_result.
    std::function<CPoly(uint32_t nAtom, uint32_t nArgs, const CPoly* pArgs)> m_fnAnswer;
    int m_nCallResult = 1;
    std::set<uint32_t> m_sources;  // FUNCTIONs the store holds
    int64_t m_nThread = 1;
    std::vector<std::vector<CPoly>> m_args;  // of each CallFunction
};

}  // namespace toolkittest
