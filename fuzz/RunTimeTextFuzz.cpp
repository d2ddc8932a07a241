// Script text typed by users, taken from settings or from the exec lines of imported files,
// compiled in both forms (a statement list after ".", else an expression): the compiler must
// answer a routine or nothing for every text and never fault. Nothing is run.
#include <cstdint>
#include <memory>

#include "fuzz/ScriptSystemFuzzStart.h"
#include "script/compiler/Routine.h"
#include "script/sysfuncs/machine/RunTimeText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartScriptSystemOnce();
    const char* pChars = reinterpret_cast<const char*>(data);
    std::shared_ptr<Routine> pRoutine = CompileString(pChars, uint32_t(size));
    if (pRoutine && (!pRoutine->m_pCode || pRoutine->m_nName == 0)) abort();
    return 0;
}
