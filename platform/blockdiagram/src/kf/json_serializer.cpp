/*
 * Turns a model into JSON text in two passes. Writer first walks the ownership trees and numbers
 * the elements from 1, then writes one flat array in that order, where links, owned elements and
 * collections appear as those numbers instead of nested objects. Numbering has to finish first
 * because a feature may refer to an element that comes later in the array. The whole text is built
 * before it goes to the output, so an exception on the way leaves the output unwritten.
 */
#include "kf/zero/io/json_serializer.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Stringifier.h>

#include <boost/uuid/uuid_io.hpp>
#include <sstream>
#include <unordered_map>

#include "kf/zero/collection_base.h"
#include "utf8.h"

namespace kf::zero::io {
namespace {

using Poco::JSON::Array;
using Poco::JSON::Object;

class Writer {
 public:
  explicit Writer(ModelImpl& model) : model_(model) {}

  Object::Ptr write() {
    number();
    Array::Ptr elements = new Array;
    for (auto* e : order_) elements->add(element(*e));
    Object::Ptr root = new Object(Poco::JSON_PRESERVE_KEY_ORDER);
    root->set("format", "kf.zero.model");
    root->set("version", 1);
    root->set("uuid", boost::uuids::to_string(model_.getUuid()));
    root->set("elements", elements);
    return root;
  }

 private:
  // Gives every element of the model's trees its id, owners before what they own.
  void number() {
    // The stack gives a preorder walk without recursion; pushing in reverse lets the first entry
    // come off first. With top elements A and B, where A owns C and D, the ids are A 1, C 2, D 3,
    // B 4.
    std::vector<ElementImpl*> stack;
    auto tops = model_.getTopLevelElements();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty()) {
      ElementImpl* e = stack.back();
      stack.pop_back();
      if (ids_.count(e)) continue;
      ids_.emplace(e, static_cast<std::int64_t>(order_.size() + 1));
      order_.push_back(e);
      auto owned = e->getOwnedElements();
      for (auto it = owned.rbegin(); it != owned.rend(); ++it) stack.push_back(*it);
    }
  }

  Poco::Dynamic::Var idOf(const ElementImpl* target, const std::string& feature,
                          const ElementImpl& from) const {
    // An empty Var becomes JSON null, so an unset link and a link to an invalidated element read
    // the same.
    if (!target || !target->isValid()) return Poco::Dynamic::Var();
    auto it = ids_.find(target);
    if (it == ids_.end()) {
      throw Exception("feature " + feature + " of an element of class " +
                      from.getMetaClass().getOcosQualifiedName() +
                      " refers to an element outside the serialized model");
    }
    return it->second;
  }

  Object::Ptr element(ElementImpl& e) const {
    Object::Ptr obj = new Object(Poco::JSON_PRESERVE_KEY_ORDER);
    obj->set("id", ids_.at(&e));
    obj->set("class", e.getMetaClass().getOcosQualifiedName());
    obj->set("uuid", boost::uuids::to_string(e.getUuid()));
    obj->set("name", detail::wideToUtf8(e.getName()));
    for (const auto* f : e.getMetaClass().getAllFeatures()) feature(e, *f, *obj);
    return obj;
  }

  void feature(ElementImpl& e, const meta::Feature& f, Object& obj) const {
    using Kind = meta::Feature::Kind;
    switch (f.kind) {
      case Kind::Attribute:
        obj.set(f.name, attribute(f.getAttribute(e)));
        break;
      case Kind::Link:
      case Kind::Containment:
        obj.set(f.name, idOf(f.getElement(e), f.name, e));
        break;
      case Kind::Collection: {
        Array::Ptr ids = new Array;
        std::vector<ElementImpl*> members;
        f.collection(e).collectElements(members);
        for (auto* m : members) {
          // Invalid members are left out here, since idOf would put a null into the array for
          // them.
          if (m->isValid()) ids->add(idOf(m, f.name, e));
        }
        obj.set(f.name, ids);
        break;
      }
      // The owner already lists this element under its own feature, so the back link is not
      // written.
      case Kind::ContainerLink:
        break;
    }
  }

  static Poco::Dynamic::Var attribute(const meta::AttrValue& v) {
    if (auto* i = std::get_if<std::int64_t>(&v)) return Poco::Int64(*i);
    if (auto* s = std::get_if<std::wstring>(&v)) return detail::wideToUtf8(*s);
    const auto& words = std::get<meta::Checksum128>(v);
    Array::Ptr a = new Array;
    for (auto w : words) a->add(Poco::UInt32(w));
    return a;
  }

  ModelImpl& model_;
  std::vector<ElementImpl*> order_;
  std::unordered_map<const ElementImpl*, std::int64_t> ids_;
};

}  // namespace

void JSONSerializer::serialize(const Model& model, const SerializationOutput& output) const {
  Object::Ptr root = Writer(*model).write();
  std::ostringstream text;
  Poco::JSON::Stringifier::stringify(root, text, pretty_ ? 2 : 0);
  output.write(text.str());
}

}  // namespace kf::zero::io
