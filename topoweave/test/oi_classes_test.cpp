// The interpreter classes and package functions, driven through the class
// system the way interpreter code drives them.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dk/sysarch/architecture.h"
#include "dk/sysarch/library_entry_points.h"
#include "dk/sysarch/oi/cos_application.h"
#include "dk/sysarch/system_architecture_app_mgr.h"
#include "dk/sysarchModel/sysarch_model.h"
#include "dravnik/dk_diagram_loader.h"
#include "dravnik/dk_root_bd.h"
#include "ocos/cos_array_access.h"
#include "ocos/cos_interface.h"
#include "ocos/cos_package.h"
#include "ocos/factory/binding_registry.h"
#include "ocos/factory/handle_class_info.h"
#include "ocos/interpreter.h"
#include "services/io/uout.h"

namespace dk::sysarch {
namespace {

namespace interp = ocos::interp;
using interp::Value;
using ocos::factory::FactoryError;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// These constants are initialised from top to bottom, so kPackage has to stay above the three
// class names that are built by appending to it.
const std::string kPackage = "Dravnik.SystemArchitecture.internal";
const std::string kApp = kPackage + ".ApplicationManager";
const std::string kArch = kPackage + ".Architecture";
const std::string kResolver = kPackage + ".ConnResolver";
// errorOf returns a std::string, so comparing it with this pointer compares the text and not the
// address.
const char* const kInvalidObject =
    "Invalid object: it was released or is not of the method's class";

// Each line end is a block name and a zero-based port index. The first line joins Ctrl's u to
// Plant's u. The second joins Plant's y to Ctrl's index 1, which is y, and closes the loop. Ctrl's
// index 0, r, stays unconnected, so the diagram has three inputs but two lines. The tests below
// count on exactly two components and two connections.
const char* const kLoop = R"({"name": "loop", "blocks": [
    {"name": "Ctrl", "type": 131, "inports": ["r", "y"], "outports": ["u"]},
    {"name": "Plant", "type": 131, "inports": ["u"], "outports": ["y"]}],
  "lines": [{"src": ["Ctrl", 0], "dst": ["Plant", 0]}, {"src": ["Plant", 0], "dst": ["Ctrl", 1]}]})";

Value text(const std::wstring& t) { return matrix::create_ustring(t); }
// Builds a port action as the interpreter would hold it. The value is passed on as given, so a
// test can also ask for a number such as 7 to see how addPort treats it.
Value action(std::int32_t value) {
  return qxArray::makeEnumeration(dk::sysarchModel::arch::kPortActionClassName, value);
}

// Steps from an interpreter array to its object and on to the native element. The cast starts from
// a void pointer and checks nothing, so pass arrays of model elements and not a manager, an
// architecture or a resolver. The pointer is borrowed: no reference is taken, so something else
// must keep the element alive while it is used.
kf::zero::ElementImpl* body(const qxArray* element) {
  ocos::COSInterface* o = omGetArrayElement(element);
  return o == nullptr ? nullptr : static_cast<kf::zero::ElementImpl*>(o->getBoundNative());
}

class BindingsTest : public ::testing::Test {
 protected:
  // GoogleTest runs this once for each suite. DiagramBindingsTest inherits it, so a run of both
  // suites calls the initialisation twice in one process, and it has to tolerate that.
  static void SetUpTestSuite() { OLInitialize_topoweave(); }

