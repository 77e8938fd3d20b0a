/*
 * Turns a JSON description into a diagram by driving DKDiagramBuilder. The text passes checks on
 * size, UTF-8, nesting and text length before it is parsed into a tree, which Loader then walks
 * graph by graph, going down into subsystems. Within a graph, blocks come first, because lines and
 * links find their ends by block name and port index. A path such as blocks[2].name travels along
 * with each node, so that an error can say where the fault lies. Faults in the description come
 * out as DKDiagramLoadError.
 */
#include "dravnik/dk_diagram_loader.h"

#include <Poco/Exception.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <set>
#include <sstream>

#include "../common/json_text_scan.h"
#include "../common/json_tree.h"
#include "../kf/utf8.h"
#include "dravnik/dk_diagram_builder.h"
#include "services/io/uout.h"

namespace {

using Node = dk_detail::JsonNode;
using Items = Node::Items;

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw DKDiagramLoadError("diagram description: " + where + ": " + what);
}

// An empty path stands for the top level and adds no dot: the key blocks gives blocks, index 2
// then gives blocks[2], and the key name gives blocks[2].name.
std::string at(const std::string& where, const std::string& key) {
  return where.empty() ? key : where + "." + key;
}

std::string at(const std::string& where, std::size_t index) {
  return where + "[" + std::to_string(index) + "]";
}

const Node& asObject(const Node& v, const std::string& where) {
  if (!v.isObject()) fail(where, "expected an object");
  return v;
}

const Items& asArray(const Node& v, const std::string& where) {
  if (!v.isArray()) fail(where, "expected an array");
  return v.items();
}

std::wstring asText(const Node& v, const std::string& where) {
  if (!v.isString()) fail(where, "expected a text");
  return services::io::fromUtf8(v.text());
}

std::int64_t asInteger(const Node& v, const std::string& where, std::int64_t low,
                       std::int64_t high) {
  // The boolean test keeps true and false from passing as 1 and 0, should the node type count them
  // as integers.
  if (!v.isInteger() || v.isBoolean()) fail(where, "expected an integer");
  const std::int64_t value = v.integer();
  if (value < low || value > high) {
    fail(where, "expected an integer from " + std::to_string(low) + " to " + std::to_string(high));
  }
  return value;
}

std::int32_t asInt32(const Node& v, const std::string& where) {
  return static_cast<std::int32_t>(asInteger(v, where, std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max()));
}

// The range check runs on 64 bits, so the whole unsigned range up to 4294967295 fits and the cast
// that follows loses nothing.
std::uint32_t asUint32(const Node& v, const std::string& where) {
  return static_cast<std::uint32_t>(
      asInteger(v, where, 0, std::numeric_limits<std::uint32_t>::max()));
}

// Rejects a misspelled key instead of ignoring it, which would leave a setting silently at its
// default. A new key must be added to the list at each call that should accept it.
void onlyKeys(const Node& object, const std::string& where,
              std::initializer_list<const char*> allowed) {
  for (const auto& [name, value] : object.members()) {
    bool known = false;
    for (const char* key : allowed) known = known || name == key;
    if (!known) fail(at(where, name), "unknown key");
  }
}

std::string narrow(const std::wstring& text) { return services::io::toUtf8(text); }

