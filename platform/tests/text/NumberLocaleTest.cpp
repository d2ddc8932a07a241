#include "platform/text/NumberLocale.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <initializer_list>
#include <string>

namespace {

// The C locale has no thousands separator; a locale the host lacks gives none either.
TEST(NumberLocale, NoSeparatorWithoutALocaleThatHasOne) {
    const char* pszSaved = getenv("LC_ALL");
    std::string strSaved = pszSaved ? pszSaved : "";
    for (const char* pszLocale : {"C", "POSIX", "xx_NOWHERE.UTF-8"}) {
        SCOPED_TRACE(pszLocale);
        setenv("LC_ALL", pszLocale, 1);
        EXPECT_EQ(platform::LocaleThousandsSeparator(), "");
    }
    if (pszSaved)
        setenv("LC_ALL", strSaved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace
