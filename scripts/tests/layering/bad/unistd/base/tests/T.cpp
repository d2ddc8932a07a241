#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdint>
#include <time.h>
