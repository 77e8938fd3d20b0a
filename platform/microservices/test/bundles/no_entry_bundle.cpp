// A library with a bundle manifest but without the bundle entry points.
extern "C" __attribute__((visibility("default"))) int us_no_entry_bundle_marker() { return 1; }