  static Value manager(const std::wstring& name = L"m") {
    // The argument list holds raw pointers, so the text needs an owner that lives until the
    // construction is done. The other helpers that take a name do the same.
    Value n = text(name);
    return interp::construct(kApp, {n.get()});
  }
  static Value call(const qxArray* self, const std::string& method,
                    const interp::Arguments& args = {}) {
    std::vector<Value> out = interp::callMethod(self, method, args);
    // A fatal assertion can't be used in a function that returns a value. A wrong count is
    // therefore recorded as a failure, and an empty result becomes a null Value, so callers that
    // go on to dereference it depend on the method having returned something.
    EXPECT_EQ(out.size(), 1u) << method;
    return out.empty() ? nullptr : std::move(out.front());
  }
  // True when the method handed back nothing, as a "void" method does.
  static bool callVoid(const qxArray* self, const std::string& method,
                       const interp::Arguments& args) {
    return interp::callMethod(self, method, args).empty();
  }
  static Value get(const qxArray* self, const std::string& property) {
    return interp::getProperty(self, property);
  }
  static std::string nameOf(const qxArray* element) {
    // The temporary property value lives until the end of this full expression, so its raw pointer
    // is still good while the string is made.
    return matrix::get_string(get(element, "Name").get());
  }
  static Value addComponent(const qxArray* architecture, const std::wstring& name) {
    Value n = text(name);
    return call(architecture, "addComponent", {n.get()});
  }
  static Value addPort(const qxArray* architecture, const qxArray* component,
                       const std::wstring& name, const qxArray* portAction) {
    Value n = text(name);
    return call(architecture, "addPort", {component, n.get(), portAction});
  }
  // Turns a call into a comparable string: the message of the exception it throws, or "no error"
  // when it returns normally. Tests can so demand an exact message, or merely some failure by
  // comparing for inequality with "no error". An exception not derived from std::exception passes
  // through and fails the test.
  static std::string errorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }
};

TEST_F(BindingsTest, ClassesAreDescribedAndOwnedAsDeclared) {
  struct Case {
    std::string qualified, shortName, description;
    bool offersStorage;
  } cases[] = {
      {kApp, "ApplicationManager", "SystemEngineering Application", true},
      {kArch, "Architecture", "SytemArchitecture Architecture model", false},
      {kResolver, "ConnResolver", "SystemEngineering ArchitectureConnectivityResolver", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qualified);
    ocos::COSClassInfo* info = ocos::COSPackage::findClassByQualifiedName(c.qualified);
    // Stops the test at a missing class, because the next lines dereference the pointer.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getName(), c.shortName);
    EXPECT_EQ(info->getDescription(), c.description);
    EXPECT_EQ(info->getQualifiedName(), c.qualified);
    // A size above zero means the interpreter provides the memory the native object is built in.
    // Architecture reports zero: it has no constructor, and its instance is reached through a
    // manager.
    EXPECT_EQ(info->getNativeSize() > 0, c.offersStorage);
  }
  // ElementsAre fixes both the order and the full set, so registering a further class in this
  // package fails here until the list is extended.
  EXPECT_THAT(ocos::COSPackage::getPackage(ocos::COSNameID(kPackage))->getClassNames(),
              ElementsAre("ApplicationManager", "Architecture", "ConnResolver"));
}

