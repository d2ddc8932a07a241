#include "geometry/Matrix.h"