// Keys that are absent leave the defaults of dkCompiledPortAttributes in place. Unknown keys are
// not noticed here, so callers run onlyKeys first.
dkCompiledPortAttributes readAttributes(const Node& object, const std::string& where) {
  dkCompiledPortAttributes a;
  // Dereferences the result of find without a test, so it may be called only after has has
  // confirmed the key.
  const auto get = [&](const char* key) -> const Node& { return *object.find(key); };
  const auto has = [&](const char* key) { return object.has(key); };
  if (has("dataType")) a.dataTypeId = asInt32(get("dataType"), at(where, "dataType"));
  if (has("unit")) a.unitId = asInt32(get("unit"), at(where, "unit"));
  if (has("symDims")) a.symbolicDimsId = asInt32(get("symDims"), at(where, "symDims"));
  if (has("dims")) {
    const Node& dims = get("dims");
    const std::string dimsAt = at(where, "dims");
    // The dimensions come either as the word dynamic, which sets only the flag, or as a list with
    // at least one integer, which replaces the default dimensions. An empty list is an error.
    if (dims.isString()) {
      if (dims.text() != "dynamic") fail(dimsAt, "expected \"dynamic\"");
      a.dynamicDims = true;
    } else {
      const Items& values = asArray(dims, dimsAt);
      if (values.size() == 0) fail(dimsAt, "expected at least one dimension");
      a.dims.clear();
      for (std::size_t i = 0; i < values.size(); ++i) {
        a.dims.push_back(asInt32(values[i], at(dimsAt, i)));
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

// The keys that readAttributes understands. innerPorts spells out the same ones plus name, so a
// new attribute has to go into both lists.
constexpr std::initializer_list<const char*> kAttributeKeys = {
    "dataType", "unit",        "symDims",    "dims",     "flags",
    "busType",  "messageMode", "complexity", "dimsMode", "samplingMode"};

dkCompiledPortAttributes readPortEntry(const Node& v, const std::string& where) {
  const Node& object = asObject(v, where);
  onlyKeys(object, where, kAttributeKeys);
  return readAttributes(object, where);
}

// Walks the parsed tree and calls the builder for what it finds. The methods call each other in a
// circle, graph to block to subsystem and back to graph, once for each level of nesting. It checks
// names, kinds and indexes before calling the builder, since only the loader knows the path to put
// into the message.
class Loader {
 public:
  explicit Loader(DKDiagramBuilder& builder) : b_(builder) {}

  void diagram(const Node& root) {
    // The name is accepted here but not read: loadDiagramFromJson has already used it to create
    // the builder.
    onlyKeys(root, "", {"name", "flags", "blocks", "lines", "links"});
    if (const Node* flags = root.find("flags")) b_.setFlags(asUint32(*flags, "flags"));
    graph(b_.top(), root, "");
  }

 private:
  void graph(dkGraph* graph, const Node& object, const std::string& where) {
    if (const Node* blocksNode = object.find("blocks")) {
      const std::string blocksAt = at(where, "blocks");
      const Items& blocks = asArray(*blocksNode, blocksAt);
      for (std::size_t i = 0; i < blocks.size(); ++i) {
        block(graph, asObject(blocks[i], at(blocksAt, i)), at(blocksAt, i));
      }
    }
    // Lines and links must wait until the loop above has made the blocks and their ports, so a
    // line may name a block that stands anywhere in the list.
    if (const Node* list = object.find("lines")) lines(graph, *list, at(where, "lines"));
    if (const Node* list = object.find("links")) links(graph, *list, at(where, "links"));
  }

  void block(dkGraph* graph, const Node& object, const std::string& where) {
    const Node* nameNode = object.find("name");
    if (!nameNode) fail(where, "a block needs a \"name\"");
    const std::wstring name = asText(*nameNode, at(where, "name"));
    if (name.empty()) fail(at(where, "name"), "a block needs a name");
    const Node* typeNode = object.find("type");
    const std::int32_t type = typeNode ? asInt32(*typeNode, at(where, "type")) : DK_PLAIN_BLOCK;
    const Node* sidNode = object.find("sid");
    const std::wstring sid = sidNode ? asText(*sidNode, at(where, "sid")) : std::wstring();
    // Only a subsystem may carry inner ports, blocks, lines and links. On another type these keys
    // are reported as unknown rather than dropped.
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
    // For a subsystem these ports come on top of those made from inports and outports. Two inports
    // plus an inputs count of 1 give three input ports, and the third has no Inport block in the
    // port map.
    ports(made, object, "inputs", DK_INPUT_PORT, where);
    ports(made, object, "outputs", DK_OUTPUT_PORT, where);
    // Each of these kinds is read by special, which adds at most one such port to the block.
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

  DKBlock* subsystem(dkGraph* graph, const Node& object, const std::wstring& name,
                     const std::wstring& sid, const std::string& where) {
    std::vector<std::wstring> inports;
    std::vector<std::wstring> outports;
    std::vector<std::pair<bool, dkCompiledPortAttributes>> inAttributes;
    std::vector<std::pair<bool, dkCompiledPortAttributes>> outAttributes;
    innerPorts(object, "inports", where, inports, inAttributes);
    innerPorts(object, "outports", where, outports, outAttributes);
    // One set covers both lists because the Inport and Outport blocks end up in the same inner
    // graph; the same name in inports and outports is therefore a duplicate.
    std::set<std::wstring> seen;
    for (const auto* names : {&inports, &outports}) {
      for (const std::wstring& inner : *names) {
        if (!seen.insert(inner).second) {
          fail(where, "two blocks inside the subsystem are named " + narrow(inner));
        }
      }
    }
    DKBlock* made = b_.addSubsystem(graph, name, inports, outports, sid);
    // Entry i belongs to port i, since addSubsystem adds the ports in list order. This has to
    // happen before ports adds further ones, though those would only come after. Entries given as
    // a bare name have a false flag and leave their port untouched.
    for (std::size_t i = 0; i < inAttributes.size(); ++i) {
      if (inAttributes[i].first)
        made->getInputPort(i)->setCompiledAttributes(inAttributes[i].second);
    }
    for (std::size_t i = 0; i < outAttributes.size(); ++i) {
      if (outAttributes[i].first) {
        made->getOutputPort(i)->setCompiledAttributes(outAttributes[i].second);
      }
    }
    // The inner port blocks already exist at this point, so inner lines can refer to them by name
    // and an entry in blocks that reuses such a name is refused. The parameter named graph hides
    // the method, hence the explicit this.
    this->graph(made->getSubsystemGraph(), object, where);
    return made;
  }

  // Reads a list whose entries are either a bare name or an object with a name and attributes.
  // Both vectors grow by one for each entry, which lets the caller match them by index. An object
  // holding nothing but a name still gets a true flag, so its port receives default attributes.
  void innerPorts(const Node& object, const char* key, const std::string& where,
                  std::vector<std::wstring>& names,
                  std::vector<std::pair<bool, dkCompiledPortAttributes>>& attributes) {
    const Node* listNode = object.find(key);
    if (!listNode) return;
    const std::string listAt = at(where, key);
    const Items& list = asArray(*listNode, listAt);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Node& entry = list[i];
      const std::string entryAt = at(listAt, i);
      if (entry.isString()) {
        names.push_back(asText(entry, entryAt));
        attributes.emplace_back(false, dkCompiledPortAttributes{});
        continue;
      }
      const Node& port = asObject(entry, entryAt);
      onlyKeys(port, entryAt,
               {"name", "dataType", "unit", "symDims", "dims", "flags", "busType", "messageMode",
                "complexity", "dimsMode", "samplingMode"});
      const Node* portName = port.find("name");
      if (!portName) fail(entryAt, "an inner port block needs a \"name\"");
      names.push_back(asText(*portName, at(entryAt, "name")));
      attributes.emplace_back(true, readAttributes(port, entryAt));
    }
    // The callers pass in empty vectors, so index i in names is also the position in the
    // description that the error reports.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i].empty()) fail(at(listAt, i), "an inner port block needs a name");
    }
  }

  // Accepts two forms: a number makes that many ports without attributes, while an array makes one
  // port for each entry, with its attributes. An empty array adds none.
  void ports(DKBlock* block, const Node& object, const char* key, std::int32_t kind,
             const std::string& where) {
    const Node* found = object.find(key);
    if (!found) return;
    const std::string portsAt = at(where, key);
    if (!found->isArray()) {
      counted(block, object, key, kind, where);
      return;
    }
    const Items& list = found->items();
    for (std::size_t i = 0; i < list.size(); ++i) {
      const dkCompiledPortAttributes a = readPortEntry(list[i], at(portsAt, i));
      b_.addPort(block, kind)->setCompiledAttributes(a);
    }
  }

  void counted(DKBlock* block, const Node& object, const char* key, std::int32_t kind,
               const std::string& where) {
    const Node* found = object.find(key);
    if (!found) return;
    const auto n = asInteger(*found, at(where, key), 0, 1 << 16);
    // The sum runs over the whole description, nested subsystems included, and is tested before
    // any port of this count is made. Four counts of 65536 reach 262144 exactly and pass; one more
    // counted port fails. Ports listed one by one in an array are not added, as each takes up text
    // of its own.
    countedPorts_ += n;
    if (countedPorts_ > kMaxCountedPorts) {
      fail(at(where, key), "counts add up to more than " + std::to_string(kMaxCountedPorts) +
                               " ports in one description");
    }
    for (std::int64_t i = 0; i < n; ++i) b_.addPort(block, kind);
  }

  void special(DKBlock* block, const Node& object, const char* key, std::int32_t kind,
               const std::string& where) {
    const Node* found = object.find(key);
    if (!found) return;
    const Node& v = *found;
    const std::string specialAt = at(where, key);
    // True adds a bare port, and false is the same as leaving the key out. Anything else has to be
    // an object, whose attributes go to the new port.
    if (v.isBoolean()) {
      if (v.boolean()) b_.addPort(block, kind);
      return;
    }
    const dkCompiledPortAttributes a = readPortEntry(v, specialAt);
    b_.addPort(block, kind)->setCompiledAttributes(a);
  }

  // Searches only the given graph, so lines and links cannot reach into a subsystem or out of it
  // by name.
  DKBlock* namedBlock(dkGraph* graph, const Node& v, const std::string& where) {
    const std::wstring name = asText(v, where);
    DKBlock* block = graph->findBlock(name);
    if (block == nullptr) fail(where, "no block named " + narrow(name) + " in this graph");
    return block;
  }

  // Resolves a pair such as ["gain", 0]. The caller's flag decides whether the index counts among
  // the output or the input ports, so the special and connection ports cannot be the end of a
  // line.
  dkPort* portRef(dkGraph* graph, const Node& v, const std::string& where, bool output) {
    const Items& ref = asArray(v, where);
    if (ref.size() != 2) fail(where, "expected [block name, port index]");
    DKBlock* block = namedBlock(graph, ref[0], at(where, 0));
    const std::uint32_t index = asUint32(ref[1], at(where, 1));
    dkPort* port = output ? block->getOutputPort(index) : block->getInputPort(index);
    if (port == nullptr) {
      fail(at(where, 1), narrow(block->getName()) + " has no " + (output ? "output" : "input") +
                             " port " + std::to_string(index));
    }
    return port;
  }

  void lines(dkGraph* graph, const Node& v, const std::string& where) {
    const Items& list = asArray(v, where);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string lineAt = at(where, i);
      const Node& line = asObject(list[i], lineAt);
      onlyKeys(line, lineAt, {"src", "dst"});
      const Node* src = line.find("src");
      const Node* dst = line.find("dst");
      if (!src || !dst) fail(lineAt, "a line needs \"src\" and \"dst\"");
      // The source is looked up among outputs and the destination among inputs, both in this
      // graph, which is what connect demands of its two ends.
      dkPort* source = portRef(graph, *src, at(lineAt, "src"), true);
      dkPort* destination = portRef(graph, *dst, at(lineAt, "dst"), false);
      b_.connect(source, destination);
    }
  }

  // A plain text means the block itself, and a triple such as ["gain", "out", 0] means one of its
  // ports. The text form has to be tested first, because asArray rejects it.
  DKObject* linkTarget(dkGraph* graph, const Node& v, const std::string& where) {
    if (v.isString()) return namedBlock(graph, v, where);
    const Items& ref = asArray(v, where);
    if (ref.size() != 3)
      fail(where, "expected a block name or [block name, \"in\"|\"out\", index]");
    DKBlock* block = namedBlock(graph, ref[0], at(where, 0));
    const Node& direction = ref[1];
    const bool output = direction.isString() && direction.text() == "out";
    if (!output && !(direction.isString() && direction.text() == "in")) {
      fail(at(where, 1), "expected \"in\" or \"out\"");
    }
    const std::uint32_t index = asUint32(ref[2], at(where, 2));
    dkPort* port = output ? block->getOutputPort(index) : block->getInputPort(index);
    if (port == nullptr) fail(at(where, 2), narrow(block->getName()) + " has no such port");
    return port;
  }

  void links(dkGraph* graph, const Node& v, const std::string& where) {
    const Items& list = asArray(v, where);
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string linkAt = at(where, i);
      const Node& link = asObject(list[i], linkAt);
      onlyKeys(link, linkAt, {"block", "to"});
      const Node* blockNode = link.find("block");
      const Node* to = link.find("to");
      if (!blockNode || !to) fail(linkAt, "a link needs \"block\" and \"to\"");
      DKBlock* from = namedBlock(graph, *blockNode, at(linkAt, "block"));
      if (from->getBlockType() != DK_LINKING_BLOCK) {
        fail(at(linkAt, "block"), narrow(from->getName()) + " is not a block of type 56");
      }
      const Items& targets = asArray(*to, at(linkAt, "to"));
      // Targets are appended in the order of the description, and a second link entry for the same
      // block adds to its earlier targets.
      for (std::size_t t = 0; t < targets.size(); ++t) {
        b_.link(from, linkTarget(graph, targets[t], at(at(linkAt, "to"), t)));
      }
    }
  }

  // A count costs a few bytes of text but builds up to 65536 ports, so a
  // small description could otherwise ask for gigabytes of ports.
  static constexpr std::int64_t kMaxCountedPorts = 1 << 18;

  DKDiagramBuilder& b_;
  // Lives in the loader rather than in counted, so the limit holds for a whole description and not
  // for each key.
  std::int64_t countedPorts_ = 0;
};

// Goes from cheap checks to costly ones. The size is tested before the text is scanned, and the
// scan for depth and text length comes before the tree is built, so a text nested too deeply is
// refused without being handed to the parser.
Node parse(const std::string& text, const DKDiagramLoadLimits& limits) {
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
  Node parsed;
  // Translates the parser's own exception, so callers need to handle only DKDiagramLoadError for
  // malformed JSON.
  try {
    parsed = dk_detail::parseJsonTree(text);
  } catch (const Poco::Exception& e) {
    throw DKDiagramLoadError("diagram description: not valid JSON: " + e.displayText());
  }
  if (!parsed.isObject()) fail("(top level)", "expected an object");
  return parsed;
}

}  // namespace

