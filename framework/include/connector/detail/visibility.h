#pragma once

// Marks a class (or class template) so that its type information and vtable
// have default visibility: the framework templates are compiled into several
// shared libraries, and dynamic_cast and exceptions cross those libraries, so
// every copy must resolve to one type identity.
#ifndef CONNECTOR_VISIBLE
#if defined(__GNUC__) || defined(__clang__)
#define CONNECTOR_VISIBLE __attribute__((visibility("default")))
#else
#define CONNECTOR_VISIBLE
#endif
#endif
