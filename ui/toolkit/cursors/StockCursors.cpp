/*
 * Translates Windows cursor numbers into the toolkit-neutral enumeration. Bits above the low 16
 * are dropped, so 0x17F01 gives the same I-beam as 32513 (0x7F01), and the arrow's own number,
 * 32512, is served by the default case.
 */
#include "ui/toolkit/cursors/StockCursors.h"

EStockCursor StockCursorOf(uint32_t nId) {
    switch (nId & 0xFFFF) {
        case 32513: return EStockCursor::IBeam;
        case 32514: return EStockCursor::Wait;
        case 32515: return EStockCursor::Cross;
        case 32646: return EStockCursor::SizeAll;
        case 32642: return EStockCursor::SizeNWSE;
        case 32643: return EStockCursor::SizeNESW;
        case 32644: return EStockCursor::SizeWE;
        case 32645: return EStockCursor::SizeNS;
        case 32648: return EStockCursor::NotAllowed;
        case 32650: return EStockCursor::ArrowWait;
        case 32651: return EStockCursor::QuestionArrow;
        default: return EStockCursor::Arrow;
    }
}
