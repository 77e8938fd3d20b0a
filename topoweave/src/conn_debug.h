#pragma once

#include <string>

// Debug output of the connectivity graphs, switched by the graph-debug
// testing hook. Private to the library.
namespace dk::sysarch::conn_debug {

// Reads the hook once (one access on its counter): true while above 0.
bool enabled();

// "-- <signature>: <text>" and a line end on the environment's text output
// stream.
void writeLine(const char* signature, const std::wstring& text);

}  // namespace dk::sysarch::conn_debug

// The calling function's signature goes into the line; the text is only
// built when the hook is on.
#define TW_CONN_DEBUG(text)                                              \
  do {                                                                   \
    if (::dk::sysarch::conn_debug::enabled()) {                          \
      ::dk::sysarch::conn_debug::writeLine(__PRETTY_FUNCTION__, (text)); \
    }                                                                    \
  } while (false)