TEST_F(BindingsTest, MembersCarryTheirSignaturesInTableOrder) {
  using Types = std::vector<std::string>;
  // The same class name is the result type of two methods and of one package function, so it is
  // kept in one place.
  const std::string sm = "dk.sysarchModel.arch.SystemModel";
  struct Case {
    std::string cls, member, result;
    Types args;
  } methods[] = {
      {kApp, "getSystemModel", sm, {}},
      {kApp, "getRootModel", "kf.zero.Model", {}},
      {kArch, "addComponent", "dk.sysarchModel.arch.Component", {"char"}},
      {kArch,
       "addPort",
       "dk.sysarchModel.arch.Port",
       {"dk.sysarchModel.arch.Component", "char", "dk.sysarchModel.arch.PortAction"}},
      {kArch, "getSystemModel", sm, {}},
      {kArch,
       "connectPorts",
       "dk.sysarchModel.arch.Connection",
       {"dk.sysarchModel.arch.Port", "dk.sysarchModel.arch.Port", "char"}},
      {kResolver, "print", "void", {}},
      {kResolver, "populateComponentDependency", "void", {}},
      {kResolver, "showDetailConnectivity", "void", {"logical scalar"}},
  };
  for (const Case& c : methods) {
    SCOPED_TRACE(c.cls + "." + c.member);
    // The lookup returns the general class info, while the method tables are reached through the
    // factory's own type. The check after the cast catches an unregistered class as well as one
    // registered with another kind of info.
    auto* info = dynamic_cast<ocos::factory::OcosFactoryClassInfo*>(
        ocos::COSPackage::findClassByQualifiedName(c.cls));
    ASSERT_NE(info, nullptr);
    const auto* m = info->findMethod(c.member);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getSignature().resultType, c.result);
    EXPECT_EQ(m->getSignature().selfType, c.cls);
    EXPECT_EQ(m->getSignature().argumentTypes, c.args);
    EXPECT_TRUE(m->isMember());
    EXPECT_EQ(m->getAttributes(), ocos::factory::DefaultMethodAttributes);
    EXPECT_EQ(m->getDescription(), "");
  }
  // This lookup has no null check. It relies on the loop above, which has already stopped the test
  // if one of the three classes is absent or of another type.
  auto info = [](const std::string& cls) {
    return dynamic_cast<ocos::factory::OcosFactoryClassInfo*>(
        ocos::COSPackage::findClassByQualifiedName(cls));
  };
  // The loop above finds members by name and would miss an extra or reordered one. These lists
  // close that gap.
  EXPECT_THAT(info(kApp)->getMethodNames(), ElementsAre("getSystemModel", "getRootModel"));
  EXPECT_THAT(info(kArch)->getMethodNames(),
              ElementsAre("addComponent", "addPort", "getSystemModel", "connectPorts"));
  EXPECT_THAT(info(kResolver)->getMethodNames(),
              ElementsAre("print", "populateComponentDependency", "showDetailConnectivity"));
  EXPECT_THAT(info(kApp)->getPropertyNames(), ElementsAre("ArchitectureDescription"));
  EXPECT_EQ(info(kApp)->findProperty("ArchitectureDescription")->getType(), kArch);
  // Architecture can't be constructed from interpreter code. WrongArgumentsFailBeforeTheMemberRuns
  // checks the message such an attempt gives.
  EXPECT_EQ(info(kArch)->findConstructor(), nullptr);
  EXPECT_EQ(info(kApp)->findConstructor()->getSignature().argumentTypes, Types{"char"});
  EXPECT_EQ(info(kApp)->findConstructor()->getSignature().resultType, kApp);
  // The resolver's one argument is the numeric handle of a diagram, not a diagram object.
  EXPECT_EQ(info(kResolver)->findConstructor()->getSignature().argumentTypes,
            Types{"double scalar"});

  ocos::COSPackage* package = ocos::COSPackage::getPackage(ocos::COSNameID(kPackage));
  EXPECT_THAT(package->getFunctionNames(),
              ElementsAre("deriveSystemArchitecture", "getArchDataModel"));
  for (const char* f : {"deriveSystemArchitecture", "getArchDataModel"}) {
    SCOPED_TRACE(f);
    const auto* fn = package->findFunction(f);
    // The whole flag set is compared, so an added flag fails as surely as a missing one. Being
    // static, the functions also have an empty self type, unlike the members checked above.
    EXPECT_EQ(fn->getAttributes(),
              ocos::factory::Static | ocos::factory::Hidden | ocos::factory::Indestructable);
    EXPECT_EQ(fn->getSignature().selfType, "");
    EXPECT_EQ(fn->getSignature().argumentTypes, Types{"double scalar"});
  }
  EXPECT_EQ(package->findFunction("deriveSystemArchitecture")->getSignature().resultType, "void");
  EXPECT_EQ(package->findFunction("getArchDataModel")->getSignature().resultType, sm);
}

