/*
 * Checks the JSON text form of a model in both directions. The helpers build model texts from
 * element fragments and serialize models into strings; the tests then parse, compare structure and
 * attributes, and write again. Elements refer to each other by numeric ids local to the text, and
 * ownership is given by the owner's feature. The table of bad texts runs through one test body,
 * which also checks that a failed parse leaves the parser's earlier model as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "dk/sysarchModel/sysarch_model.h"
#include "kf/zero/io/json_parser.h"
#include "kf/zero/io/json_serializer.h"

namespace {

using namespace dk::sysarchModel;
using kf::zero::Model;
using kf::zero::nilUuid;
using kf::zero::io::JSONParser;
using kf::zero::io::JSONSerializer;
using kf::zero::io::SerializationOutput;

// Takes the element objects already separated by commas, with no comma after the last.
std::string wrap(const std::string& elements) {
  return R"({"format":"kf.zero.model","version":1,"elements":[)" + elements + "]}";
}

const std::string kGraphWithBlock = wrap(
    R"({"id":1,"class":"dk.sysarchModel.arch.BlockConnectorGraph","name":"g","OwnedBlocks":[2]},)"
    R"({"id":2,"class":"dk.sysarchModel.arch.Block","name":"b"})");

std::string serialize(const Model& model, bool pretty = false) {
  std::string text;
  JSONSerializer serializer;
  serializer.setPrettyPrint(pretty);
  serializer.serialize(model, SerializationOutput::forUTF8String(text));
  return text;
}

TEST(JsonTest, ReadsOwnershipNamesAndAttributes) {
  JSONParser parser;
  parser.parseString(wrap(
      R"({"id":7,"class":"dk.sysarchModel.arch.BlockConnectorGraph","name":"g\u00e9","OwnedBlocks":[9]},)"
      R"({"id":9,"class":"dk.sysarchModel.arch.Block","name":"\u6f22","OwnedPorts":[3]},)"
      R"({"id":3,"class":"dk.sysarchModel.arch.AtomicPort","name":"p","Action":1})"));
  auto model = parser.getModel();
  auto tops = model->getTopLevelElements();
  // Only the graph is at the top: the block and the port are owned, directly or through the block.
  ASSERT_EQ(tops.size(), 1u);
  auto graph = arch::BlockConnectorGraph(tops[0]);
  EXPECT_EQ(graph->getName(), L"g\u00e9");
  auto block = graph->getOwnedBlocks().find(L"\u6f22");
  ASSERT_FALSE(block.isNull());
  auto port = arch::AtomicPort(*block->getOwnedPorts().begin());
  EXPECT_EQ(port->getAction(), arch::PortAction::Provided);
  EXPECT_EQ(port->getBlock(), block);
}

TEST(JsonTest, RoundTripKeepsStructureAndRemapsUuids) {
  auto model = Model::create(nilUuid());
  auto si = arch::SignalInterface::create(model, nilUuid());
  auto d = design::Descriptor::create(model, nilUuid());
  d->setDims(L"[2,3]");
  d->setBusType(BUS_TYPE_NONVIRTUAL);
  auto dt = design::DataType::create(model, nilUuid());
  // 0xFFFFFFFF checks that a word using all 32 bits survives the text form.
  dt->setChecksum({1u, 2u, 0xFFFFFFFFu, 4u});
  d->setDataType(dt);
  auto e = arch::SignalElement::create(model, nilUuid());
  e->setName(L"\U0001F600 elem");
  e->setDescriptor(d);
  si->getElements().add(e);

  const std::string first = serialize(model, true);
  JSONParser parser;
  parser.setShouldRemapUuids(true);
  parser.parseString(first);
  auto copy = parser.getModel();
  ASSERT_NE(copy, model);
  auto tops = copy->getTopLevelElements();
  // The signal interface, the descriptor and the data type are at the top, in order of creation;
  // the signal element is missing here because the interface owns it.
  ASSERT_EQ(tops.size(), 3u);
  auto si2 = arch::SignalInterface(tops[0]);
  auto d2 = design::Descriptor(tops[1]);
  auto e2 = si2->getElements().at(0);
  EXPECT_EQ(e2->getName(), L"\U0001F600 elem");
  EXPECT_EQ(e2->getDescriptor(), d2);
  EXPECT_EQ(d2->getDims(), L"[2,3]");
  EXPECT_EQ(d2->getBusType(), BUS_TYPE_NONVIRTUAL);
  EXPECT_EQ(d2->getDataType()->getChecksum(), (Checksum{1u, 2u, 0xFFFFFFFFu, 4u}));
  // The originals all had the nil uuid, so remapping must give each element a new one of its own,
  // not turn equal uuids into equal uuids.
  EXPECT_NE(e2->getUuid(), nilUuid());
  EXPECT_NE(e2->getUuid(), d2->getUuid());

  JSONParser keeping;
  keeping.parseString(first);
  EXPECT_EQ(keeping.getModel()->getTopLevelElements()[0]->getUuid(), nilUuid());
  // Without remapping the uuids stay as written, so serializing again must give the same text,
  // provided the same pretty setting is used.
  EXPECT_EQ(serialize(keeping.getModel(), true), first);
}

TEST(JsonTest, WriterRefusesLinksOutOfTheModel) {
  auto model = Model::create(nilUuid());
  auto elsewhere = Model::create(nilUuid());
  auto e = arch::SignalElement::create(model, nilUuid());
  e->setDescriptor(design::Descriptor::create(elsewhere, nilUuid()));
  std::string text = "unchanged";
  EXPECT_THROW(JSONSerializer().serialize(model, SerializationOutput::forUTF8String(text)),
               kf::zero::Exception);
  // The refusal must come before anything is written to the output string.
  EXPECT_EQ(text, "unchanged");
}

// Builds a chain in which element i owns element i + 1 and the last owns nothing: nested(2) gives
// id 1 owning [2] and id 2 owning []. The elements stand side by side in the list, so the JSON
// nesting stays flat however deep the ownership goes.
std::string nested(int depth) {
  std::string chain;
  for (int i = 1; i <= depth; ++i) {
    if (i > 1) chain += ",";
    chain += R"({"id":)" + std::to_string(i) +
             R"(,"class":"dk.sysarchModel.design.DataStoreCatalog","OwnedDataStores":[)" +
             (i < depth ? std::to_string(i + 1) : "") + "]}";
  }
  return wrap(chain);
}

struct BadText {
  // Becomes part of the test name, so it has to be unique in the table and made of letters, digits
  // or underscores.
  std::string label;
  std::string text;
  std::string message;  // exact, or a prefix when ending in '*'
};

class JsonRejectTest : public ::testing::TestWithParam<BadText> {};

TEST_P(JsonRejectTest, RefusesAndKeepsThePreviousModel) {
  JSONParser parser;
  // A good parse comes first, so that there is a model to lose.
  parser.parseString(kGraphWithBlock);
  auto before = parser.getModel();
  const auto count = before->getElementCount();
  const std::string text = serialize(before);
  // Stays empty if nothing is thrown, which then fails the comparison below, as no entry of the
  // table expects an empty message.
  std::string message;
  try {
    parser.parseString(GetParam().text);
  } catch (const kf::zero::Exception& e) {
    message = e.what();
  }
  const std::string& expected = GetParam().message;
  if (!expected.empty() && expected.back() == '*') {
    // Both sides are cut to the length without the star: "malformed model text: *" accepts
    // whatever detail follows the colon and space.
    EXPECT_EQ(message.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
  } else {
    EXPECT_EQ(message, expected);
  }
  // The same handle alone would not show that the model was left half changed, hence the element
  // count and the text as well.
  EXPECT_EQ(parser.getModel(), before);
  EXPECT_EQ(before->getElementCount(), count);
  EXPECT_EQ(serialize(before), text);
}

// Each entry breaks one rule and names the message for it. In Cycle, element 1 owns 2 and 2 owns
// 1, so neither could be a top-level element. DeepJson is also bad syntax, but the depth limit has
// to be reported first. DeepOwnership has 600 elements against a limit of 512. DerivedFeature
// shows that the parent cannot be given from the child's side. InvalidUtf8 needs an ordinary
// literal, since \xff must become a single byte and a raw string would keep the backslash.
INSTANTIATE_TEST_SUITE_P(
    Table, JsonRejectTest,
    ::testing::Values(
        BadText{"UnknownClass", wrap(R"({"id":1,"class":"dk.sysarchModel.arch.Nope"})"),
                "unknown element class \"dk.sysarchModel.arch.Nope\""},
        BadText{"ModelAsElement", wrap(R"({"id":1,"class":"kf.zero.Model"})"),
                "unknown element class \"kf.zero.Model\""},
        BadText{
            "Dangling",
            wrap(
                R"({"id":1,"class":"dk.sysarchModel.arch.BlockConnectorGraph","OwnedBlocks":[3]})"),
            "reference to unknown element id 3"},
        BadText{"DanglingLink",
                wrap(R"({"id":1,"class":"dk.sysarchModel.arch.SignalConn","Src":42})"),
                "reference to unknown element id 42"},
        BadText{
            "Cycle",
            wrap(R"({"id":1,"class":"dk.sysarchModel.arch.BlockConnectorGraph","OwnedBlocks":[2]},)"
                 R"({"id":2,"class":"dk.sysarchModel.arch.CompositeComponent","SubGraph":1})"),
            "ownership cycle through element id 1"},
        BadText{
            "OwnsItself",
            wrap(
                R"({"id":5,"class":"dk.sysarchModel.design.DataStoreCatalog","OwnedDataStores":[5]})"),
            "ownership cycle through element id 5"},
        BadText{
            "OwnedTwice",
            wrap(R"({"id":1,"class":"dk.sysarchModel.arch.BlockConnectorGraph","OwnedBlocks":[3]},)"
                 R"({"id":2,"class":"dk.sysarchModel.arch.BlockConnectorGraph","OwnedBlocks":[3]},)"
                 R"({"id":3,"class":"dk.sysarchModel.arch.Block"})"),
            "element id 3 is owned twice"},
        BadText{
            "DuplicateId",
            wrap(
                R"({"id":1,"class":"dk.sysarchModel.arch.Block"},{"id":1,"class":"dk.sysarchModel.arch.Block"})"),
            "element id 1 appears twice"},
        BadText{"DeepJson", std::string(100000, '['), "JSON text nests deeper than 64 levels"},
        BadText{"DeepOwnership", nested(600), "ownership nests deeper than 512 levels"},
        BadText{"InvalidUtf8",
                wrap("{\"id\":1,\"class\":\"dk.sysarchModel.arch.Block\",\"name\":\"\xff\"}"),
                "model text is not valid UTF-8"},
        BadText{"Surrogate",
                wrap(R"({"id":1,"class":"dk.sysarchModel.arch.Block","name":"\ud800"})"),
                "malformed model text: *"},
        BadText{"Syntax", R"({"format":"kf.zero.model",)", "malformed model text: *"},
        BadText{"NotAnObject", "[1,2]", "model text must be a JSON object"},
        BadText{"WrongFormat", R"({"format":"other","version":1,"elements":[]})",
                "unknown model text format"},
        BadText{"UnknownFeature",
                wrap(R"({"id":1,"class":"dk.sysarchModel.arch.Block","Bogus":1})"),
                "unknown feature \"Bogus\" of class dk.sysarchModel.arch.Block"},
        BadText{"DerivedFeature",
                wrap(R"({"id":1,"class":"dk.sysarchModel.arch.Block","ParentGraph":null})"),
                "unknown feature \"ParentGraph\" of class dk.sysarchModel.arch.Block"},
        BadText{"WrongAttributeKind",
                wrap(R"({"id":1,"class":"dk.sysarchModel.arch.AtomicPort","Action":"one"})"),
                "attribute Action must be an integer"},
        BadText{"AttributeOutOfRange",
                wrap(R"({"id":1,"class":"dk.sysarchModel.arch.AtomicPort","Action":99999999999})"),
                "attribute Action is out of range"},
        BadText{"WrongLinkClass",
                wrap(R"({"id":1,"class":"dk.sysarchModel.arch.AtomicPort","Type":2},)"
                     R"({"id":2,"class":"dk.sysarchModel.arch.Block"})"),
                "feature Type cannot refer to an element of class dk.sysarchModel.arch.Block"},
        BadText{
            "WrongMemberClass",
            wrap(R"({"id":1,"class":"dk.sysarchModel.arch.BlockConnectorGraph","OwnedBlocks":[2]},)"
                 R"({"id":2,"class":"dk.sysarchModel.arch.SignalConn"})"),
            "element of class dk.sysarchModel.arch.SignalConn cannot be added to a collection "
            "of dk.sysarchModel.arch.Block"}),
    [](const auto& info) { return info.param.label; });

TEST(JsonTest, UnreadableFileIsAnError) {
  JSONParser parser;
  EXPECT_THROW(parser.parseFile("/nonexistent/model.json"), kf::zero::Exception);
  // With no earlier model to keep, the handle stays empty.
  EXPECT_TRUE(parser.getModel().isNull());
}

}  // namespace
