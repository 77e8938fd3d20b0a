#include "dravnik/dk_diagram_loader.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <set>
#include <sstream>

#include "../common/json_text_scan.h"
#include "../kf/utf8.h"
#include "dravnik/dk_diagram_builder.h"
#include "services/io/uout.h"

namespace {

using Poco::Dynamic::Var;
using Poco::JSON::Array;
using Poco::JSON::Object;

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw DKDiagramLoadError("diagram description: " + where + ": " + what);
}

std::string at(const std::string& where, const std::string& key) {
  return where.empty() ? key : where + "." + key;
}

std::string at(const std::string& where, std::size_t index) {
  return where + "[" + std::to_string(index) + "]";
}

bool isObject(const Var& v) { return v.type() == typeid(Object::Ptr); }
bool isArray(const Var& v) { return v.type() == typeid(Array::Ptr); }

Object::Ptr asObject(const Var& v, const std::string& where) {
  if (!isObject(v)) fail(where, "expected an object");
  return v.extract<Object::Ptr>();
}

Array::Ptr asArray(const Var& v, const std::string& where) {
  if (!isArray(v)) fail(where, "expected an array");
  return v.extract<Array::Ptr>();
}

std::wstring asText(const Var& v, const std::string& where) {
  if (!v.isString()) fail(where, "expected a text");
  return services::io::fromUtf8(v.extract<std::string>());
}

std::int64_t asInteger(const Var& v, const std::string& where, std::int64_t low,
                       std::int64_t high) {
  if (!v.isInteger() || v.isBoolean()) fail(where, "expected an integer");
  std::int64_t value = 0;
  try {
    value = v.convert<std::int64_t>();
  } catch (const Poco::Exception&) {
    fail(where, "integer out of range");
  }
  if (value < low || value > high) {
    fail(where, "expected an integer from " + std::to_string(low) + " to " + std::to_string(high));
  }
  return value;
}

