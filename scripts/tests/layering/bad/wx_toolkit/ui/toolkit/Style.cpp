#include <wx/font.h>
#include "base/image/Dib.h"
