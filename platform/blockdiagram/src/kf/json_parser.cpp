#include "kf/zero/io/json_parser.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "../common/json_text_scan.h"
#include "kf/zero/collection_base.h"
#include "utf8.h"

namespace kf::zero::io {
namespace {

using Poco::Dynamic::Var;
using Poco::JSON::Array;
using Poco::JSON::Object;

std::int64_t integer(const Var& v, const std::string& what) {
  if (!v.isInteger()) throw Exception(what + " must be an integer");
  return v.convert<Poco::Int64>();
}

std::string text(const Var& v, const std::string& what) {
  if (!v.isString()) throw Exception(what + " must be a text");
  return v.extract<std::string>();
}

struct Entry {
  Object::Ptr json;
  const meta::Class* type = nullptr;
  Element element;
  std::int64_t owner = -1;  // index of the owning entry
};

class Reader {
 public:
  Reader(const Var& root, bool remap) : remap_(remap) {
    if (root.type() != typeid(Object::Ptr)) throw Exception("model text must be a JSON object");
    root_ = root.extract<Object::Ptr>();
  }

  Model read() {
    if (!root_->has("format") || text(root_->get("format"), "format") != "kf.zero.model") {
      throw Exception("unknown model text format");
    }
    if (!root_->has("version") || integer(root_->get("version"), "version") != 1) {
      throw Exception("unsupported model text version");
    }
    Array::Ptr elements = root_->getArray("elements");
    if (!elements) throw Exception("model text has no element list");
    model_ = Model::create(uuid(*root_));
    createElements(*elements);
    resolveOwnership();
    checkOwnershipDepth();
    for (auto& entry : entries_) applyFeatures(entry);
    return model_;
  }

 private:
  Uuid uuid(const Object& obj) {
    if (remap_) return random_();
    if (!obj.has("uuid")) return nilUuid();
    try {
      return boost::uuids::string_generator()(text(obj.get("uuid"), "uuid"));
    } catch (const std::runtime_error&) {
      throw Exception("malformed uuid in model text");
    }
  }

  void createElements(const Array& elements) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
      Var item = elements.get(static_cast<unsigned>(i));
      if (item.type() != typeid(Object::Ptr)) throw Exception("element entry must be an object");
      Entry entry;
      entry.json = item.extract<Object::Ptr>();
      if (!entry.json->has("id")) throw Exception("element entry without id");
      std::int64_t id = integer(entry.json->get("id"), "element id");
      if (!indexById_.emplace(id, entries_.size()).second) {
        throw Exception("element id " + std::to_string(id) + " appears twice");
      }
      if (!entry.json->has("class")) throw Exception("element entry without class");
      const std::string name = text(entry.json->get("class"), "element class");
      entry.type = meta::Class::find(name);
      if (!entry.type || !entry.type->isInstantiable() || entry.type->isA(Model::metaClass())) {
        throw Exception("unknown element class \"" + name + "\"");
      }
      entry.element = Element(entry.type->instantiate(*model_, uuid(*entry.json)));
      if (entry.json->has("name")) {
        entry.element->setName(detail::utf8ToWide(text(entry.json->get("name"), "element name")));
      }
      entries_.push_back(std::move(entry));
    }
  }

  std::size_t indexOf(const Var& id) const {
    std::int64_t n = integer(id, "element reference");
    auto it = indexById_.find(n);
    if (it == indexById_.end()) {
      throw Exception("reference to unknown element id " + std::to_string(n));
    }
    return it->second;
  }

  std::vector<std::size_t> referenced(const Var& v, const meta::Feature& f) const {
    std::vector<std::size_t> out;
    if (f.kind == meta::Feature::Kind::Collection) {
      if (v.type() != typeid(Array::Ptr)) throw Exception("feature " + f.name + " must be a list");
      const auto& list = *v.extract<Array::Ptr>();
      for (unsigned i = 0; i < list.size(); ++i) out.push_back(indexOf(list.get(i)));
    } else if (!v.isEmpty()) {
      out.push_back(indexOf(v));
    }
    return out;
  }

  const meta::Feature* featureOf(const Entry& entry, const std::string& key) const {
    if (key == "id" || key == "class" || key == "uuid" || key == "name") return nullptr;
    const meta::Feature* f = entry.type->findFeature(key);
    if (!f || f->kind == meta::Feature::Kind::ContainerLink) {
      throw Exception("unknown feature \"" + key + "\" of class " +
                      entry.type->getOcosQualifiedName());
    }
    return f;
  }

