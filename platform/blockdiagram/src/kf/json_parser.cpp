/*
 * Builds a model from its JSON text. JSONParser checks size, encoding, nesting and text lengths
 * before a tree is parsed, and Reader then works through the tree in passes. It creates all
 * elements first, so that references may point forward, then records who owns whom, checks those
 * chains, and only then sets the features. Entries are addressed by their index in entries_, to
 * which indexById_ maps the ids of the text. A failure at any step throws, and no partly read
 * model is handed out.
 */
#include "kf/zero/io/json_parser.h"

#include <Poco/Exception.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "../common/json_text_scan.h"
#include "../common/json_tree.h"
#include "kf/zero/collection_base.h"
#include "utf8.h"

namespace kf::zero::io {
namespace {

using Node = dk_detail::JsonNode;

std::int64_t integer(const Node& v, const std::string& what) {
  if (!v.isInteger()) throw Exception(what + " must be an integer");
  return v.integer();
}

const std::string& text(const Node& v, const std::string& what) {
  if (!v.isString()) throw Exception(what + " must be a text");
  return v.text();
}

// One element of the text. Its position in entries_ serves as its number in all later passes, and
// an owner of -1 means that no entry owns it.
struct Entry {
  const Node* json = nullptr;
  const meta::Class* type = nullptr;
  Element element;
  std::int64_t owner = -1;  // index of the owning entry
};

class Reader {
 public:
  Reader(const Node& root, bool remap) : remap_(remap), root_(&root) {
    if (!root.isObject()) throw Exception("model text must be a JSON object");
  }

  Model read() {
    const Node* format = root_->find("format");
    if (!format || text(*format, "format") != "kf.zero.model") {
      throw Exception("unknown model text format");
    }
    const Node* version = root_->find("version");
    if (!version || integer(*version, "version") != 1) {
      throw Exception("unsupported model text version");
    }
    const Node* elements = root_->find("elements");
    if (!elements || !elements->isArray()) throw Exception("model text has no element list");
    model_ = Model::create(uuid(*root_));
    createElements(elements->items());
    resolveOwnership();
    // Comes before any feature is set, so that a cycle or too deep a nest is refused while the
    // elements are still unconnected.
    checkOwnershipDepth();
    for (auto& entry : entries_) applyFeatures(entry);
    return model_;
  }

 private:
  Uuid uuid(const Node& obj) {
    // With remap_ set, the ids in the text are ignored and each element gets a fresh random one,
    // as does the model.
    if (remap_) return random_();
    const Node* id = obj.find("uuid");
    if (!id) return nilUuid();
    try {
      return boost::uuids::string_generator()(text(*id, "uuid"));
    } catch (const std::runtime_error&) {
      throw Exception("malformed uuid in model text");
    }
  }

  void createElements(const Node::Items& elements) {
    entries_.reserve(elements.size());
    for (const Node& item : elements) {
      if (!item.isObject()) throw Exception("element entry must be an object");
      Entry entry;
      entry.json = &item;
      const Node* idNode = item.find("id");
      if (!idNode) throw Exception("element entry without id");
      std::int64_t id = integer(*idNode, "element id");
      // The entry is pushed at the end of the loop body, so the present size is the index it will
      // get.
      if (!indexById_.emplace(id, entries_.size()).second) {
        throw Exception("element id " + std::to_string(id) + " appears twice");
      }
      const Node* className = item.find("class");
      if (!className) throw Exception("element entry without class");
      const std::string& name = text(*className, "element class");
      entry.type = meta::Class::find(name);
      // Elements inside the list must be of a known class that can be instantiated, and may not be
      // models themselves.
      if (!entry.type || !entry.type->isInstantiable() || entry.type->isA(Model::metaClass())) {
        throw Exception("unknown element class \"" + name + "\"");
      }
      entry.element = Element(entry.type->instantiate(*model_, uuid(*entry.json)));
      if (const Node* elementName = item.find("name")) {
        entry.element->setName(detail::utf8ToWide(text(*elementName, "element name")));
      }
      entries_.push_back(std::move(entry));
    }
  }

  std::size_t indexOf(const Node& id) const {
    std::int64_t n = integer(id, "element reference");
    auto it = indexById_.find(n);
    if (it == indexById_.end()) {
      throw Exception("reference to unknown element id " + std::to_string(n));
    }
    return it->second;
  }

  // Turns a feature's value into entry indexes. A collection needs a list and keeps its order; a
  // single feature gives one index, or none when the value is empty.
  std::vector<std::size_t> referenced(const Node& v, const meta::Feature& f) const {
    std::vector<std::size_t> out;
    if (f.kind == meta::Feature::Kind::Collection) {
      if (!v.isArray()) throw Exception("feature " + f.name + " must be a list");
      for (const Node& item : v.items()) out.push_back(indexOf(item));
    } else if (!v.isEmpty()) {
      out.push_back(indexOf(v));
    }
    return out;
  }

  const meta::Feature* featureOf(const Entry& entry, const std::string& key) const {
    // These keys belong to the entry itself, and null tells the caller to skip them.
    if (key == "id" || key == "class" || key == "uuid" || key == "name") return nullptr;
    const meta::Feature* f = entry.type->findFeature(key);
    // A link to the container follows from ownership, so the text may not set it.
    if (!f || f->kind == meta::Feature::Kind::ContainerLink) {
      throw Exception("unknown feature \"" + key + "\" of class " +
                      entry.type->getOcosQualifiedName());
    }
    return f;
  }

