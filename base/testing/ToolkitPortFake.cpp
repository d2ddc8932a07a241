/*
 * Defines the toolkit fake's defaulted constructor and destructor in one place.
 */
#include "base/testing/ToolkitPortFake.h"

namespace basetest {

CToolkitPortFake::CToolkitPortFake() = default;
CToolkitPortFake::~CToolkitPortFake() = default;

}  // namespace basetest
