// Automation objects reached from compiled scripts through a class registered in the in-process
// registry, the conversions between script values and variants, and the GUID texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/desktop/Automation.h"
#include "platform/storage/CompoundFile.h"
#include "platform/text/Text1252.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/host/ComDispatch.h"
#include "script/sysfuncs/strings/StringPrimitive.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using sysfunctest::Reported;

using namespace platform;

// GuidTexts spells this id out as text and the reports below spell out the ProgID, so those
// literals must change together with these constants.
const GUID kTestClass{0x1F2E3D4C, 0x5B6A, 0x4798, {0x86, 0x75, 0x64, 0x53, 0x42, 0x31, 0x20, 0x0F}};
constexpr const char* kTestProgId = "Tessarand.TestAutomation";

std::u16string W(const char* psz) { return AnsiToUtf16(psz); }

// Members: the property Name (read and write), the property Items (an array), the method M
// (records its arguments, answers 42) and the method Fail (fails on the argument before the
// last with a type mismatch and a description). Every name lookup and call is recorded.
class CTestAutomation : public IDispatch {
public:
    // One recorded Invoke. The arguments are copied, so a test can look at them after the call has
    // returned, still in the order in which the object received them.
    struct CCall {
        DISPID m_id;
        uint16_t m_wFlags;
        std::vector<VARIANT> m_args;
        std::vector<DISPID> m_named;
    };

    // Release only counts down and never deletes, because the object is a fixture member or a
    // local variable. The tests read the count to see who still holds a reference.
    uint32_t AddRef() override { return ++m_nRefs; }
    uint32_t Release() override { return --m_nRefs; }