  void resolveOwnership() {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      auto& entry = entries_[i];
      for (const auto& [key, value] : entry.json->members()) {
        // Runs for every key of every entry, so an unknown feature is refused before
        // applyFeatures() changes anything.
        const meta::Feature* f = featureOf(entry, key);
        if (!f || !f->owning) continue;
        for (std::size_t child : referenced(value, *f)) {
          // Also catches a child listed twice in the same owning collection.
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
      // Climbs from owner to owner until it meets a root or an entry that is no longer new.
      while (state[i] == kNew) {
        state[i] = kOnPath;
        path.push_back(i);
        if (entries_[i].owner < 0) break;
        i = static_cast<std::size_t>(entries_[i].owner);
      }
      // A root also stops the climb while still marked kOnPath, so only an entry that has an owner
      // proves a cycle.
      if (state[i] == kOnPath && entries_[i].owner >= 0) {
        throw Exception("ownership cycle through element id " + idText(i));
      }
      // Depths are given from the top down. If 0 is owned by 1 and 1 by the root 2, the path {0,
      // 1, 2} gets the depths 2, 1, 0. A later entry 3 owned by 0 stops at 0 and starts from 2 + 1
      // = 3.
      std::size_t base = state[i] == kDone ? depth[i] + 1 : 0;
      for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (state[*it] == kDone) continue;
        depth[*it] = base++;
        state[*it] = kDone;
        // A root has depth 0, so a chain may hold kMaxOwnershipDepth + 1 elements.
        if (depth[*it] > JSONParser::kMaxOwnershipDepth) {
          throw Exception("ownership nests deeper than " +
                          std::to_string(JSONParser::kMaxOwnershipDepth) + " levels");
        }
      }
    }
  }

  std::string idText(std::size_t index) const {
    // createElements() has already made sure that every entry has an integer id.
    return std::to_string(entries_[index].json->find("id")->integer());
  }

  void applyFeatures(Entry& entry) {
    ElementImpl& e = *entry.element;
    for (const auto& [key, value] : entry.json->members()) {
      const meta::Feature* f = featureOf(entry, key);
      if (!f) continue;
      switch (f->kind) {
        case meta::Feature::Kind::Attribute:
          // The present value is passed along because its type decides which kind of JSON value is
          // accepted.
          f->setAttribute(e, attribute(value, *f, f->getAttribute(e)));
          break;
        case meta::Feature::Kind::Link:
        case meta::Feature::Kind::Containment: {
          auto targets = referenced(value, *f);
          // An empty value clears the feature instead of leaving it as it was.
          f->setElement(e, targets.empty() ? nullptr : entries_[targets[0]].element.get());
          break;
        }
        case meta::Feature::Kind::Collection: {
          auto& collection = f->collection(e);
          // Elements are added in the order of the list; an owning collection takes each one over
          // from its former place.
          for (std::size_t t : referenced(value, *f)) collection.addImpl(entries_[t].element.get());
          break;
        }
        case meta::Feature::Kind::ContainerLink:
          break;
      }
    }
  }

  // A value of the same kind as `current`, the feature's present value.
  static meta::AttrValue attribute(const Node& v, const meta::Feature& f,
                                   const meta::AttrValue& current) {
    if (std::holds_alternative<std::int64_t>(current)) return integer(v, "attribute " + f.name);
    if (std::holds_alternative<std::wstring>(current)) {
      return detail::utf8ToWide(text(v, "attribute " + f.name));
    }
    if (!v.isArray()) throw Exception("attribute " + f.name + " must be a list");
    const auto& list = v.items();
    meta::Checksum128 words{};
    if (list.size() != words.size()) throw Exception("attribute " + f.name + " needs four words");
    for (unsigned i = 0; i < words.size(); ++i) {
      std::int64_t w = integer(list[i], "attribute " + f.name);
      // JSON integers may be negative or wider than 32 bits, and the cast below would change them
      // silently: 4294967295 passes, 4294967296 does not.
      if (w < 0 || w > 0xFFFFFFFFLL) throw Exception("attribute " + f.name + " is out of range");
      words[i] = static_cast<std::uint32_t>(w);
    }
    return words;
  }

  bool remap_;
  boost::uuids::random_generator random_;
  // Entries point into this tree as well, so it must outlive the reader.
  const Node* root_;
  Model model_;
  std::vector<Entry> entries_;
  std::unordered_map<std::int64_t, std::size_t> indexById_;
};

}  // namespace

// The limits are tested on the raw text, before memory is spent on a tree.
void JSONParser::parseString(const std::string& utf8) {
  if (utf8.size() > maxInputBytes_) {
    throw Exception("model text is longer than " + std::to_string(maxInputBytes_) + " bytes");
  }
  if (!detail::isValidUtf8(utf8)) throw Exception("model text is not valid UTF-8");
  const std::string fault = dk_detail::findJsonTextFault(utf8, {kMaxJsonDepth, maxTextBytes_});
  if (!fault.empty()) throw Exception(fault);
  try {
    const Node root = dk_detail::parseJsonTree(utf8);
    // model_ is assigned only after a complete read, so a failed parse leaves the earlier model in
    // place.
    model_ = Reader(root, remap_).read();
  } catch (const Poco::Exception& e) {
    // Callers thus see the library's own exception type for errors raised by Poco.
    throw Exception("malformed model text: " + e.displayText());
  }
}

void JSONParser::parseFile(const std::string& path) {
  // Binary mode keeps the bytes as they are, without line-end translation.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("cannot read model file " + path);
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw Exception("cannot read model file " + path);
  parseString(content.str());
}

}  // namespace kf::zero::io