std::int32_t asInt32(const Var& v, const std::string& where) {
  return static_cast<std::int32_t>(asInteger(v, where, std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t asUint32(const Var& v, const std::string& where) {
  return static_cast<std::uint32_t>(
      asInteger(v, where, 0, std::numeric_limits<std::uint32_t>::max()));
}

void onlyKeys(const Object::Ptr& object, const std::string& where,
              std::initializer_list<const char*> allowed) {
  for (const std::string& name : object->getNames()) {
    bool known = false;
    for (const char* key : allowed) known = known || name == key;
    if (!known) fail(at(where, name), "unknown key");
  }
}

std::string narrow(const std::wstring& text) { return services::io::toUtf8(text); }

dkCompiledPortAttributes readAttributes(const Object::Ptr& object, const std::string& where) {
  dkCompiledPortAttributes a;
  const auto get = [&](const char* key) { return object->get(key); };
  const auto has = [&](const char* key) { return object->has(key); };
  if (has("dataType")) a.dataTypeId = asInt32(get("dataType"), at(where, "dataType"));
  if (has("unit")) a.unitId = asInt32(get("unit"), at(where, "unit"));
  if (has("symDims")) a.symbolicDimsId = asInt32(get("symDims"), at(where, "symDims"));
  if (has("dims")) {
    const Var dims = get("dims");
    const std::string dimsAt = at(where, "dims");
    if (dims.isString()) {
      if (dims.extract<std::string>() != "dynamic") fail(dimsAt, "expected \"dynamic\"");
      a.dynamicDims = true;
    } else {
      Array::Ptr values = asArray(dims, dimsAt);
      if (values->size() == 0) fail(dimsAt, "expected at least one dimension");
      a.dims.clear();
      for (std::size_t i = 0; i < values->size(); ++i) {
        a.dims.push_back(asInt32(values->get(i), at(dimsAt, i)));
      }
    }
  }
  if (has("flags")) a.flags = asUint32(get("flags"), at(where, "flags"));
  if (has("busType")) {
    a.setBusType(static_cast<std::int32_t>(asInteger(get("busType"), at(where, "busType"), 0, 3)));
  }
  if (has("messageMode")) {
    a.setMessageMode(
        static_cast<std::int32_t>(asInteger(get("messageMode"), at(where, "messageMode"), 0, 3)));
  }
  if (has("complexity")) {
    a.complexity =
        static_cast<Dk_Complexity_T>(asInteger(get("complexity"), at(where, "complexity"), -1, 1));
  }
  if (has("dimsMode")) {
    a.dimensionsMode =
        static_cast<DimensionsMode_T>(asInteger(get("dimsMode"), at(where, "dimsMode"), -1, 1));
  }
  if (has("samplingMode")) {
    a.samplingMode = static_cast<SamplingMode_T>(
        asInteger(get("samplingMode"), at(where, "samplingMode"), -1, 1));
  }
  return a;
}

constexpr std::initializer_list<const char*> kAttributeKeys = {
    "dataType", "unit",        "symDims",    "dims",     "flags",
    "busType",  "messageMode", "complexity", "dimsMode", "samplingMode"};

dkCompiledPortAttributes readPortEntry(const Var& v, const std::string& where) {
  Object::Ptr object = asObject(v, where);
  onlyKeys(object, where, kAttributeKeys);
  return readAttributes(object, where);
}

class Loader {
 public:
  explicit Loader(DKDiagramBuilder& builder) : b_(builder) {}

  void diagram(const Object::Ptr& root) {
    onlyKeys(root, "", {"name", "flags", "blocks", "lines", "links"});
    if (root->has("flags")) b_.setFlags(asUint32(root->get("flags"), "flags"));
    graph(b_.top(), root, "");
  }

 private:
  void graph(dkGraph* graph, const Object::Ptr& object, const std::string& where) {
    if (object->has("blocks")) {
      const std::string blocksAt = at(where, "blocks");
      Array::Ptr blocks = asArray(object->get("blocks"), blocksAt);
      for (std::size_t i = 0; i < blocks->size(); ++i) {
        block(graph, asObject(blocks->get(i), at(blocksAt, i)), at(blocksAt, i));
      }
    }
    if (object->has("lines")) lines(graph, object->get("lines"), at(where, "lines"));
    if (object->has("links")) links(graph, object->get("links"), at(where, "links"));
  }

  void block(dkGraph* graph, const Object::Ptr& object, const std::string& where) {
    if (!object->has("name")) fail(where, "a block needs a \"name\"");
    const std::wstring name = asText(object->get("name"), at(where, "name"));
    if (name.empty()) fail(at(where, "name"), "a block needs a name");
    const std::int32_t type =
        object->has("type") ? asInt32(object->get("type"), at(where, "type")) : DK_PLAIN_BLOCK;
    const std::wstring sid =
        object->has("sid") ? asText(object->get("sid"), at(where, "sid")) : std::wstring();
    if (type == DK_SUBSYSTEM_BLOCK) {
      onlyKeys(object, where,
               {"name", "type", "sid", "inputs", "outputs", "state", "enable", "trigger", "action",
                "reset", "lconn", "rconn", "inports", "outports", "blocks", "lines", "links"});
    } else {
      onlyKeys(object, where,
               {"name", "type", "sid", "inputs", "outputs", "state", "enable", "trigger", "action",
                "reset", "lconn", "rconn"});
    }
    if (graph->findBlock(name) != nullptr) {
      fail(at(where, "name"), "the graph already has a block named " + narrow(name));
    }
    DKBlock* made = nullptr;
    if (type == DK_SUBSYSTEM_BLOCK) {
      made = subsystem(graph, object, name, sid, where);
    } else {
      made = b_.addBlock(graph, name, type, 0, 0, sid);
    }
    ports(made, object, "inputs", DK_INPUT_PORT, where);
    ports(made, object, "outputs", DK_OUTPUT_PORT, where);
    for (auto [key, kind] : {std::pair<const char*, std::int32_t>{"state", DK_STATE_PORT},
                             {"enable", DK_ENABLE_PORT},
                             {"trigger", DK_TRIGGER_PORT},
                             {"action", DK_ACTION_PORT},
                             {"reset", DK_RESET_PORT}}) {
      special(made, object, key, kind, where);
    }
    counted(made, object, "lconn", DK_LEFT_CONNECTION_PORT, where);
    counted(made, object, "rconn", DK_RIGHT_CONNECTION_PORT, where);
  }

  DKBlock* subsystem(dkGraph* graph, const Object::Ptr& object, const std::wstring& name,
                     const std::wstring& sid, const std::string& where) {
    std::vector<std::wstring> inports;
    std::vector<std::wstring> outports;
    std::vector<std::pair<bool, dkCompiledPortAttributes>> inAttributes;
    std::vector<std::pair<bool, dkCompiledPortAttributes>> outAttributes;
    innerPorts(object, "inports", where, inports, inAttributes);
    innerPorts(object, "outports", where, outports, outAttributes);
    std::set<std::wstring> seen;
    for (const auto* names : {&inports, &outports}) {
      for (const std::wstring& inner : *names) {
        if (!seen.insert(inner).second) {
          fail(where, "two blocks inside the subsystem are named " + narrow(inner));
        }
      }
    }
    DKBlock* made = b_.addSubsystem(graph, name, inports, outports, sid);
    for (std::size_t i = 0; i < inAttributes.size(); ++i) {
      if (inAttributes[i].first)
        made->getInputPort(i)->setCompiledAttributes(inAttributes[i].second);
    }
    for (std::size_t i = 0; i < outAttributes.size(); ++i) {
      if (outAttributes[i].first) {
        made->getOutputPort(i)->setCompiledAttributes(outAttributes[i].second);
      }
    }
    this->graph(made->getSubsystemGraph(), object, where);
    return made;
  }

  void innerPorts(const Object::Ptr& object, const char* key, const std::string& where,
                  std::vector<std::wstring>& names,
                  std::vector<std::pair<bool, dkCompiledPortAttributes>>& attributes) {
    if (!object->has(key)) return;
    const std::string listAt = at(where, key);
    Array::Ptr list = asArray(object->get(key), listAt);
    for (std::size_t i = 0; i < list->size(); ++i) {
      const Var entry = list->get(i);
      const std::string entryAt = at(listAt, i);
      if (entry.isString()) {
        names.push_back(asText(entry, entryAt));
        attributes.emplace_back(false, dkCompiledPortAttributes{});
        continue;
      }
      Object::Ptr port = asObject(entry, entryAt);
      onlyKeys(port, entryAt,
               {"name", "dataType", "unit", "symDims", "dims", "flags", "busType", "messageMode",
                "complexity", "dimsMode", "samplingMode"});
      if (!port->has("name")) fail(entryAt, "an inner port block needs a \"name\"");
      names.push_back(asText(port->get("name"), at(entryAt, "name")));
      attributes.emplace_back(true, readAttributes(port, entryAt));
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i].empty()) fail(at(listAt, i), "an inner port block needs a name");
    }
  }

  void ports(DKBlock* block, const Object::Ptr& object, const char* key, std::int32_t kind,
             const std::string& where) {
    if (!object->has(key)) return;
    const Var v = object->get(key);
    const std::string portsAt = at(where, key);
    if (!isArray(v)) {
      counted(block, object, key, kind, where);
      return;
    }
    Array::Ptr list = v.extract<Array::Ptr>();
    for (std::size_t i = 0; i < list->size(); ++i) {
      const dkCompiledPortAttributes a = readPortEntry(list->get(i), at(portsAt, i));
      b_.addPort(block, kind)->setCompiledAttributes(a);
    }
  }

  void counted(DKBlock* block, const Object::Ptr& object, const char* key, std::int32_t kind,
               const std::string& where) {
    if (!object->has(key)) return;
    const auto n = asInteger(object->get(key), at(where, key), 0, 1 << 16);
    countedPorts_ += n;
    if (countedPorts_ > kMaxCountedPorts) {
      fail(at(where, key), "counts add up to more than " + std::to_string(kMaxCountedPorts) +
                               " ports in one description");
    }
    for (std::int64_t i = 0; i < n; ++i) b_.addPort(block, kind);
  }

  void special(DKBlock* block, const Object::Ptr& object, const char* key, std::int32_t kind,
               const std::string& where) {
    if (!object->has(key)) return;
    const Var v = object->get(key);
    const std::string specialAt = at(where, key);
    if (v.isBoolean()) {
      if (v.extract<bool>()) b_.addPort(block, kind);
      return;
    }
    const dkCompiledPortAttributes a = readPortEntry(v, specialAt);
    b_.addPort(block, kind)->setCompiledAttributes(a);
  }

  DKBlock* namedBlock(dkGraph* graph, const Var& v, const std::string& where) {
    const std::wstring name = asText(v, where);
    DKBlock* block = graph->findBlock(name);
    if (block == nullptr) fail(where, "no block named " + narrow(name) + " in this graph");
    return block;
  }

  dkPort* portRef(dkGraph* graph, const Var& v, const std::string& where, bool output) {
    Array::Ptr ref = asArray(v, where);
    if (ref->size() != 2) fail(where, "expected [block name, port index]");
    DKBlock* block = namedBlock(graph, ref->get(0), at(where, 0));
    const std::uint32_t index = asUint32(ref->get(1), at(where, 1));
    dkPort* port = output ? block->getOutputPort(index) : block->getInputPort(index);
    if (port == nullptr) {
      fail(at(where, 1), narrow(block->getName()) + " has no " + (output ? "output" : "input") +
                             " port " + std::to_string(index));
    }
    return port;
  }

  void lines(dkGraph* graph, const Var& v, const std::string& where) {
    Array::Ptr list = asArray(v, where);
    for (std::size_t i = 0; i < list->size(); ++i) {
      const std::string lineAt = at(where, i);
      Object::Ptr line = asObject(list->get(i), lineAt);
      onlyKeys(line, lineAt, {"src", "dst"});
      if (!line->has("src") || !line->has("dst")) fail(lineAt, "a line needs \"src\" and \"dst\"");
      dkPort* source = portRef(graph, line->get("src"), at(lineAt, "src"), true);
      dkPort* destination = portRef(graph, line->get("dst"), at(lineAt, "dst"), false);
      b_.connect(source, destination);
    }
  }

  DKObject* linkTarget(dkGraph* graph, const Var& v, const std::string& where) {
    if (v.isString()) return namedBlock(graph, v, where);
    Array::Ptr ref = asArray(v, where);
    if (ref->size() != 3)
      fail(where, "expected a block name or [block name, \"in\"|\"out\", index]");
    DKBlock* block = namedBlock(graph, ref->get(0), at(where, 0));
    const Var direction = ref->get(1);
    const bool output = direction.isString() && direction.extract<std::string>() == "out";
    if (!output && !(direction.isString() && direction.extract<std::string>() == "in")) {
      fail(at(where, 1), "expected \"in\" or \"out\"");
    }
    const std::uint32_t index = asUint32(ref->get(2), at(where, 2));
    dkPort* port = output ? block->getOutputPort(index) : block->getInputPort(index);
    if (port == nullptr) fail(at(where, 2), narrow(block->getName()) + " has no such port");
    return port;
  }

  void links(dkGraph* graph, const Var& v, const std::string& where) {
    Array::Ptr list = asArray(v, where);
    for (std::size_t i = 0; i < list->size(); ++i) {
      const std::string linkAt = at(where, i);
      Object::Ptr link = asObject(list->get(i), linkAt);
      onlyKeys(link, linkAt, {"block", "to"});
      if (!link->has("block") || !link->has("to"))
        fail(linkAt, "a link needs \"block\" and \"to\"");
      DKBlock* from = namedBlock(graph, link->get("block"), at(linkAt, "block"));
      if (from->getBlockType() != DK_LINKING_BLOCK) {
        fail(at(linkAt, "block"), narrow(from->getName()) + " is not a block of type 56");
      }
      Array::Ptr targets = asArray(link->get("to"), at(linkAt, "to"));
      for (std::size_t t = 0; t < targets->size(); ++t) {
        b_.link(from, linkTarget(graph, targets->get(t), at(at(linkAt, "to"), t)));
      }
    }
  }

  // A count costs a few bytes of text but builds up to 65536 ports, so a
  // small description could otherwise ask for gigabytes of ports.
  static constexpr std::int64_t kMaxCountedPorts = 1 << 18;

  DKDiagramBuilder& b_;
  std::int64_t countedPorts_ = 0;
};

Object::Ptr parse(const std::string& text, const DKDiagramLoadLimits& limits) {
  if (text.size() > limits.maxInputBytes) {
    throw DKDiagramLoadError("diagram description: longer than " +
                             std::to_string(limits.maxInputBytes) + " bytes");
  }
  if (!kf::zero::detail::isValidUtf8(text)) {
    throw DKDiagramLoadError("diagram description: not valid UTF-8");
  }
  const std::string fault =
      dk_detail::findJsonTextFault(text, {limits.maxDepth, limits.maxTextBytes});
  if (!fault.empty()) throw DKDiagramLoadError("diagram description: " + fault);
  Var parsed;
  try {
    parsed = dk_detail::parseJsonWithUniqueKeys(text);
  } catch (const Poco::Exception& e) {
    throw DKDiagramLoadError("diagram description: not valid JSON: " + e.displayText());
  }
  if (!isObject(parsed)) fail("(top level)", "expected an object");
  return parsed.extract<Object::Ptr>();
}

}  // namespace

