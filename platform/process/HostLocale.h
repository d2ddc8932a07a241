#pragma once

// The C library's view of the user's locale and time zone, as a program start takes them.
namespace platform {

// Character classes (what counts as a letter or a space) follow the user's locale; numbers and
// messages keep the C locale.
void UseUserCharClasses();
// The time-zone data read anew from the environment.
void ReadTimeZone();

}  // namespace platform
