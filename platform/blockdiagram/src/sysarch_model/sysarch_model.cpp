/*
 * Generates the model classes from the list macro DK_SYSARCH_MODEL_CLASSES. A class's feature list
 * is expanded twice: with DK_SM_DEF into C++ accessors and with DK_SM_META into the meta features
 * through which generic code such as the JSON serializer and the interpreter binding reads the
 * same members. Templates in the detail namespace convert between member types and AttrValue,
 * check link targets and create instances. A meta class is made on the first call of its
 * metaClass, superclass first, and a static initializer at the end makes that call for each class
 * on the list.
 */
#include "dk/sysarchModel/sysarch_model.h"

#include <limits>
#include <type_traits>

#include "kf/zero/collection_base.h"

namespace dk::sysarchModel::detail {

using ::kf::zero::ElementImpl;
using ::kf::zero::Exception;
using ::kf::zero::meta::AttrValue;
using ::kf::zero::meta::Feature;

template <class T>
AttrValue toAttr(const T& value) {
  // Enums and integers share the int64 alternative, so generic code sees an enum as its number.
  // Other types must convert to AttrValue by themselves, as std::wstring does.
  if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
    return static_cast<std::int64_t>(value);
  } else {
    return value;
  }
}

template <class T>
T fromAttr(const AttrValue& value, const std::string& feature) {
  if constexpr (std::is_enum_v<T> || std::is_integral_v<T>) {
    const auto* v = std::get_if<std::int64_t>(&value);
    if (!v) throw Exception("attribute " + feature + " expects an integer");
    using U = std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>, std::type_identity<T>>;
    using Raw = typename U::type;
    // The limits are those of T or of an enum's underlying type, so a value is rejected before the
    // cast could wrap it: for bool, 2 throws, and for an 8-bit unsigned type 256 throws instead of
    // becoming 0. Whether the number matches a named enumerator is not tested. U holds a trait and
    // not its result, because underlying_type has no usable result for a type that is no enum.
    if (*v < std::numeric_limits<Raw>::min() || *v > std::numeric_limits<Raw>::max()) {
      throw Exception("attribute " + feature + " is out of range");
    }
    return static_cast<T>(static_cast<Raw>(*v));
  } else {
    const auto* v = std::get_if<T>(&value);
    if (!v) throw Exception("attribute " + feature + " has a value of the wrong kind");
    return *v;
  }
}

// Checks the class of an element the reader wants to store in a link.
template <class T>
T asHandle(ElementImpl* e, const std::string& feature) {
  // The static_cast below does no check at run time, so the class is tested first. Null passes and
  // yields an empty handle, which is how a link is cleared.
  if (e && !e->isA(T::metaClass())) {
    throw Exception("feature " + feature + " cannot refer to an element of class " +
                    e->getMetaClass().getOcosQualifiedName());
  }
  return e ? T(static_cast<typename T::Impl*>(e)) : T();
}

// Serves as the factory that Class::instantiate calls; one instance of the template per Impl gives
// the meta classes plain function pointers of one signature.
template <class Impl>
ElementImpl* instantiate(::kf::zero::ModelImpl& model, const ::kf::zero::Uuid& uuid) {
  return new Impl(&model, uuid);
}

}  // namespace dk::sysarchModel::detail

// ---- accessors ---------------------------------------------------------------
#define DK_SM_DEF_ATTR(C, T, N, X)           \
  T C##Impl::get##N() const { return m##N; } \
  void C##Impl::set##N(const T& value) { m##N = value; }
// The work is left to the member m##N. DK_SM_DEF_OWN has the same text, so what sets an owned
// element apart from a link lies in the member's type and in the kind of the meta feature.
#define DK_SM_DEF_LINK(C, T, N, X)                 \
  T C##Impl::get##N() const { return m##N.get(); } \
  void C##Impl::set##N(const T& target) { m##N.set(target); }
#define DK_SM_DEF_OWN(C, T, N, X)                  \
  T C##Impl::get##N() const { return m##N.get(); } \
  void C##Impl::set##N(const T& element) { m##N.set(element); }
// There is no setter: callers change the contents through the returned reference. The collection's
// address matters too, because DK_SM_DEF_CONT compares it with the slot that contains an element.
#define DK_SM_DEF_COLL(C, CT, N)         \
  CT& C##Impl::get##N() { return m##N; } \
  const CT& C##Impl::get##N() const { return m##N; }
