#pragma once

// The statement parser: the body of a FUNCTION, ACTION or ON method as a statement list of the
// syntax tree. Statements are separated by line ends (a line feed or ";"); the keywords are the
// keyword atoms 1 to 26, matched by atom, so without regard to case. A keyword followed by a
// colon (LOOP := 1) is an ordinary name.
#include <cstdint>

class CCompiler;
struct CTreeNode;

// The STRINGSET blocks at the head of a body, then its statements; the list (null when empty).
// Starts at the current token.
CTreeNode* ParseBody(CCompiler& c);
// Statements up to a terminator (END, ENDIF, ELSE, TO, NEXT, ELSEIF, ENDWHILE, ENDTRY, CATCH,
// UNTIL at the start of a statement, left unread) or the end of the text.
CTreeNode* ParseStatements(CCompiler& c);

// The result type merge of RETURN values: r and the new value's type t give r' (t when r is 0,
// NUMBER when either is NUMBER, ANY for any other difference).
int32_t MergeResultType(int32_t nResult, int32_t nType);