  void resolveOwnership() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      auto& entry = entries_[i];
      for (const auto& [key, value] : *entry.json) {
        const meta::Feature* f = featureOf(entry, key);
        if (!f || !f->owning) continue;
        for (std::size_t child : referenced(value, *f)) {
          if (entries_[child].owner >= 0) {
            throw Exception("element id " + idText(child) + " is owned twice");
          }
          entries_[child].owner = static_cast<std::int64_t>(i);
        }
      }
    }
  }

  // Walks every ownership chain once; a chain that returns to an element on
  // it is a cycle.
  void checkOwnershipDepth() const {
    enum State : char { kNew, kOnPath, kDone };
    std::vector<State> state(entries_.size(), kNew);
    std::vector<std::size_t> depth(entries_.size(), 0);
    for (std::size_t start = 0; start < entries_.size(); ++start) {
      std::vector<std::size_t> path;
      std::size_t i = start;
      while (state[i] == kNew) {
        state[i] = kOnPath;
        path.push_back(i);
        if (entries_[i].owner < 0) break;
        i = static_cast<std::size_t>(entries_[i].owner);
      }
      if (state[i] == kOnPath && entries_[i].owner >= 0) {
        throw Exception("ownership cycle through element id " + idText(i));
      }
      std::size_t base = state[i] == kDone ? depth[i] + 1 : 0;
      for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (state[*it] == kDone) continue;
        depth[*it] = base++;
        state[*it] = kDone;
        if (depth[*it] > JSONParser::kMaxOwnershipDepth) {
          throw Exception("ownership nests deeper than " +
                          std::to_string(JSONParser::kMaxOwnershipDepth) + " levels");
        }
      }
    }
  }

  std::string idText(std::size_t index) const {
    return std::to_string(entries_[index].json->getValue<Poco::Int64>("id"));
  }

  void applyFeatures(Entry& entry) {
    ElementImpl& e = *entry.element;
    for (const auto& [key, value] : *entry.json) {
      const meta::Feature* f = featureOf(entry, key);
      if (!f) continue;
      switch (f->kind) {
        case meta::Feature::Kind::Attribute:
          f->setAttribute(e, attribute(value, *f, f->getAttribute(e)));
          break;
        case meta::Feature::Kind::Link:
        case meta::Feature::Kind::Containment: {
          auto targets = referenced(value, *f);
          f->setElement(e, targets.empty() ? nullptr : entries_[targets[0]].element.get());
          break;
        }
        case meta::Feature::Kind::Collection: {
          auto& collection = f->collection(e);
          for (std::size_t t : referenced(value, *f)) collection.addImpl(entries_[t].element.get());
          break;
        }
        case meta::Feature::Kind::ContainerLink:
          break;
      }
    }
  }

  // A value of the same kind as `current`, the feature's present value.
  static meta::AttrValue attribute(const Var& v, const meta::Feature& f,
                                   const meta::AttrValue& current) {
    if (std::holds_alternative<std::int64_t>(current)) return integer(v, "attribute " + f.name);
    if (std::holds_alternative<std::wstring>(current)) {
      return detail::utf8ToWide(text(v, "attribute " + f.name));
    }
    if (v.type() != typeid(Array::Ptr)) throw Exception("attribute " + f.name + " must be a list");
    const auto& list = *v.extract<Array::Ptr>();
    meta::Checksum128 words{};
    if (list.size() != words.size()) throw Exception("attribute " + f.name + " needs four words");
    for (unsigned i = 0; i < words.size(); ++i) {
      std::int64_t w = integer(list.get(i), "attribute " + f.name);
      if (w < 0 || w > 0xFFFFFFFFLL) throw Exception("attribute " + f.name + " is out of range");
      words[i] = static_cast<std::uint32_t>(w);
    }
    return words;
  }

  bool remap_;
  boost::uuids::random_generator random_;
  Object::Ptr root_;
  Model model_;
  std::vector<Entry> entries_;
  std::unordered_map<std::int64_t, std::size_t> indexById_;
};

}  // namespace

void JSONParser::parseString(const std::string& utf8) {
  if (utf8.size() > maxInputBytes_) {
    throw Exception("model text is longer than " + std::to_string(maxInputBytes_) + " bytes");
  }
  if (!detail::isValidUtf8(utf8)) throw Exception("model text is not valid UTF-8");
  const std::string fault = dk_detail::findJsonTextFault(utf8, {kMaxJsonDepth, maxTextBytes_});
  if (!fault.empty()) throw Exception(fault);
  try {
    Var root = dk_detail::parseJsonWithUniqueKeys(utf8);
    model_ = Reader(root, remap_).read();
  } catch (const Poco::Exception& e) {
    throw Exception("malformed model text: " + e.displayText());
  }
}

void JSONParser::parseFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("cannot read model file " + path);
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw Exception("cannot read model file " + path);
  parseString(content.str());
}

}  // namespace kf::zero::io
