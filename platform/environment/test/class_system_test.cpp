// The class system with a small class of its own: packages, lazy contents,
// constructors in offered storage, dispatch, properties, functions, the
// binding registry and releases.

#include <cstdlib>
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ocos/cos_array_access.h"
#include "ocos/cos_interface.h"
#include "ocos/cos_package.h"
#include "ocos/factory/binding_registry.h"
#include "ocos/factory/handle_class_info.h"
#include "ocos/interpreter.h"
#include "ocos/ut_memory.h"

namespace {

namespace interp = ocos::interp;
using namespace ocos::factory;
using interp::Value;

// The native class under test. Only construction from a double raises alive, so a copied Counter
// would unbalance the count.
struct Counter {
  explicit Counter(double start) : value(start) { ++alive; }
  ~Counter() { --alive; }
  double value;
  static int alive;
};
int Counter::alive = 0;

constexpr const char* kCounter = "envtest.Counter";

// Gives null when there is no self argument, no object behind it or no native counter, so callers
// validate the result before using it.
Counter* selfOf(int nrhs, const InputValue prhs[]) {
  if (nrhs < 1) return nullptr;
  ocos::COSInterface* o = omGetArrayElement(prhs[0].array);
  return o ? static_cast<Counter*>(o->getNativeObject(ocos::COSNameID(kCounter))) : nullptr;
}

// Describes the class through a constructor, a readable property and a method, each served by a
// static callback below. The signatures are what arguments are checked against, so the positions
// read in the callbacks must agree with them.
class CounterInfo : public HandleClassInfo<Counter, true> {
 public:
  CounterInfo() : HandleClassInfo("Counter", "counts") {}
  void defineMembers(ClassDefiner& definer) override {
    definer.addMethod(
        impl::OcosConstructor("Counter", DefaultMethodAttributes, "",
                              impl::Invoker::createSignature(kCounter, "", {"double scalar"}),
                              impl::Invoker(&construct, InvokerData())));
    definer.addProperty(impl::PropertyImpl("Value", "double", &value, InvokerData()));
    definer.addMethod(impl::MethodImpl(
        "add", ForceMembership, "",
        impl::Invoker::createSignature("double", kCounter, {"double scalar", "logical scalar"}),
        impl::Invoker(&add, InvokerData())));
  }
  static void construct(const InvokerData&, Client&, int& nlhs, qxArray* plhs[], int nrhs,
                        const InputValue prhs[]) {
    // The array in plhs[0] already holds an object on entry; the constructor supplies its native
    // part.
    ocos::COSInterface* out = cosiGetArrayElement(plhs[0]);
    void* storage = out->getNativeObject(ocos::COSNameID(kCounter));
    // Builds in the storage the object offers, if there is any, and on the heap otherwise.
    Counter* c = storage ? new (storage) Counter(prhs[0].number) : new Counter(prhs[0].number);
    basic::BindingRegistry::announceForConstructor(c, ocos::COSNameID(kCounter), plhs[0], true);
    // A result is delivered even when none was requested, so the count is raised to match.
    if (nlhs == 0) nlhs = 1;
  }
  static qxArray* value(const InvokerData&, Client&, const qxArray* self) {
    ocos::COSInterface* o = omGetArrayElement(self);
    auto* c = static_cast<Counter*>(o ? o->getNativeObject(ocos::COSNameID(kCounter)) : nullptr);
    // Must come before the dereference below, because c is null when the object has no native
    // counter.
    impl::validateSelfPointer(c);
    // release() is needed because the callback returns a raw pointer, and the unique_ptr would
    // otherwise free the array on return.
    return matrix::create(c->value).release();
  }
  // Adds the step, twice when the flag is set.
  static void add(const InvokerData&, Client&, int& nlhs, qxArray* plhs[], int nrhs,
                  const InputValue prhs[]) {
    Counter* c = selfOf(nrhs, prhs);
    impl::validateSelfPointer(c);
    // A double arrives in number and a logical in word. Starting at 1, a step of 2 with the flag
    // set gives 1 + 2 * 2 = 5.
    c->value += prhs[1].number * (prhs[2].word != 0 ? 2 : 1);
    plhs[0] = matrix::create(c->value).release();
    if (nlhs == 0) nlhs = 1;
  }
};

void twice(const InvokerData&, Client&, int& nlhs, qxArray* plhs[], int, const InputValue prhs[]) {
  plhs[0] = matrix::create(2 * prhs[0].number).release();
  if (nlhs == 0) nlhs = 1;
}

// Counts calls to registerContents, which lets a test see when the contents are first needed.
class TestPackage : public ocos::COSPackageInfo {
 public:
  const char* getName() const override { return "envtest"; }
  void registerContents(ocos::PackageRegistrar& registrar) override {
    ++registrations;
    registrar.addClass(new CounterInfo());
    registrar.addFunction(FunctionInfo(
        "twice", Static, "", impl::Invoker::createSignature("double", "", {"double scalar"}),
        impl::Invoker(&twice, InvokerData())));
  }
  static int registrations;
};
int TestPackage::registrations = 0;

// Gives each test a single fresh package, and requires that all blocks and counters are gone
// afterwards.
class ClassSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ocos::COSPackage::removeAllPackages();
    // The baseline is read after old packages are removed and before the new one is added, so only
    // this test's blocks are compared.
    blocks_ = ocos::utLiveBlockCount();
    TestPackage::registrations = 0;
    ocos::COSPackage::addPackage(new TestPackage());
  }
  void TearDown() override {
    // Removal comes before the checks, so that whatever the packages hold has been given back.
    ocos::COSPackage::removeAllPackages();
    EXPECT_EQ(ocos::utLiveBlockCount(), blocks_);
    EXPECT_EQ(Counter::alive, 0);
  }
  static Value counter(double start) {
    Value s = matrix::create(start);
    return interp::construct(kCounter, {s.get()});
  }
  std::size_t blocks_ = 0;
};