std::unique_ptr<DKRootBD> loadDiagramFromJson(const std::string& utf8Description,
                                              const DKDiagramLoadLimits& limits) {
  Object::Ptr root = parse(utf8Description, limits);
  if (!root->has("name")) fail("(top level)", "a diagram needs a \"name\"");
  const std::wstring name = asText(root->get("name"), "name");
  if (name.empty()) fail("name", "a diagram needs a name");
  DKDiagramBuilder builder(name);
  try {
    Loader(builder).diagram(root);
  } catch (const std::logic_error& e) {
    // The loader checks first; this catches what only the builder knows.
    throw DKDiagramLoadError(std::string("diagram description: ") + e.what());
  }
  return builder.finish();
}

std::unique_ptr<DKRootBD> loadDiagramFromFile(const std::string& path,
                                              const DKDiagramLoadLimits& limits) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw DKDiagramLoadError("diagram description: cannot read " + path);
  const std::streamoff size = in.tellg();
  if (size < 0) throw DKDiagramLoadError("diagram description: cannot read " + path);
  if (static_cast<std::uint64_t>(size) > limits.maxInputBytes) {
    throw DKDiagramLoadError("diagram description: longer than " +
                             std::to_string(limits.maxInputBytes) + " bytes");
  }
  // Read straight into a text of the file's size: a string stream would
  // hold the text twice.
  std::string text(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(text.data(), size)) {
    throw DKDiagramLoadError("diagram description: cannot read " + path);
  }
  return loadDiagramFromJson(text, limits);
}
