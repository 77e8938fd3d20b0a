/*
 * Checks that an architecture written to JSON and parsed back keeps its structure, and that a
 * failed parse leaves the parser's earlier model untouched. Structures are compared as text: the
 * ownership tree is numbered and links are written as positions, so the comparison does not depend
 * on uuids, which the parser is told to replace. The round trip runs from Architecture through
 * serializer, string and parser to a model whose top-level elements are searched for the system
 * model. The damage test alters copies of one serialized text and feeds them to a parser that
 * already holds a good model.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dk/sysarch/architecture.h"
#include "kf/zero/collection_base.h"
#include "kf/zero/io/json_parser.h"
#include "kf/zero/io/json_serializer.h"

namespace {

using namespace dk::sysarchModel;
using dk::sysarch::Architecture;
using kf::zero::ElementImpl;
using kf::zero::Model;
using kf::zero::nilUuid;

// A text of the whole ownership tree below `root`: classes, names, attribute
// values and, for links and collections, the position of the target in the
// tree. Two trees give the same text when their structures agree.
class Dump {
 public:
  // Numbering must finish before anything is described, because a link may point to an element
  // that comes later in the tree and needs its position by then.
  explicit Dump(ElementImpl* root) {
    number(root);
    for (auto* e : order_) describe(*e);
  }
  std::string text() const { return out_.str(); }

 private:
  // Numbers in pre-order: the root is 0, its first child 1, then that child's descendants, then
  // the next sibling. The order of owned elements therefore affects the text.
  void number(ElementImpl* e) {
    index_[e] = order_.size();
    order_.push_back(e);
    for (auto* child : e->getOwnedElements()) number(child);
  }

  // A null target gives "-". A target that is not in the tree gives "outside", whichever element
  // it is, so two links leaving their trees compare as equal.
  std::string ref(const ElementImpl* e) const {
    if (!e) return "-";
    auto it = index_.find(e);
    return it == index_.end() ? "outside" : std::to_string(it->second);
  }

  void describe(ElementImpl& e) {
    out_ << index_[&e] << " " << e.getMetaClass().getOcosQualifiedName() << " '"
         << std::string(e.getName().begin(), e.getName().end()) << "'";
    for (const auto* f : e.getMetaClass().getAllFeatures()) {
      using Kind = kf::zero::meta::Feature::Kind;
      out_ << " " << f->name << "=";
      switch (f->kind) {
        case Kind::Attribute: {
          auto v = f->getAttribute(e);
          // An attribute holding neither of these two types leaves only its name and the equals
          // sign.
          if (auto* i = std::get_if<std::int64_t>(&v)) out_ << *i;
          // Each wide character is narrowed to one char, which is enough for the ASCII names and
          // values used here.
          if (auto* s = std::get_if<std::wstring>(&v)) out_ << std::string(s->begin(), s->end());
          break;
        }
        case Kind::Link:
        case Kind::Containment:
          out_ << ref(f->getElement(e));
          break;
        case Kind::Collection: {
          std::vector<ElementImpl*> members;
          f->collection(e).collectElements(members);
          for (auto* m : members) out_ << ref(m) << ",";
          break;
        }
        // Container links add no target to the text; ownership already shows in the numbering and
        // the containments.
        case Kind::ContainerLink:
          break;
      }
    }
    out_ << "\n";
  }

  std::vector<ElementImpl*> order_;
  std::unordered_map<const ElementImpl*, std::size_t> index_;
  std::ostringstream out_;
};

// Returns an empty handle when there is no system model at the top level, and the last one when
// there are several.
arch::SystemModel findSystemModel(const Model& model) {
  arch::SystemModel found;
  for (const auto& e : model->getTopLevelElements()) {
    if (e->isA(arch::SystemModel::metaClass())) found = arch::SystemModel(e);
  }
  return found;
}

TEST(ArchitectureJsonTest, RoundTripWithRemappedUuidsKeepsTheStructure) {
  Architecture architecture(Model::create(nilUuid()));
  auto a = architecture.addComponent(L"A");
  auto b = architecture.addComponent(L"B", {L"x"});
  auto y = architecture.addPort(a, L"y", arch::PortAction(1));
  auto u = architecture.addPort(b, L"u", arch::PortAction(0));
  // The name "u" is taken on b, so this port becomes "u1" and stays unconnected.
  architecture.addPort(b, L"u", arch::PortAction(0));
  architecture.connectPorts(y, u, L"sig");
  // Created by hand because addComponent places blocks in the root graph only. It puts a block, a
  // port and a connection one level deeper, with the connection's target back in the root graph.
  auto nested = arch::Block::create(architecture.getModel(), nilUuid());
  nested->setName(L"inner");
  nested->setParentGraph(arch::CompositeComponent(a)->getSubGraph());
  architecture.connectPorts(architecture.addBlockPort(nested, L"n"), u, L"down");

  std::string text;
  kf::zero::io::JSONSerializer serializer;
  serializer.setPrettyPrint(true);
  serializer.serialize(architecture.getModel(),
                       kf::zero::io::SerializationOutput::forUTF8String(text));

  kf::zero::io::JSONParser parser(arch::SystemModel::metaClass());
  // Components built by Architecture carry the nil uuid, so distinct uuids in the loaded tree,
  // checked below, have to come from the remapping.
  parser.setShouldRemapUuids(true);
  parser.parseString(text);
  auto loaded = parser.getModel();
  ASSERT_FALSE(loaded.isNull());
  auto systemModel = findSystemModel(loaded);
  ASSERT_FALSE(systemModel.isNull());
  EXPECT_EQ(Dump(systemModel.get()).text(), Dump(architecture.getSystemModel().get()).text());

  std::set<std::string> uuids;
  std::size_t count = 0;
  // Walks the tree with an explicit stack. The set drops duplicates while count does not, so five
  // elements with one shared uuid would give 4 against 5.
  std::vector<ElementImpl*> stack{systemModel.get()};
  while (!stack.empty()) {
    auto* e = stack.back();
    stack.pop_back();
    ++count;
    EXPECT_NE(e->getUuid(), nilUuid());
    uuids.insert(std::string(e->getUuid().begin(), e->getUuid().end()));
    for (auto* c : e->getOwnedElements()) stack.push_back(c);
  }
  EXPECT_EQ(uuids.size(), count);

  // The loaded system model works with an Architecture like a built one.
  Architecture adopting(Model::create(nilUuid()));
  adopting.setSystemModel(systemModel);
  // The loaded root graph already holds "A" and "B", so the new component gets the first free
  // suffix.
  EXPECT_EQ(adopting.addComponent(L"A")->getName(), L"A1");
}

// Damaged copies of a built architecture's text are refused as a whole: the
// parser throws and keeps the model of its last successful parse.
TEST(ArchitectureJsonTest, DamagedTextIsRefusedAndThePreviousModelKept) {
  Architecture architecture(Model::create(nilUuid()));
  auto a = architecture.addComponent(L"A");
  auto b = architecture.addComponent(L"B");
  // The connection is needed so that the text contains the SignalConn class name that one of the
  // damaged cases replaces.
  architecture.connectPorts(architecture.addPort(a, L"y", arch::PortAction(1)),
                            architecture.addPort(b, L"u", arch::PortAction(0)), L"sig");
  std::string text;
  kf::zero::io::JSONSerializer().serialize(architecture.getModel(),
                                           kf::zero::io::SerializationOutput::forUTF8String(text));

  // Changes the first occurrence only and leaves text itself as it was. If the search string is
  // missing, the expectation fails here instead of leaving an undamaged copy to confuse the later
  // check.
  auto replaced = [&text](const std::string& from, const std::string& to) {
    std::string damaged = text;
    const auto at = damaged.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) damaged.replace(at, from.size(), to);
    return damaged;
  };
  const std::vector<std::pair<const char*, std::string>> damaged = {
      {"empty", ""},
      {"truncated", text.substr(0, text.size() / 2)},
      {"not an object", "[" + text + "]"},
      {"unknown class", replaced("dk.sysarchModel.arch.SignalConn", "dk.sysarchModel.arch.Wire")},
      {"unknown format", replaced("kf.zero.model", "kf.zero.other")},
  };

  kf::zero::io::JSONParser parser(arch::SystemModel::metaClass());
  parser.setShouldRemapUuids(true);
  // A successful parse has to come first, so that there is a model for the failing ones to keep.
  parser.parseString(text);
  const Model before = parser.getModel();
  ASSERT_FALSE(before.isNull());
  const auto count = before->getElementCount();
  // One parser serves all the cases, so each later case also runs after a failed parse.
  for (const auto& [label, bad] : damaged) {
    SCOPED_TRACE(label);
    EXPECT_THROW(parser.parseString(bad), kf::zero::Exception);
    EXPECT_EQ(parser.getModel(), before);
  }
  // The same handle could still refer to a model that gained or lost elements, so the size is
  // compared too.
  EXPECT_EQ(before->getElementCount(), count);
}

}  // namespace
