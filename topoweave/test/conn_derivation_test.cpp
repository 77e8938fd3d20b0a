/*
 * Checks what deriving a system architecture from a block diagram puts into the system model:
 * components, ports, connections and signal elements. A test loads a diagram, calls derive() and
 * reads the model back through helpers that turn ports, elements and connections into plain
 * strings. The fixture keeps the diagram, its application manager and the system model between
 * these steps, so a load must come before derive(), and derive() before the lookups. In the
 * expected names a component X has the ports X_P, which provides what its outputs send, and X_R,
 * which requires what its inputs receive.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dk/sysarch/architecture.h"
#include "dk/sysarch/architecture_connectivity_resolver.h"
#include "dk/sysarch/component_interface_mgr.h"
#include "dk/sysarch/system_architecture_app_mgr.h"
#include "dk/sysarchModel/sysarch_model.h"
#include "dravnik/dk_diagram_loader.h"
#include "dravnik/dk_graph.h"
#include "dravnik/dk_package_diagram_services.h"
#include "dravnik/dk_package_interface_support.h"
#include "dravnik/dk_root_bd.h"
#include "services/io/uout.h"

namespace dk::sysarch {
namespace {

namespace arch = dk::sysarchModel::arch;
namespace dsg = dk::sysarchModel::design;

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

std::string utf8(const std::wstring& text) { return services::io::toUtf8(text); }

// A diagram whose subsystems have component interfaces (or none, with
// `withInterfaces` false), and the system model of its application manager.
class DerivationTest : public ::testing::Test {
 protected:
  // `withoutInterface` names a subsystem that is not eligible for one.
  void load(const std::string& description, bool withInterfaces = true,
            const wchar_t* withoutInterface = nullptr) {
    installAppMgrFactory();
    diagram_ = loadDiagramFromJson(description);
    if (withInterfaces) {
      // Or-ed in so that flags set by the loader survive. prepare() tests this bit, so it has to
      // be set before that call.
      diagram_->setFlags(diagram_->getFlags() | DKRootBD::HAS_COMPONENT_INTERFACES);
    }
    prepare(withoutInterface);
  }

  // A description file; its flags say whether it has component interfaces.
  void loadFile(const std::string& path) {
    installAppMgrFactory();
    diagram_ = loadDiagramFromFile(path);
    prepare(nullptr);
  }

  // The second half of both loaders. It needs diagram_ with its final flags.
  void prepare(const wchar_t* withoutInterface) {
    appMgr_ = diagram_->getAppMgr();
    ASSERT_NE(appMgr_, nullptr);
    // Eligibility is switched off before CollectInterfaces() runs below, so that the collection
    // already sees it.
    if (withoutInterface != nullptr) {
      diagram_->getServices().getInterfaceSupport().setEligible(
          diagram_->getTopGraph()->findBlock(withoutInterface), false);
    }
    // Without the flag no manager is installed, and derivation then yields components, ports and
    // connections but no realizations or signal elements.
    if ((diagram_->getFlags() & DKRootBD::HAS_COMPONENT_INTERFACES) != 0) {
      auto mgr =
          std::make_unique<design::ComponentInterfaceMgr>(diagram_.get(), appMgr_->getRootModel());
      // The setter gets the unique_ptr as an lvalue and may empty it, so the next line reaches the
      // manager through appMgr_ and not through mgr.
      appMgr_->setComponentInterfaceMgr(mgr);
      appMgr_->getComponentInterfaceMgr()->CollectInterfaces(diagram_.get());
    }
    systemModel_ = appMgr_->getArchitecture()->getSystemModel();
  }

  // The resolver lives only for this call. The tests read their results from the system model,
  // which outlives it.
  void derive() {
    ArchitectureConnectivityResolver resolver(diagram_->getTopGraph());
    resolver.deriveSystemArchitecture(systemModel_);
  }

  // The result tests as a bool, which is how the tests ask whether a component or its realization
  // exists.
  arch::Component component(const wchar_t* name) {
    return arch::Component(systemModel_->getRootGraph()->getOwnedBlocks().find(name));
  }

  // The component's port of that name.
  arch::AtomicPort port(const wchar_t* componentName, const std::wstring& portName) {
    for (const arch::Port& p : component(componentName)->getOwnedPorts()) {
      if (p->getName() == portName) return arch::AtomicPort(p);
    }
    // An empty handle means no port has that name. containedNames() and elementNames() dereference
    // what they get, so pass them only ports that exist.
    return arch::AtomicPort();
  }

  // Keeps the model's own order, so tests that expect several names compare them unordered.
  static std::vector<std::string> containedNames(const arch::AtomicPort& port) {
    std::vector<std::string> names;
    for (const dsg::Port& p : port->getContained()) names.push_back(utf8(p->getName()));
    return names;
  }

  // A port whose type is no SignalInterface gives the same empty list as an interface without
  // elements, so IsEmpty() does not tell the two apart.
  static std::vector<std::string> elementNames(const arch::AtomicPort& port) {
    std::vector<std::string> names;
    arch::SignalInterface signals = kf::zero::dynamicCast<arch::SignalInterface>(port->getType());
    if (!signals) return names;
    for (const arch::SignalElement& e : signals->getElements()) names.push_back(utf8(e->getName()));
    return names;
  }

  // Each connection of the root graph as "<source port> -> <destination port>".
  std::vector<std::string> connections() {
    std::vector<std::string> all;
    for (const arch::Connection& c : systemModel_->getRootGraph()->getOwnedConnections()) {
      all.push_back(utf8(c->getSrc()->getName() + L" -> " + c->getDst()->getName()));
    }
    // Sorting makes the expected lists independent of the order in which connections were created:
    // "A_P -> B_R" comes before "B_P -> A_R".
    std::sort(all.begin(), all.end());
    return all;
  }

  // Members are destroyed in reverse order, so the model handle goes before the diagram. appMgr_
  // is a plain pointer obtained from the diagram and is not owned here.
  std::unique_ptr<DKRootBD> diagram_;
  SystemArchitectureAppMgr* appMgr_ = nullptr;
  arch::SystemModel systemModel_;
};

// Two subsystems (type 131) joined by two parallel lines, y1 to u1 and y2 to u2.
const char kTwoPaths[] = R"({"name":"m","blocks":[
    {"name":"A","type":131,"outports":["y1","y2"]},
    {"name":"B","type":131,"inports":["u1","u2"]}],
  "lines":[{"src":["A",0],"dst":["B",0]},{"src":["A",1],"dst":["B",1]}]})";

// Both lines collapse into one connection, while each still adds a contained port at either end
// and one element. Elements are named after the source on both sides: the one for u1 in B_R is
// A_P_y1_Element. A_R and B_P exist although no line uses them, and stay empty.
TEST_F(DerivationTest, TwoPathsGiveOneConnectionCarryingBothPorts) {
  load(kTwoPaths);
  derive();
  EXPECT_THAT(connections(), ElementsAre("A_P -> B_R"));
  EXPECT_THAT(containedNames(port(L"A", L"A_P")), UnorderedElementsAre("y1", "y2"));
  EXPECT_THAT(containedNames(port(L"B", L"B_R")), UnorderedElementsAre("u1", "u2"));
  EXPECT_THAT(elementNames(port(L"A", L"A_P")),
              UnorderedElementsAre("A_P_y1_Element", "A_P_y2_Element"));
  EXPECT_THAT(elementNames(port(L"B", L"B_R")),
              UnorderedElementsAre("A_P_y1_Element", "A_P_y2_Element"));
  EXPECT_THAT(containedNames(port(L"A", L"A_R")), IsEmpty());
  EXPECT_THAT(containedNames(port(L"B", L"B_P")), IsEmpty());
}

// The realization and the subgraph both carry the diagram path, here diagram "m" plus subsystem
// "A".
TEST_F(DerivationTest, ComponentsAreRealisedByTheirInterfaces) {
  load(kTwoPaths);
  derive();
  arch::Component a = component(L"A");
  ASSERT_TRUE(a);
  ASSERT_TRUE(a->getRealization());
  EXPECT_EQ(a->getRealization()->getName(), L"m/A");
  EXPECT_EQ(arch::CompositeComponent(a)->getSubGraph()->getName(), L"m/A");
  EXPECT_EQ(port(L"A", L"A_P")->getAction(), arch::PortAction::Provided);
  EXPECT_EQ(port(L"A", L"A_R")->getAction(), arch::PortAction::Required);
}

// A's u is fed by B's y, so the element in A_R is named after B_P and not after A.
TEST_F(DerivationTest, EachDirectionGetsItsOwnConnection) {
  load(R"({"name":"m","blocks":[
      {"name":"A","type":131,"inports":["u"],"outports":["y"]},
      {"name":"B","type":131,"inports":["u"],"outports":["y"]}],
    "lines":[{"src":["A",0],"dst":["B",0]},{"src":["B",0],"dst":["A",0]}]})");
  derive();
  EXPECT_THAT(connections(), ElementsAre("A_P -> B_R", "B_P -> A_R"));
  EXPECT_THAT(elementNames(port(L"A", L"A_R")), ElementsAre("B_P_y_Element"));
}

// The source end has one element per source port, the destination end one per fed port. With y
// feeding u1 and u2, A_P gets one element and B_R gets two of the same name.
TEST_F(DerivationTest, OneSourcePortFeedingTwoPortsMakesOneSourceElement) {
  load(R"({"name":"m","blocks":[
      {"name":"A","type":131,"outports":["y"]},
      {"name":"B","type":131,"inports":["u1","u2"]}],
    "lines":[{"src":["A",0],"dst":["B",0]},{"src":["A",0],"dst":["B",1]}]})");
  derive();
  EXPECT_THAT(connections(), ElementsAre("A_P -> B_R"));
  EXPECT_THAT(elementNames(port(L"A", L"A_P")), ElementsAre("A_P_y_Element"));
  EXPECT_THAT(elementNames(port(L"B", L"B_R")), ElementsAre("A_P_y_Element", "A_P_y_Element"));
}

// The connection comes from the traced paths alone, so it appears even though there are no design
// ports to contain or to make elements from.
TEST_F(DerivationTest, WithoutInterfacesDerivesComponentsPortsAndConnections) {
  load(kTwoPaths, /*withInterfaces=*/false);
  derive();
  EXPECT_THAT(connections(), ElementsAre("A_P -> B_R"));
  EXPECT_FALSE(component(L"A")->getRealization());
  EXPECT_THAT(containedNames(port(L"A", L"A_P")), IsEmpty());
  EXPECT_THAT(elementNames(port(L"A", L"A_P")), IsEmpty());
  EXPECT_THAT(elementNames(port(L"B", L"B_R")), IsEmpty());
}

