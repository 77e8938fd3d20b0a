/*
 * Turns the class table into C++ types by expanding it three times: forward declarations, then
 * element bodies, then handles. The order matters, because bodies name handle types in their
 * fields and accessors, while the handles' static_casts need complete bodies to convert from the
 * common base. Within a pass, a row's base must already be defined, which the table's order
 * provides. For each feature the KIND word is pasted onto DK_SM_DECL_ and DK_SM_FIELD_, so a new
 * kind needs a macro in both families. A handle adds no data of its own: get() casts without a
 * check, whereas -> and * check first.
 */
#pragma once

// The element classes of the architecture meta-model, generated from the table
// in sysarch_model_table.h. For every class `C` of namespace
// dk::sysarchModel::arch or ::design there is
// - `CImpl`, the element body, with the class's getters and setters;
// - `C`, its counted handle: `C::create(model, uuid)`, `C::metaClass()`,
//   `->` and `*` (throwing `kf::zero::Exception` when empty), and a checked
//   conversion `C(const kf::zero::Element&)` that throws for an element of
//   another class (use `kf::zero::dynamicCast<C>` to test instead).
// Handles derive from one another as the classes do, so a `Component` passes
// where a `Block` is expected.

#include <cstdint>
#include <string>

#include "dk/sysarchModel/sysarch_enums.h"
#include "dk/sysarchModel/sysarch_model_table.h"
#include "dravnik/dk_enums.h"
#include "kf/zero/element.h"
#include "kf/zero/element_map.h"
#include "kf/zero/element_sequence.h"
#include "kf/zero/model.h"
#include "kf/zero/unordered_element_set.h"

// ---- forward declarations --------------------------------------------------
#define DK_SM_FWD(ns, C, Base, BaseImpl, FEAT) \
  namespace dk::sysarchModel::ns {             \
  class C;                                     \
  class C##Impl;                               \
  }
// Declares every handle and body name before any body is generated, because the table's features
// refer to each other in circles. For example, BlockImpl has a getter returning
// BlockConnectorGraph, which comes later in the table, and BlockConnectorGraphImpl in turn holds a
// map of Block. Ordering the rows could not resolve that. While the bodies are being generated
// these handle types are still incomplete, so the collection and link templates used as fields
// have to accept an incomplete element type.
DK_SYSARCH_MODEL_CLASSES(DK_SM_FWD)
#undef DK_SM_FWD

// ---- element bodies --------------------------------------------------------
#define DK_SM_DECL_ATTR(T, N) \
  T get##N() const;           \
  void set##N(const T& value);
#define DK_SM_DECL_LINK(T, N) \
  T get##N() const;           \
  void set##N(const T& target);
#define DK_SM_DECL_OWN(T, N) \
  T get##N() const;          \
  void set##N(const T& element);
#define DK_SM_DECL_COLL(CT, N) \
  CT& get##N();                \
  const CT& get##N() const;
#define DK_SM_DECL_SEQ(T, N) DK_SM_DECL_COLL(::kf::zero::ElementSequence<T>, N)
#define DK_SM_DECL_SEQREF(T, N) DK_SM_DECL_COLL(::kf::zero::ElementSequence<T>, N)
#define DK_SM_DECL_SET(T, N) DK_SM_DECL_COLL(::kf::zero::UnorderedElementSet<T>, N)
#define DK_SM_DECL_MAP(T, N) DK_SM_DECL_COLL(DK_SM_MAP_TYPE(T), N)
#define DK_SM_MAP_TYPE(T) ::kf::zero::ElementMap<std::wstring, T>
#define DK_SM_DECL_CONT(T, N) \
  T get##N() const;           \
  void set##N(const T& owner);
#define DK_SM_DECL(C, KIND, T, N, X) DK_SM_DECL_##KIND(T, N)

#define DK_SM_FIELD_ATTR(T, N) T m##N{};
#define DK_SM_FIELD_LINK(T, N) ::kf::zero::ElementLink<T> m##N;
#define DK_SM_FIELD_OWN(T, N) ::kf::zero::ContainmentRef<T> m##N{this};
#define DK_SM_FIELD_SEQ(T, N) ::kf::zero::ElementSequence<T> m##N{this, true};
#define DK_SM_FIELD_SEQREF(T, N) ::kf::zero::ElementSequence<T> m##N{this, false};
#define DK_SM_FIELD_SET(T, N) ::kf::zero::UnorderedElementSet<T> m##N{this, true};
#define DK_SM_FIELD_MAP(T, N) DK_SM_MAP_TYPE(T) m##N{this, true};
#define DK_SM_FIELD_CONT(T, N)
#define DK_SM_FIELD(C, KIND, T, N, X) DK_SM_FIELD_##KIND(T, N)

#define DK_SM_IMPL(ns, C, Base, BaseImpl, FEAT)                          \
  namespace dk::sysarchModel::ns {                                       \
  class C##Impl : public BaseImpl {                                      \
   public:                                                               \
    /* Use C::create; public for the meta class factory. */              \
    C##Impl(::kf::zero::ModelImpl* model, const ::kf::zero::Uuid& uuid); \
    ~C##Impl() override;                                                 \
    const ::kf::zero::meta::Class& getMetaClass() const override;        \
    FEAT(DK_SM_DECL, C)                                                  \
                                                                         \
   private:                                                              \
    friend class C;                                                      \
    static void defineFeatures(::kf::zero::meta::Class& type);           \
    FEAT(DK_SM_FIELD, C)                                                 \
  };                                                                     \
  }
DK_SYSARCH_MODEL_CLASSES(DK_SM_IMPL)
#undef DK_SM_IMPL

// ---- handles ---------------------------------------------------------------
#define DK_SM_HANDLE(ns, C, Base, BaseImpl, FEAT)                                        \
  namespace dk::sysarchModel::ns {                                                       \
  class C : public Base {                                                                \
   public:                                                                               \
    using Impl = C##Impl;                                                                \
    C() noexcept = default;                                                              \
    explicit C(C##Impl* body) noexcept : Base(body) {}                                   \
    explicit C(const ::kf::zero::Element& e) : C(checkedBody(e)) {}                      \
    static C create(const ::kf::zero::Model& model, const ::kf::zero::Uuid& uuid);       \
    static const ::kf::zero::meta::Class& metaClass();                                   \
    C##Impl* get() const noexcept { return static_cast<C##Impl*>(body_); }               \
    C##Impl* operator->() const { return &static_cast<C##Impl&>(checked(metaClass())); } \
    C##Impl& operator*() const { return static_cast<C##Impl&>(checked(metaClass())); }   \
                                                                                         \
   private:                                                                              \
    static C##Impl* checkedBody(const ::kf::zero::Element& e) {                          \
      return static_cast<C##Impl*>(requireKind(e.get(), metaClass()));                   \
    }                                                                                    \
  };                                                                                     \
  }                                                                                      \
  template <>                                                                            \
  struct std::hash<dk::sysarchModel::ns::C> : kf::zero::ElementHash {};
DK_SYSARCH_MODEL_CLASSES(DK_SM_HANDLE)
#undef DK_SM_HANDLE