#define DK_SM_DEF_SEQ(C, T, N, X) DK_SM_DEF_COLL(C, ::kf::zero::ElementSequence<T>, N)
#define DK_SM_DEF_SEQREF(C, T, N, X) DK_SM_DEF_COLL(C, ::kf::zero::ElementSequence<T>, N)
#define DK_SM_DEF_SET(C, T, N, X) DK_SM_DEF_COLL(C, ::kf::zero::UnorderedElementSet<T>, N)
#define DK_SM_DEF_MAP(C, T, N, X) DK_SM_DEF_COLL(C, DK_SM_MAP_TYPE(T), N)
// X names the owner's collection that holds this element. Being owned by a T is not enough: if the
// owner keeps the element in another slot, the address comparison fails and the getter returns an
// empty handle. Setting an empty owner therefore removes the element from X alone and does nothing
// when it sits elsewhere; setting a real owner adds it to that owner's X.
#define DK_SM_DEF_CONT(C, T, N, X)                                          \
  T C##Impl::get##N() const {                                               \
    auto* owner = getContainerImpl();                                       \
    if (!owner || !owner->isA(T::metaClass())) return T();                  \
    auto* typed = static_cast<T::Impl*>(owner);                             \
    const ::kf::zero::OwnerSlot* slot = &typed->get##X();                   \
    return getContainingSlot() == slot ? T(typed) : T();                    \
  }                                                                         \
  void C##Impl::set##N(const T& owner) {                                    \
    if (owner.get() == nullptr) {                                           \
      if (auto current = get##N()) current.get()->get##X().remove(C(this)); \
      return;                                                               \
    }                                                                       \
    owner->get##X().add(C(this));                                           \
  }
// Pasting KIND picks the macro, so KIND SEQ leads to DK_SM_DEF_SEQ. The per-kind macros share one
// parameter list to allow this; X is used by CONT and ignored by the others.
#define DK_SM_DEF(C, KIND, T, N, X) DK_SM_DEF_##KIND(C, T, N, X)

