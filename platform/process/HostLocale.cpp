/*
 * Applies the environment's character classes and time zone to the process.
 */
#include "platform/process/HostLocale.h"

#include <clocale>
#include <ctime>

namespace platform {

void UseUserCharClasses() { std::setlocale(LC_CTYPE, ""); }

void ReadTimeZone() { tzset(); }

}  // namespace platform
