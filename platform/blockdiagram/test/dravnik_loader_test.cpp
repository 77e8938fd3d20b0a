/*
 * Feeds JSON descriptions to the diagram loader and checks either the objects that come out or the
 * error that refuses them. One large description exercises the accepted forms of ports, lines and
 * links, and two tests go through files. A parameterised suite pairs malformed descriptions with
 * the full text of their DKDiagramLoadError, so rewording a message in the loader means changing
 * it here as well. The last test checks that a load which fails part way leaves no live handles.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "dravnik/dk_diagram_loader.h"
#include "dravnik/dk_graph.h"

namespace {

const char* const kDiagram = R"({
  "name": "plant",
  "flags": 4,
  "blocks": [
    {"name": "Ctrl", "type": 131, "sid": "plant:1",
     "inports": ["Setpoint", {"name": "Meas", "dataType": 1, "dims": [2, 3]}],
     "outports": ["u"],
     "enable": true,
     "blocks": [{"name": "K", "inputs": 1, "outputs": 1}],
     "lines": [{"src": ["Setpoint", 0], "dst": ["K", 0]}, {"src": ["K", 0], "dst": ["u", 0]}]},
    {"name": "Gain\u00e9", "inputs": [{"busType": 2, "messageMode": 1, "flags": 1}],
     "outputs": [{"dims": "dynamic", "complexity": 1, "dimsMode": 1, "samplingMode": 1,
                  "unit": 7, "symDims": -1}],
     "state": {"dataType": 4}, "lconn": 2, "rconn": 1},
    {"name": "From", "type": 56, "outputs": 1},
    {"name": "Goto", "inputs": 1}
  ],
  "lines": [
    {"src": ["Ctrl", 0], "dst": ["Gain\u00e9", 0]},
    {"src": ["From", 0], "dst": ["Ctrl", 1]}
  ],
  "links": [{"block": "From", "to": ["Goto", ["Goto", "in", 0]]}]
})";

TEST(LoaderTest, BuildsBlocksPortsLinesAndLinks) {
  std::unique_ptr<DKRootBD> bd = loadDiagramFromJson(kDiagram);
  ASSERT_NE(bd, nullptr);
  EXPECT_EQ(bd->getName(), L"plant");
  // Follows from "flags": 4 in the description.
  EXPECT_TRUE(bd->hasComponentInterfaces());
  const dkGraph* top = bd->getTopGraph();
  ASSERT_EQ(top->getBlocks().size(), 4u);

  DKBlock* ctrl = top->findBlock(L"Ctrl");
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->getBlockType(), DK_SUBSYSTEM_BLOCK);
  EXPECT_EQ(ctrl->getSID(), L"plant:1");
  EXPECT_EQ(ctrl->getGrNumDataInputPorts(), 2u);
  EXPECT_NE(ctrl->getGrEnablePort(), nullptr);
  const dkGraph* inner = ctrl->getSubsystemGraph();
  EXPECT_EQ(inner->getPortMap().getInportBlock(1)->getName(), L"Meas");
  EXPECT_EQ(inner->getPortMap().getOutportBlock(0)->getName(), L"u");
  // The attributes written with the inport "Meas" end up on the outer port of the same index.
  EXPECT_EQ(ctrl->getInputPort(1)->getCompiledDataTypeId(), 1);
  EXPECT_EQ(ctrl->getInputPort(1)->getCompiledDims(), (std::vector<std::int32_t>{2, 3}));
  ASSERT_EQ(inner->getLines().size(), 2u);
  // The line from "K" to "u" ends on the input of the outport block inside the subsystem, not on a
  // port of Ctrl.
  EXPECT_EQ(inner->getLines()[1].second, inner->getPortMap().getOutportBlock(0)->getInputPort(0));

  DKBlock* gain = top->findBlock(L"Gain\u00e9");
  ASSERT_NE(gain, nullptr);
  EXPECT_EQ(gain->getInputPort(0)->getBusType(), 2);
  EXPECT_EQ(gain->getInputPort(0)->getMessageMode(), 1);
  // Masked because the bus type and the message mode given beside "flags" are stored in the same
  // word.
  EXPECT_EQ(gain->getInputPort(0)->getFlags() & 1u, 1u);
  const dkCompiledPortAttributes& out = gain->getOutputPort(0)->getCompiledAttributes();
  // The text "dynamic" in place of a list of sizes sets this flag.
  EXPECT_TRUE(out.dynamicDims);
  EXPECT_EQ(out.complexity, DK_COMPLEXITY_COMPLEX);
  EXPECT_EQ(out.dimensionsMode, DIMENSIONS_MODE_VARIABLE);
  EXPECT_EQ(out.samplingMode, DK_SAMPLING_MODE_FRAME_BASED);
  EXPECT_EQ(out.unitId, 7);
  EXPECT_EQ(out.symbolicDimsId, -1);
  ASSERT_NE(gain->getGrStatePort(), nullptr);
  EXPECT_EQ(gain->getGrStatePort()->getCompiledDataTypeId(), 4);
  EXPECT_EQ(gain->getGrNumLeftConnectionPorts(), 2u);
  EXPECT_EQ(gain->getGrNumRightConnectionPorts(), 1u);

  ASSERT_EQ(top->getLines().size(), 2u);
  // Lines keep the order of the description, so the one from Ctrl comes first.
  EXPECT_EQ(top->getLines()[0], dkLine(ctrl->getOutputPort(0), gain->getInputPort(0)));
  DKBlock* from = top->findBlock(L"From");
  DKBlock* go = top->findBlock(L"Goto");
  // In "to", a plain name stands for the block and ["Goto", "in", 0] for its input port 0.
  EXPECT_EQ(from->getLinkedObjects(), (std::vector<DKObject*>{go, go->getInputPort(0)}));
}

TEST(LoaderTest, LoadsFromAFile) {
  const std::string path = ::testing::TempDir() + "dravnik_loader_test.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded.
  std::ofstream(path) << R"({"name": "f", "blocks": [{"name": "A"}]})";
  std::unique_ptr<DKRootBD> bd = loadDiagramFromFile(path);
  EXPECT_EQ(bd->getTopGraph()->getBlocks().size(), 1u);
  std::remove(path.c_str());
  // A file that cannot be opened is reported with the same exception type as a bad description.
  EXPECT_THROW(loadDiagramFromFile(path), DKDiagramLoadError);
}

TEST(LoaderTest, LoadsTheExampleDiagram) {
  std::string path = __FILE__;
  // The data directory is found from the path this source was compiled under, so the source tree
  // must be reachable under that path when the test runs. The counts below have to be kept in step
  // with the example file.
  path = path.substr(0, path.find_last_of('/')) + "/data/dravnik_example_diagram.json";
  std::unique_ptr<DKRootBD> bd = loadDiagramFromFile(path);
  const dkGraph* top = bd->getTopGraph();
  EXPECT_EQ(top->getBlocks().size(), 6u);
  EXPECT_EQ(top->getLines().size(), 5u);
  const DKBlock* controller = top->findBlock(L"Controller");
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->getSubsystemGraph()->getLines().size(), 4u);
  EXPECT_EQ(controller->getOutputPort(0)->getCompiledDataTypeId(), 1);
  EXPECT_EQ(top->findBlock(L"SpeedFrom")->getLinkedObjects().size(), 1u);
}

// One refused description and the exact text expected from what(). That text names the place of
// the fault by keys and zero-based positions, so lines[0].dst[0] is the block name in the first
// line's destination and lines[0].src[1] the port index in its source.
struct Malformed {
  const char* json;
  const char* message;
};

class MalformedTest : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedTest, IsRefusedWithAClearMessage) {
  try {
    loadDiagramFromJson(GetParam().json);
    // Reached only when the load did not throw. An exception of another type is not caught here
    // and fails the test through GoogleTest.
    FAIL() << "accepted " << GetParam().json;
  } catch (const DKDiagramLoadError& e) {
    // Compares the characters; EXPECT_EQ would compare the two pointers.
    EXPECT_STREQ(e.what(), GetParam().message);
  }
}

// Block counts run up to 65536 per kind, but a whole description may ask for at most 262144 ports.
// In that case block A uses 4 * 65536 = 262144, exactly the limit, and is accepted, so the single
// port of B is what gets refused. A missing name and an empty one have separate messages.
// "inports" is an unknown key on a block that is not of type 131, and the source of a link must be
// of type 56.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, MalformedTest,
    ::testing::Values(
        Malformed{"[1]", "diagram description: (top level): expected an object"},
        Malformed{"{}", "diagram description: (top level): a diagram needs a \"name\""},
        Malformed{R"({"name": 3})", "diagram description: name: expected a text"},
        Malformed{R"({"name": "d", "colour": 1})", "diagram description: colour: unknown key"},
        Malformed{R"({"name": "d", "blocks": {}})",
                  "diagram description: blocks: expected an array"},
        Malformed{R"({"name": "d", "blocks": [{"type": 1}]})",
                  "diagram description: blocks[0]: a block needs a \"name\""},
        Malformed{R"({"name": "d", "blocks": [{"name": ""}]})",
                  "diagram description: blocks[0].name: a block needs a name"},
        Malformed{R"({"name": "d", "blocks": [{"name": "A"}, {"name": "A"}]})",
                  "diagram description: blocks[1].name: the graph already has a block named A"},
        Malformed{R"({"name": "d", "blocks": [{"name": "A", "inports": ["x"]}]})",
                  "diagram description: blocks[0].inports: unknown key"},
        Malformed{R"({"name": "d", "blocks": [{"name": "A", "inputs": -1}]})",
                  "diagram description: blocks[0].inputs: expected an integer from 0 to 65536"},
        Malformed{R"({"name": "d", "blocks": [{"name": "A", "inputs": 65536, "outputs": 65536,
                                            "lconn": 65536, "rconn": 65536},
                                           {"name": "B", "lconn": 1}]})",
                  "diagram description: blocks[1].lconn: counts add up to more than 262144 ports "
                  "in one description"},
        Malformed{R"({"name": "d", "blocks": [{"name": "A", "inputs": [{"dims": []}]}]})",
                  "diagram description: blocks[0].inputs[0].dims: expected at least one dimension"},
        Malformed{R"({"name": "d", "blocks": [{"name": "A", "outputs": [{"busType": 4}]}]})",
                  "diagram description: blocks[0].outputs[0].busType: expected an integer from 0 "
                  "to 3"},
        Malformed{R"({"name": "d", "blocks": [{"name": "A", "outputs": [{"dataType": 1.5}]}]})",
                  "diagram description: blocks[0].outputs[0].dataType: expected an integer"},
        Malformed{R"({"name": "d", "blocks": [{"name": "S", "type": 131, "inports": ["x", "x"]}]})",
                  "diagram description: blocks[0]: two blocks inside the subsystem are named x"},
        Malformed{R"({"name": "d", "blocks": [{"name": "A", "outputs": 1}],
                      "lines": [{"src": ["A", 0], "dst": ["B", 0]}]})",
                  "diagram description: lines[0].dst[0]: no block named B in this graph"},
        Malformed{R"({"name": "d", "blocks": [{"name": "A", "outputs": 1}],
                      "lines": [{"src": ["A", 1], "dst": ["A", 0]}]})",
                  "diagram description: lines[0].src[1]: A has no output port 1"},
        Malformed{R"({"name": "d", "lines": [{"src": ["A", 0]}]})",
                  "diagram description: lines[0]: a line needs \"src\" and \"dst\""},
        Malformed{R"({"name": "d", "blocks": [{"name": "A"}],
                      "links": [{"block": "A", "to": []}]})",
                  "diagram description: links[0].block: A is not a block of type 56"},
        Malformed{R"({"name": "d", "blocks": [{"name": "L", "type": 56}],
                      "links": [{"block": "L", "to": [["L", "side", 0]]}]})",
                  "diagram description: links[0].to[0][1]: expected \"in\" or \"out\""},
        Malformed{R"({"name": "d", "blocks": [{"name": "S", "type": 131, "blocks": [{"name": "A"}],
                      "lines": [{"src": ["A", 0], "dst": ["A", 0]}]}]})",
                  "diagram description: blocks[0].lines[0].src[1]: A has no output port 0"}));

TEST(LoaderTest, RefusesInvalidJsonNamingTheParser) {
  try {
    loadDiagramFromJson("{\"name\": ");
    FAIL();
  } catch (const DKDiagramLoadError& e) {
    // Only the beginning is compared, because the rest is the JSON parser's own wording.
    EXPECT_EQ(std::string(e.what()).rfind("diagram description: not valid JSON: ", 0), 0u)
        << e.what();
  }
}

TEST(LoaderTest, FailedLoadLeavesNoObjectBehind) {
  // The probe diagram is gone at the end of this statement; its handle only marks where the
  // numbering stands before the load.
  const double before = DKRootBD(L"probe").getHandle();
  // Block A and its output are valid, and the load fails on the unknown name Z, so there can be
  // objects to clean up by then.
  EXPECT_THROW(loadDiagramFromJson(R"({"name": "d", "blocks": [{"name": "A", "outputs": 1}],
                                       "lines": [{"src": ["A", 0], "dst": ["Z", 0]}]})"),
               DKDiagramLoadError);
  using DKGraphicalClasses::DKBlockDiagramAPI::Utility;
  // Handles are handed out in order; none of those the failed load used is live.
  for (double h = before + 1; h < before + 10; h += 1) {
    EXPECT_EQ(Utility::Handle2DravnikObject(h), nullptr);
  }
}

}  // namespace
