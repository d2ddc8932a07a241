#pragma once

// The compiler's entries for one entity: FUNCTION and ACTION into a Routine, an ON method into a
// Routine bound to its class, a CLASS into a class record; the STRINGSET blocks of a body; and
// the finishing step that every routine entry ends with. Each entry runs under the compilation's
// failure handling (CCompiler::Run): 0 when a fatal error, an exhausted buffer or any other
// fault ended it, 1 otherwise (errors of levels 0 to 3 included). pEditor is the source editor
// that receives the statistics line, or null (run-time text passes -1 for none as well).
#include <cstdint>
#include <functional>
#include <string>

class CCompiler;
class CScriptClass;
struct CTreeNode;
struct Routine;

int CompileFunction(CCompiler& c, const char* pszText, Routine& routine, void* pEditor);
// Run-time text (an option block with REFRESH -1): a bare statement list of the kind given
// (ACTION or FUNCTION), named by c.m_nName, with no editor.
int CompileRunTimeText(CCompiler& c, uint32_t nKind, const char* pszText, Routine& routine);
int CompileMethod(CCompiler& c, const char* pszText, Routine& routine, void* pEditor);
int CompileClass(CCompiler& c, const char* pszText, CScriptClass& record, void* pEditor);

// ---- code generation ----
// The finishing step hands the body to the code generator: it writes the routine's code block,
// line table and code-cell count into the Routine, the capability flags into c.m_nFlags, marks
// read and assigned LOCALs and parameters in the scratch tables (kNameUsed, kNameAssigned), and
// sets c.m_bPlainReturn when it adds the implicit return. Installed by the code generator;
// without it the compilation ends with "Code generation is not built".
using RoutineCodeGenerator = std::function<void(CCompiler& c, CTreeNode* pRoot, Routine& routine)>;
RoutineCodeGenerator SetRoutineCodeGenerator(RoutineCodeGenerator fnGenerate);
void GenerateRoutineCode(CCompiler& c, CTreeNode* pRoot, Routine& routine);

// ---- statistics ----
// "OK (SF:...)" of a routine and "OK (SR: %u, M: %d)" of a class go to the editor through this
// hook, which the source editor installs; without it they are dropped.
using CompilerStatisticsHook = std::function<void(void* pEditor, const std::string& strLine)>;
CompilerStatisticsHook SetCompilerStatisticsHook(CompilerStatisticsHook fnHook);
// Sends a statistics line to the hook (the other entries' way to it).
void SendCompilerStatistics(void* pEditor, const std::string& strLine);

// ---- STRINGSET ----
// At the name StringSet at the head of a body: one block up to its END. The block of the current
// language supplies the translations of the body's translatable strings; others are skipped.
void ParseStringSet(CCompiler& c);
// The language whose STRINGSET blocks are used: SetLanguage sets it. 0 until then, so that every
// block is skipped and the texts stay as written.
uint32_t CurrentLanguage();
void SetCurrentLanguage(uint32_t nAtom);
// Sets the language and answers the one it replaces, in one step: threads compile meanwhile.
uint32_t ExchangeCurrentLanguage(uint32_t nAtom);

// ---- start-up ----
// Installs the entries as the routine table's and the class table's compile hooks (sources from
// the source store); the exit puts the previous hooks back. CompilerInit and CompilerExit run
// them.
void EntityHooksInit();
void EntityHooksExit();