// The signatures promise the general types Component, Port and Connection. The objects handed back
// must nevertheless carry the concrete class of the element, so that interpreter code sees its
// full set of properties.
TEST_F(BindingsTest, ResultsComeBackUnderTheirMostDerivedClass) {
  Value app = manager();
  Value architecture = get(app.get(), "ArchitectureDescription");
  Value a = addComponent(architecture.get(), L"A");
  Value b = addComponent(architecture.get(), L"B");
  // Action 1 gives the output port and action 0 the input port, so the connection below runs from
  // A's y to B's u.
  Value out = action(1);
  Value in = action(0);
  Value pa = addPort(architecture.get(), a.get(), L"y", out.get());
  Value pb = addPort(architecture.get(), b.get(), L"u", in.get());
  Value n = text(L"y_to_u");
  Value c = call(architecture.get(), "connectPorts", {pa.get(), pb.get(), n.get()});

  EXPECT_EQ(a->getClassName(), "dk.sysarchModel.arch.CompositeComponent");
  EXPECT_EQ(pa->getClassName(), "dk.sysarchModel.arch.AtomicPort");
  EXPECT_EQ(c->getClassName(), "dk.sysarchModel.arch.SignalConn");
  EXPECT_EQ(nameOf(a.get()), "A");
  // Src is the first port passed to connectPorts and Dst the second. Swapping them in the binding
  // would keep the class checks above passing but fail here.
  EXPECT_EQ(nameOf(get(c.get(), "Src").get()), "y");
  EXPECT_EQ(nameOf(get(c.get(), "Dst").get()), "u");
  EXPECT_EQ(nameOf(get(pb.get(), "Block").get()), "B");
}

TEST_F(BindingsTest, ManagerAndItsArchitectureShareOneSystemModel) {
  Value app = manager();
  Value first = get(app.get(), "ArchitectureDescription");
  Value second = get(app.get(), "ArchitectureDescription");
  // Reading the property twice must give the same interpreter object, not two wrappers around one
  // architecture. Two wrappers would have separate ideas of whether the native object is still
  // there.
  EXPECT_EQ(omGetArrayElement(first.get()), omGetArrayElement(second.get()));
  // The native pointer comes back untyped, so the cast has to name the very type the manager was
  // bound as.
  EXPECT_EQ(omGetArrayElement(first.get())->getBoundNative(),
            static_cast<SystemArchitectureAppMgr*>(omGetArrayElement(app.get())->getBoundNative())
                ->getArchitecture());

  Value fromApp = call(app.get(), "getSystemModel");
  Value fromArch = call(first.get(), "getSystemModel");
  EXPECT_EQ(fromApp->getClassName(), "dk.sysarchModel.arch.SystemModel");
  EXPECT_EQ(omGetArrayElement(fromApp.get()), omGetArrayElement(fromArch.get()));

  Value root = call(app.get(), "getRootModel");
  EXPECT_EQ(root->getClassName(), "kf.zero.Model");
  // Compares native bodies: the root model is the one that contains the system model, not a second
  // model made for the call.
  EXPECT_EQ(body(root.get()), body(fromApp.get())->getModelImpl());
}

// Just the value 1 in the proper enumeration yields an output port. Any other case in the table
// yields an input port. A value of the right class is stored unchanged, as 7 shows, while a plain
// number, a foreign enumeration or an empty array is stored as 0, even when the number inside it
// is 1.
TEST_F(BindingsTest, AddPortDirectionFollowsTheAction) {
  struct Case {
    const char* what;
    Value argument;
    const char* designPortClass;
    double storedAction;
  };
  Case cases[] = {
      {"action 1", action(1), "dk.sysarchModel.design.OutputPort", 1},
      {"action 0", action(0), "dk.sysarchModel.design.InputPort", 0},
      {"action 7", action(7), "dk.sysarchModel.design.InputPort", 7},
      {"a number", matrix::create(1), "dk.sysarchModel.design.InputPort", 0},
      {"another enumeration", qxArray::makeEnumeration("dk.other.Kind", 1),
       "dk.sysarchModel.design.InputPort", 0},
      {"an empty object array",
       qxArray::makeObjects(dk::sysarchModel::arch::kPortActionClassName, {}),
       "dk.sysarchModel.design.InputPort", 0},
  };
  Value app = manager();
  Value architecture = get(app.get(), "ArchitectureDescription");
  Value component = addComponent(architecture.get(), L"C");
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Value port = addPort(architecture.get(), component.get(), L"p", c.argument.get());
    Value contained = get(port.get(), "Contained");
    // The next line takes the contained element's class name, so an empty result has to stop the
    // test first.
    ASSERT_EQ(contained->get_number_of_elements(), 1u);
    EXPECT_EQ(omGetArrayElement(contained.get())->getClassName(), c.designPortClass);
    EXPECT_EQ(get(port.get(), "Action")->reals().front(), c.storedAction);
  }
  // Same name on one component: made unique.
  EXPECT_THAT(interp::display(get(component.get(), "OwnedPorts").get()),
              ::testing::HasSubstr("\"p5\""));
}

