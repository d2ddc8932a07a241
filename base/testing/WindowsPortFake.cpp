/*
 * Gives the fake's constructor and destructor their single, defaulted definition.
 */
#include "base/testing/WindowsPortFake.h"

namespace basetest {

CWindowsPortFake::CWindowsPortFake() = default;
CWindowsPortFake::~CWindowsPortFake() = default;

}  // namespace basetest
