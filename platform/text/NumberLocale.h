#pragma once

#include <string>

namespace platform {

// The thousands separator of the user's numeric locale (LC_ALL, LC_NUMERIC or LANG) in UTF-8;
// empty when the locale has none or cannot be had.
std::string LocaleThousandsSeparator();

}  // namespace platform
