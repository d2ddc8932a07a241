#include <wx/dialog.h>
#include "script/sysfuncs/X.h"
