// Test programs never touch the user's settings or files: before the first test every
// variable that names a configuration, data or runtime folder points into a fresh
// temporary root, which is removed at the end.
#include "testsupport/TestRoot.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "testsupport/TempFolder.h"

namespace testsupport {

namespace {
std::filesystem::path g_root;
}

const std::filesystem::path& TestRoot() { return g_root; }

int RunInTestRoot(int argc, char** argv, int (*run)()) {
    namespace fs = std::filesystem;
    // A death test re-runs this program; the child works in its parent's root and leaves its
    // removal to the parent, since it may die before it could clean up.
    const char* pszInherited = getenv("TESSARAND_TEST_ROOT");
    bool bOwnRoot = !pszInherited || !*pszInherited;
    if (bOwnRoot) {
        std::string tmpl = (fs::temp_directory_path() / "tessarand-test-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) return 2;
        g_root = tmpl;
        setenv("TESSARAND_TEST_ROOT", tmpl.c_str(), 1);
    } else {
        g_root = pszInherited;
    }
    for (const char* sub : {"home", "config", "data", "runtime", "xdgconfig"})
        fs::create_directories(g_root / sub);
    fs::permissions(g_root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("TESSARAND_HOME", (g_root / "home").c_str(), 1);
    setenv("TESSARAND_CONFIG", (g_root / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_root / "xdgconfig").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (g_root / "runtime").c_str(), 1);

    testing::InitGoogleTest(&argc, argv);
    int rc = run();
    if (bOwnRoot) {
        std::error_code ec;
        fs::remove_all(g_root, ec);
    }
    return rc;
}

}  // namespace testsupport
