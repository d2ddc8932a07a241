// The view's button hook with the real script machine: the script hook convention decides
// whether a press goes on, and an answer of another type is reported and stops it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/view/ViewMouse.h"
#include "app/view/tests/ViewFakes.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "spaces/vhcall/VhHooks.h"

namespace {

// The services need a pointer to be built. CurrentCursor() answers nothing, so no grab cursor
// turns a press into a drag here.
class CViewMouseHookPointerFake : public IViewPointer {
public:
    void BeginCapture() override {}
    void EndCapture() override {}
    std::optional<EViewCursor> CurrentCursor() override { return std::nullopt; }
    int32_t EdgeWidth() override { return 16; }
};

class ViewMouseHooks : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        m_shell->m_fnViewMode = [] { return kViewModeRoom; };
    }
    void TearDown() override {
        // The routines are set through a free function and not through a fixture member, so both
        // are put back to 0 before the base class takes down the script system.
        SetVhHookRoutine(EVhHook::Button, 0);
        SetVhHookRoutine(EVhHook::Move, 0);
        CScriptSystemTest::TearDown();
    }
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    viewtest::CWindowFake m_window;
    CViewMouseHookPointerFake m_pointer;
    // Declared after the window and the pointer it is built from, since members are built in this
    // order and destroyed in reverse.
    std::unique_ptr<IViewMouseServices> m_pServices = MakeViewMouseServices(m_window, m_pointer);
};

TEST_F(ViewMouseHooks, TheButtonHooksAnswerDecides) {
    // HookArgs returns TRUE just when button, press flag and point arrive in that order, so its
    // case also checks how the arguments are passed.
    Load(
        "FUNCTION HookNil(b, p, x, y)\nRETURN NIL\n"
        "FUNCTION HookTrue(b, p, x, y)\nRETURN TRUE\n"
        "FUNCTION HookFalse(b, p, x, y)\nRETURN FALSE\n"
        "FUNCTION HookInt(b, p, x, y)\nRETURN 0\n"
        "FUNCTION HookArgs(b, p, x, y)\nRETURN b == 1 AND p == 1 AND x == 5 AND y == 6\n");
    struct Case {
        const char* pszHook;
        bool bGoesOn, bReported;
    };
    // NIL counts as going on, like TRUE. The integer 0 is not taken as FALSE: it stops the press
    // too, but also leaves a type message in the trace.
    for (auto [pszHook, bGoesOn, bReported] :
         std::initializer_list<Case>{{"HookNil", true, false},
                                     {"HookTrue", true, false},
                                     {"HookArgs", true, false},
                                     {"HookFalse", false, false},
                                     {"HookInt", false, true}}) {
        SCOPED_TRACE(pszHook);
        SetVhHookRoutine(EVhHook::Button, Symbols.Add(pszHook));
        // The trace grows over all five passes, so its length is noted to search just the text
        // this press adds.
        size_t nTrace = Trace().size();
        CViewMouse mouse(*m_pServices);
        mouse.OnLButtonDown(0, 5, 6);
        // The button counts as held once the press got past the hook, which makes this flag the
        // witness of the hook's answer.
        EXPECT_EQ(mouse.LeftButton(), bGoesOn);
        const std::string strNew = sysfunctest::Since(Trace(), nTrace);
        EXPECT_EQ(strNew.find("CPoly has type INT") != std::string::npos, bReported) << strNew;
    }
}

TEST_F(ViewMouseHooks, TheMoveHookGetsThePoint) {
    Load("FUNCTION Moved(x, y)\nRETURN x == 7 AND y == 8\n");
    SetVhHookRoutine(EVhHook::Move, Symbols.Add("Moved"));
    EXPECT_TRUE(m_pServices->MoveHook(7, 8));
    EXPECT_FALSE(m_pServices->MoveHook(7, 9));
}

}  // namespace
