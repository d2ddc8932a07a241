#include "platform/text/NumberLocale.h"

#include <langinfo.h>
#include <locale.h>

namespace platform {

std::string LocaleThousandsSeparator() {
    // A locale object of its own, so that the process's C locale stays as it is.
    locale_t loc = newlocale(LC_NUMERIC_MASK, "", locale_t(0));
    if (loc == locale_t(0)) return {};
    const char* pszSep = nl_langinfo_l(THOUSEP, loc);
    std::string strSep = pszSep ? pszSep : "";
    freelocale(loc);
    return strSep;
}

}  // namespace platform
