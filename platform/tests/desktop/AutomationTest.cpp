/*
 * Checks that variants take and give back object references in balance, and that automation
 * classes can be found and created only while registered. A stub object counts its references, and
 * the tests read that count after each copy, move, clear and scope end.
 */
#include "platform/desktop/Automation.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Lives on the stack and only counts: Release at zero destroys nothing, so the count stays
// readable. The count starts at 1 for the test's own reference.
class CCounted : public IDispatch {
public:
    uint32_t AddRef() override { return ++m_nRefs; }
    uint32_t Release() override { return --m_nRefs; }
    HRESULT GetIDsOfNames(std::u16string_view, uint32_t, DISPID&) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID, uint32_t, uint16_t, DISPPARAMS&, VARIANT*, EXCEPINFO*,
                   uint32_t*) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    uint32_t m_nRefs = 1;
};

TEST(Automation, VariantsHoldOneReferenceEach) {
    CCounted object;
    {
        VARIANT a = VARIANT::Object(VT_DISPATCH, &object);
        EXPECT_EQ(object.m_nRefs, 2u);
        VARIANT b = a;  // a copy takes its own
        EXPECT_EQ(object.m_nRefs, 3u);
        VARIANT c = std::move(b);  // a move hands it over
        EXPECT_EQ(object.m_nRefs, 3u);
        // The source must be left empty, or its destructor would release the reference a second
        // time.
        EXPECT_EQ(b.vt, VT_EMPTY);
        c.Clear();
        EXPECT_EQ(object.m_nRefs, 2u);
        EXPECT_EQ(c.vt, VT_EMPTY);
        // An array's elements release theirs with it.
        VARIANT array;
        array.vt = VT_ARRAY | VT_VARIANT;
        array.parray.push_back(a);
        // Three references: the test's own, the one in a, and the copy in the array.
        EXPECT_EQ(object.m_nRefs, 3u);
        array = VARIANT();
        EXPECT_EQ(object.m_nRefs, 2u);
    }
    EXPECT_EQ(object.m_nRefs, 1u);
}

TEST(Automation, ClassesAreFoundByIdAndProgIdUntilUnregistered) {
    const GUID clsid{0xA1B2C3D4, 0x1111, 0x4222, {1, 2, 3, 4, 5, 6, 7, 8}};
    CCounted object;
    int nMade = 0;
    // The factory returns an object with a reference added for the caller. It captures locals by
    // reference, so the class must be unregistered before the test ends.
    RegisterAutomationClass(clsid, "Tessarand.Counted", [&]() -> IDispatch* {
        ++nMade;
        object.AddRef();
        return &object;
    });
    EXPECT_EQ(ProgIDFromCLSID(clsid), "Tessarand.Counted");
    // The lookup by name ignores case.
    EXPECT_EQ(CLSIDFromProgID("tessarand.COUNTED"), clsid);
    EXPECT_EQ(CreateAutomationObject(clsid), &object);
    EXPECT_EQ(nMade, 1);
    object.Release();

    UnregisterAutomationClass(clsid);
    EXPECT_FALSE(ProgIDFromCLSID(clsid).has_value());
    EXPECT_FALSE(CLSIDFromProgID("Tessarand.Counted").has_value());
    EXPECT_EQ(CreateAutomationObject(clsid), nullptr);
    EXPECT_FALSE(CLSIDFromProgID("").has_value());
}

}  // namespace
}  // namespace platform
