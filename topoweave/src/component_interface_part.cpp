/*
 * Reads and writes the component interfaces of a block diagram as one JSON part of its package. On
 * load, the part handler updates the diagram's flag and, if the package holds the part, has the
 * manager parse it, choose one system model, install a new application manager over the parsed
 * model and point its architecture at the chosen system model. On save, the handler decides
 * whether the part is dropped, kept as it is or serialized anew. Both directions name the part
 * through one shared definition, built on first use.
 */
#include <memory>
#include <mutex>
#include <vector>

#include "component_interface_access.h"
#include "dk/sysarch/architecture.h"
#include "dk/sysarch/component_interface_mgr.h"
#include "dk/sysarch/system_architecture_app_mgr.h"
#include "dravnik/dk_features_component_interfaces.h"
#include "dravnik/dk_package_diagram_services.h"
#include "dravnik/dk_package_helper.h"
#include "dravnik/dk_package_reader.h"
#include "dravnik/dk_package_writer.h"
#include "dravnik/dk_root_bd.h"
#include "kf/zero/io/json_parser.h"
#include "kf/zero/io/json_serializer.h"

namespace dk::sysarch::design {

namespace arch = dk::sysarchModel::arch;

namespace {

const char* const kHandlerName = "componentInterfaces";

// Guards the construction of the definition below, so that concurrent first calls build it once.
std::once_flag definitionOnce;
std::unique_ptr<const dksPartDefinition> definition;

// Keeps the order of the top-level elements, which chooseSystemModel relies on when it searches
// from the back. Elements of another type cast to an invalid handle and are skipped.
std::vector<arch::SystemModel> systemModelsOf(const kf::zero::Model& model) {
  std::vector<arch::SystemModel> found;
  for (const kf::zero::Element& e : model->getTopLevelElements()) {
    arch::SystemModel sm = kf::zero::dynamicCast<arch::SystemModel>(e);
    if (sm.isValid()) found.push_back(sm);
  }
  return found;
}

// A missing catalog on either level counts as holding no interfaces, so incomplete system models
// can be asked too. The handle itself must be valid.
bool holdsInterfaces(const arch::SystemModel& sm) {
  arch::ModelCatalog catalog = sm->getOwnedCatalog();
  if (!catalog.isValid()) return false;
  auto interfaces = catalog->getOwnedComponentInterfaceCatalog();
  return interfaces.isValid() && !interfaces->getOwnedComponentInterfaces().isEmpty();
}

// Of the system models read from the part, the last that holds interfaces,
// else the last one. Packages written before the fresh system model of a new
// architecture was discarded hold empty system models after the real one;
// preferring one with interfaces keeps those packages' interfaces.
arch::SystemModel chooseSystemModel(const std::vector<arch::SystemModel>& loaded) {
  // With loaded models A (two interfaces), B (none) and C (none), the walk passes C and B and
  // returns A. If B held interfaces as well, B would win.
  for (auto it = loaded.rbegin(); it != loaded.rend(); ++it)
    if (holdsInterfaces(*it)) return *it;
  // An empty list is not an error here: the invalid handle tells load that the part held no system
  // model.
  return loaded.empty() ? arch::SystemModel() : loaded.back();
}

// An architecture over a system model needs its root graph and its model
// catalog with the component-interface catalog; without them every later
// operation on the diagram's interfaces would fail.
bool canServe(const arch::SystemModel& sm) {
  // The handle is dereferenced at once, so load tests its validity before asking.
  if (!sm->getRootGraph().isValid()) return false;
  arch::ModelCatalog catalog = sm->getOwnedCatalog();
  return catalog.isValid() && catalog->getOwnedComponentInterfaceCatalog().isValid();
}

}  // namespace

const dksPartDefinition& ComponentInterfaceMgr::getDKXPartDefinition() {
  // If the construction throws, the once flag stays unset and the next call tries again. Nothing
  // resets the pointer afterwards, so the returned reference can be held while the program runs.
  std::call_once(definitionOnce, [] {
    definition = std::make_unique<const dksPartDefinition>(
        kHandlerName, "/dravnik/componentInterfaces.json",
        "application/vnd.tarnwell.dravnik.componentInterfaces+json",
        "http://schemas.tarnwell.com/dravnikModel/2014/relationships/componentInterfaces",
        &dksContainerSupport::getBlockDiagramPartDefinition());
  });
  return *definition;
}

// Replaces the diagram's application manager by one over the model parsed from the part. A failure
// up to and including the factory check leaves the old manager in place; a failure after
// destroyAppMgr does not bring it back.
void ComponentInterfaceMgr::load(DKRootBD* blockDiagram, dksPackageReader* reader) {
  detail::requireArgument(blockDiagram, "block diagram");
  const std::string text = dksPackageHelper::reader::partToString(reader, getDKXPartDefinition());
  kf::zero::io::JSONParser parser(arch::SystemModel::metaClass());
  parser.setShouldRemapUuids(true);
  parser.parseString(text);
  kf::zero::Model loaded = parser.getModel();
  // Chosen before the new architecture adds a fresh system model of its own,
  // and checked before anything of the diagram is replaced.
  const arch::SystemModel chosen = chooseSystemModel(systemModelsOf(loaded));
  // An invalid choice passes this check on purpose: a part without a system model still gets its
  // model installed, and the function returns early further down.
  if (chosen.isValid() && !canServe(chosen))
    throw std::runtime_error(
        "The componentInterfaces part holds a system model without a model catalog or root "
        "graph.");
  // Has to come before destroyAppMgr, because without a factory the diagram would lose its manager
  // and get no new one.
  if (!DKRootBD::hasAppMgrFactory())
    throw std::logic_error("No application manager can be installed for the loaded model.");

  blockDiagram->destroyAppMgr();
  blockDiagram->getServices().getInterfaceSupport().installApplicationManager(loaded);
  // Fetched only after the installation, since a pointer taken before destroyAppMgr would refer to
  // the destroyed manager.
  SystemArchitectureAppMgr* appMgr = blockDiagram->getAppMgr();
  if (appMgr == nullptr)
    throw std::logic_error("No application manager was installed for the loaded model.");
  // A component-interface manager that the installation already supplied is kept; one over the
  // loaded model is added only when there is none.
  if (!appMgr->getComponentInterfaceMgr()) {
    auto mgr = std::make_unique<ComponentInterfaceMgr>(blockDiagram, loaded);
    appMgr->setComponentInterfaceMgr(mgr);
  }

  if (!chosen.isValid()) return;
  Architecture* architecture = appMgr->getArchitecture();
  // Taken before the setter replaces it, because the handle is needed for the clean-up. The
  // conditions there matter: if the architecture had already adopted the chosen system model,
  // destroying it would delete the loaded interfaces, and one that lives in another model is left
  // alone.
  arch::SystemModel fresh = architecture->getSystemModel();
  architecture->setSystemModel(chosen);
  // The architecture's own, empty system model would otherwise be stored
  // with the interfaces and compete with them at the next load.
  if (fresh.isValid() && !(fresh == chosen) && fresh->getModelImpl() == loaded.get())
    fresh->destroy();
}

// Throws when there is no manager to take the model from. doSave rules that case out through
// hasSomethingToSave, so the error concerns direct callers.
void ComponentInterfaceMgr::save(const DKRootBD* blockDiagram, dksPackageWriter* writer) {
  detail::requireArgument(blockDiagram, "block diagram");
  SystemArchitectureAppMgr* appMgr = blockDiagram->getAppMgr();
  if (appMgr == nullptr || !appMgr->getComponentInterfaceMgr())
    throw std::logic_error("The block diagram has no component-interface manager.");
  std::string text;
  kf::zero::io::JSONSerializer serializer;
  serializer.setPrettyPrint(true);
  serializer.serialize(appMgr->getComponentInterfaceMgr()->getInterfaceModel(),
                       kf::zero::io::SerializationOutput::forUTF8String(text));
  dksPackageHelper::writer::partFromString(writer, getDKXPartDefinition(), text);
}

ComponentInterfaceMgr::InterfacePartHandler::InterfacePartHandler()
    : DKXPartHandler(kHandlerName, "") {}

ComponentInterfaceMgr::InterfacePartHandler::InterfacePartHandler(
    const InterfacePartHandler& other) = default;

ComponentInterfaceMgr::InterfacePartHandler& ComponentInterfaceMgr::InterfacePartHandler::operator=(
    const InterfacePartHandler& other) = default;

ComponentInterfaceMgr::InterfacePartHandler::~InterfacePartHandler() = default;

// A missing diagram or package reader counts as having no part, so doLoad skips the load instead
// of failing.
bool ComponentInterfaceMgr::InterfacePartHandler::hasPart(const DKRootBD* blockDiagram) {
  if (blockDiagram == nullptr) return false;
  const dksPackageReader* reader = blockDiagram->getServices().getLoadSave().getPackageReader();
  return reader != nullptr && reader->hasPart(getDKXPartDefinition());
}

// With the feature off, neither the flag nor the application manager is touched. Otherwise the
// flag follows the suppression setting alone, not the presence of the part: a diagram without the
// part still gets it when the suppression is 0.
void ComponentInterfaceMgr::InterfacePartHandler::doLoad(DKRootBD* blockDiagram) const {
  detail::requireArgument(blockDiagram, "block diagram");
  if (DKFEAT_ComponentInterfacesFeat.getValue() <= 0) return;
  dkBlockDiagramServices& services = blockDiagram->getServices();
  // Changed in a local copy and written back whole, so the other flag bits keep their values.
  std::uint32_t flags = blockDiagram->getFlags();
  if (services.getComponentInterfaceSuppression() == 0)
    flags |= DKRootBD::HAS_COMPONENT_INTERFACES;
  else
    flags &= ~DKRootBD::HAS_COMPONENT_INTERFACES;
  blockDiagram->setFlags(flags);
  if (hasPart(blockDiagram))
    ComponentInterfaceMgr::load(blockDiagram, services.getLoadSave().getPackageReader());
}

namespace {

// The tests are ordered so that each one guards the dereference after it. A save for another
// version than the current one ends at the first test, whatever the diagram holds.
bool hasSomethingToSave(const DKRootBD* blockDiagram, const dkSaveOptions& options) {
  if (options.getTargetVersion() != DravnikVersion::getCurrent()) return false;
  if (!blockDiagram->hasComponentInterfaces()) return false;
  SystemArchitectureAppMgr* appMgr = blockDiagram->getAppMgr();
  if (appMgr == nullptr || !appMgr->getComponentInterfaceMgr()) return false;
  arch::ModelCatalog catalog = appMgr->getComponentInterfaceMgr()->getModelCatalog();
  if (!catalog.isValid()) return false;
  auto interfaces = catalog->getOwnedComponentInterfaceCatalog();
  return interfaces.isValid() && !interfaces->getOwnedComponentInterfaces().isEmpty();
}

}  // namespace

// Works only during a save, when the save options and their package writer exist.
void ComponentInterfaceMgr::InterfacePartHandler::doSave(DKRootBD* blockDiagram) const {
  detail::requireArgument(blockDiagram, "block diagram");
  dkBlockDiagramServices& services = blockDiagram->getServices();
  const dkSaveOptions* options = services.getLoadSave().getSaveOptions();
  if (options == nullptr || options->getPackageWriter() == nullptr)
    throw std::logic_error("The block diagram is not being saved.");
  dksPackageWriter* writer = options->getPackageWriter();
  // Comes before the test for unchanged content, because an unmodified diagram with nothing to
  // store must drop the part rather than keep it.
  if (!hasSomethingToSave(blockDiagram, *options)) {
    writer->dropPart(getDKXPartDefinition());
    return;
  }
  // The writer is asked to keep the part only when the diagram part is not dirty. If it answers
  // false, control falls through to a full save.
  if (!services.getEditParams().isBlockDiagramPartDirty() &&
      writer->keepPart(getDKXPartDefinition()))
    return;
  ComponentInterfaceMgr::save(blockDiagram, writer);
}

}  // namespace dk::sysarch::design
