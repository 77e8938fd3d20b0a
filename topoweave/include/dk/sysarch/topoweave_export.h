#pragma once

// Classes and entry points that the block-diagram tool and the interpreter
// bindings reach from outside the library. Everything else stays hidden.
#define TOPOWEAVE_API __attribute__((visibility("default")))