std::unique_ptr<DKRootBD> loadDiagramFromJson(const std::string& utf8Description,
                                              const DKDiagramLoadLimits& limits) {
  const Node root = parse(utf8Description, limits);
  const Node* nameNode = root.find("name");
  if (!nameNode) fail("(top level)", "a diagram needs a \"name\"");
  const std::wstring name = asText(*nameNode, "name");
  if (name.empty()) fail("name", "a diagram needs a name");
  // The builder owns the diagram until finish. If loading throws, leaving this function destroys
  // the builder and the partly built diagram with it.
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
  // Opened at the end of the file so that tellg gives its size in bytes; binary mode keeps that
  // number equal to what read delivers.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw DKDiagramLoadError("diagram description: cannot read " + path);
  const std::streamoff size = in.tellg();
  if (size < 0) throw DKDiagramLoadError("diagram description: cannot read " + path);
  // parse tests the same limit again, but testing it here avoids allocating memory for a file that
  // is too long.
  if (static_cast<std::uint64_t>(size) > limits.maxInputBytes) {
    throw DKDiagramLoadError("diagram description: longer than " +
                             std::to_string(limits.maxInputBytes) + " bytes");
  }
  // Read straight into a text of the file's size: a string stream would
  // hold the text twice.
  std::string text(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  // A read that yields fewer bytes than the measured size sets the fail state, so a file that
  // shrinks in between is an error and not a text padded with zeros.
  if (!in.read(text.data(), size)) {
    throw DKDiagramLoadError("diagram description: cannot read " + path);
  }
  return loadDiagramFromJson(text, limits);
}