TEST_F(ClassSystemTest, ContentsAreRegisteredOnFirstUse) {
  // SetUp has added the package already, yet nothing has asked for its contents.
  EXPECT_EQ(TestPackage::registrations, 0);
  ocos::COSPackage* p = ocos::COSPackage::getPackage(ocos::COSNameID("envtest"));
  ASSERT_NE(p, nullptr);
  EXPECT_THAT(p->getClassNames(), ::testing::ElementsAre("Counter"));
  EXPECT_NE(p->findFunction("twice"), nullptr);
  // The class list and the function lookup share a single registration.
  EXPECT_EQ(TestPackage::registrations, 1);
  EXPECT_EQ(ocos::COSPackage::findClassByQualifiedName("envtest.Nothing"), nullptr);
}

TEST_F(ClassSystemTest, ObjectsAreMadeCalledReadAndReleased) {
  Value c = counter(1);
  EXPECT_EQ(interp::display(c.get()), kCounter);
  ocos::COSInterface* o = omGetArrayElement(c.get());
  // Shows that the constructor took the placement branch.
  EXPECT_TRUE(o->isInOfferedStorage(o->getBoundNative()));
  Value step = matrix::create(2);
  Value yes = qxArray::makeLogical(true);
  std::vector<Value> out = interp::callMethod(c.get(), "add", {step.get(), yes.get()});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(interp::display(out[0].get()), "5");
  EXPECT_EQ(interp::display(interp::getProperty(c.get(), "Value").get()), "5");
  EXPECT_EQ(interp::display(interp::callFunction("envtest.twice", {step.get()})[0].get()), "4");

  // The clone refers to the same object, so releasing it through c also takes the counter away
  // from copy.
  Value copy = c->clone();
  interp::release(c.get());
  EXPECT_EQ(Counter::alive, 0);
  EXPECT_EQ(interp::display(copy.get()), std::string(kCounter) + " (released)");
  // The array outlives its counter, and using it must raise an error instead of reaching freed
  // memory.
  EXPECT_THROW(interp::getProperty(copy.get(), "Value"), FactoryError);
  EXPECT_THROW(interp::callMethod(copy.get(), "add", {step.get(), yes.get()}), FactoryError);
}

TEST_F(ClassSystemTest, DroppingTheLastArrayReleasesTheObject) {
  Value c = counter(1);
  Value copy = c->clone();
  c.reset();
  // The clone still holds the object, so dropping the first array destroys nothing.
  EXPECT_EQ(Counter::alive, 1);
  copy.reset();
  EXPECT_EQ(Counter::alive, 0);
}

TEST_F(ClassSystemTest, RegistryAnswersOneObjectPerNativeAndClass) {
  // Lives on the stack, so alive stays at 1 until the test body returns, and TearDown then expects
  // 0.
  Counter native(3);
  bool created = false;
  Value first(basic::BindingRegistry::announce(&native, ocos::COSNameID(kCounter), created));
  EXPECT_TRUE(created);
  // The same native and class find the existing object, and created is set back to false.
  Value second(basic::BindingRegistry::announce(&native, ocos::COSNameID(kCounter), created));
  EXPECT_FALSE(created);
  EXPECT_EQ(omGetArrayElement(first.get()), omGetArrayElement(second.get()));
  // A null native gives an empty array that still carries its class name, not a null pointer.
  Value none(basic::BindingRegistry::announce(nullptr, ocos::COSNameID(kCounter), created));
  EXPECT_FALSE(created);
  EXPECT_EQ(none->get_number_of_elements(), 0u);
  EXPECT_EQ(none->getClassName(), kCounter);
  EXPECT_THROW(basic::BindingRegistry::announce(&native, ocos::COSNameID("envtest.Nothing")),
               FactoryError);

  // The result tells whether the native was registered, so a second removal answers false. Arrays
  // already handed out stay valid but lose their native.
  EXPECT_TRUE(basic::BindingRegistry::remove(&native));
  EXPECT_FALSE(basic::BindingRegistry::remove(&native));
  EXPECT_EQ(omGetArrayElement(first.get())->getNativeObject(ocos::COSNameID(kCounter)), nullptr);
  EXPECT_EQ(interp::display(first.get()), std::string(kCounter) + " (deleted)");
  // Unregistered first, so releasing the object leaves the native one alone.
  first.reset();
  second.reset();
  EXPECT_EQ(Counter::alive, 1);
}

