/*
 * Saves a block diagram to a package file and loads it back by running the registered part
 * handlers between a begin and an end call on the diagram's load-save service. After either, the
 * service keeps a reader of the package, which the next save uses as the source for parts no
 * handler touched.
 */
#include "dravnik/dk_package_model_io.h"

#include <stdexcept>

#include "dravnik/dk_diagram_loader.h"
#include "dravnik/dk_package_diagram_services.h"
#include "dravnik/dk_package_helper.h"
#include "dravnik/dk_package_part_handler.h"
#include "dravnik/dk_package_writer.h"
#include "dravnik/dk_root_bd.h"
#include "dravnik/dk_types_text.h"

namespace dkModelPackage {

namespace {

void requireDiagram(const DKRootBD* diagram) {
  if (diagram == nullptr) throw std::invalid_argument("A block diagram is needed.");
}

// The description a diagram made in code writes: its name, so that a package
// of it can be opened again.
std::string minimalDescription(const DKRootBD* diagram) {
  std::string name = ConvertUStringToStdString(diagram->getName());
  std::string quoted;
  // Quotes and backslashes are escaped to keep the JSON string intact: the name a"b is written as
  // a\"b.
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return "{\"name\": \"" + quoted + "\"}";
}

// Pairs beginLoad with endLoad, so the load is also closed when a handler throws.
class LoadScope {
 public:
  LoadScope(DKRootBD* diagram, dksPackageReader* reader)
      : loadSave_(diagram->getServices().getLoadSave()) {
    loadSave_.beginLoad(reader);
  }
  ~LoadScope() { loadSave_.endLoad(); }

 private:
  dkBlockDiagramLoadSave& loadSave_;
};

void runLoadHandlers(DKRootBD* diagram, const std::shared_ptr<dksPackageReader>& reader) {
  {
    LoadScope scope(diagram, reader.get());
    for (const auto& handler : DKXPartHandlerRegistry::getHandlers()) handler->load(diagram);
  }
  dkBlockDiagramServices& services = diagram->getServices();
  // Reached only when every handler has succeeded; a failed load leaves the previously stored
  // package and the dirty flag as they were.
  services.getLoadSave().setStoredPackage(reader);
  services.getEditParams().setBlockDiagramPartDirty(false);
}

}  // namespace

void saveBlockDiagram(DKRootBD* diagram, const std::string& path, const dkSaveOptions& options) {
  requireDiagram(diagram);
  dkBlockDiagramServices& services = diagram->getServices();
  dkBlockDiagramLoadSave& loadSave = services.getLoadSave();
  dksPackageWriter writer(path, loadSave.getStoredPackage(), options.getTargetVersion());
  std::string description = loadSave.getBlockDiagramDescription();
  if (description.empty()) description = minimalDescription(diagram);
  // This definition has no parent, which makes it the root part that commit insists on.
  dksPackageHelper::writer::partFromString(
      &writer, dksContainerSupport::getBlockDiagramPartDefinition(), description);

  // A copy, so the caller's options never point at the local writer.
  dkSaveOptions running = options;
  running.setPackageWriter(&writer);
  loadSave.beginSave(&running);
  try {
    for (const auto& handler : DKXPartHandlerRegistry::getHandlers()) handler->save(diagram);
  } catch (...) {
    // Both paths must end the save, since running and writer die with this function.
    loadSave.endSave();
    throw;
  }
  loadSave.endSave();
  // Must follow the handlers, because only then is it known which parts they wrote, kept or
  // dropped.
  writer.keepUntouchedParts();
  writer.commit();
  // Reopens the file just written as the source for the next save. A throw before this point
  // leaves the stored package, description and dirty flag unchanged.
  loadSave.setStoredPackage(std::make_shared<dksPackageReader>(path));
  loadSave.setBlockDiagramDescription(description);
  services.getEditParams().setBlockDiagramPartDirty(false);
}

std::unique_ptr<DKRootBD> loadBlockDiagram(const std::string& path) {
  auto reader = std::make_shared<dksPackageReader>(path);
  std::string description = dksPackageHelper::reader::partToString(
      reader.get(), dksContainerSupport::getBlockDiagramPartDefinition());
  std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(description);
  // Kept as text so that a later save writes the same description back instead of the minimal one.
  diagram->getServices().getLoadSave().setBlockDiagramDescription(description);
  runLoadHandlers(diagram.get(), reader);
  return diagram;
}

void loadPackageParts(DKRootBD* diagram, const std::string& path) {
  requireDiagram(diagram);
  runLoadHandlers(diagram, std::make_shared<dksPackageReader>(path));
}

}  // namespace dkModelPackage
