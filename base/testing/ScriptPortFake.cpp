/*
 * Compiles the script port fake's constructor and destructor once for all users.
 */
#include "base/testing/ScriptPortFake.h"

namespace basetest {

CScriptPortFake::CScriptPortFake() = default;
CScriptPortFake::~CScriptPortFake() = default;

}  // namespace basetest
