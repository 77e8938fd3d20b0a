// A shared library that is no bundle: it carries no manifest.
extern "C" __attribute__((visibility("default"))) int us_plain_library_marker() { return 2; }