TEST_F(BindingsTest, AnInterpreterObjectHoldsOneReferenceOfItsElement) {
  Value app = manager();
  Value architecture = get(app.get(), "ArchitectureDescription");
  Value component = addComponent(architecture.get(), L"C");
  kf::zero::ElementImpl* c = body(component.get());
  // The count is taken once the interpreter object exists, so it includes the interpreter's own
  // reference. The checks below are relative to it and don't depend on how many references the
  // model holds.
  const int held = c->getRefCount();
  {
    // Announcing the same element again hands back the same object and adds
    // no reference.
    Value ports = get(get(call(architecture.get(), "getSystemModel").get(), "RootGraph").get(),
                      "OwnedBlocks");
    EXPECT_EQ(omGetArrayElement(ports.get()), omGetArrayElement(component.get()));
    EXPECT_EQ(c->getRefCount(), held);
  }
  c->addRef();  // keep the body readable once the interpreter lets go
  // With a starting count of n, addRef makes n + 1 and this reset brings it back to n. A count of
  // n + 1 would mean the interpreter kept its reference, and n - 1 that it gave back more than
  // one.
  component.reset();
  EXPECT_EQ(c->getRefCount(), held);  // the interpreter's reference went, ours came
  c->removeRef();
  // The pointer serves here as a key for the lookup together with the class name. The binding has
  // to go with the interpreter object, or a later element at the same address could be mistaken
  // for this one.
  EXPECT_EQ(ocos::factory::basic::BindingRegistry::isRegistered(
                c, ocos::COSNameID("dk.sysarchModel.arch.CompositeComponent")),
            false);
}

TEST_F(BindingsTest, ReleasedManagerLeavesNoUsableObject) {
  Value app = manager();
  Value architecture = get(app.get(), "ArchitectureDescription");
  Value systemModel = call(app.get(), "getSystemModel");
  Value component = addComponent(architecture.get(), L"C");
  Value out = action(1);
  Value port = addPort(architecture.get(), component.get(), L"y", out.get());
  // The address is noted before the release, since the architecture's object can't be relied on to
  // give it afterwards. It is used below for a registry lookup and is not dereferenced.
  void* architectureNative = omGetArrayElement(architecture.get())->getBoundNative();
  // Releases the manager alone. The architecture is never released by the test, so whatever
  // happens to its object follows from the manager's destruction.
  interp::release(app.get());

  EXPECT_EQ(errorOf([&] { call(app.get(), "getSystemModel"); }), kInvalidObject);
  EXPECT_EQ(errorOf([&] { get(app.get(), "ArchitectureDescription"); }), kInvalidObject);
  EXPECT_EQ(errorOf([&] { addComponent(architecture.get(), L"late"); }), kInvalidObject);
  EXPECT_EQ(errorOf([&] { call(architecture.get(), "getSystemModel"); }), kInvalidObject);
  // The two markers differ on purpose: "released" is the object the caller let go of, "deleted" is
  // one whose native object went away under it.
  EXPECT_EQ(interp::display(architecture.get()), kArch + " (deleted)");
  EXPECT_EQ(interp::display(app.get()), kApp + " (released)");
  EXPECT_FALSE(ocos::factory::basic::BindingRegistry::isRegistered(architectureNative,
                                                                   ocos::COSNameID(kArch)));
  // The manager went with its model: the system model still held here is
  // no longer valid.
  EXPECT_FALSE(body(systemModel.get())->isValid());
  // Conversions come before the self check: a name that is no text is
  // reported as such by every method that takes one.
  Value number = matrix::create(3);
  // The architecture is already dead here, so a method that checked its object first would answer
  // with kInvalidObject. Getting the text conversion message instead proves the order. One port
  // serves as both ends of the connection, because the call fails before the ends matter.
  const struct {
    const char* method;
    interp::Arguments args;
  } conversions[] = {
      {"addComponent", {number.get()}},
      {"addPort", {component.get(), number.get(), out.get()}},
      {"connectPorts", {port.get(), port.get(), number.get()}},
  };
  for (const auto& c : conversions) {
    SCOPED_TRACE(c.method);
    EXPECT_EQ(errorOf([&] { call(architecture.get(), c.method, c.args); }),
              "Expected a character array.");
  }
}

