// The embedded interpreter that some clients start, and the extension modules
// it imports (numpy), keep their allocations for the life of the process; the
// leak checker of the sanitizer build ignores what those libraries allocated.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libpython3\n"
           "leak:.cpython-3\n";
}
