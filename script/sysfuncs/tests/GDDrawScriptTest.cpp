// Drawing into a texture from compiled scripts: the records' counts and masks let the calls
// through, the pixels change, and a failure ends the routine after the problem dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/testing/AppHooksFakes.h"
#include "script/compiler/Compiler.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

class GDDrawScripts : public sysfunctest::CScriptSystemTest {
protected:
    uint16_t Pixel16(int x, int y) {
        const CTexSlot& slot = m_tex.Slot(m_nSlot);
        const uint8_t* p = slot.m_pPixels + (slot.m_nHeight - 1 - y) * slot.m_nStride + 2 * x;
        return uint16_t(p[0] | p[1] << 8);
    }

    sysfunctest::CTexManHooksFake m_tex;
    basetest::CFileDialogHooksFake m_dialogs;
    int32_t m_nSlot = m_tex.AddSlot("wall", 64, 32, 16, 0xFF);
};

TEST_F(GDDrawScripts, DrawsAndReleases) {
    std::vector<std::string> messages;
    CompilerMessageHook fnOld = SetCompilerMessageHook(
        [&](int, const std::string& strText) { messages.push_back(strText); });
    Load(
        "FUNCTION Draw(tex, red, blue)\n"
        "LOCAL dc := TexCreateDC(tex)\n"
        "LOCAL stock := SelectObject(dc, CreatePen(##PS_SOLID, 1, red))\n"
        "LOCAL brush := CreateSolidBrush(blue)\n"
        "SelectObject(dc, brush)\n"
        "Rectangle(dc, 2, 2, 10, 6)\n"
        "LOCAL none := NIL\n"
        // The masks refuse a literal NIL style or width; a value that is no INT makes a solid
        // pen of width 1.
        "DeleteObject(SelectObject(dc, CreatePen(none, none, 5)))\n"
        "MoveTo(dc, 0, 20)\n"
        "LineTo(dc, 4, 20)\n"
        "SelectObject(dc, CreateFont(12, \"Arial\", 0, 0, 0, 700, TRUE))\n"
        "SetTextColor(dc, red)\n"
        "SetBkMode(dc, FALSE)\n"
        "LOCAL n := 42\n"
        "TextOut(dc, 20, 8, n)\n"
        "LOCAL r := Str(GetTexWidth(tex)) + \" \" + Str(GetTexHeight(\"wall\")) + \" \"\n"
        "r := r + AsString(SetBkMode(dc, TRUE)) + \" \" + AsString(GdiFlush())\n"
        "DeleteObject(SelectObject(dc, stock))\n"
        "TexDeleteDC(dc)\n"
        "DeleteObject(brush)\n"
        "RETURN r\n"
        "FUNCTION Bad()\n"
        "TexCreateDC(-1)\n"
        "RETURN \"went on\"\n");
    EXPECT_EQ(Call("Draw", {CPoly::Int(m_nSlot), CPoly::Color(0x0000FF), CPoly::Color(0xFF0000)}),
              "64 32 FALSE TRUE");
    SetCompilerMessageHook(fnOld);
    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
    EXPECT_EQ(Pixel16(2, 2), 0xF800);
    EXPECT_EQ(Pixel16(5, 4), 0x001F);
    EXPECT_EQ(Pixel16(10, 4), 0xFFFF);
    EXPECT_EQ(Pixel16(3, 20), 0x8010);  // palette entry 5, 0x800080
    EXPECT_EQ(Pixel16(4, 20), 0xFFFF);
    int nInk = 0;
    for (int y = 8; y < 32; ++y)
        for (int x = 20; x < 64; ++x) nInk += Pixel16(x, y) == 0xF800;
    EXPECT_GT(nInk, 20);  // "42" in bold red

    EXPECT_EQ(Call("Bad"), "<none>");  // the routine ends at the failure
    EXPECT_EQ(m_dialogs.Problems(), std::vector<std::string>{"GD API Error: Bad texture spec\n"});
}

}  // namespace
