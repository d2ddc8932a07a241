#include "net/wire/VisitPayloads.h"

#include <gtest/gtest.h>
