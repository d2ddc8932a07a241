#include "ui/toolkit/Style.h"
