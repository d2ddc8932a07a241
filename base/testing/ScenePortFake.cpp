/*
 * Gives the scene fake its defaulted constructor and destructor out of line.
 */
#include "base/testing/ScenePortFake.h"

namespace basetest {

CScenePortFake::CScenePortFake() = default;
CScenePortFake::~CScenePortFake() = default;

}  // namespace basetest
