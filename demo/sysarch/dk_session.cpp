// dksession: the block-diagram tool's side of the main job, loaded into the
// environment by name like any library of built-ins. It opens diagrams from
// JSON descriptions (building the component interfaces of a diagram that
// keeps them, as the tool does when it compiles one), saves a diagram as a
// model package, opens a model package, lists a diagram's component
// interfaces and closes diagrams. Diagrams are known by their handles.

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include "dk/sysarch/component_interface_mgr.h"
#include "dk/sysarch/system_architecture_app_mgr.h"
#include "dravnik/dk_diagram_loader.h"
#include "dravnik/dk_package_diagram_services.h"
#include "dravnik/dk_package_model_io.h"
#include "dravnik/dk_package_part_handler.h"
#include "dravnik/dk_root_bd.h"
#include "ostrel/builtin_table.h"
#include "qx/qx_array.h"
#include "services/io/uout.h"

namespace {

using dk::sysarch::design::ComponentInterfaceMgr;

std::map<double, std::unique_ptr<DKRootBD>>& diagrams() {
  static auto* open = new std::map<double, std::unique_ptr<DKRootBD>>;
  return *open;
}

const qxArray* input(int nrhs, const qxArray* prhs[], int i, const char* what) {
  if (i >= nrhs || prhs[i] == nullptr)
    throw std::invalid_argument(std::string(what) + " is missing.");
  return prhs[i];
}

std::string textInput(int nrhs, const qxArray* prhs[], int i, const char* what) {
  const qxArray* a = input(nrhs, prhs, i, what);
  if (!qxIsChar(a)) throw std::invalid_argument(std::string(what) + " must be a text.");
  return matrix::get_string(a);
}

DKRootBD& diagramInput(int nrhs, const qxArray* prhs[], int i) {
  const qxArray* a = input(nrhs, prhs, i, "The diagram handle");
  if (!qxIsDouble(a) || qxGetNumberOfElements(a) != 1) {
    throw std::invalid_argument("The diagram handle must be a number.");
  }
  auto it = diagrams().find(a->reals()[0]);
  if (it == diagrams().end()) throw std::invalid_argument("No open diagram has that handle.");
  return *it->second;
}

double keep(std::unique_ptr<DKRootBD> diagram) {
  const double handle = diagram->getHandle();
  diagrams()[handle] = std::move(diagram);
  return handle;
}

void giveHandle(qxArray* plhs[], double handle) {
  plhs[0] = matrix::to_ostrel(matrix::create(handle));
}

// dkOpenDiagram(path) -> handle
void openDiagram(int, qxArray* plhs[], int nrhs, const qxArray* prhs[]) {
  const std::string path = textInput(nrhs, prhs, 0, "The description file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::invalid_argument("Cannot read " + path + ".");
  // A folder opens as a stream that reads as empty text.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored))
    throw std::invalid_argument(path + " is not a readable file.");
  std::ostringstream text;
  text << in.rdbuf();
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(text.str());
  diagram->getServices().getLoadSave().setBlockDiagramDescription(text.str());
  dk::sysarch::SystemArchitectureAppMgr* app = diagram->getAppMgr();
  if (diagram->hasComponentInterfaces() && app != nullptr) {
    auto mgr = std::make_unique<ComponentInterfaceMgr>(diagram.get(), app->getRootModel());
    app->setComponentInterfaceMgr(mgr);
    app->getComponentInterfaceMgr()->CollectInterfaces(diagram.get());
  }
  giveHandle(plhs, keep(std::move(diagram)));
}

// dkSavePackage(handle, path)
void savePackage(int, qxArray*[], int nrhs, const qxArray* prhs[]) {
  DKRootBD& diagram = diagramInput(nrhs, prhs, 0);
  dkModelPackage::saveBlockDiagram(&diagram, textInput(nrhs, prhs, 1, "The package file"));
}

// dkOpenPackage(path) -> handle
void openPackage(int, qxArray* plhs[], int nrhs, const qxArray* prhs[]) {
  giveHandle(plhs,
             keep(dkModelPackage::loadBlockDiagram(textInput(nrhs, prhs, 0, "The package file"))));
}

// dkListInterfaces(handle) -> cell of "path: in a, b; out c"
void listInterfaces(int, qxArray* plhs[], int nrhs, const qxArray* prhs[]) {
  DKRootBD& diagram = diagramInput(nrhs, prhs, 0);
  std::vector<std::string> lines;
  dk::sysarch::SystemArchitectureAppMgr* app = diagram.getAppMgr();
  if (app != nullptr && app->getComponentInterfaceMgr()) {
    for (const auto& i : app->getComponentInterfaceMgr()->getInterfaces()) {
      std::wstring line = i->getName() + L": in";
      for (const auto& p : i->getOwnedInputPorts()) line += L" " + p->getName();
      line += L"; out";
      for (const auto& p : i->getOwnedOutputPorts()) line += L" " + p->getName();
      lines.push_back(services::io::toUtf8(line));
    }
  }
  matrix::unique_array cell = matrix::create_cell(lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    cell->setCell(k, matrix::create(lines[k].data(), lines[k].size()));
  }
  plhs[0] = matrix::to_ostrel(std::move(cell));
}

// dkCloseDiagram(handle)
void closeDiagram(int, qxArray*[], int nrhs, const qxArray* prhs[]) {
  const double handle = diagramInput(nrhs, prhs, 0).getHandle();
  diagrams().erase(handle);
}

const BuiltinFunction functions[] = {&openDiagram,    &savePackage,  &openPackage,
                                     &listInterfaces, &closeDiagram, nullptr};
const BuiltinTableDescriptor table = {functions, 0x444B5331, 0, 0, 5};

// The tool reads and writes the component-interfaces part of every package.
[[maybe_unused]] const bool handlerRegistered =
    (DKXPartHandlerRegistry::registerHandler(
         std::make_shared<ComponentInterfaceMgr::InterfacePartHandler>()),
     true);

}  // namespace

extern "C" __attribute__((visibility("default"))) const BuiltinTableDescriptor*
QueryOLFcnTable_dksession() {
  return &table;
}
