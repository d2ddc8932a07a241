/*
 * Compiles the shell port fake's constructor and destructor once for all users.
 */
#include "base/testing/ShellPortFake.h"

namespace basetest {

CShellPortFake::CShellPortFake() = default;
CShellPortFake::~CShellPortFake() = default;

}  // namespace basetest
