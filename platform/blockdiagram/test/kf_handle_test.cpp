/*
 * Checks the handles through which elements are used: an empty one reports its class when
 * dereferenced, copies share one counted body, and conversions test the class of the element. The
 * class descriptions behind these checks are looked up and compared here too.
 */
#include <gtest/gtest.h>

#include <string>

#include "dk/sysarchModel/sysarch_model.h"
#include "kf/zero/model.h"

namespace {

using namespace dk::sysarchModel;
using kf::zero::Model;
using kf::zero::nilUuid;

// The class in the message has to come from the type H, as an empty handle has no element to ask.
// Returns an empty string if nothing was thrown.
template <class H>
std::string dereferenceError(const H& handle) {
  try {
    (void)handle->getName();
  } catch (const kf::zero::Exception& e) {
    return e.what();
  }
  return "";
}

TEST(HandleTest, DereferencingAnEmptyHandleThrowsTheFrameworkError) {
  EXPECT_EQ(dereferenceError(arch::Component()),
            "empty handle of class dk.sysarchModel.arch.Component dereferenced");
  EXPECT_EQ(dereferenceError(design::Port()),
            "empty handle of class dk.sysarchModel.design.Port dereferenced");
  EXPECT_EQ(dereferenceError(kf::zero::Element()),
            "empty handle of class kf.zero.Element dereferenced");
  EXPECT_THROW(*Model(), kf::zero::Exception);
}

TEST(HandleTest, CreatingInAnEmptyModelThrows) {
  EXPECT_THROW(arch::Block::create(Model(), nilUuid()), kf::zero::Exception);
}

TEST(HandleTest, CountsReferencesAndSharesTheBody) {
  auto model = Model::create(nilUuid());
  auto block = arch::Block::create(model, nilUuid());
  // Measured and not assumed, so the test does not depend on who else holds a reference.
  const int base = block->getRefCount();
  {
    arch::Block copy = block;
    kf::zero::Element asElement = copy;
    // One more for the copy and one for the handle of the base class.
    EXPECT_EQ(block->getRefCount(), base + 2);
    EXPECT_EQ(asElement, block);
  }
  EXPECT_EQ(block->getRefCount(), base);
  EXPECT_EQ(block->getUuid(), nilUuid());
}

TEST(HandleTest, MetaClassesKnowTheirNamesAndKinds) {
  EXPECT_EQ(arch::CompositeComponent::metaClass().getOcosQualifiedName(),
            "dk.sysarchModel.arch.CompositeComponent");
  EXPECT_TRUE(arch::CompositeComponent::metaClass().isA(arch::Block::metaClass()));
  EXPECT_FALSE(arch::Block::metaClass().isA(arch::Component::metaClass()));
  EXPECT_TRUE(design::StatePort::metaClass().isA(design::OutputPort::metaClass()));
  // Compares addresses: each class has a single description object.
  EXPECT_EQ(kf::zero::meta::Class::find("dk.sysarchModel.design.Descriptor"),
            &design::Descriptor::metaClass());
}

TEST(HandleTest, DowncastsCheckTheClass) {
  auto model = Model::create(nilUuid());
  kf::zero::Element e = arch::AtomicPort::create(model, nilUuid());
  EXPECT_FALSE(kf::zero::dynamicCast<arch::AtomicPort>(e).isNull());
  EXPECT_TRUE(kf::zero::dynamicCast<arch::Connection>(e).isNull());
  EXPECT_EQ(arch::Port(e), e);
  // Braces are needed: written with parentheses, this statement would declare a new empty handle
  // named e and throw nothing. Unlike dynamicCast, the constructor throws on a wrong class.
  EXPECT_THROW(arch::Block{e}, kf::zero::Exception);
  EXPECT_TRUE(arch::Block(kf::zero::Element()).isNull());
}

}  // namespace
