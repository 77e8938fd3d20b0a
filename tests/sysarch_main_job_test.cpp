// The main job of the architecture application as a user runs it: ostrel with
// the demo script on a diagram description, its printed session compared
// line by line where it matters.

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "program_run.h"

namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs ostrel as a separate process for each session and checks what it printed and how it ended.
// runOstrel turns a list of statements into one command line, and runJob puts the demo script
// behind the two variables it needs. ostrel echoes each statement behind ">> ", so after() can cut
// the session into blocks and hand back the output of one statement. The tests share no state in
// memory, so a session has to load, open and build in its own statement list whatever its later
// statements use.
struct Session {
  // Echoes and output lines together, in printed order; after() needs both to find where a block
  // starts and ends.
  std::vector<std::string> lines;
  // The raw wait status, not the exit code: take it through WIFEXITED first and then WEXITSTATUS.
  int status = -1;
};

// ostrel with these statements, in order.
Session runOstrel(const std::vector<std::string>& statements) {
  std::string command = OSTREL_PROGRAM;
  // Quoting makes each statement one argument, so its spaces, quotes and colons reach ostrel
  // instead of being split or interpreted by the shell.
  for (const std::string& s : statements) command += " " + ostrel_test::shellQuoted(s);
  ostrel_test::ProgramRun run = ostrel_test::runProgram(command);
  return {run.lines(), run.status};
}

// The two set statements must come before the script, whose statements read :diagram and :package.
// The script's own statements are echoed as well, which lets the tests look them up by their text.
Session runJob(const std::string& diagram, const std::string& package) {
  return runOstrel({"set diagram '" + diagram + "'", "set package '" + package + "'", "--script",
                    SYSARCH_SCRIPT});
}

// The lines that follow the echo of `statement`, up to the next statement.
std::vector<std::string> after(const Session& run, const std::string& statement) {
  // Stays empty both when the statement printed nothing and when its echo was not found, so an
  // expected text must match the echoed one to the letter.
  std::vector<std::string> block;
  bool inside = false;
  for (const std::string& l : run.lines) {
    // Searching backwards from position 0 can match only at the start of the line, so a ">> "
    // further along in some output does not end the block.
    if (l.rfind(">> ", 0) == 0) {
      // Only the first echo of a statement counts. If the same text is run again later in the
      // session, that output is not collected.
      if (inside) break;
      inside = l == ">> " + statement;
      continue;
    }
    if (inside) block.push_back(l);
  }
  return block;
}

