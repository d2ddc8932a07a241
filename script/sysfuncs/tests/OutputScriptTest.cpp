// The output, formatting and member-list functions as compiled scripts call them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/sysfuncs/testing/ShellHooksFake.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using Lines = std::vector<std::string>;

// Compiles one small script program and calls its functions by name, so that output, SPrintF and
// the member lists are tested through the compiler and not by direct calls.
class OutputScripts : public sysfunctest::CScriptSystemTest {};

TEST_F(OutputScripts, OutputFormattingAndMemberLists) {
    // Names joins an array of symbols with ";", which lets a whole list come back as one text to
    // compare.
    Load(
        "CLASS Base\na\nEXPORTED\nb\n"
        "CLASS Derived\nPARENT Base\nc\nEXPORTED\nd\ne\n"
        "ON Derived Hello\nRETURN 1\n"
        "ON Derived Bye\nRETURN 2\n"
        "FUNCTION Names(a)\nLOCAL s := \"\", i := 0\n"
        "WHILE i < ALen(a)\ns := s + SymbolAsString(a[i]) + \";\"\ni := i + 1\nEND\nRETURN s\n"
        "FUNCTION Members()\nRETURN Names(MemberNames(Derived{})) + Names(MemberNames(Base{}))\n"
        "FUNCTION Methods(c)\nRETURN Names(MethodList(c))\n"
        "FUNCTION Print()\nRETURN SPrintF(\"%d|%s\", 7, \"a\")\n"
        "FUNCTION Write()\nOut(1, \"a\", TRUE)\nOutAdd(\"a\", \"b\")\nQOut()\n"
        "OwnerOut(\"x|y\")\nRETURN 0\n");
    // The parent's members come before the class's own, and those ahead of EXPORTED are listed as
    // well.
    EXPECT_EQ(Call("Members"), "a;b;c;d;e;a;b;");
    // In the store's order.
    EXPECT_EQ(Call("Methods", {CPoly::Symbol(Symbols.Add("Derived"))}), "Bye;Hello;");
    // The class may be named by symbol or by string; a class without methods gives an empty list.
    EXPECT_EQ(Call("Methods", {CPoly::String("Derived", 7)}), "Bye;Hello;");
    EXPECT_EQ(Call("Methods", {CPoly::String("Base", 4)}), "");
    EXPECT_EQ(Call("Print"), "7|a");
    sysfunctest::CShellHooksFake windows;
    EXPECT_EQ(Call("Write"), "0");
    // Out and OutAdd reach the log view and then the console. QOut without arguments and OwnerOut
    // add no console line.
    EXPECT_EQ(windows.Take(), (Lines{"AddLines 4 1 a TRUE", "Console 1 a TRUE", "AddLines 4 ab",
                                     "Console ab", "AddLines 4 ", "AddLines 1 x|y"}));
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

}  // namespace