// ---- meta features -------------------------------------------------------------
#define DK_SM_META_ATTR(C, T, N)                                                      \
  {                                                                                   \
    Feature f;                                                                        \
    f.name = #N;                                                                      \
    f.kind = Feature::Kind::Attribute;                                                \
    f.getAttribute = [](const ElementImpl& e) {                                       \
      return ::dk::sysarchModel::detail::toAttr(static_cast<const C##Impl&>(e).m##N); \
    };                                                                                \
    f.setAttribute = [](ElementImpl& e, const AttrValue& v) {                         \
      static_cast<C##Impl&>(e).m##N = ::dk::sysarchModel::detail::fromAttr<T>(v, #N); \
    };                                                                                \
    type.addFeature(std::move(f));                                                    \
  }
// setElement goes through asHandle and the ordinary setter, so an element of the wrong class
// throws before the member changes. KIND is Link or Containment, and the comparison makes owning
// true just for the latter. The static_casts rely on e being a C, which holds when the feature was
// taken from e's own meta class.
#define DK_SM_META_ONE(C, T, N, KIND)                                                  \
  {                                                                                    \
    Feature f;                                                                         \
    f.name = #N;                                                                       \
    f.kind = Feature::Kind::KIND;                                                      \
    f.type = &T::metaClass();                                                          \
    f.owning = Feature::Kind::KIND == Feature::Kind::Containment;                      \
    f.getElement = [](const ElementImpl& e) -> ElementImpl* {                          \
      return static_cast<const C##Impl&>(e).m##N.getImpl();                            \
    };                                                                                 \
    f.setElement = [](ElementImpl& e, ElementImpl* t) {                                \
      static_cast<C##Impl&>(e).set##N(::dk::sysarchModel::detail::asHandle<T>(t, #N)); \
    };                                                                                 \
    type.addFeature(std::move(f));                                                     \
  }
// f.type is the class of the members, not of the collection. Access goes through the
// CollectionBase reference, so getElement and setElement are not filled in.
#define DK_SM_META_COLL(C, T, N, OWNING)                               \
  {                                                                    \
    Feature f;                                                         \
    f.name = #N;                                                       \
    f.kind = Feature::Kind::Collection;                                \
    f.type = &T::metaClass();                                          \
    f.owning = OWNING;                                                 \
    f.collection = [](ElementImpl& e) -> ::kf::zero::CollectionBase& { \
      return static_cast<C##Impl&>(e).m##N;                            \
    };                                                                 \
    type.addFeature(std::move(f));                                     \
  }
// Neither getElement nor setElement is filled in, so code has to test the kind before calling
// them. The serializer skips this kind, and featureGetter asks getContainerImpl instead.
#define DK_SM_META_CONT(C, T, N)           \
  {                                        \
    Feature f;                             \
    f.name = #N;                           \
    f.kind = Feature::Kind::ContainerLink; \
    f.type = &T::metaClass();              \
    type.addFeature(std::move(f));         \
  }
#define DK_SM_META_SW_ATTR(C, T, N) DK_SM_META_ATTR(C, T, N)
#define DK_SM_META_SW_LINK(C, T, N) DK_SM_META_ONE(C, T, N, Link)
#define DK_SM_META_SW_OWN(C, T, N) DK_SM_META_ONE(C, T, N, Containment)
// The last argument is the owning flag: SEQ, SET and MAP own their members, while SEQREF merely
// refers to them, although its accessors are the same as those of SEQ.
#define DK_SM_META_SW_SEQ(C, T, N) DK_SM_META_COLL(C, T, N, true)
#define DK_SM_META_SW_SEQREF(C, T, N) DK_SM_META_COLL(C, T, N, false)
#define DK_SM_META_SW_SET(C, T, N) DK_SM_META_COLL(C, T, N, true)
#define DK_SM_META_SW_MAP(C, T, N) DK_SM_META_COLL(C, T, N, true)
#define DK_SM_META_SW_CONT(C, T, N) DK_SM_META_CONT(C, T, N)
#define DK_SM_META(C, KIND, T, N, X) DK_SM_META_SW_##KIND(C, T, N)

// ---- classes ---------------------------------------------------------------------
#define DK_SM_CLASS(ns, C, Base, BaseImpl, FEAT)                                            \
  namespace dk::sysarchModel::ns {                                                          \
  using ::kf::zero::ElementImpl;                                                            \
  using ::kf::zero::meta::AttrValue;                                                        \
  using ::kf::zero::meta::Feature;                                                          \
  C##Impl::C##Impl(::kf::zero::ModelImpl* model, const ::kf::zero::Uuid& uuid)              \
      : BaseImpl(model, uuid) {}                                                            \
  C##Impl::~C##Impl() = default;                                                            \
  const ::kf::zero::meta::Class& C##Impl::getMetaClass() const { return C::metaClass(); }   \
  FEAT(DK_SM_DEF, C)                                                                        \
  void C##Impl::defineFeatures(::kf::zero::meta::Class& type) { FEAT(DK_SM_META, C) }       \
  const ::kf::zero::meta::Class& C::metaClass() {                                           \
    static ::kf::zero::meta::Class type("dk.sysarchModel." #ns "." #C, &Base::metaClass(),  \
                                        &::dk::sysarchModel::detail::instantiate<C##Impl>); \
    /* Features name other classes, which may name this one: a plain flag */                \
    /* (not a guarded static) lets that recursion return the class early. */                \
    static bool defined = false;                                                            \
    if (!defined) {                                                                         \
      defined = true;                                                                       \
      C##Impl::defineFeatures(type);                                                        \
    }                                                                                       \
    return type;                                                                            \
  }                                                                                         \
  C C::create(const ::kf::zero::Model& model, const ::kf::zero::Uuid& uuid) {               \
    auto& m = *model; /* throws for an empty model */                                       \
    return C(static_cast<C##Impl*>(metaClass().instantiate(m, uuid)));                      \
  }                                                                                         \
  }

// With ns given as arch, a class is registered as dk.sysarchModel.arch. followed by its name, the
// form that MetaPackage::attemptToLoadClass builds for its lookup. Renaming a class or its ns thus
// also changes the class value in the JSON and the name the interpreter uses.
DK_SYSARCH_MODEL_CLASSES(DK_SM_CLASS)

// Every meta class exists once the library is loaded, so the JSON reader finds
// each class by name before any element of it was made.
namespace {
// The result is thrown away; the call matters for its side effect of constructing and registering
// the class.
#define DK_SM_TOUCH(ns, C, Base, BaseImpl, FEAT) (void)::dk::sysarchModel::ns::C::metaClass();
// Runs during static initialization. An exception that leaves this initializer, such as the one
// for a name registered twice, ends the program through std::terminate.
const bool kClassesRegistered = [] {
  (void)::kf::zero::Model::metaClass();
  DK_SYSARCH_MODEL_CLASSES(DK_SM_TOUCH)
  return true;
}();
}  // namespace