TEST(SysarchMainJob, DerivesPrintsSavesAndReadsBackTheDemoDiagram) {
  const std::string package = ::testing::TempDir() + "sysarch_main_job.dkpkg";
  // A package left by an earlier run could otherwise be read back in place of the one this run
  // saves. The result is ignored because usually there is nothing to delete.
  std::remove(package.c_str());
  Session run = runJob(SYSARCH_DIAGRAM, package);
  // An assertion that stops the test, since WEXITSTATUS means nothing for a process that was ended
  // by a signal.
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0);
  // Covers echoes as well as output, so a statement or path containing "Error" would fail here
  // too.
  for (const std::string& l : run.lines) EXPECT_THAT(l, Not(HasSubstr("Error")));

  // The superset match accepts further lines and any order, so only the counts and the four edges
  // are fixed.
  EXPECT_THAT(after(run, "call - :resolver print"),
              ::testing::IsSupersetOf({"# Components: 4", "# edges: 4", "Src: Room Dst: Thermostat",
                                       "Src: Thermostat Dst: Heater", "Src: Heater Dst: Room",
                                       "Src: Room Dst: Display"}));
  // A list is shown with the variable name on its first element and the others indented by four
  // spaces. The comparison below is exact, so it also fixes the order of the blocks.
  const std::vector<std::string> components = {
      "components = dk.sysarchModel.arch.CompositeComponent \"Display\"",
      "    dk.sysarchModel.arch.CompositeComponent \"Heater\"",
      "    dk.sysarchModel.arch.CompositeComponent \"Room\"",
      "    dk.sysarchModel.arch.CompositeComponent \"Thermostat\""};
  EXPECT_EQ(after(run, "get components :graph OwnedBlocks"), components);
  // Contains compares whole lines, so the order of the two ports is fixed too. The "_P" port is
  // the sending one and "_R" the receiving one, which is why the connections below run from a "_P"
  // to an "_R".
  EXPECT_THAT(after(run, "each :components Realization OwnedPorts"),
              Contains("  dk.sysarchModel.arch.CompositeComponent \"Thermostat\"  Realization: "
                       "dk.sysarchModel.design.ComponentInterface \"heating/Thermostat\"  "
                       "OwnedPorts: dk.sysarchModel.arch.AtomicPort \"Thermostat_P\";"
                       "dk.sysarchModel.arch.AtomicPort \"Thermostat_R\""));
  const std::vector<std::string> connections = after(run, "each :connections Src Dst");
  // The feedback loop: the room's temperature goes back to the thermostat.
  EXPECT_THAT(connections, Contains("  dk.sysarchModel.arch.SignalConn \"\"  Src: "
                                    "dk.sysarchModel.arch.AtomicPort \"Room_P\"  Dst: "
                                    "dk.sysarchModel.arch.AtomicPort \"Thermostat_R\""));
  // The bus reaches the display through the bus block.
  EXPECT_THAT(connections, Contains("  dk.sysarchModel.arch.SignalConn \"\"  Src: "
                                    "dk.sysarchModel.arch.AtomicPort \"Room_P\"  Dst: "
                                    "dk.sysarchModel.arch.AtomicPort \"Display_R\""));
  // One connection is derived per ordered pair of components. The four edges printed above join
  // four different pairs, with Room as the source of two of them, so the count is 4 here as well.
  EXPECT_EQ(connections.size(), 4u);

  const std::vector<std::string> interfaces = after(run, "let interfaces dkListInterfaces :h");
  // Stops the test before the index below could reach into an empty block.
  ASSERT_EQ(interfaces.size(), 1u);
  EXPECT_THAT(interfaces[0], HasSubstr("'heating/Thermostat: in Target Measured; out Command'"));
  std::vector<std::string> reopened =
      after(run, "let reopenedInterfaces dkListInterfaces :reopened");
  ASSERT_EQ(reopened.size(), 1u);
  // The two lines differ in the variable name before the '=', so the comparison starts at that
  // sign. A line without one makes substr throw, which also fails the test.
  EXPECT_EQ(reopened[0].substr(reopened[0].find('=')),
            interfaces[0].substr(interfaces[0].find('=')));
  // Read back, the same connections (the derivation's order is not fixed).
  EXPECT_THAT(after(run, "each :reopenedConnections Src Dst"),
              ::testing::UnorderedElementsAreArray(connections));
  // A failed ASSERT returns before this point and leaves the file behind, so the removal at the
  // start is needed as well.
  std::remove(package.c_str());
}

TEST(SysarchMainJob, ADiagramFileThatCannotBeReadIsReportedAndTheSessionGoesOn) {
  const std::string package = ::testing::TempDir() + "sysarch_missing.dkpkg";
  // Everything before the last '/', for example "/a/b" from "/a/b/demo.json". This gives a path
  // that exists but is a folder, and so a different error from that of a missing file.
  const std::string demoFolder =
      std::string(SYSARCH_DIAGRAM).substr(0, std::string(SYSARCH_DIAGRAM).rfind('/'));
  const struct {
    std::string diagram, error;
  } cases[] = {
      {"/nonexistent/diagram.json", "Error: Cannot read /nonexistent/diagram.json."},
      {demoFolder, "Error: " + demoFolder + " is not a readable file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.diagram);
    Session run = runJob(c.diagram, package);
    ASSERT_TRUE(WIFEXITED(run.status));
    // The status tells that some statement failed, not that the session stopped there; the checks
    // below show that it ran on.
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << "a statement failed";
    EXPECT_EQ(after(run, "let h dkOpenDiagram :diagram"), std::vector<std::string>{c.error});
    // The failed open leaves h undefined, so a later statement that uses :h is still run and
    // reports an error of its own.
    EXPECT_EQ(after(run, "fn model Dravnik.SystemArchitecture.internal.getArchDataModel :h"),
              std::vector<std::string>{"Error: Undefined variable 'h'."});
    // This line is printed at the end of the session, so finding it shows that ostrel got there in
    // the ordinary way.
    EXPECT_THAT(run.lines, Contains(">> (exit) running the shutdown registry"));
  }
}

// The error names the file the user asked for, not the one written on the way.
TEST(SysarchMainJob, APackageForAFolderThatDoesNotExistIsReportedByItsPath) {
  // Nothing may create this folder, as the test depends on the write failing. The diagram itself
  // is the good one, so opening it is not what fails.
  const std::string package = ::testing::TempDir() + "no_such_folder/sysarch.dkpkg";
  Session run = runJob(SYSARCH_DIAGRAM, package);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 1) << "a statement failed";
  EXPECT_EQ(after(run, "let - dkSavePackage :h :package"),
            std::vector<std::string>{"Error: Cannot write '" + package + "'."});
}

