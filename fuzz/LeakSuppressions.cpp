// Linked into every libFuzzer program: fontconfig keeps its configuration and caches for the
// life of the process, which the leak check at exit would report after every run that draws
// text; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
