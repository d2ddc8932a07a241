#include <wx/frame.h>
