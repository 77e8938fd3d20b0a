/*
 * Turns an interpreter enumeration argument into a port action and hands a model element back as
 * output 0 of a call.
 */
#include "oi_binding_support.h"

namespace dk::sysarch::oi::support {

dk::sysarchModel::arch::PortAction portAction(const InputValue& value) {
  const qxArray* a = value.array;
  std::int32_t action = 0;
  if (a != nullptr && a->get_number_of_elements() >= 1 && omIsOCOS(a) &&
      qxIsClass(a, dk::sysarchModel::arch::kPortActionClassName)) {
    const qxArray* underlying = omGetUnderlyingArray(a);
    if (underlying != nullptr && underlying->classID() == qxClassID::Int32 &&
        !underlying->getInt32s().empty()) {
      action = underlying->getInt32s().front();
    }
  }
  return static_cast<dk::sysarchModel::arch::PortAction>(action);
}

void handBack(const kf::zero::Element& result, const kf::zero::meta::Class& declared, int& nlhs,
              qxArray* plhs[]) {
  kf::zero::ElementImpl* body = result.get();
  const kf::zero::meta::Class& type = body == nullptr ? declared : body->getMetaClass();
  bool created = false;
  plhs[0] = ocos::factory::basic::BindingRegistry::announce(
      body, ocos::COSNameID(type.getOcosQualifiedName()), created);
  // An element that was announced before already has the reference its interpreter object holds.
  // Another one here would never be given back, so the count goes up only when the object is new.
  if (created && body != nullptr) body->addRef();
  if (nlhs == 0) nlhs = 1;
}

}  // namespace dk::sysarch::oi::support