TEST_F(ClassSystemTest, ArgumentsAreCheckedAgainstTheSignature) {
  Value c = counter(0);
  Value word = matrix::create_ustring(L"two");
  Value two = qxArray::makeReal({1, 2});
  Value one = matrix::create(1);
  // The cases break one rule each: argument count, class, scalar size and the type of the second
  // argument. The positions in the messages leave out the object itself.
  struct Case {
    interp::Arguments args;
    std::string error;
  } cases[] = {
      {{one.get()}, "envtest.Counter.add takes 2 argument(s), not 1"},
      {{word.get(), one.get()}, "Argument 1 of envtest.Counter.add must be a double scalar"},
      {{two.get(), one.get()}, "Argument 1 of envtest.Counter.add must be a double scalar"},
      {{one.get(), word.get()}, "Argument 2 of envtest.Counter.add must be a logical scalar"},
  };
  for (const Case& k : cases) {
    try {
      interp::callMethod(c.get(), "add", k.args);
      // Reached only if the call wrongly succeeds.
      ADD_FAILURE() << k.error;
    } catch (const FactoryError& e) {
      EXPECT_EQ(e.what(), k.error);
    }
  }
  EXPECT_THROW(interp::callMethod(c.get(), "subtract", {}), FactoryError);
  EXPECT_THROW(interp::construct("envtest.Nothing", {}), FactoryError);
  EXPECT_THROW(interp::callFunction("envtest.nothing", {}), FactoryError);
}

TEST_F(ClassSystemTest, EveryDescriptionIsOwnedOnce) {
  // The same description twice, and a second description of a taken name.
  auto* sub = new TestPackage();
  ocos::COSPackage* top = ocos::COSPackage::getPackage(ocos::COSNameID("envtest"));
  top->addSubPackage(sub);
  ocos::COSPackage::addPackage(sub);
  top->addSubPackage(sub);
  ocos::COSPackage::addPackage(new TestPackage());
  // The three are the package from SetUp, sub, which is counted once although added three times,
  // and the one whose name was taken.
  EXPECT_EQ(ocos::COSPackage::getOwnedDescriptionCount(), 3u);
  // sub has the same name as its parent, so its qualified name repeats it.
  EXPECT_NE(ocos::COSPackage::getPackage(ocos::COSNameID("envtest.envtest")), nullptr);
  // TearDown frees each once and finds every block returned.
}

TEST_F(ClassSystemTest, EnumerationsAndArraysAnswerTheirClass) {
  Value e = qxArray::makeEnumeration("envtest.Colour", 3);
  EXPECT_TRUE(omIsOCOS(e.get()));
  EXPECT_TRUE(qxIsClass(e.get(), "envtest.Colour"));
  ASSERT_NE(omGetUnderlyingArray(e.get()), nullptr);
  // The number is held in an int32 array inside the enumeration; plain arrays have no such inner
  // array.
  EXPECT_EQ(omGetUnderlyingArray(e.get())->getInt32s().front(), 3);
  Value d = matrix::create(1);
  EXPECT_FALSE(omIsOCOS(d.get()));
  EXPECT_EQ(omGetUnderlyingArray(d.get()), nullptr);
  EXPECT_EQ(omGetArrayElement(d.get()), nullptr);
  EXPECT_TRUE(qxIsClass(d.get(), "double"));
  EXPECT_THROW(matrix::get_ustring(d.get()), std::invalid_argument);
  // Covers empty text, characters of one UTF-16 unit, and one that needs a surrogate pair.
  for (const wchar_t* text : {L"", L"\u00e9t\u00e9", L"\U0001F600x"}) {
    EXPECT_EQ(matrix::get_ustring(matrix::create_ustring(text).get()), text);
  }
}

// What the prompt shows of a number is what a user types to give it back, so
// it must read back as the same value (handles are not whole numbers).
TEST(DisplayTest, NumbersAreShownSoThatTheyReadBackExactly) {
  const struct {
    double value;
    const char* shown;
  } cases[] = {
      {1 + 1.0 / 4096, "1.000244140625"},
      {60 + 1.0 / 4096, "60.000244140625"},
      {0.1, "0.1"},
      {-1.5, "-1.5"},
      {0.0001, "0.0001"},
      {1e-7, "1e-07"},
      {42, "42"},
      {-7, "-7"},
      {100000, "100000"},
      {1234567, "1234567"},
      {9007199254740991, "9007199254740991"},
      {1e300, "1e+300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(interp::display(matrix::create(c.value).get()), c.shown);
    EXPECT_EQ(std::strtod(c.shown, nullptr), c.value);
  }
}

}  // namespace
