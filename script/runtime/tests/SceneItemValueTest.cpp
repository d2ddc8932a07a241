/*
 * Checks the conversion of a picked scene item into a script pointer, whose class depends on the
 * item's kind and, for groups, on the group type.
 */
#include "script/runtime/SceneItemValue.h"

#include <gtest/gtest.h>

#include "base/testing/SceneItemPortsFake.h"
#include "platform/process/HandleTable.h"
#include "script/runtime/KeywordAtoms.h"

namespace {

using basetest::CFakeGroup;

TEST(SceneItemValue, PickedItemsBecomePointersOfTheirClass) {
    basetest::CSceneItemPortsFake fake;
    struct Case {
        int nKind;
        int32_t nGroupType;
        uint32_t nClass;
        int nResult;
    };
    // Group type 100 gives kAtomThing and type 5 kAtomFurniture, while kind 7 is unknown: the
    // result is 0 and the value a null pointer of class 0.
    for (auto [nKind, nGroupType, nClass, nResult] : std::initializer_list<Case>{
             {kSceneItemGroup, 100, kAtomThing, 1},
             {kSceneItemGroup, 9, kAtomPolygroup, 1},
             {kSceneItemGroup, 5, kAtomFurniture, 1},
             {kSceneItemGroup, 0, kAtomPolygroup, 1},
             {kSceneItemActor, 0, kAtomActor, 1},
             {7, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << nKind << " " << nGroupType);
        auto pGroup = std::make_shared<CFakeGroup>(CFakeGroup{nGroupType, {}});
        CPoly value = CPoly::Nil();
        EXPECT_EQ(SceneItemToScriptValue(value, nKind, pGroup), nResult);
        ASSERT_EQ(value.Tag(), kPolyPointer);
        EXPECT_EQ(value.PtrClass(), nClass);
        if (!nResult) {
            EXPECT_EQ(value.PtrValue(), 0u);
            continue;
        }
        // The handle names the very object.
        EXPECT_EQ(value.PtrObject<CFakeGroup>(nClass), pGroup);
        // Frees the handle made by the conversion, so that the table does not keep its entry after
        // the case.
        platform::HandleTable().Free(value.PtrValue());
    }
}

}  // namespace
