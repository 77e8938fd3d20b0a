#include "ocos/interpreter.h"

#include <charconv>
#include <cmath>

#include "ocos/cos_array_access.h"
#include "ocos/cos_interface.h"
#include "ocos/cos_package.h"
#include "ocos/factory/handle_class_info.h"
#include "services/io/uout.h"

namespace ocos::interp {
namespace {

using factory::FactoryError;
using factory::InputValue;
using factory::OcosFactoryClassInfo;

// The cast gives null both for a name that is not found and for a class of another kind, so both
// end in the same error.
OcosFactoryClassInfo& classNamed(const std::string& qualifiedName) {
  auto* info =
      dynamic_cast<OcosFactoryClassInfo*>(COSPackage::findClassByQualifiedName(qualifiedName));
  if (info == nullptr) throw FactoryError("Unknown class " + qualifiedName);
  return *info;
}

// The class of an object array: its first object's, or the array's own.
OcosFactoryClassInfo& classOf(const qxArray* object) {
  if (object == nullptr || object->classID() != qxClassID::Object) {
    throw FactoryError("Not an object");
  }
  // An empty array has no first object and falls through to the lookup by the array's class name.
  if (COSInterface* o = omGetArrayElement(object)) {
    if (auto* info = dynamic_cast<OcosFactoryClassInfo*>(&o->getClassInfo())) return *info;
  }
  return classNamed(object->getClassName());
}

// Accepts exactly one element of type double, logical or int32 and widens it to double. The
// position counts from 1 and serves the error text only.
double scalarOf(const qxArray* a, std::size_t position, const std::string& member,
                const std::string& type) {
  if (a != nullptr && a->get_number_of_elements() == 1) {
    if (a->classID() == qxClassID::Double || a->classID() == qxClassID::Logical) {
      return a->reals().front();
    }
    if (a->classID() == qxClassID::Int32) return a->getInt32s().front();
  }
  throw FactoryError("Argument " + std::to_string(position) + " of " + member + " must be a " +
                     type);
}

// Inputs of a member in the invoker's form, converted by the signature.
std::vector<InputValue> convert(const factory::impl::Signature& signature, const qxArray* self,
                                const Arguments& args, const std::string& member) {
  const auto& types = signature.argumentTypes;
  if (args.size() != types.size()) {
    throw FactoryError(member + " takes " + std::to_string(types.size()) + " argument(s), not " +
                       std::to_string(args.size()));
  }
  std::vector<InputValue> inputs;
  // The object goes in front of the declared arguments, so a method with two arguments gets three
  // inputs. The count check above leaves it out.
  if (self != nullptr) inputs.push_back(InputValue{self, 0, 0});
  for (std::size_t i = 0; i < args.size(); ++i) {
    InputValue v;
    if (types[i] == "double scalar") {
      v.number = scalarOf(args[i], i + 1, member, types[i]);
    } else if (types[i] == "logical scalar") {
      // Anything but zero counts as true: 0.5 becomes 1, and so does NaN, since it compares
      // unequal to 0.
      v.word = scalarOf(args[i], i + 1, member, types[i]) != 0 ? 1u : 0u;
    } else {
      if (args[i] == nullptr) throw FactoryError("Argument " + std::to_string(i + 1) + " missing");
      v.array = args[i];
    }
    inputs.push_back(v);
  }
  return inputs;
}

// Output slots: whatever a member leaves in them belongs to the interpreter.
class Slots {
 public:
  // A constructor call preloads slot 0 with the array holding the new object; other calls start
  // with four null slots.
  explicit Slots(Value first = nullptr) { slots_[0] = first.release(); }
  // Frees what take did not hand out, also when the invoker throws.
  ~Slots() {
    for (qxArray* s : slots_) delete s;
  }
  qxArray** data() { return slots_; }
  // Moves the first slots into owned values and clears them, so the destructor does not delete
  // them again. A count above kMax is cut to kMax.
  std::vector<Value> take(int count) {
    std::vector<Value> out;
    for (int i = 0; i < count && i < kMax; ++i) {
      out.emplace_back(slots_[i]);
      slots_[i] = nullptr;
    }
    return out;
  }

 private:
  static constexpr int kMax = 4;
  qxArray* slots_[kMax] = {};
};

std::vector<Value> run(const factory::impl::Invoker& invoker, std::vector<InputValue>& inputs,
                       Slots& slots) {
  factory::Client client;
  // The invoker reports here how many slots it filled; if it leaves 0, no result is taken and the
  // destructor of Slots frees the contents.
  int nlhs = 0;
  invoker.invoke(client, nlhs, slots.data(), static_cast<int>(inputs.size()), inputs.data());
  return slots.take(nlhs);
}

std::string utf8(const std::wstring& text) { return services::io::toUtf8(text); }

std::string objectText(const std::shared_ptr<COSInterface>& o) {
  // Tested before the bound pointer, because release clears that pointer too and the object would
  // otherwise show as deleted.
  if (o->isReleased()) return o->getClassName() + " (released)";
  // Unbound without a release: its native object went away (an Architecture
  // whose application manager was released, say).
  if (o->getBoundNative() == nullptr) return o->getClassName() + " (deleted)";
  std::string text = o->getClassName();
  auto* info = dynamic_cast<OcosFactoryClassInfo*>(&o->getClassInfo());
  if (info != nullptr) {
    if (const auto* name = info->findProperty("Name")) {
      factory::Client client;
      // The property getter takes an array, so the handle is wrapped in a temporary one. The name
      // is added only when the getter returns text, giving a class name followed by the quoted
      // name.
      Value self = qxArray::makeObjects(o->getClassName(), {o});
      Value value(name->get(client, self.get()));
      if (value && value->classID() == qxClassID::Char)
        text += " \"" + utf8(matrix::get_ustring(value.get())) + "\"";
    }
  }
  return text;
}

}  // namespace

std::string numberText(double value) {
  // Below 2^53 every whole number is exact: all its digits, no exponent.
  constexpr double kExactWholeLimit = 9007199254740992.0;
  const bool whole = std::fabs(value) < kExactWholeLimit && value == std::trunc(value);
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    whole ? std::chars_format::fixed : std::chars_format::general);
  return std::string(buffer, result.ptr);
}

