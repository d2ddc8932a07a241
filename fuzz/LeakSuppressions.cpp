// Linked into every libFuzzer and replay program: fontconfig keeps its configuration and caches,
// and GIO the shared MIME database, for the life of the process, which the leak check at exit
// would report after every run that draws text or asks for a file's type; the checker is told so.
// Exported, as the program's symbols are hidden: the sanitizer's runtime looks it up.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libglib-2.0.so\n";
}
