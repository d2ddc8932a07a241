#include "base/text/Format.h"
