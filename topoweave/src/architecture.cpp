#include "dk/sysarch/architecture.h"

#include <algorithm>
#include <unordered_set>

#include "dk/sysarch/model_element_factories.h"

namespace dk::sysarch {

using namespace dk::sysarchModel;
using kf::zero::nilUuid;

namespace {

// base + n for the first n, from the hint for `base` on, that is not taken;
// the hint then stays at n: every suffix below it is taken, and n itself may
// be taken by the caller next.
template <class Taken>
std::wstring firstFreeSuffix(const std::wstring& base, std::unordered_map<std::wstring, int>& hints,
                             const Taken& taken) {
  // A new base starts at 1. With "Comp1" and "Comp2" taken, the loop returns "Comp3" and leaves
  // the hint at 3, so the next search for "Comp" starts there instead of at 1.
  int& next = hints.try_emplace(base, 1).first->second;
  for (int n = next;; ++n) {
    std::wstring candidate = base + toWString(n);
    if (!taken(candidate)) {
      next = n;
      return candidate;
    }
  }
}

}  // namespace

// The parameter is moved from before the body runs; init() reads the member of the same name.
Architecture::Architecture(kf::zero::Model model) : model(std::move(model)) { init(); }

// The elements are let go before the model they were created in.
Architecture::~Architecture() {
  rootGraph.reset();
  systemModel.reset();
  model.reset();
}

// The graph and the system model are linked in both directions, and createCatalogs() comes last
// because it attaches its result to `systemModel`.
void Architecture::init() {
  systemModel = arch::SystemModel::create(model, nilUuid());
  rootGraph = arch::BlockConnectorGraph::create(model, nilUuid());
  systemModel->setRootGraph(rootGraph);
  rootGraph->setSystemModel(systemModel);
  createCatalogs();
}

// The element factories used by addComponent and addPort register their elements in these
// catalogs, so they must be in place before either is called.
void Architecture::createCatalogs() {
  auto catalog = arch::ModelCatalog::create(model, nilUuid());
  catalog->setOwnedDataStoreCatalog(design::DataStoreCatalog::create(model, nilUuid()));
  catalog->setOwnedDescriptorCatalog(design::DescriptorCatalog::create(model, nilUuid()));
  catalog->setOwnedFunctionCatalog(design::FunctionCatalog::create(model, nilUuid()));
  catalog->setOwnedInterfaceCatalog(arch::PortInterfaceCatalog::create(model, nilUuid()));
  catalog->setOwnedDataTypeCatalog(design::DataTypeCatalog::create(model, nilUuid()));
  catalog->setOwnedComponentInterfaceCatalog(
      design::ComponentInterfaceCatalog::create(model, nilUuid()));
  systemModel->setOwnedCatalog(catalog);
}

arch::SystemModel Architecture::getSystemModel() const { return systemModel; }

kf::zero::Model Architecture::getModel() const { return model; }

void Architecture::setSystemModel(arch::SystemModel newSystemModel) {
  // Read before the move empties the argument; if this throws, the old system model and root graph
  // both stay in place.
  auto newRootGraph = newSystemModel->getRootGraph();
  systemModel = std::move(newSystemModel);
  rootGraph = std::move(newRootGraph);
  hints = SuffixHints();
}

std::wstring Architecture::uniqueComponentName(const std::wstring& name) {
  const auto& blocks = rootGraph->getOwnedBlocks();
  // A hint promises that all lower suffixes are taken. That holds only for the same block
  // collection and while nothing is removed: if "Comp1" goes while the hint is 3, the search has
  // to start at 1 again to find it.
  if (hints.map != &blocks || hints.removals != blocks.getRemovalCount()) {
    hints = SuffixHints();
    hints.map = &blocks;
    hints.removals = blocks.getRemovalCount();
  }
  if (!blocks.containsKey(name)) return name;
  // Digits at the end are replaced, not extended: a second "Ctrl2" becomes "Ctrl1" if that is
  // free, not "Ctrl21".
  return firstFreeSuffix(stripTrailingDigits(name), hints.next, [&](const std::wstring& candidate) {
    return blocks.containsKey(candidate);
  });
}

arch::Component Architecture::addComponent(const std::wstring& name) {
  const std::wstring unique = uniqueComponentName(name);
  auto component = arch::CompositeComponent::create(model, nilUuid());
  auto subGraph = arch::BlockConnectorGraph::create(model, nilUuid());
  subGraph->setName(unique);
  // The name is set before the component joins the root graph, whose blocks are looked up by name.
  component->setName(unique);
  component->setParentGraph(rootGraph);
  component->setSubGraph(subGraph);
  component->setRealization(createComponentInterface(systemModel, component->getName()));
  return component;
}

arch::Component Architecture::addComponent(const std::wstring& name,
                                           const std::vector<std::wstring>& blockPortNames) {
  auto component = addComponent(name);
  for (const auto& portName : blockPortNames) addBlockPort(component, portName);
  return component;
}

arch::Port Architecture::addPort(arch::Component component, const std::wstring& name,
                                 const arch::PortAction& action) {
  auto realization = component->getRealization();
  const std::wstring unique = uniquePortName(component, name);
  // Action 1 gives an output design port, any other value an input one.
  const bool output = static_cast<std::int32_t>(action) == 1;
  auto designPort = createDesignPort(systemModel, realization, output, unique);
  auto portInterface = createPortInterface(systemModel, designPort);
  portInterface->setName(unique);
  // The name is unique on the component already: the new port is not on it yet.
  auto port = attachBlockPort(component, unique);
  port->setType(portInterface);
  port->setAction(action);
  port->getContained().add(designPort);
  return port;
}

arch::AtomicPort Architecture::addBlockPort(arch::Block block, const std::wstring& name) {
  return attachBlockPort(block, uniquePortName(block, name));
}

arch::AtomicPort Architecture::attachBlockPort(const arch::Block& block,
                                               const std::wstring& unique) {
  auto port = arch::AtomicPort::create(block->getModel(), nilUuid());
  port->setName(unique);
  port->setBlock(block);
  PortNames& known = portNames[block.get()];
  known.taken.insert(unique);
  known.seen = block->getOwnedPorts().size();
  known.renames = block->getModel()->getRenameCount();
  return port;
}

std::wstring Architecture::uniquePortName(const arch::Block& block, const std::wstring& name) {
  const auto& ports = block->getOwnedPorts();
  const std::uint64_t renames = block->getModel()->getRenameCount();
  PortNames& known = portNames[block.get()];
  if (!(known.block == block) || known.removals != ports.getRemovalCount() ||
      known.renames != renames || known.seen > ports.size()) {
    known = PortNames();
    known.block = block;
    known.removals = ports.getRemovalCount();
    known.renames = renames;
  }
  // Ports added since by others come last in the block's list.
  for (; known.seen < ports.size(); ++known.seen)
    known.taken.insert(ports.implAt(known.seen)->getName());
  if (!known.taken.count(name)) return name;
  return firstFreeSuffix(stripTrailingDigits(name), known.next, [&](const std::wstring& candidate) {
    return known.taken.count(candidate) != 0;
  });
}

arch::Connection Architecture::connectPorts(arch::Port source, arch::Port destination,
                                            const std::wstring& name) {
  // A destination whose model went would leave the connection with no end.
  (void)*destination->getModel();
  auto block = source->getBlock();
  auto blockModel = block->getModel();
  auto graph = block->getParentGraph();
  auto connection = arch::SignalConn::create(blockModel, nilUuid());
  connection->setSrc(source);
  connection->setDst(destination);
  connection->setGraph(graph);
  connection->setName(name);
  return connection;
}

// ---------------------------------------------------------------------------

std::wstring makeUniqueName(const std::wstring& name, const std::vector<std::wstring>& existing) {
  // Keeps no hints between calls, and builds the set only after a clash. "Port7" with "Port7" and
  // "Port1" existing gives "Port2".
  if (std::find(existing.begin(), existing.end(), name) == existing.end()) return name;
  const std::unordered_set<std::wstring> taken(existing.begin(), existing.end());
  const std::wstring base = stripTrailingDigits(name);
  for (int n = 1;; ++n) {
    std::wstring candidate = base + toWString(n);
    if (!taken.count(candidate)) return candidate;
  }
}

std::wstring stripTrailingDigits(const std::wstring& name) {
  // "Ctrl12" gives "Ctrl". A name of digits only, or an empty one, gives an empty base, so the
  // names made from it are plain numbers.
  auto last = name.find_last_not_of(L"0123456789");
  return last == std::wstring::npos ? std::wstring() : name.substr(0, last + 1);
}

std::wstring toWString(int value) { return std::to_wstring(value); }

std::vector<std::wstring> getBlockNames(const arch::BlockConnectorGraph& graph) {
  std::vector<std::wstring> names;
  const auto& blocks = graph->getOwnedBlocks();
  names.reserve(blocks.size());
  for (const auto& block : blocks) names.push_back(block->getName());
  return names;
}

std::vector<std::wstring> getPortNames(const arch::Block& block) {
  std::vector<std::wstring> names;
  const auto& ports = block->getOwnedPorts();
  names.reserve(ports.size());
  for (const auto& port : ports) names.push_back(port->getName());
  return names;
}

}  // namespace dk::sysarch
