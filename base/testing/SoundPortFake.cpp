/*
 * Defines the fake's constructor and destructor, both defaulted, in one place.
 */
#include "base/testing/SoundPortFake.h"

namespace basetest {

CSoundPortFake::CSoundPortFake() = default;
CSoundPortFake::~CSoundPortFake() = default;

}  // namespace basetest