// The handle ostrel shows for a diagram, typed back in the same session, is
// that diagram's: closing it through the typed text leaves nothing open under
// the variable that holds the handle.
TEST(SysarchMainJob, AShownDiagramHandleTypedBackReachesTheDiagram) {
  const std::string open = "let h dkOpenDiagram :diagram";
  // Shared by both sessions: the first shows the handle's text, and the second repeats the same
  // steps before it uses that text.
  const std::vector<std::string> opening = {
      "load dksession", std::string("set diagram '") + SYSARCH_DIAGRAM + "'", open};
  const std::vector<std::string> shown = after(runOstrel(opening), open);
  ASSERT_EQ(shown.size(), 1u);
  // Guards the substr(4) below, which drops exactly the four characters of "h = ".
  ASSERT_EQ(shown[0].rfind("h = ", 0), 0u) << shown[0];
  const std::string typed = "let - dkCloseDiagram " + shown[0].substr(4);

  std::vector<std::string> statements = opening;
  statements.push_back(typed);
  // Must come after the close through the typed text: its failure is the proof that both named the
  // same diagram.
  statements.push_back("let - dkCloseDiagram :h");
  Session run = runOstrel(statements);
  ASSERT_TRUE(WIFEXITED(run.status));
  // The typed text comes from the first process, so it fits this one only if the same handle is
  // shown again.
  EXPECT_EQ(after(run, open), shown);
  // A close that succeeds prints nothing under the name "-".
  EXPECT_EQ(after(run, typed), std::vector<std::string>{});
  EXPECT_EQ(after(run, "let - dkCloseDiagram :h"),
            std::vector<std::string>{"Error: No open diagram has that handle."});
}

// A resolver kept after its diagram was closed: each call is refused with the
// handle error and the session goes on. Before this was refused, the calls read
// the closed diagram's freed blocks (the asan preset aborts ostrel on that).
TEST(SysarchMainJob, AResolverOfAClosedDiagramRefusesItsCalls) {
  // The resolver is filled while the diagram is open, so the calls after the close are made on one
  // that had content. The release and clear at the end show that the stale resolver can still be
  // disposed of.
  Session run = runOstrel(
      {"load topoweave", "initialize topoweave", "load dksession",
       std::string("set diagram '") + SYSARCH_DIAGRAM + "'", "let h dkOpenDiagram :diagram",
       "new resolver Dravnik.SystemArchitecture.internal.ConnResolver :h",
       "call - :resolver populateComponentDependency", "let - dkCloseDiagram :h",
       "call - :resolver print", "call - :resolver showDetailConnectivity 1", "release :resolver",
       "clear"});
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 1) << "a statement failed";
  // These texts must stay equal to the statements above, because after() finds a block by its
  // exact echo.
  for (const char* call : {"call - :resolver print", "call - :resolver showDetailConnectivity 1"}) {
    EXPECT_EQ(after(run, call), std::vector<std::string>{"Error: Invalid block diagram handle"})
        << call;
  }
  EXPECT_THAT(run.lines, Contains(">> (exit) running the shutdown registry"));
}

// Components and ports kept after their manager was released or their diagram
// closed, handed to a live architecture: each call is refused with the
// meta-model's error and the session goes on (before, addPort crashed ostrel).
TEST(SysarchMainJob, ElementsWhoseModelWentAreRefusedByALiveArchitecture) {
  const std::string package = "Dravnik.SystemArchitecture.internal";
  const std::string app = package + ".ApplicationManager";
  // Two components and a port whose models are gone. The stale port is tried as destination and as
  // source, each time with the live port u on the other side, so the error can come only from the
  // stale one.
  const std::vector<std::string> calls = {
      "call - :arch addPort :released p 0", "call - :arch addPort :closed p 0",
      "call - :arch connectPorts :u :closedPort w", "call - :arch connectPorts :closedPort :u w"};
  // The order matters: closed and closedPort are fetched before the diagram is closed, and
  // released is made before its manager goes. The live manager is created last and supplies arch
  // and the port u.
  std::vector<std::string> statements = {"load topoweave",
                                         "initialize topoweave",
                                         "load dksession",
                                         std::string("set diagram '") + SYSARCH_DIAGRAM + "'",
                                         "let h dkOpenDiagram :diagram",
                                         "fn - " + package + ".deriveSystemArchitecture :h",
                                         "fn model " + package + ".getArchDataModel :h",
                                         "get graph :model RootGraph",
                                         "get blocks :graph OwnedBlocks",
                                         "item closed :blocks 1",
                                         "get closedPorts :closed OwnedPorts",
                                         "item closedPort :closedPorts 1",
                                         "let - dkCloseDiagram :h",
                                         "new gone " + app + " gone",
                                         "get goneArch :gone ArchitectureDescription",
                                         "call released :goneArch addComponent C",
                                         "release :gone",
                                         "new live " + app + " live",
                                         "get arch :live ArchitectureDescription",
                                         "call d :arch addComponent D",
                                         "call u :arch addPort :d u 0"};
  statements.insert(statements.end(), calls.begin(), calls.end());
  statements.push_back("clear");
  Session run = runOstrel(statements);
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 1) << "a statement failed";
  for (const std::string& call : calls) {
    // This also exposes a broken setup: a variable that was never set would give an "Undefined
    // variable" error instead of this one.
    EXPECT_EQ(after(run, call),
              std::vector<std::string>{"Error: empty handle of class kf.zero.Model dereferenced"})
        << call;
  }
  EXPECT_THAT(run.lines, Contains(">> (exit) running the shutdown registry"));
}