// The system model is held in its own Value so that its body can still be asked about validity
// after the manager is gone.
TEST_F(BindingsTest, ConstructedObjectsLiveInTheStorageTheInterpreterOffers) {
  Value app = manager();
  ocos::COSInterface* object = omGetArrayElement(app.get());
  EXPECT_TRUE(object->isInOfferedStorage(object->getBoundNative()));
  Value systemModel = call(app.get(), "getSystemModel");
  // Destroyed in place on release; the interpreter frees the storage (a
  // sanitizer build catches a free by the application).
  app.reset();
  EXPECT_FALSE(body(systemModel.get())->isValid());
}

// Covers the other path of the constructor. The object is created without offered storage, so the
// manager has to be allocated by the binding, and the release has to delete it rather than destroy
// it in place.
TEST_F(BindingsTest, ConstructorWithoutOfferedStorageAllocates) {
  auto& info = *ocos::COSPackage::findClassByQualifiedName(kApp);
  auto object = ocos::COSInterface::create(info, false);
  Value output = qxArray::makeObjects(kApp, {object});
  qxArray* plhs[1] = {output.get()};
  Value name = text(L"heap");
  ocos::factory::InputValue prhs[1] = {{name.get(), 0, 0}};
  ocos::factory::Client client;
  // Starts at 0 so that the 1 checked below must have been written by the constructor call.
  int nlhs = 0;
  // The invoker data comes from the registered constructor, so this runs with the same data as a
  // construction through the class system, while the test keeps control of the object.
  oi::CosApplication::invokeConstructor(dynamic_cast<ocos::factory::OcosFactoryClassInfo&>(info)
                                            .findConstructor()
                                            ->getInvoker()
                                            .getData(),
                                        client, nlhs, plhs, 1, prhs);
  EXPECT_EQ(nlhs, 1);
  // A null pointer would make the cast and the name check below meaningless, so the test stops
  // here.
  ASSERT_NE(object->getBoundNative(), nullptr);
  EXPECT_FALSE(object->isInOfferedStorage(object->getBoundNative()));
  EXPECT_EQ(static_cast<SystemArchitectureAppMgr*>(object->getBoundNative())->getName(), L"heap");
  Value systemModel = call(output.get(), "getSystemModel");
  // Both the array and the local handle keep the interpreter object alive. The manager is
  // destroyed when the second of them is dropped, so leaving out either reset would leave the
  // system model valid.
  output.reset();
  object.reset();  // deleted by the release (a sanitizer build catches a leak)
  EXPECT_FALSE(body(systemModel.get())->isValid());
}

