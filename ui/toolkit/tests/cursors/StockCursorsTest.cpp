/*
 * Compares the mapping from Windows cursor numbers to the toolkit's stock cursors with a table,
 * the arrow standing in for numbers that have no twin.
 */
#include "ui/toolkit/cursors/StockCursors.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(StockCursorsTest, EachIdcNumberHasItsTwinAndTheOthersTheArrow) {
    struct {
        uint32_t nId;
        EStockCursor cursor;
    } const cases[] = {
        {32512, EStockCursor::Arrow},         {32513, EStockCursor::IBeam},
        {32514, EStockCursor::Wait},          {32515, EStockCursor::Cross},
        {32646, EStockCursor::SizeAll},       {32642, EStockCursor::SizeNWSE},
        {32643, EStockCursor::SizeNESW},      {32644, EStockCursor::SizeWE},
        {32645, EStockCursor::SizeNS},        {32648, EStockCursor::NotAllowed},
        {32650, EStockCursor::ArrowWait},     {32651, EStockCursor::QuestionArrow},
        {32516, EStockCursor::Arrow},         {32640, EStockCursor::Arrow},
        {32641, EStockCursor::Arrow},         {0, EStockCursor::Arrow},
        // Only the low 16 bits count.
        {0x70000 + 32514, EStockCursor::Wait},
    };
    // The last case is 0x77F02; its low 16 bits are 0x7F02, which is 32514 again, so it gives
    // Wait. A failure prints the number.
    for (const auto& c : cases) EXPECT_EQ(StockCursorOf(c.nId), c.cursor) << c.nId;
}

}  // namespace