Value construct(const std::string& qualifiedClassName, const Arguments& args) {
  OcosFactoryClassInfo& info = classNamed(qualifiedClassName);
  const auto* constructor = info.findConstructor();
  if (constructor == nullptr)
    throw FactoryError("Class " + qualifiedClassName + " has no constructor");
  // Converted before the object is created, so wrong arguments leave nothing to undo.
  std::vector<InputValue> inputs =
      convert(constructor->getSignature(), nullptr, args, qualifiedClassName);
  // The handle comes with storage for the native object and stays in this local, so that the
  // result can be compared with it after the call.
  auto object = COSInterface::create(info, true);
  Slots slots(qxArray::makeObjects(info.getQualifiedName(), {object}));
  std::vector<Value> out = run(constructor->getInvoker(), inputs, slots);
  // Success needs three things: at least one reported output, this same handle in the first one,
  // and a native object bound to it. A constructor that returns normally without binding is thus
  // still an error.
  if (out.empty() || omGetArrayElement(out.front().get()) != object.get() ||
      object->getBoundNative() == nullptr) {
    throw FactoryError("Constructor of " + qualifiedClassName + " made no object");
  }
  return std::move(out.front());
}

std::vector<Value> callMethod(const qxArray* object, const std::string& method,
                              const Arguments& args) {
  OcosFactoryClassInfo& info = classOf(object);
  const auto* m = info.findMethod(method);
  if (m == nullptr)
    throw FactoryError("No method " + method + " in class " + info.getQualifiedName());
  std::vector<InputValue> inputs =
      convert(m->getSignature(), object, args, info.getQualifiedName() + "." + method);
  Slots slots;
  return run(m->getInvoker(), inputs, slots);
}

Value getProperty(const qxArray* object, const std::string& property) {
  OcosFactoryClassInfo& info = classOf(object);
  const auto* p = info.findProperty(property);
  if (p == nullptr) {
    throw FactoryError("No property " + property + " in class " + info.getQualifiedName());
  }
  factory::Client client;
  // The getter's result passes into the returned Value, which then owns it.
  return Value(p->get(client, object));
}

std::vector<Value> callFunction(const std::string& qualifiedFunctionName, const Arguments& args) {
  // Splits at the last dot: "a.b.f" means function f in package "a.b". A name without a dot has no
  // package and ends in the unknown function error.
  const auto dot = qualifiedFunctionName.rfind('.');
  COSPackage* package =
      dot == std::string::npos
          ? nullptr
          : COSPackage::getPackage(COSNameID(qualifiedFunctionName.substr(0, dot)));
  const factory::FunctionInfo* f =
      package == nullptr ? nullptr : package->findFunction(qualifiedFunctionName.substr(dot + 1));
  if (f == nullptr) throw FactoryError("Unknown function " + qualifiedFunctionName);
  std::vector<InputValue> inputs = convert(f->getSignature(), nullptr, args, qualifiedFunctionName);
  Slots slots;
  return run(f->getInvoker(), inputs, slots);
}

void release(const qxArray* objects) {
  if (objects == nullptr || objects->classID() != qxClassID::Object) {
    throw FactoryError("Not an object");
  }
  // A handle that occurs twice or was released earlier does nothing the second time. The array
  // keeps its handles, which then display as released.
  for (const auto& o : objects->getObjects()) o->release();
}

// Numeric and logical elements are joined with single blanks, so a logical 1 and 0 give "true
// false". Cells and enumerations call this function again for their contents, and a null value
// gives an empty string.
std::string display(const qxArray* value) {
  if (value == nullptr) return "";
  std::string text;
  auto join = [&text](const std::string& part) {
    if (!text.empty()) text += ' ';
    text += part;
  };
  switch (value->classID()) {
    case qxClassID::Double:
      for (double v : value->reals()) join(numberText(v));
      break;
    case qxClassID::Logical:
      for (double v : value->reals()) join(v != 0 ? "true" : "false");
      break;
    case qxClassID::Int32:
      for (auto v : value->getInt32s()) join(std::to_string(v));
      break;
    case qxClassID::Char:
      text = "'" + matrix::get_string(value) + "'";
      break;
    case qxClassID::Cell:
      // A cell holding 1 and the text a reads { 1 'a' }, and one without elements reads { }.
      text = "{";
      for (std::size_t i = 0; i < value->numberOfElements(); ++i) {
        text += " " + display(value->cell(i));
      }
      text += " }";
      break;
    case qxClassID::Enumeration:
      text = value->getClassName() + " " + display(value->getUnderlying());
      break;
    case qxClassID::Object:
      // An array without objects still names its class; otherwise each object gets a line of its
      // own.
      if (value->getObjects().empty()) return "empty " + value->getClassName();
      for (std::size_t i = 0; i < value->getObjects().size(); ++i) {
        if (i > 0) text += "\n";
        text += objectText(value->getObjects()[i]);
      }
      break;
  }
  return text;
}

}  // namespace ocos::interp
