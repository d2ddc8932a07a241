// A test above the host layer may not call the host itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
