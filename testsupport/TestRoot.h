#pragma once

namespace testsupport {

// Runs the tests of a test program inside its own temporary root: every variable that names a
// configuration, data or runtime folder points into it, and it is removed at the end. `run`
// runs the tests after GoogleTest took its flags and returns the program's exit status.
int RunInTestRoot(int argc, char** argv, int (*run)());

}  // namespace testsupport
