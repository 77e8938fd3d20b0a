#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dk/sysarch/architecture.h"
#include "dk/sysarch/component_interface_mgr.h"
#include "dk/sysarch/system_architecture_app_mgr.h"
#include "dravnik/dk_diagram_builder.h"
#include "dravnik/dk_diagram_loader.h"

namespace {

using dk::sysarch::SystemArchitectureAppMgr;
using dk::sysarch::design::ComponentInterfaceMgr;

// A failed ASSERT returns from this helper alone, so the calling test carries on after it. That
// form of return also requires the helper to be void.
void expectFreshArchitecture(SystemArchitectureAppMgr& mgr) {
  dk::sysarchModel::arch::SystemModel system = mgr.testAPI_getSystemModel();
  ASSERT_TRUE(system.isValid());
  EXPECT_TRUE(system->getRootGraph()->getOwnedBlocks().isEmpty());
  auto catalog = system->getOwnedCatalog();
  ASSERT_TRUE(catalog.isValid());
  EXPECT_TRUE(catalog->getOwnedDataStoreCatalog().isValid());
  EXPECT_TRUE(catalog->getOwnedDescriptorCatalog().isValid());
  EXPECT_TRUE(catalog->getOwnedFunctionCatalog().isValid());
  EXPECT_TRUE(catalog->getOwnedInterfaceCatalog().isValid());
  EXPECT_TRUE(catalog->getOwnedDataTypeCatalog().isValid());
  EXPECT_TRUE(catalog->getOwnedComponentInterfaceCatalog().isValid());
}

TEST(AppMgrModelTest, TypeNamesAreTheInterpreterClass) {
  SystemArchitectureAppMgr mgr(L"m", kf::zero::Model());
  EXPECT_STREQ(SystemArchitectureAppMgr::getOcosTypeName(),
               "Dravnik.SystemArchitecture.internal.ApplicationManager");
  EXPECT_STREQ(mgr.getFullyQualifiedOcosTypeName(), SystemArchitectureAppMgr::getOcosTypeName());
  EXPECT_EQ(mgr.getName(), L"m");
}

TEST(AppMgrModelTest, AnEmptyModelIsReplacedByANewOne) {
  SystemArchitectureAppMgr mgr(L"m", kf::zero::Model());
  kf::zero::Model root = mgr.getRootModel();
  ASSERT_TRUE(root.isValid());
  // One side is the stored handle, the other goes through the Architecture's system model;
  // equality shows that the system model was created in the replacement model.
  EXPECT_EQ(root, mgr.testAPI_getRootModel());
  EXPECT_EQ(root->getUuid(), kf::zero::nilUuid());
  ASSERT_NE(mgr.getArchitecture(), nullptr);
  expectFreshArchitecture(mgr);
}

TEST(AppMgrModelTest, AValidModelIsUsedAsTheRootModel) {
  kf::zero::Model model = kf::zero::Model::create();
  // The test keeps its own handle to compare with, so a manager that made a new model here would
  // be noticed.
  SystemArchitectureAppMgr mgr(L"m", model);
  EXPECT_EQ(mgr.getRootModel(), model);
  EXPECT_EQ(mgr.testAPI_getRootModel(), model);
  EXPECT_EQ(mgr.testAPI_getSystemModel()->getModel(), model);
  expectFreshArchitecture(mgr);
}

TEST(AppMgrModelTest, AModelNoLongerValidIsReplacedByANewOne) {
  kf::zero::Model model = kf::zero::Model::create();
  // Destroying the model leaves a handle that once referred to something but is no longer valid, a
  // different start from the default-constructed handle above.
  model->destroy();
  ASSERT_FALSE(model.isValid());
  SystemArchitectureAppMgr mgr(L"m", model);
  kf::zero::Model root = mgr.getRootModel();
  EXPECT_TRUE(root.isValid());
  EXPECT_NE(root, model);
  EXPECT_EQ(mgr.testAPI_getRootModel(), root);
  expectFreshArchitecture(mgr);
}

// Handles that interpreter code keeps may outlive the manager and its model:
// the elements stay readable but are no longer valid.
TEST(AppMgrModelTest, HandlesOutliveTheManagerAndItsModel) {
  using namespace dk::sysarchModel;
  // Declared outside the inner block so that these four handles are still there when the manager
  // is destroyed at its end.
  arch::SystemModel system;
  arch::Component component;
  arch::Port port;
  arch::Connection connection;
  {
    SystemArchitectureAppMgr mgr(L"m", kf::zero::Model());
    auto* architecture = mgr.getArchitecture();
    component = architecture->addComponent(L"C");
    auto other = architecture->addComponent(L"D");
    // Port y on component C is the source below and port u on D the destination; the second port
    // is needed just to have something to connect to.
    port = architecture->addPort(component, L"y", arch::PortAction(1));
    connection = architecture->connectPorts(
        port, architecture->addPort(other, L"u", arch::PortAction(0)), L"sig");
    system = mgr.testAPI_getSystemModel();
  }
  EXPECT_FALSE(system.isValid());
  EXPECT_FALSE(component.isValid());
  // Calling through an invalid handle works here because the handle's reference keeps the element
  // itself alive; what has gone is its tie to the model.
  EXPECT_TRUE(system->getModel().isNull());
  EXPECT_EQ(component->getName(), L"C");
  EXPECT_EQ(port->getName(), L"y");
  EXPECT_EQ(connection->getName(), L"sig");
}

// Elements kept by interpreter code after their model went (their manager was
// released, or their diagram closed) and handed to another Architecture: each
// member refuses them with the framework's error and creates nothing.
TEST(AppMgrModelTest, ElementsOfAModelThatWentAreRefusedByEveryMember) {
  using namespace dk::sysarchModel;
  struct Gone {
    arch::Component component;
    arch::Port port;
  };
  auto build = [](dk::sysarch::Architecture& architecture) {
    Gone g;
    g.component = architecture.addComponent(L"C");
    g.port = architecture.addPort(g.component, L"y", arch::PortAction(1));
    return g;
  };
  const struct Situation {
    const char* what;
    std::function<Gone()> make;
  } situations[] = {
      {"manager released",
       [&] {
         SystemArchitectureAppMgr mgr(L"gone", kf::zero::Model());
         return build(*mgr.getArchitecture());
       }},
      {"diagram closed",
       [&] {
         std::unique_ptr<DKRootBD> diagram = loadDiagramFromJson(R"({"name": "closed"})");
         return build(*diagram->getAppMgr()->getArchitecture());
       }},
  };
  SystemArchitectureAppMgr live(L"live", kf::zero::Model());
  dk::sysarch::Architecture& architecture = *live.getArchitecture();
  auto livePort = architecture.addPort(architecture.addComponent(L"D"), L"u", arch::PortAction(0));
  const struct Member {
    const char* what;
    std::function<void(const Gone&)> call;
  } members[] = {
      {"addPort",
       [&](const Gone& g) { architecture.addPort(g.component, L"p", arch::PortAction(0)); }},
      {"addBlockPort", [&](const Gone& g) { architecture.addBlockPort(g.component, L"p"); }},
      {"connectPorts from it",
       [&](const Gone& g) { architecture.connectPorts(g.port, livePort, L"c"); }},
      {"connectPorts to it",
       [&](const Gone& g) { architecture.connectPorts(livePort, g.port, L"c"); }},
  };
  for (const Situation& s : situations) {
    for (const Member& m : members) {
      SCOPED_TRACE(std::string(s.what) + ", " + m.what);
      const Gone gone = s.make();
      ASSERT_FALSE(gone.component.isValid());
      const std::size_t before = live.getRootModel()->getElementCount();
      try {
        m.call(gone);
        ADD_FAILURE() << "no error";
      } catch (const kf::zero::Exception& e) {
        EXPECT_STREQ(e.what(), "empty handle of class kf.zero.Model dereferenced");
      }
      EXPECT_EQ(live.getRootModel()->getElementCount(), before);
    }
  }
}

// An Architecture switched to a system model of another model: either model
// may go first.
TEST(AppMgrModelTest, AdoptedSystemModelOfAnotherModelMayGoEitherWay) {
  for (bool managerFirst : {true, false}) {
    SCOPED_TRACE(managerFirst);
    auto mgr = std::make_unique<SystemArchitectureAppMgr>(L"m", kf::zero::Model());
    auto loaded = std::make_unique<SystemArchitectureAppMgr>(L"loaded", kf::zero::Model());
    // From here on mgr edits a system model that belongs to the other manager's model, while its
    // own root model still exists beside it.
    mgr->getArchitecture()->setSystemModel(loaded->testAPI_getSystemModel());
    EXPECT_EQ(mgr->testAPI_getRootModel(), loaded->getRootModel());
    auto c = mgr->getArchitecture()->addComponent(L"C");
    mgr->getArchitecture()->addPort(c, L"p", dk::sysarchModel::arch::PortAction(0));
    if (managerFirst) {
      mgr.reset();
      // The component was added through mgr but lives in the loaded model, so it has to survive
      // mgr.
      EXPECT_EQ(dk::sysarch::getBlockNames(loaded->testAPI_getSystemModel()->getRootGraph()),
                std::vector<std::wstring>{L"C"});
      loaded.reset();
    } else {
      loaded.reset();
      // With the loaded model gone first, the component has lost its parent graph although its
      // handle still counts as valid. The reset that follows then destroys an Architecture whose
      // adopted model no longer exists.
      EXPECT_FALSE(c->getParentGraph().isValid());
      EXPECT_TRUE(c.isValid());
      mgr.reset();
    }
  }
}

TEST(AppMgrModelTest, SettingTheInterfaceManagerHandsBackThePreviousOne) {
  // Declared before the managers so that it is destroyed after them; both interface managers are
  // constructed with its address.
  DKRootBD bd(L"top");
  SystemArchitectureAppMgr mgr(L"m", kf::zero::Model());
  EXPECT_EQ(mgr.getComponentInterfaceMgr(), nullptr);

  auto first = std::make_unique<ComponentInterfaceMgr>(&bd, kf::zero::Model::create());
  ComponentInterfaceMgr* firstRaw = first.get();
  mgr.setComponentInterfaceMgr(first);
  // The manager held none before, so the swap leaves null in the caller's pointer.
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(mgr.getComponentInterfaceMgr().get(), firstRaw);

  auto second = std::make_unique<ComponentInterfaceMgr>(&bd, kf::zero::Model::create());
  ComponentInterfaceMgr* secondRaw = second.get();
  mgr.setComponentInterfaceMgr(second);
  // Now the swap returns the first manager, still alive and owned by the test.
  EXPECT_EQ(second.get(), firstRaw);
  // The const reference selects the const overload of the getter, which a call through mgr would
  // not reach.
  const SystemArchitectureAppMgr& constMgr = mgr;
  EXPECT_EQ(constMgr.getComponentInterfaceMgr().get(), secondRaw);

  // The non-const getter returns the owning pointer itself, so resetting it destroys the manager
  // held inside.
  mgr.getComponentInterfaceMgr().reset();
  EXPECT_EQ(mgr.getComponentInterfaceMgr(), nullptr);
}

TEST(AppMgrModelTest, EveryNewDiagramGetsAManagerNamedAfterIt) {
  // The test installs nothing itself; it relies on the factory being there by the time it runs.
  ASSERT_TRUE(DKRootBD::hasAppMgrFactory());
  DKDiagramBuilder b(L"plant");
  std::unique_ptr<DKRootBD> built = b.finish();
  ASSERT_NE(built->getAppMgr(), nullptr);
  EXPECT_EQ(built->getAppMgr()->getName(), L"plant");

  // The second diagram comes from the JSON loader and not the builder, so both ways of making a
  // diagram are covered.
  std::unique_ptr<DKRootBD> loaded = loadDiagramFromJson(R"({"name": "json"})");
  ASSERT_NE(loaded->getAppMgr(), nullptr);
  EXPECT_EQ(loaded->getAppMgr()->getName(), L"json");
  expectFreshArchitecture(*loaded->getAppMgr());
}

TEST(AppMgrModelTest, TheFactoryBuildsOverTheModelTheToolPasses) {
  DKRootBD bd(L"top");
  kf::zero::Model model = kf::zero::Model::create();
  bd.installAppMgr(&model);
  ASSERT_NE(bd.getAppMgr(), nullptr);
  EXPECT_EQ(bd.getAppMgr()->getRootModel(), model);
  // A second install replaces the manager; the first one is destroyed.
  bd.installAppMgr(nullptr);
  // Without a model the factory passes an empty handle and the manager makes its own, so the model
  // from the first install must not reappear.
  EXPECT_NE(bd.getAppMgr()->getRootModel(), model);
  // Installing the factory again must leave one in place.
  dk::sysarch::installAppMgrFactory();
  EXPECT_TRUE(DKRootBD::hasAppMgrFactory());
}

}  // namespace
