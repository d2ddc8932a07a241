#pragma once

// The room system functions' test fixture: the script system with a base folder, the room
// module initialised, and the recording fakes of the scene, the agency, the texture manager and
// the file dialogs; handlers are called by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "base/errors/AppException.h"
#include "base/testing/AppHooksFakes.h"
#include "geometry/testing/SceneFake.h"
#include "rooms/Props.h"
#include "rooms/RoomSysfuncs.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"

namespace roomstest {

inline constexpr CPoly kNil = CPoly::Nil();
inline constexpr CPoly kTrue = CPoly::Bool(1);
inline constexpr CPoly kFalse = CPoly::Bool(0);
inline constexpr CPoly I(int32_t n) { return CPoly::Int(n); }
inline CPoly R(double d) { return CPoly::Real(d); }

class CRoomSysfuncsTest : public sysfunctest::CBaseFolderScriptTest {
protected:
    void SetUp() override {
        CBaseFolderScriptTest::SetUp();
        ASSERT_EQ(RD_SysCallLibInit(), 1);
        RoomBuild().m_bInGroup = 0;
        RoomBuild().m_bBuilding = 0;
        RD_FreeDescription();
    }
    void TearDown() override {
        g_pCurrentRoom = nullptr;
        RoomBuild().m_bInGroup = 0;
        RD_SysCallLibExit();
        CBaseFolderScriptTest::TearDown();
    }

    // Calls the record's handler on a thread of its own with the arguments (NIL past them, up to
    // its maximum); true when the call raised the script exception.
    static bool RaisesOnAnotherThread(const SysfuncRecord& record, std::vector<CPoly> args = {}) {
        args.resize(std::max<size_t>(args.size(), record.m_nMaxArgs));
        RuntimeThread& thread = CurrentRuntimeThread();
        bool bRaised = false;
        std::thread other([&] {
            try {
                record.m_pHandler(thread, args.data(), record.m_nMaxArgs);
            } catch (const CScriptException&) {
                bRaised = true;
            }
        });
        other.join();
        return bRaised;
    }
    // Calls the function's handler; a run-time error comes out as CScriptException.
    static CPoly Sf(const char* pszName, std::vector<CPoly> args) {
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        EXPECT_NE(pRecord, nullptr) << pszName;
        CPoly result = CPoly::Symbol(777);
        if (pRecord) SimCallSysfunc(*pRecord, result, uint32_t(args.size()), args.data());
        return result;
    }
    static CPoly S(const char* psz) {
        return sim::NewStringCopy(CurrentRuntimeThread(), psz, uint32_t(std::strlen(psz)));
    }
    static CPoly A(std::vector<CPoly> values) {
        return ArrayBuildFrom(CurrentRuntimeThread(), values.data(), uint32_t(values.size()));
    }
    static CPoly V(float x, float y, float z) {
        return CPoly::Vector(sim::NewVector(CurrentRuntimeThread(), x, y, z));
    }
    static CPoly Ints(std::initializer_list<int32_t> values) {
        std::vector<CPoly> v;
        for (int32_t n : values) v.push_back(I(n));
        return A(v);
    }
    // A room with one wall of the given length along x (height 250) over vertices 0 and 1.
    void StartWithWall(float fLength) {
        Sf("RoomStart", {S("Hall")});
        Sf("RoomAddVertex", {V(0, 250, 0)});
        Sf("RoomAddVertex", {V(fLength, 250, 0)});
        ASSERT_EQ(Sf("RoomAddWall", {Ints({0, 1}), I(0)}).IntValue(), 0);
    }
    // The door's {x, y, w, h} as the prop keeps it.
    static std::vector<float> PropRect(const CProp& prop) {
        return {prop.m_fLeft, prop.m_fBottom, prop.m_fRight - prop.m_fLeft,
                prop.m_fTop - prop.m_fBottom};
    }

    testsupport::CRegistryScope m_registry;
    basetest::CFileDialogHooksFake m_dialogs;
    geometrytest::CSceneFake m_scene;
    toolkittest::CSpaceManHooksFake m_agency;
    sysfunctest::CTexManHooksFake m_texman;
};

}  // namespace roomstest
