#pragma once

// The listing of a code block: one line per instruction with its operands, the source lines
// where their code begins, and the block's sizes.
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "script/runtime/Instructions.h"

// How the listing names what operands point at. Empty members take the machine's own lookups:
// the atom table, the routine information of code blocks and the system-function records of
// handlers (named only while the system-function layer has installed its hook).
struct CDisasmNames {
    std::function<std::string(uint32_t nAtom)> m_fnAtom;
    std::function<std::string(const CCell* pCode)> m_fnRoutine;  // a code block's name
    std::function<std::string(const void* pHandler)> m_fnHandler;
};

// The listing of the block's cells (cell 0 first). lines holds the line table: per 0-based
// source line the first cell of its code, 0xFFFF for none.
std::string DisassembleCode(std::span<const CCell> cells, std::span<const uint16_t> lines = {},
                            const CDisasmNames& names = {});
