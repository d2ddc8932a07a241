#include <wx/font.h>
#include "base/Dib.h"