TEST_F(BindingsTest, WrongArgumentsFailBeforeTheMemberRuns) {
  Value app = manager();
  Value architecture = get(app.get(), "ArchitectureDescription");
  Value empty = qxArray::makeObjects(kApp, {});
  Value name = text(L"x");
  // An array with no elements has no object to call on and gets the same message as a released
  // one.
  EXPECT_EQ(errorOf([&] { call(empty.get(), "getSystemModel"); }), kInvalidObject);
  EXPECT_EQ(errorOf([&] { interp::construct(kApp, {}); }), kApp + " takes 1 argument(s), not 0");
  // The argument count is right here, so it is the type check that refuses the text.
  EXPECT_EQ(errorOf([&] { interp::construct(kResolver, {name.get()}); }),
            "Argument 1 of " + kResolver + " must be a double scalar");
  EXPECT_EQ(errorOf([&] { interp::construct(kArch, {}); }),
            "Class " + kArch + " has no constructor");
  // An empty component reaches the Architecture as an empty handle.
  Value none = qxArray::makeObjects("dk.sysarchModel.arch.Component", {});
  Value in = action(0);
  // Here and in the next check just a failure is required, not a particular message.
  EXPECT_NE(errorOf([&] { addPort(architecture.get(), none.get(), L"p", in.get()); }), "no error");
  // A manager passed where a component is expected is no component.
  EXPECT_NE(errorOf([&] { addPort(architecture.get(), app.get(), L"p", in.get()); }), "no error");
}

class DiagramBindingsTest : public BindingsTest {
 protected:
  void SetUp() override {
    // The factory goes in before the diagram is loaded. The tests rely on the loaded diagram
    // having a manager, and one of them removes it to see the error.
    installAppMgrFactory();
    diagram_ = loadDiagramFromJson(kLoop);
    handle_ = matrix::create(diagram_->getHandle());
  }
  // Owned through a pointer so that a test can close the diagram early. handle_ then still holds
  // its number, which no longer leads to a diagram.
  std::unique_ptr<DKRootBD> diagram_;
  Value handle_;
};

// The derivation returns nothing. It fills the architecture held by the diagram's manager, and the
// second function reads it, so the two calls have to stay in this order.
TEST_F(DiagramBindingsTest, PackageFunctionsDeriveAndReadTheDiagramsArchitecture) {
  EXPECT_TRUE(
      interp::callFunction(kPackage + ".deriveSystemArchitecture", {handle_.get()}).empty());
  std::vector<Value> out = interp::callFunction(kPackage + ".getArchDataModel", {handle_.get()});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->getClassName(), "dk.sysarchModel.arch.SystemModel");
  // The same body, not an equal copy: changes made through the interpreter reach the diagram's own
  // architecture.
  EXPECT_EQ(body(out[0].get()), diagram_->getAppMgr()->testAPI_getSystemModel().get());
  Value graph = get(out[0].get(), "RootGraph");
  EXPECT_EQ(interp::display(get(graph.get(), "OwnedBlocks").get()),
            "dk.sysarchModel.arch.CompositeComponent \"Ctrl\"\n"
            "dk.sysarchModel.arch.CompositeComponent \"Plant\"");
  Value connections = get(graph.get(), "OwnedConnections");
  std::vector<std::string> ends;
  for (const auto& c : connections->getObjects()) {
    // The property helpers take an array, so each connection is wrapped in an array of one before
    // its ends are read.
    Value one = qxArray::makeObjects(c->getClassName(), {c});
    ends.push_back(nameOf(get(one.get(), "Src").get()) + "->" +
                   nameOf(get(one.get(), "Dst").get()));
  }
  // The ends are port names, made here from the block name and a suffix. Each diagram line gives
  // one connection, and Ctrl's unconnected r gives none. The order of connections is left open.
  EXPECT_THAT(ends, ::testing::UnorderedElementsAre("Ctrl_P->Plant_R", "Plant_P->Ctrl_R"));
}

TEST_F(DiagramBindingsTest, PackageFunctionsRefuseWhatIsNoDiagramWithAManager) {
  // The diagram stays open, so its handle still resolves and the missing manager is what gets
  // reported. The other two handles fail one step earlier: the port's belongs to an object that is
  // no diagram, and the last matches nothing.
  diagram_->destroyAppMgr();
  Value port = matrix::create(
      diagram_->getTopGraph()->findBlock(L"Ctrl")->getInputPorts().front()->getHandle());
  Value unknown = matrix::create(0.5);
  struct Case {
    const qxArray* handle;
    std::string error;
  } cases[] = {{handle_.get(), "Block diagram has no application manager"},
               {port.get(), "Invalid block diagram handle"},
               {unknown.get(), "Invalid block diagram handle"}};
  for (const Case& c : cases) {
    for (const char* f : {".deriveSystemArchitecture", ".getArchDataModel"}) {
      SCOPED_TRACE(f);
      EXPECT_EQ(errorOf([&] { interp::callFunction(kPackage + f, {c.handle}); }), c.error);
    }
  }
}

