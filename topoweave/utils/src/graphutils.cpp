/*
 * Builds readable port names for debug lines and hands out random uuids. A handle is first
 * resolved to its port and then goes through getPortName, which prefers the name of the matching
 * block inside a subsystem and falls back to a plain name made from the owner block and the
 * direction. Null ports are rejected before a helper dereferences them.
 */
#include <boost/uuid/random_generator.hpp>
#include <stdexcept>

#include "dk/sysarch/graph_utils.h"
#include "dravnik/dk_graph.h"

namespace {

// Constant initialisation: no dynamic initialiser, so no order to get wrong.
constinit DkTestingHook graphDebugHook("SystemsEngineeringGraphDebug",
                                       "Enable SYSTEMS_ENG_GRAPH_DEBUG macro", "utils/graphutils",
                                       "Dravnik Engine", 0, nullptr);

const dkPort* required(const dkPort* port) {
  if (port == nullptr) throw std::invalid_argument("no port");
  return port;
}

// Needs a non-null port. Callers take a null result as "no inner block", whether the graph or the
// block is absent.
const DKBlock* innerPortBlock(const dkPort* port) {
  const dkGraph* inner = port->getGrOwnerBlock()->get_subsystem_graph_graphical_time();
  if (inner == nullptr) return nullptr;
  return port->getKind() == DK_OUTPUT_PORT ? inner->getPortMap().getOutportBlock(port->getIndex())
                                           : inner->getPortMap().getInportBlock(port->getIndex());
}

// Counts every kind but input among the outputs, the same split makePlainPortName uses for "in"
// and "out"; keep the two in step.
bool hasSeveralOfItsDirection(const dkPort* port) {
  const DKBlock* owner = port->getGrOwnerBlock();
  const std::size_t n = port->getKind() == DK_INPUT_PORT ? owner->getInputPorts().size()
                                                         : owner->getOutputPorts().size();
  return n > 1;
}

}  // namespace

// C linkage from the declaration, so the tool finds it by its plain name.
constinit DkTestingHook* DKFEAT_SystemsEngineeringGraphDebug = &graphDebugHook;

namespace dk::sysarch {

boost::uuids::uuid newRandomUuid() {
  // Built and seeded on the first call, so loading the library runs no initialiser for it.
  static boost::uuids::random_generator_mt19937 generator;
  return generator();
}

bool isSubsystemBlock(const DKBlock* block) {
  return block != nullptr && block->getBlockType() == DK_SUBSYSTEM_BLOCK;
}

std::wstring getPortName(const dkPort* port) {
  required(port);
  const DKBlock* owner = port->getGrOwnerBlock();
  if (isSubsystemBlock(owner)) {
    if (const DKBlock* inner = innerPortBlock(port))
      return owner->getName() + L":" + inner->getName();
  }
  return makePlainPortName(port, hasSeveralOfItsDirection(port));
}

std::wstring getPortNameFromHandle(double portHandle) {
  const dkPort* port = DKGrUtil::Handle2port(portHandle);
  if (port == nullptr) {
    // to_string prints six decimals: handle 12.5 appears as "12.500000".
    throw std::invalid_argument("no port has the handle " + std::to_string(portHandle));
  }
  return getPortName(port);
}

std::wstring getSubsystemPortBlockName(const dkPort* port) {
  const DKBlock* inner = innerPortBlock(required(port));
  return inner != nullptr ? inner->getName() : std::wstring();
}

std::wstring makePlainPortName(const dkPort* port, bool numbered) {
  required(port);
  std::wstring name = port->getGrOwnerBlock()->getName() + L":";
  name += port->getKind() == DK_INPUT_PORT ? L"in" : L"out";
  // Input index 1 of a block "Sum" gives "Sum:in(1)", or "Sum:in" when not numbered.
  if (numbered) name += L"(" + std::to_wstring(port->getIndex()) + L")";
  return name;
}

}  // namespace dk::sysarch
