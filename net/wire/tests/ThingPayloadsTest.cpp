#include "net/wire/ThingPayloads.h"

#include <gtest/gtest.h>
