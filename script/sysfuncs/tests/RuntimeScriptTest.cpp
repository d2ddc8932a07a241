// The runtime's small functions as compiled scripts reach them.
#include <gtest/gtest.h>

#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using RuntimeScripts = sysfunctest::CScriptSystemTest;

}  // namespace
