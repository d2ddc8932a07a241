#pragma once

// The stock cursors scripts name by their IDC_ numbers, and the handle class their cursors have
// in the handle table. Display-free: the windowed port turns a stock cursor into the toolkit's.
#include <cstdint>

enum class EStockCursor {
    Arrow,
    IBeam,
    Wait,
    Cross,
    SizeAll,
    SizeNWSE,
    SizeNESW,
    SizeWE,
    SizeNS,
    NotAllowed,
    ArrowWait,
    QuestionArrow,
};

// The stock cursor of an IDC_ number (its low 16 bits); a number without a twin among the
// toolkit's cursors gives the arrow.
EStockCursor StockCursorOf(uint32_t nId);

// The class of cursor handles in the program-wide handle table.
inline constexpr uint32_t kCursorHandleClass = 0x50000 | 1;
