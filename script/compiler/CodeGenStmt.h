#pragma once

// The code generator of statements: the routine body with its header cells and implicit
// return, the line table, control flow, labels, TRY and CATCH, RETURN, THROW and the statement
// pragmas. Expressions, assignments and calls go to CCodeGen through the same writer.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "script/compiler/CodeGen.h"
#include "script/compiler/CodeWriter.h"
#include "script/compiler/SyntaxTree.h"

class CCompiler;
struct Routine;

class CStatementGen {
public:
    CStatementGen(CCompiler& c, CCodeWriter& w);

    // The whole block of a routine whose body the parser has built: cells 0 and 1, the no-op
    // cell of a refreshable routine, the profile entry, the statements and, unless the body
    // cannot run off its end, the implicit RETURN. True when the implicit RETURN was written.
    bool Body(CTreeNode* pBody);
    // The statements of a list, in source order.
    void Statements(CTreeNode* pList);
    void Statement(CTreeNode* p);

    CCodeGen& Expressions() { return m_gen; }
    uint8_t Capabilities() const { return m_gen.Capabilities(); }

private:
    // Where a label stands: its cell once placed, else the chain of the GOTOs waiting for it
    // (operand cells linked through their operands, 0 ending the chain).
    struct CLabel {
        bool bPlaced = false;
        uint32_t nCell = 0;
        uint32_t nChain = 0;
        // The TRY nodes around the label, outermost first, from the scan before generation.
        std::vector<uint32_t> tries;
        bool bScanned = false;
    };

    void Scan(CTreeNode* pList, std::vector<uint32_t>& tries);
    // Messages during generation name the statement's line.
    void SetLine(uint32_t nLine);
    bool Profiling() const { return m_bProfile; }

    // The loop chains of the enclosing loop, kept while an inner one is generated.
    struct CLoopState {
        uint32_t nLoopChain;
        uint32_t nExitChain;
        uint32_t nTries;
    };
    // Starts a loop with empty chains and no TRY inside; answers the outer loop's state.
    CLoopState EnterLoop();
    // Lands the EXIT jumps here and restores the outer loop; whether any EXIT left the loop.
    bool LeaveLoop(const CLoopState& outer);

    void If(CTreeNode* p);
    void While(CTreeNode* p);
    void Repeat(CTreeNode* p);
    void ForNext(CTreeNode* p);
    void LoopExit(bool bLoop);
    void Goto(CTreeNode* p);
    void Label(CTreeNode* p);
    void Try(CTreeNode* p);
    void Return(CTreeNode* p);
    void Throw(CTreeNode* p);
    void Pragma(CTreeNode* p);
    void EndTries(uint32_t nCount);
    CLabel* FindLabel(uint32_t nAtom, const char* pszUnknown);
    const char* LabelName(uint32_t nAtom) const;

    CCompiler& m_c;
    CCodeWriter& m_w;
    CCodeGen m_gen;
    bool m_bProfile = false;
    bool m_bValueReturn = false;  // a RETURN with a value stands somewhere in the body
    EAstKind m_lastKind = kAstKindCount;
    // Pending LOOP and EXIT jumps of the innermost WHILE or REPEAT: the last operand cell, 1
    // ending the chain, 0 outside every loop.
    uint32_t m_nLoopChain = 0;
    uint32_t m_nExitChain = 0;
    uint32_t m_nTriesInLoop = 0;
    std::vector<uint32_t> m_tries;  // the TRY nodes open here, outermost first
    std::unordered_map<uint32_t, CLabel> m_labels;
    bool m_bLineCounted = false;  // the reporter prints the lexer's line as it stands
};

// Generates the code of a routine's body tree into the routine: the code block (cell 0 the
// routine, cell 1 the locals' and temporaries' bytes), m_nCodeCells, the line table, and the
// capability flags (those of the compilation, with everything the body calls). Runs inside the
// compilation's failure handling after the body is parsed; errors end it there. True when the
// implicit RETURN (a RETURN without a value) was written.
bool GenerateStatementCode(CCompiler& c, CTreeNode* pBody, Routine& routine);
