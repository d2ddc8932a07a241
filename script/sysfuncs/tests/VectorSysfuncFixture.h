#pragma once

// Calls of vector functions with vectors made for the test and kept in roots.
#include <gtest/gtest.h>

#include <deque>

#include "base/math/Vector.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace sysfunctest {

class CVectorSysfuncTest : public CRegisteredSysfuncTest {
protected:
    // A new vector kept in a root for the test's life.
    CPoly Vec(const CVector& v) {
        return *m_roots.emplace_back(
            CPoly::Vector(sim::NewVector(CurrentRuntimeThread(), v.x, v.y, v.z)));
    }
    static CVector Of(const CPoly& v) {
        const float* p = v.VectorData();
        return {p[0], p[1], p[2]};
    }
    // Equal to the bit (a zero of either sign counts as zero).
    static void ExpectSame(const CVector& v, const CVector& expect) {
        EXPECT_EQ(v.x, expect.x);
        EXPECT_EQ(v.y, expect.y);
        EXPECT_EQ(v.z, expect.z);
    }

    std::deque<CPolyRoot> m_roots;
};

}  // namespace sysfunctest
