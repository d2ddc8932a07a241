#pragma once

// A small builder of runnable threaded code for the machine's tests and benchmarks, and a
// stand-in routine table that the machine resolves names through until the compiler's exists.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "script/runtime/SimError.h"
#include "script/runtime/SimMachine.h"

namespace testasm {

// A routine made by the assembler: cell 0 of its code addresses this record.
struct CTestRoutine {
    uint32_t m_nName = 0;
    uint32_t m_nParams = 0;  // SELF not counted
    uint32_t m_nLocals = 0;
    std::vector<CCell> m_code;
    std::vector<uint16_t> m_lines;  // per line, the index of its first cell
    uint32_t m_nKind = 2;           // FUNCTION unless a test says otherwise
    uint32_t m_nClass = 0;
    std::vector<uint16_t> m_argNames;    // parameter name atoms, SELF not among them
    std::vector<uint16_t> m_localNames;  // local name atoms, local 1 first
    bool m_bMacro = false;

    const CCell* Code() const { return m_code.data(); }
    CCell* Code() { return m_code.data(); }
    const CCell* Entry() const { return m_code.data() + kCodeEntryCell; }
};

class CAssembler {
public:
    CAssembler(uint32_t nName, uint32_t nParams, uint32_t nLocals);

    int NewLabel();
    CAssembler& Bind(int nLabel);
    // Starts a source line at the next cell.
    CAssembler& Line();
    CAssembler& Op(EOp op);
    CAssembler& Int(int64_t n);
    CAssembler& Real(double d);
    CAssembler& Handler(SysfuncHandler pHandler);
    // An instruction whose operand is the byte distance from its cell to the label's cell.
    CAssembler& Jump(EOp op, int nLabel);
    // The same with an INT operand before the distance (the constant compare-and-branch forms).
    CAssembler& Jump(EOp op, int64_t n, int nLabel);
    // A call by name: resolved when it first runs. nValues counts SELF in the method forms.
    CAssembler& Call(EOp op, uint32_t nAtom, uint32_t nValues);
    // A direct call of a finished routine.
    CAssembler& Call(EOp op, const CTestRoutine& callee, uint32_t nValues);
    // The name atoms of the parameters and locals.
    CAssembler& Names(std::vector<uint16_t> argNames, std::vector<uint16_t> localNames);
    // How many cells have been written (the index of the next one).
    size_t Size() const { return m_cells.size(); }

    // The finished routine: labels resolved, temporaries' depth from the stack effects.
    std::unique_ptr<CTestRoutine> Finish();

private:
    struct CFixup {
        size_t m_nOpCell;
        int m_nLabel;
        size_t m_nOperand;  // the distance's cell, counted from the instruction cell
    };
    uint32_t m_nName, m_nParams, m_nLocals;
    std::vector<CCell> m_cells;  // from cell 2
    std::vector<EOp> m_ops;      // per cell: the instruction, or Count for an operand
    std::vector<size_t> m_labels;
    std::vector<CFixup> m_fixups;
    std::vector<uint16_t> m_lines;
    std::vector<uint16_t> m_argNames, m_localNames;

public:
    // Operands of the constant instructions: a float's 32-bit image in the low half, and the
    // address of characters (which must outlive the code).
    CAssembler& Float(float f);
    CAssembler& Chars(const char* pChars);
};

// The stand-in routine table. Installing a routine under a name that already has one turns the
// old code into a stub, as the real table does, and keeps it. Installs the machine's hooks for
// its lifetime.
class CTestRoutineTable {
public:
    CTestRoutineTable();
    ~CTestRoutineTable();
    CTestRoutineTable(const CTestRoutineTable&) = delete;
    CTestRoutineTable& operator=(const CTestRoutineTable&) = delete;

    const CTestRoutine& Install(std::unique_ptr<CTestRoutine> routine);
    void Remove(uint32_t nName);
    const CTestRoutine* Find(uint32_t nName) const;

private:
    std::map<uint32_t, std::unique_ptr<CTestRoutine>> m_current;
    std::vector<std::unique_ptr<CTestRoutine>> m_replaced;
    CRoutineHooks m_previousHooks;
    RoutineInfoHook m_previousInfo;
};

}  // namespace testasm
