#include "net/wire/ActorPayloads.h"

#include <gtest/gtest.h>
