// A web request of a script: the answer of a loopback server reaches the script routine on the
// worker thread, with a script machine of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/shell/ShellWeb.h"
#include "platform/testing/LoopbackHttpServer.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using HtmlAskScriptTest = sysfunctest::CScriptSystemTest;

TEST_F(HtmlAskScriptTest, AnswerReachesTheScriptRoutine) {
    Load(
        "FUNCTION Got(answer, value)\nEXTERN got, gotValue\ngot := answer\ngotValue := value\n"
        "FUNCTION Status(answer, value)\nEXTERN status\nstatus := answer * 100 + value\n"
        "FUNCTION SeenText\nEXTERN got\nRETURN got\n"
        "FUNCTION SeenStatus\nEXTERN status\nRETURN status\n"
        "FUNCTION SeenValue\nEXTERN gotValue\nRETURN gotValue\n");
    // One request at a time: the server answers in the order the requests come in.
    platformtest::CLoopbackHttpServer server({{200, "page text", 0}, {503, "", 0}});
    auto waitFor = [this](const char* pszRoutine, const std::string& strExpect) {
        std::string strSeen;
        for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
             std::chrono::steady_clock::now() < end;
             std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
            strSeen = Call(pszRoutine);
            if (strSeen == strExpect) break;
        }
        return strSeen;
    };
    ASSERT_EQ(StartHtmlAsk(server.Url("/a").c_str(), Symbols.Add("Got"), 7), 1);
    EXPECT_EQ(waitFor("SeenText", "page text"), "page text");
    EXPECT_EQ(Call("SeenValue"), "7");
    ASSERT_EQ(StartHtmlAsk(server.Url("/b").c_str(), Symbols.Add("Status"), 10), 1);
    EXPECT_EQ(waitFor("SeenStatus", "50310"), "50310");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

}  // namespace
