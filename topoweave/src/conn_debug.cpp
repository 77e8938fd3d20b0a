/*
 * Tells whether graph debugging is on and writes debug lines to the text output, flushing after
 * each one.
 */
#include "conn_debug.h"

#include <ostream>

#include "dk/sysarch/graph_utils.h"
#include "services/io/uout.h"

namespace dk::sysarch::conn_debug {

bool enabled() { return DKFEAT_SystemsEngineeringGraphDebug->isOn(); }

void writeLine(const char* signature, const std::wstring& text) {
  services::io::uout << L"-- " << signature << L": " << text << std::endl;
}

}  // namespace dk::sysarch::conn_debug