// Only B lacks an interface. The connection and A's side stay complete, and just B's end is left
// without contained ports and elements.
TEST_F(DerivationTest, PortsWithoutDesignPortsAreLeftOut) {
  load(kTwoPaths, /*withInterfaces=*/true, /*withoutInterface=*/L"B");
  derive();
  EXPECT_THAT(connections(), ElementsAre("A_P -> B_R"));
  EXPECT_TRUE(component(L"A")->getRealization());
  EXPECT_FALSE(component(L"B")->getRealization());
  EXPECT_THAT(containedNames(port(L"A", L"A_P")), UnorderedElementsAre("y1", "y2"));
  EXPECT_THAT(elementNames(port(L"A", L"A_P")),
              UnorderedElementsAre("A_P_y1_Element", "A_P_y2_Element"));
  EXPECT_THAT(containedNames(port(L"B", L"B_R")), IsEmpty());
  EXPECT_THAT(elementNames(port(L"B", L"B_R")), IsEmpty());
}

// G is not of type 131, so it does not become a component.
TEST_F(DerivationTest, LevelWithoutComponentsAddsNothing) {
  load(R"({"name":"m","blocks":[{"name":"G","inputs":1,"outputs":1}]})");
  derive();
  EXPECT_EQ(systemModel_->getRootGraph()->getOwnedBlocks().size(), 0u);
  EXPECT_THAT(connections(), IsEmpty());
}