TEST_F(DiagramBindingsTest, ResolverPrintsStatisticsAndSwitchesDetail) {
  Value resolver = interp::construct(kResolver, {handle_.get()});
  EXPECT_TRUE(callVoid(resolver.get(), "populateComponentDependency", {}));
  // Each call captures just its own output, so a printout can be compared without text from the
  // one before.
  auto printed = [&] {
    ::testing::internal::CaptureStdout();
    callVoid(resolver.get(), "print", {});
    return ::testing::internal::GetCapturedStdout();
  };
  // The loop gives one edge from Ctrl to Plant and one back. Per-component detail is off until it
  // is switched on, which the next check shows.
  EXPECT_THAT(printed(), ::testing::HasSubstr("# Components: 2\n# edges: 2\n"));
  EXPECT_THAT(printed(), ::testing::Not(::testing::HasSubstr("Component: ")));
  Value on = qxArray::makeLogical(true);
  // The signature says logical scalar, but this is a numeric 0. It must be accepted and count as
  // false, as the last printout confirms.
  Value off = matrix::create(0);
  callVoid(resolver.get(), "showDetailConnectivity", {on.get()});
  EXPECT_THAT(printed(), ::testing::HasSubstr("Component: Ctrl\n"));
  callVoid(resolver.get(), "showDetailConnectivity", {off.get()});
  EXPECT_THAT(printed(), ::testing::Not(::testing::HasSubstr("Component: ")));

  interp::release(resolver.get());
  EXPECT_EQ(errorOf([&] { callVoid(resolver.get(), "print", {}); }), kInvalidObject);
}

// Closing the diagram frees the blocks the resolver's graphs point at; under
// the asan preset a member that still reached them would be reported as a
// use after free. Each member must refuse with the handle error instead, and
// releasing the resolver afterwards must not touch the diagram either.
TEST_F(DiagramBindingsTest, ResolverOfAClosedDiagramRefusesEveryMember) {
  Value resolver = interp::construct(kResolver, {handle_.get()});
  EXPECT_TRUE(callVoid(resolver.get(), "populateComponentDependency", {}));
  diagram_.reset();
  Value on = qxArray::makeLogical(true);
  struct Case {
    const char* method;
    interp::Arguments args;
  } cases[] = {
      {"print", {}}, {"populateComponentDependency", {}}, {"showDetailConnectivity", {on.get()}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    ::testing::internal::CaptureStdout();
    // The error is stored first because errorOf absorbs the exception, which lets the capture be
    // closed in every round. An open capture would break the next one.
    const std::string error = errorOf([&] { callVoid(resolver.get(), c.method, c.args); });
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(error, "Invalid block diagram handle");
  }
  interp::release(resolver.get());
  // The resolver object outlived the diagram, so the loop got the handle error. After its own
  // release the object check answers first.
  EXPECT_EQ(errorOf([&] { callVoid(resolver.get(), "print", {}); }), kInvalidObject);
}

TEST_F(DiagramBindingsTest, ResolverOfAnUnknownHandleIsNotMade) {
  // The count is compared before and after, so a constructor that fails must leave no binding
  // behind, whatever other tests have registered.
  const std::size_t bound = ocos::factory::basic::BindingRegistry::size();
  Value unknown = matrix::create(0.5);
  EXPECT_EQ(errorOf([&] { interp::construct(kResolver, {unknown.get()}); }),
            "Invalid block diagram handle");
  EXPECT_EQ(ocos::factory::basic::BindingRegistry::size(), bound);
}

}  // namespace
}  // namespace dk::sysarch