    // The name is recorded as the caller spelled it and before it is matched, so failed lookups
    // are counted too. The match itself ignores case by folding the name to upper case.
    HRESULT GetIDsOfNames(std::u16string_view name, uint32_t nLocale, DISPID& id) override {
        m_lookups.emplace_back(name);
        EXPECT_EQ(nLocale, LOCALE_SYSTEM_DEFAULT);
        static const char* const kNames[] = {"NAME", "ITEMS", "M", "FAIL"};
        std::string strUpper = Utf16ToAnsi(name);
        // The cast to uint8_t keeps characters above 127 from becoming negative where char is
        // signed.
        for (char& ch : strUpper) ch = char(AnsiUpper(uint8_t(ch)));
        for (DISPID i = 0; i < 4; ++i)
            if (strUpper == kNames[i]) {
                // Ids are the table position plus one: NAME 1, ITEMS 2, M 3, FAIL 4. They are the
                // case labels in Invoke, so the order of kNames must not change on its own.
                id = i + 1;
                return kDispOk;
            }
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(DISPID id, uint32_t nLocale, uint16_t wFlags, DISPPARAMS& params,
                   VARIANT* pResult, EXCEPINFO* pExcepInfo, uint32_t* puArgErr) override {
        EXPECT_EQ(nLocale, LOCALE_SYSTEM_DEFAULT);
        // Recorded before the switch, so calls that fail are seen as well.
        m_calls.push_back({id, wFlags,
                           std::vector<VARIANT>(params.rgvarg.begin(), params.rgvarg.end()),
                           std::vector<DISPID>(params.rgdispidNamedArgs.begin(),
                                               params.rgdispidNamedArgs.end())});
        switch (id) {
            case 1:
                // A put must carry exactly one string. Other values are refused with argument
                // index 0, the only position a put has. Any other flag value reads the property.
                if (wFlags == DISPATCH_PROPERTYPUT) {
                    if (params.rgvarg.size() != 1 || params.rgvarg[0].vt != VT_BSTR) {
                        if (puArgErr) *puArgErr = 0;
                        return DISP_E_TYPEMISMATCH;
                    }
                    m_name = params.rgvarg[0].bstrVal;
                    return kDispOk;
                }
                pResult->vt = VT_BSTR;
                pResult->bstrVal = m_name;
                return kDispOk;
            case 2:
                // An array result with two default elements. AnArrayPropertyGivesNilWithoutAReport
                // uses it to see what a script makes of an array.
                pResult->vt = VT_ARRAY | VT_VARIANT;
                pResult->parray.resize(2);
                return kDispOk;
            case 3:
                pResult->vt = VT_I4;
                pResult->lVal = 42;
                return kDispOk;
            // The index counts in the received order, which is last argument first. For the script
            // call Fail(1, 2.5, "x") the object holds "x", 2.5, 1, so index 1 is 2.5, the script's
            // argument 2.
            case 4:
                *puArgErr = 1;
                pExcepInfo->bstrDescription = W("the object refused");
                return DISP_E_TYPEMISMATCH;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

    // Starts at 1 for the test's own reference, so balanced use by script values brings it back to
    // 1 and not to 0.
    uint32_t m_nRefs = 1;
    std::u16string m_name = u"first";
    std::vector<std::u16string> m_lookups;
    std::vector<CCall> m_calls;
};

// Scripts get at m_object through COM values made with ComValueFor. The registration supplies the
// ProgID that appears in reports and value texts, and TearDown checks that every test has given
// back the references it took.
class ComScripts : public sysfunctest::CBaseFolderScriptTest {
protected:
    void SetUp() override {
        CBaseFolderScriptTest::SetUp();
        // The factory returns null because no test creates an object through the class: m_object
        // is wrapped directly.
        RegisterAutomationClass(kTestClass, kTestProgId, [] { return nullptr; });
    }
    void TearDown() override {
        UnregisterAutomationClass(kTestClass);
        // Values nothing reaches any more give their references back before the object goes.
        DynCollectNow(CurrentRuntimeThread());
        // A count above 1 means a script value still holds the object after the collection, and a
        // count below 1 means a reference was released twice.
        EXPECT_EQ(m_object.m_nRefs, 1u);
        CBaseFolderScriptTest::TearDown();
    }
    // Calls the FUNCTION with a new COM value of the test object.
    std::string CallWithObject(const char* pszName, std::vector<CPoly> args = {}) {
        // The object goes in front, so it is always the first parameter of the FUNCTION and args
        // fill the ones after it.
        args.insert(args.begin(), ComValueFor(CurrentRuntimeThread(), &m_object, kTestClass));
        return Call(pszName, std::move(args));
    }
    // Compares the exact spelling that was asked for, although the object matches names without
    // regard to case. Nothing clears m_lookups, so the count covers the whole test.
    size_t CountLookups(const char16_t* pszName) const {
        size_t n = 0;
        for (const std::u16string& name : m_object.m_lookups) n += name == pszName;
        return n;
    }

    CTestAutomation m_object;
};

// ComCall and the dot notation are two spellings of one call, so both functions must produce the
// same member id, flags and arguments.
TEST_F(ComScripts, CallPassesTheArgumentsLastFirstAndGivesTheResult) {
    Load("FUNCTION C(o)\nRETURN ComCall(o, #M, 1, 2.5, \"x\")\n"
         "FUNCTION D(o)\nRETURN o.M(1, 2.5, \"x\")\n");
    for (const char* pszName : {"C", "D"}) {
        SCOPED_TRACE(pszName);
        // Only the calls are cleared between the two rounds. The lookups have to add up, because
        // the count after the loop shows that D reused the id that C had looked up.
        m_object.m_calls.clear();
        EXPECT_EQ(CallWithObject(pszName), "42");
        ASSERT_EQ(m_object.m_calls.size(), 1u);
        const CTestAutomation::CCall& call = m_object.m_calls[0];
        EXPECT_EQ(call.m_id, 3);
        EXPECT_EQ(call.m_wFlags, DISPATCH_METHOD);
        EXPECT_TRUE(call.m_named.empty());
        ASSERT_EQ(call.m_args.size(), 3u);
        // Automation passes positional arguments in reverse: 1, 2.5, "x" arrives as "x", 2.5, 1,
        // so index 0 is the last argument of the script call.
        EXPECT_EQ(call.m_args[0].vt, VT_BSTR);
        EXPECT_EQ(call.m_args[0].bstrVal, u"x");
        EXPECT_EQ(call.m_args[1].vt, VT_R8);
        EXPECT_EQ(call.m_args[1].dblVal, 2.5);
        EXPECT_EQ(call.m_args[2].vt, VT_I4);
        EXPECT_EQ(call.m_args[2].lVal, 1);
    }
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
    // The member number was asked for once and then taken from the class's record.
    EXPECT_EQ(CountLookups(u"M"), 1u);
}

// G reads, P writes with ComPut and reads through the dot, and Q does the reverse. A value written
// one way must therefore be visible the other way.
TEST_F(ComScripts, PropertiesReadAndWriteByNameAndThroughTheDot) {
    Load("FUNCTION G(o)\nRETURN ComGet(o, #Name)\n"
         "FUNCTION P(o)\nComPut(o, #Name, \"second\")\nRETURN o.Name\n"
         "FUNCTION Q(o)\no.Name := \"third\"\nRETURN ComGet(o, #Name)\n");
    EXPECT_EQ(CallWithObject("G"), "first");
    EXPECT_EQ(CallWithObject("P"), "second");
    // Call 0 is the read made by G, so call 1 is the put made by P. The reference is used before Q
    // runs, because further calls can move the elements of the vector.
    const CTestAutomation::CCall& put = m_object.m_calls[1];
    EXPECT_EQ(put.m_wFlags, DISPATCH_PROPERTYPUT);
    // In a property put, automation marks the new value as a named argument with the id
    // DISPID_PROPERTYPUT, although the script gave it no name.
    ASSERT_EQ(put.m_named.size(), 1u);
    EXPECT_EQ(put.m_named[0], DISPID_PROPERTYPUT);
    EXPECT_EQ(CallWithObject("Q"), "third");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

// The read itself succeeds and only the value has no script form, so the script sees NIL and no
// error is raised.
TEST_F(ComScripts, AnArrayPropertyGivesNilWithoutAReport) {
    Load("FUNCTION A(o)\nRETURN ComGet(o, #Items)\n");
    EXPECT_EQ(CallWithObject("A"), "NIL");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

TEST_F(ComScripts, AnUnknownMemberIsReportedEachTime) {
    Load("FUNCTION U(o)\nComGet(o, #Nope)\nRETURN 1\n");
    for (int i = 0; i < 2; ++i) {
        // Cleared in each round, so the second round needs a report of its own and cannot pass on
        // the first one.
        m_reports.clear();
        CallWithObject("U");
        EXPECT_TRUE(Reported(m_reports, "Com(Tessarand.TestAutomation).Nope not found"))
            << (m_reports.empty() ? "" : m_reports.front());
    }
    // Failures are not remembered: the object was asked both times.
    EXPECT_EQ(CountLookups(u"Nope"), 2u);
}

// The object's argument index is turned back into script order for the report. With three
// arguments, index 1 becomes 3 - 1 = 2, hence "[2: 2.5". For the single value of a put, index 0
// becomes 1.
TEST_F(ComScripts, AFailedCallNamesTheArgumentTheCodeAndBothDescriptions) {
    Load("FUNCTION F(o)\nRETURN ComCall(o, #Fail, 1, 2.5, \"x\")\n"
         "FUNCTION N(o)\nComPut(o, #Name, 7)\nRETURN 1\n");
    CallWithObject("F");
    EXPECT_TRUE(Reported(m_reports, "ComCall() Com(Tessarand.TestAutomation).Fail failed "
                                    "[2: 2.5"))
        << (m_reports.empty() ? "" : m_reports.front());
    // 0x80020005 is DISP_E_TYPEMISMATCH. The first text describes that code, and the second is the
    // description the object put into its EXCEPINFO.
    EXPECT_TRUE(Reported(m_reports, "](0x80020005):\nArgument could not be coerced\n"
                                    "the object refused"))
        << (m_reports.empty() ? "" : m_reports.front());
    // A put names its value as argument 1; a STRING is named by its type only.
    m_reports.clear();
    // The 7 is not passed as a string, so the object's Name branch refuses it. It sets no
    // description, and the report has only the text for the code.
    CallWithObject("N");
    EXPECT_TRUE(Reported(m_reports, "ComPut() Com(Tessarand.TestAutomation).Name failed [1: 7]"
                                    "(0x80020005):\nArgument could not be coerced"))
        << (m_reports.empty() ? "" : m_reports.front());
}

// After ComRelease the variable still exists but no longer passes the argument check of the Com
// functions. R shows this with a read and T with a second release.
TEST_F(ComScripts, ReleaseEmptiesTheValueAndASecondReleaseIsAnArgumentError) {
    Load("FUNCTION R(o)\nComRelease(o)\nRETURN ComGet(o, #Name)\n"
         "FUNCTION T(o)\nComRelease(o)\nComRelease(o)\nRETURN 1\n");
    m_object.m_nRefs = 1;
    // The report ends the call.
    CallWithObject("R");
    EXPECT_EQ(m_object.m_nRefs, 1u);  // the value's own reference went back
    EXPECT_TRUE(Reported(m_reports, "Arg error in sysfunc 'ComGet'"))
        << (m_reports.empty() ? "" : m_reports.front());
    m_reports.clear();
    CallWithObject("T");
    // Exactly one report shows that the first release in T was silent and only the second was
    // refused.
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_TRUE(Reported(m_reports, "Arg error in sysfunc 'ComRelease'")) << m_reports.front();
}

// The returned value is dropped at once, so nothing reaches it. The count goes from 1 to 2 when
// the value is made and stays there until a collection runs, which brings it back to 1.
TEST_F(ComScripts, UnreachedValuesGiveTheirReferenceBack) {
    RuntimeThread& thread = CurrentRuntimeThread();
    ComValueFor(thread, &m_object, kTestClass);
    EXPECT_EQ(m_object.m_nRefs, 2u);
    DynCollectNow(thread);
    EXPECT_EQ(m_object.m_nRefs, 1u);
}

TEST_F(ComScripts, ValueTextsNameTheClass) {
    Load("FUNCTION S(o)\nRETURN AsString(o)\n");
    EXPECT_EQ(CallWithObject("S"), "COM(Tessarand.TestAutomation)");
    // Without a ProgID the braced class id names it.
    const GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    uint32_t nIndex = 0;
    // The call gives the id a record and returns its index, which ComObjectName takes. The text is
    // padded hexadecimal: 1, 2 and 3 fill 8, 4 and 4 digits, and the eight bytes are split two and
    // six by the last dash.
    ComDispatchRecordFor(other, &nIndex);
    EXPECT_EQ(ComObjectName(nIndex), "{00000001-0002-0003-0405-060708090A0B}");
}

// Both ways in are covered: a script, where only the report is checked, and a direct call, where
// the returned value can be examined too.
TEST_F(ComScripts, CreatingObjectsIsRefused) {
    Load("FUNCTION C()\nRETURN Com(\"x\")\n");
    Call("C");
    EXPECT_TRUE(Reported(m_reports, "Attempt to call Sysfunc 'Com(x)'"))
        << (m_reports.empty() ? "" : m_reports.front());
    // Called from native code the report is made and the value is empty: no object, no class.
    for (const char* pszName : {"Com", "ComGetActive"}) {
        SCOPED_TRACE(pszName);
        m_reports.clear();
        // Two arguments are passed although only the first is a text. The report shows "(Word)",
        // so the empty second one is left out of it.
        CPoly args[2] = {CPoly::String(TextToSpan("Word")), CPoly{}};
        CPoly result;
        ASSERT_EQ(SimCallSysfuncByAtom(Symbols.Find(pszName), result, 2, args), 1);
        // The result keeps the COM tag even though there is no object. Its cell must therefore
        // exist and hold 0, and its type index must be 0.
        ASSERT_EQ(result.m_nTag, kPolyCom);
        ASSERT_NE(result.ComCell(), nullptr);
        EXPECT_EQ(*result.ComCell(), 0u);
        EXPECT_EQ(result.ComType(), 0u);
        EXPECT_TRUE(Reported(m_reports, "Attempt to call Sysfunc '" + std::string(pszName) +
                                            "(Word)'"))
            << (m_reports.empty() ? "" : m_reports.front());
    }
}

TEST_F(ComScripts, GuidTexts) {
    Load("FUNCTION B(s)\nRETURN GUIDString2Bin(s)\n"
         "FUNCTION N()\nRETURN GUIDStringCreate()\n");
    EXPECT_EQ(Call("B", {sysfuncs::EmptyStringValue()}), "");
    CPoly result;
    std::string strText = "{1F2E3D4C-5B6A-4798-8675-64534231200F}";
    std::vector<CPoly> args = {CPoly::String(TextToSpan(strText.c_str()))};
    // Called directly instead of through Call, because the result is 16 raw bytes and not text.
    // The comparison uses the explicit length, since the bytes of a GUID may include zeros.
    ASSERT_TRUE(SimCallFunction(Symbols.Add("B"), result, 1, args.data(), CurrentRuntimeThread()));
    ASSERT_EQ(result.m_nTag, kPolyString);
    auto bytes = kTestClass.ToBytes();
    EXPECT_EQ(std::string(result.Chars(), result.Length()),
              std::string(reinterpret_cast<const char*>(bytes.data()), 16));
    // No braces, too few groups, and no GUID at all. The call itself succeeds each time, and the
    // empty result is the only sign that the text was not accepted.
    for (const char* pszBad : {"1F2E3D4C-5B6A-4798-8675-64534231200F", "{1F2E3D4C}", "x"}) {
        SCOPED_TRACE(pszBad);
        std::vector<CPoly> bad = {CPoly::String(TextToSpan(pszBad))};
        ASSERT_TRUE(SimCallFunction(Symbols.Add("B"), result, 1, bad.data(), CurrentRuntimeThread()));
        EXPECT_EQ(result.Length(), 0u);
    }

    std::string strFirst = Call("N"), strSecond = Call("N");
    ASSERT_EQ(strFirst.size(), kGuidTextLength);
    // The opening brace is index 0, eight digits and a dash end at 9, and four digits and a dash
    // end at 14. Index 15 is thus the first digit of the third group, which is 4 for a random
    // GUID.
    EXPECT_EQ(strFirst[15], '4');  // the version nibble
    EXPECT_NE(strFirst, strSecond);
}

// The ProgID is found in two steps: the class id stored in the root of the compound file, then the
// name registered for that class in SetUp.
TEST_F(ComScripts, ProgIdOfACompoundFileInTheBaseFolderOnly) {
    {
        // The block closes the storage before the script runs. The file is opened for exclusive
        // use, so a root still held here would stand in the way of reading it.
        std::unique_ptr<CStorage> pRoot;
        ASSERT_FALSE(StgFailed(CompoundFile::Create((m_folder.Path() / "doc.stg").string(),
                                                    STGM_READWRITE | STGM_SHARE_EXCLUSIVE |
                                                        STGM_CREATE,
                                                    &pRoot)));
        ASSERT_FALSE(StgFailed(pRoot->SetClass(kTestClass.ToBytes())));
    }
    m_folder.Write("plain.txt", "not a compound file");
    Load("FUNCTION P(s)\nRETURN ComProgIDFile(s)\n");
    struct Case {
        const char* pszPath;
        const char* pszExpect;
    };
    // An ordinary file and a missing one give the same empty text, so a script cannot tell them
    // apart by the result.
    for (auto [pszPath, pszExpect] : std::initializer_list<Case>{
             {"doc.stg", "Tessarand.TestAutomation"}, {"plain.txt", ""}, {"missing.stg", ""}}) {
        SCOPED_TRACE(pszPath);
        // The files were written through m_folder, so this only finds them while ProgramFolder()
        // names the same folder and ends with a separator.
        std::string strPath = ProgramFolder() + pszPath;
        std::vector<CPoly> args = {CPoly::String(TextToSpan(strPath.c_str()))};
        CPoly result;
        ASSERT_TRUE(
            SimCallFunction(Symbols.Add("P"), result, 1, args.data(), CurrentRuntimeThread()));
        EXPECT_EQ(std::string(result.Chars(), result.Length()), pszExpect);
    }
    // Cleared so that the report looked for below can only come from the path outside the folder.
    // The return value of that call is not checked, because the report is what matters.
    m_reports.clear();
    std::vector<CPoly> outside = {CPoly::String(TextToSpan("/etc/passwd"))};
    CPoly result;
    SimCallFunction(Symbols.Add("P"), result, 1, outside.data(), CurrentRuntimeThread());
    EXPECT_TRUE(Reported(m_reports, "Attempt to access path '/etc/passwd'"))
        << (m_reports.empty() ? "" : m_reports.front());
}

// ---- conversions ----

class ComConversions : public sysfunctest::CScriptSystemTest {};

// The return value and the resulting tag are separate answers. Empty, null and error variants give
// NIL and false, while an array gives NIL and true, so a caller must not take NIL alone for a
// failure.
TEST_F(ComConversions, VariantsToScriptValues) {
    RuntimeThread& thread = CurrentRuntimeThread();
    // Fills the numeric fields from the arguments whatever the type is. The type in vt decides
    // which of them the conversion reads.
    auto make = [](VARTYPE vt, int32_t l, double d, int64_t cy = 0) {
        VARIANT v;
        v.vt = vt;
        v.lVal = l;
        v.dblVal = d;
        v.fltVal = float(d);
        v.cyVal = cy;
        return v;
    };
    struct Case {
        const char* pszWhat;
        VARIANT variant;
        bool bConverted;
        uint32_t nTag;
        double dValue;
    };
    // Dates become counts of 100 ns since 1601: day 0 is 109205 days of 864000000000 units, or
    // 9.435312e16, and day 1 adds one more day. Currency is scaled by 10000, so 12345 is 1.2345.
    // Only -1, the automation form of true, gives TRUE: a bool of 1 comes out false.
    const Case cases[] = {
        {"date 0", make(VT_DATE, 0, 0.0), true, kPolyReal, 9.435312e16},
        {"date 1", make(VT_DATE, 0, 1.0), true, kPolyReal, 864000000000.0 + 9.435312e16},
        {"currency", make(VT_CY, 0, 0.0, 12345), true, kPolyReal, 1.2345},
        {"bool -1", make(VT_BOOL, -1, 0.0), true, kPolyBool, 1},
        {"bool 1", make(VT_BOOL, 1, 0.0), true, kPolyBool, 0},
        {"short", make(VT_I2, int16_t(-2), 0.0), true, kPolyInt, -2},
        {"byte", make(VT_UI1, 255, 0.0), true, kPolyInt, 255},
        {"float", make(VT_R4, 0, 0.5), true, kPolyReal, 0.5},
        {"empty", make(VT_EMPTY, 0, 0.0), false, kPolyNil, 0},
        {"null", make(VT_NULL, 0, 0.0), false, kPolyNil, 0},
        {"error", make(VT_ERROR, 5, 0.0), false, kPolyNil, 0},
        {"array", make(VT_ARRAY | VT_I4, 0, 0.0), true, kPolyNil, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // A new value for each row, so a tag left by the row before cannot satisfy the check.
        CPoly value;
        EXPECT_EQ(VariantToPoly(thread, c.variant, value), c.bConverted);
        ASSERT_EQ(value.m_nTag, c.nTag);
        if (c.nTag == kPolyReal) {
            EXPECT_DOUBLE_EQ(value.RealValue(), c.dValue);
        } else if (c.nTag == kPolyInt) {
            EXPECT_EQ(value.IntValue(), int32_t(c.dValue));
        } else if (c.nTag == kPolyBool) {
            EXPECT_EQ(value.IntValue() != 0, c.dValue != 0);
        }
    }
    // By reference converts what it refers to.
    VARIANT target = make(VT_I4, 17, 0.0);
    VARIANT ref;
    // The flag is combined with the type of the target, and pvarRef points to the whole variant
    // that holds the 17.
    ref.vt = VT_BYREF | VT_I4;
    ref.pvarRef = &target;
    CPoly value;
    ASSERT_TRUE(VariantToPoly(thread, ref, value));
    EXPECT_EQ(value.IntValue(), 17);
    // Objects become POINTERs that print their interface.
    CTestAutomation object;
    VARIANT disp = VARIANT::Object(VT_DISPATCH, &object);
    ASSERT_TRUE(VariantToPoly(thread, disp, value));
    EXPECT_STREQ(value.AsText(), "IDispatch");
}

// One variant is reused throughout, so each conversion also has to replace what the one before
// left in it.
TEST_F(ComConversions, ScriptValuesToVariants) {
    RuntimeThread& thread = CurrentRuntimeThread();
    VARIANT v;
    ASSERT_TRUE(PolyToVariant(CPoly::Bool(1), v));
    EXPECT_EQ(v.vt, VT_BOOL);
    // Script TRUE is 1, but automation's true has all bits set, hence -1.
    EXPECT_EQ(v.lVal, -1);
    ASSERT_TRUE(PolyToVariant(CPoly::Symbol(Symbols.Add("Hello")), v));
    EXPECT_EQ(v.bstrVal, u"Hello");
    // Bytes are read as code page 1252. 0xE4 keeps its number as U+00E4, but 0x80 becomes the euro
    // sign U+20AC, which a plain widening of the byte would miss.
    ASSERT_TRUE(PolyToVariant(CPoly::String(TextToSpan("\xE4\x80")), v));
    EXPECT_EQ(v.bstrVal, u"\u00E4\u20AC");
    for (CPoly unsupported : {CPoly{}, CPoly::Color(5), CPoly::Vector(DynAllocVector(thread))}) {
        SCOPED_TRACE(unsupported.AsText());
        // A failed conversion must also reset the variant. Before the first round it still holds
        // the string from above, so VT_EMPTY shows that no old value remains.
        EXPECT_FALSE(PolyToVariant(unsupported, v));
        EXPECT_EQ(v.vt, VT_EMPTY);
    }

    // An ARRAY: one variant per element, an element without a variant form left empty.
    ArrayHead* pHead = DynAllocArray(thread, 3);
    pHead->m_pElements[0] = CPoly::Int(4);
    pHead->m_pElements[1] = CPoly::Vector(DynAllocVector(thread));
    pHead->m_pElements[2] = CPoly::Real(1.5);
    // The vector in the middle was refused when converted by itself. Inside an array it only
    // leaves its own element empty, and the array as a whole still succeeds.
    ASSERT_TRUE(PolyToVariant(CPoly::Array(pHead), v));
    EXPECT_EQ(v.vt, VT_ARRAY | VT_VARIANT);
    ASSERT_EQ(v.parray.size(), 3u);
    EXPECT_EQ(v.parray[0].vt, VT_I4);
    EXPECT_EQ(v.parray[1].vt, VT_EMPTY);
    EXPECT_EQ(v.parray[2].vt, VT_R8);

    // Long texts are cut at the conversion buffers, both ways.
    std::string strLong(5000, 'a');
    // The conversion still returns true when it cuts: 5000 characters become 3999 and nothing
    // tells the caller that 1001 were lost.
    ASSERT_TRUE(PolyToVariant(CPoly::String(TextToSpan(strLong.c_str())), v));
    EXPECT_EQ(v.bstrVal.size(), 3999u);
    VARIANT wide;
    wide.vt = VT_BSTR;
    wide.bstrVal.assign(5000, u'b');
    CPoly value;
    ASSERT_TRUE(VariantToPoly(thread, wide, value));
    EXPECT_EQ(value.Length(), 3999u);
}

}  // namespace