// The class commands on an architecture built by hand, down to an object
// whose manager was released.
TEST(SysarchMainJob, AnArchitectureBuiltByHandThroughTheClassCommands) {
  const std::string app = "Dravnik.SystemArchitecture.internal.ApplicationManager";
  // The action is given once as an enum value (1, the output port y) and once as a plain 0 (the
  // input port u), so both forms are exercised. Some statements are meant to fail, and those after
  // them must still work.
  Session run = runOstrel({"load topoweave",
                           "initialize topoweave",
                           "new app " + app + " byHand",
                           "get arch :app ArchitectureDescription",
                           "call a :arch addComponent Ctrl",
                           "call b :arch addComponent Ctrl",
                           "enum out dk.sysarchModel.arch.PortAction 1",
                           "call y :arch addPort :a y :out",
                           "call u :arch addPort :b u 0",
                           "call k :arch connectPorts :y :u wire",
                           "get blocks :app OwnedBlocks",
                           "call sm :app getSystemModel",
                           "get g :sm RootGraph",
                           "get blocks :g OwnedBlocks",
                           "item second :blocks 2",
                           "item none :blocks 3",
                           "each :blocks OwnedPorts",
                           "show k",
                           "release :app",
                           "call late :arch addComponent Late",
                           "show arch",
                           "clear"});
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 1) << "a statement failed";
  // "Ctrl" is taken and has no trailing digits to strip, so the first free suffix gives "Ctrl1".
  EXPECT_EQ(after(run, "call b :arch addComponent Ctrl"),
            std::vector<std::string>{"b = dk.sysarchModel.arch.CompositeComponent \"Ctrl1\""});
  // The manager does not own the blocks; the root graph of its system model does, and the later
  // get through :g fills the variable.
  EXPECT_EQ(after(run, "get blocks :app OwnedBlocks"),
            std::vector<std::string>{"Error: No property OwnedBlocks in class " + app});
  EXPECT_EQ(after(run, "item second :blocks 2"),
            std::vector<std::string>{"second = dk.sysarchModel.arch.CompositeComponent \"Ctrl1\""});
  // Indexes start at 1 and the graph has two blocks, so 3 is the first one out of range.
  EXPECT_EQ(after(run, "item none :blocks 3"),
            std::vector<std::string>{"Error: The index must be a whole number from 1 to 2."});
  // The parentheses around the vector keep the macro from taking the comma between its elements as
  // an argument separator.
  EXPECT_EQ(
      after(run, "each :blocks OwnedPorts"),
      (std::vector<std::string>{"  dk.sysarchModel.arch.CompositeComponent \"Ctrl\"  OwnedPorts: "
                                "dk.sysarchModel.arch.AtomicPort \"y\"",
                                "  dk.sysarchModel.arch.CompositeComponent \"Ctrl1\"  OwnedPorts: "
                                "dk.sysarchModel.arch.AtomicPort \"u\""}));
  // Connection names are not made unique, so "wire" comes back unchanged.
  EXPECT_EQ(after(run, "show k"),
            std::vector<std::string>{"k = dk.sysarchModel.arch.SignalConn \"wire\""});
  // Releasing the manager also takes away the architecture obtained from it, although arch was
  // never released by name.
  EXPECT_EQ(after(run, "call late :arch addComponent Late"),
            std::vector<std::string>{
                "Error: Invalid object: it was released or is not of the method's class"});
  // The variable outlives its object: it can still be shown, with its class and a deleted mark.
  EXPECT_EQ(after(run, "show arch"),
            std::vector<std::string>{
                "arch = Dravnik.SystemArchitecture.internal.Architecture (deleted)"});
}

}  // namespace
