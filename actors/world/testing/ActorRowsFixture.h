#pragma once

// The actor table's rows with the real script system and the real instance: live actors named
// Bob on posed templates, rows called as the machine calls them, postures stored as source.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/program/AppHooks.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace actorworldtest {

class CActorRowsTest : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        ActorsWorldInit();
        // Atoms start afresh with each test: postures compiled for another test must not answer.
        PostureCache::DropAll();
        ShowInternal = 1;
        m_prevBoxHook = SetAppReportHook(
            [this](const std::string&, const std::string& strText) { m_boxes.push_back(strText); });
        ClearActorsFlagged();
    }
    void TearDown() override {
        SetAppReportHook(std::move(m_prevBoxHook));
        SetOwnerActor(nullptr);
        m_actors.clear();
        ActorsWorldExit();
        PostureCache::DropAll();
        CScriptSystemTest::TearDown();
    }
    // A live actor named Bob on the template (T of n posed parts by default).
    CActor& NewActor(std::shared_ptr<CTemplate> pTemplate) {
        std::shared_ptr<CActor> pActor = NewActorObject();
        pActor->SetTemplate(Symbols.Add("Bob"), std::move(pTemplate));
        pActor->UpdatePartCorners();
        RegisterLiveActor(pActor.get(), EActorHolder::Puppet, int32_t(m_actors.size()));
        m_actors.push_back(pActor);
        return *pActor;
    }
    CActor& NewActor(size_t nParts = 4) { return NewActor(PoseTemplate(nParts, "T")); }
    // The row called as the machine calls it: arguments up to ten, NIL where left out.
    CPoly Sysfunc(const char* pszName, std::vector<CPoly> args) {
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        EXPECT_NE(pRecord, nullptr) << pszName;
        if (!pRecord) return {};
        args.resize(std::max<size_t>(args.size(), 10));
        CPoly result;
        SimCallSysfunc(*pRecord, result, uint32_t(args.size()), args.data());
        return result;
    }
    // The script, then POSTURE sources: each {name, "flex twist pivot Joint" lines}.
    void StorePostures(std::initializer_list<std::pair<const char*, const char*>> postures,
                       const std::string& strScript = "FUNCTION Dummy()\nRETURN 0\n") {
        Load(strScript);
        for (const auto& [pszName, pszLines] : postures)
            Store(kSourcePosture, pszName, nullptr,
                  std::string("POSTURE ") + pszName + "\r\n" + pszLines);
    }
    void Unflag(CActor& actor) {
        actor.m_bFlagged = 0;
        ClearActorsFlagged();
    }
    CPoly Array(std::vector<CPoly> values) {
        return ArrayBuildFrom(CurrentRuntimeThread(), values.data(), uint32_t(values.size()));
    }
    // The characters stay with the test: a STRING value points at them.
    CPoly S(const std::string& s) {
        const std::string& kept = m_strings.emplace_back(s);
        return CPoly::String(kept.data(), uint32_t(kept.size()));
    }
    static CPoly Sym(const char* psz) { return CPoly::Symbol(Symbols.Add(psz)); }
    static CPoly R(double d) { return CPoly::Real(d); }
    static CPoly I(int32_t n) { return CPoly::Int(n); }
    static constexpr CPoly kNil{};
    static constexpr CPoly kTrue = CPoly::Bool(1);
    static constexpr CPoly kFalse = CPoly::Bool(0);
    bool Reported(const std::string& strText) const {
        return sysfunctest::Reported(m_reports, strText);
    }
    static CAngles Angles(const CActor& actor, size_t nJoint) {
        return actor.m_pTarget[nJoint].m_angles;
    }

    std::vector<std::shared_ptr<CActor>> m_actors;
    std::vector<std::string> m_boxes;
    std::deque<std::string> m_strings;
    AppReportHook m_prevBoxHook;
};

}  // namespace actorworldtest