// Builds the path from this source file's own location, so the result does not depend on the
// working directory as long as __FILE__ is absolute.
std::string dataFile(const char* name) {
  std::string path = __FILE__;
  return path.substr(0, path.find_last_of('/')) + "/data/" + name;
}

// Ctrl drives Plant through a gain; Plant's output comes back to Ctrl's
// second input through a type-56 link.
TEST_F(DerivationTest, DiagramFromAFileDerivesComponentsPortsAndConnections) {
  // loadFile() does not touch the flags, so the realizations and elements expected below also
  // depend on the file switching interfaces on.
  loadFile(dataFile("conn_feedback_loop_diagram.json"));
  derive();

  std::vector<std::string> components;
  for (const auto& block : systemModel_->getRootGraph()->getOwnedBlocks()) {
    components.push_back(utf8(block->getName()));
  }
  EXPECT_THAT(components, UnorderedElementsAre("Ctrl", "Plant"));
  ASSERT_TRUE(component(L"Ctrl")->getRealization());
  EXPECT_EQ(component(L"Ctrl")->getRealization()->getName(), L"loop/Ctrl");
  EXPECT_EQ(component(L"Plant")->getRealization()->getName(), L"loop/Plant");
  for (const wchar_t* name : {L"Ctrl", L"Plant"}) {
    std::vector<std::string> ports;
    for (const arch::Port& p : component(name)->getOwnedPorts())
      ports.push_back(utf8(p->getName()));
    const std::string prefix = utf8(name);
    EXPECT_THAT(ports, UnorderedElementsAre(prefix + "_P", prefix + "_R"));
  }

  // Neither the gain nor the link shows up as an endpoint, because paths run through them. The "y"
  // contained in Ctrl_R is Ctrl's own input of that name, while the "y" in Plant_P_y_Element is
  // Plant's output.
  EXPECT_THAT(connections(), ElementsAre("Ctrl_P -> Plant_R", "Plant_P -> Ctrl_R"));
  EXPECT_THAT(containedNames(port(L"Ctrl", L"Ctrl_P")), ElementsAre("u1"));
  EXPECT_THAT(containedNames(port(L"Plant", L"Plant_R")), ElementsAre("u"));
  EXPECT_THAT(containedNames(port(L"Plant", L"Plant_P")), ElementsAre("y"));
  EXPECT_THAT(containedNames(port(L"Ctrl", L"Ctrl_R")), ElementsAre("y"));
  EXPECT_THAT(elementNames(port(L"Ctrl", L"Ctrl_P")), ElementsAre("Ctrl_P_u1_Element"));
  EXPECT_THAT(elementNames(port(L"Plant", L"Plant_R")), ElementsAre("Ctrl_P_u1_Element"));
  EXPECT_THAT(elementNames(port(L"Plant", L"Plant_P")), ElementsAre("Plant_P_y_Element"));
  EXPECT_THAT(elementNames(port(L"Ctrl", L"Ctrl_R")), ElementsAre("Plant_P_y_Element"));

  // Each element carries the descriptor of the design port it was made for.
  arch::AtomicPort plantR = port(L"Plant", L"Plant_R");
  arch::SignalInterface signals = kf::zero::dynamicCast<arch::SignalInterface>(plantR->getType());
  ASSERT_TRUE(signals);
  // The expectations above leave exactly one contained port and one element in Plant_R, so the
  // first of each belong together.
  dsg::InputPort u = kf::zero::dynamicCast<dsg::InputPort>(*plantR->getContained().begin());
  ASSERT_TRUE(u);
  ASSERT_TRUE(u->getDescriptor());
  EXPECT_EQ((*signals->getElements().begin())->getDescriptor(), u->getDescriptor());
}

// Ports are made for each component whether or not a path reaches them: B_R exists here with no
// line in the diagram.
TEST_F(DerivationTest, ComponentsWithoutPathsAreNotConnected) {
  load(R"({"name":"m","blocks":[
      {"name":"A","type":131,"outports":["y"]},{"name":"B","type":131,"inports":["u"]}]})");
  derive();
  EXPECT_TRUE(component(L"A"));
  EXPECT_TRUE(component(L"B"));
  EXPECT_TRUE(port(L"B", L"B_R"));
  EXPECT_THAT(connections(), IsEmpty());
}

}  // namespace
}  // namespace dk::sysarch
