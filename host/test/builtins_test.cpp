/*
 * Calls the host's 23 built-ins through the helpers and compares each call with a table row: what
 * it logs, whether a connector is left alive, which error leaves it and what the output slot
 * holds. The first table runs from a stopped and from a started connector, since the expected log
 * depends on both. A second table varies the input count to check how arguments are read, and two
 * single tests cover a bad cell element and a failed start. HostTest stops the connector and
 * clears log and record before each test, so the cases do not depend on their order.
 */
#include <string>
#include <vector>

#include "host_fixture.h"

namespace host_test {
namespace {

// Asks the recorder rather than the host, so the answer does not rest on the host's own idea of
// being started. The '#' ends the class name, so a class whose name only begins the same way does
// not count.
bool connectorAlive() {
  for (const auto& live : rec::liveObjects()) {
    if (live.identity.starts_with("connector::ConnectorImpl2#")) return true;
  }
  return false;
}

// NumberAsName passes a number where a name is expected, so the name reader's complaint on
// standard error shows that the input was looked at even though the call then ends as unsupported.
enum class Inputs { None, NumberAsName, CommandAndCell, Text };
// The state a call leaves behind, not what its name says: connectorStopBundle is marked Start
// because it starts a stopped connector before it fails as unsupported. Neither keeps whichever
// state was there.
enum class Effect { Start, Stop, Neither };

// One row holds for both starting states; the test derives the expected log and final state from
// `effect` and the state before the call.
struct BuiltinCase {
  int index;
  const char* name;
  Inputs inputs;
  Effect effect;
  const char* error;     // "" when the call succeeds
  bool emptyTextResult;  // slot 0 holds '' (otherwise it stays untouched)
  const char* recordedCall;
};

// What each built-in does, from each of the two states.
const BuiltinCase kBuiltins[] = {
    {kStart, "connectorStart", Inputs::None, Effect::Start, "", false, ""},
    {kStop, "connectorStop", Inputs::None, Effect::Stop, "", false, ""},
    {kStartBundle, "connectorStartBundle", Inputs::NumberAsName, Effect::Start, kUnsupported, false,
     ""},
    {kStartAllBundles, "connectorStartAllBundles", Inputs::None, Effect::Start, "", false, ""},
    {kStopBundle, "connectorStopBundle", Inputs::NumberAsName, Effect::Start, kUnsupported, false,
     ""},
    {kStopAllBundles, "connectorStopAllBundles", Inputs::None, Effect::Stop, "", false, ""},
    {kLoadService, "connectorLoadService", Inputs::NumberAsName, Effect::Start, kUnsupported, false,
     ""},
    {kLoadAllServices, "connectorLoadAllServices", Inputs::None, Effect::Start, "", false, ""},
    {kUnloadService, "connectorUnloadService", Inputs::NumberAsName, Effect::Start, kUnsupported,
     false, ""},
    {kUnloadAllServices, "connectorUnloadAllServices", Inputs::None, Effect::Stop, "", false, ""},
    {kReload, "connectorReload", Inputs::None, Effect::Start, kUnsupported, false, ""},
    {kRestartBundle, "connectorRestartBundle", Inputs::NumberAsName, Effect::Start, kUnsupported,
     false, ""},
    {kListAllBundleNames, "connectorListAllBundleNames", Inputs::None, Effect::Start, kUnsupported,
     false, ""},
    {kListAllServiceNames, "connectorListAllServiceNames", Inputs::None, Effect::Start,
     kUnsupported, false, ""},
    {kPrintAllBundles, "connectorPrintAllBundles", Inputs::None, Effect::Start, kUnsupported, false,
     ""},
    {kPrintBundleProperties, "connectorPrintBundleProperties", Inputs::NumberAsName, Effect::Start,
     kUnsupported, false, ""},
    {kPrintBundleServices, "connectorPrintBundleServices", Inputs::NumberAsName, Effect::Start,
     kUnsupported, false, ""},
    {kPrintAllServices, "connectorPrintAllServices", Inputs::None, Effect::Start, kUnsupported,
     false, ""},
    {kPrintServiceProperties, "connectorPrintServiceProperties", Inputs::NumberAsName,
     Effect::Start, kUnsupported, false, ""},
    {kExecuteCommand, "connectorExecuteCommand", Inputs::CommandAndCell, Effect::Start, "", true,
     ""},
    {kListCommands, "connectorListCommands", Inputs::None, Effect::Start, "", true, ""},
    {kSetLogDestination, "connectorSetLogDestination", Inputs::Text, Effect::Neither, "", false,
     "call connector::common::setLogDestination(\"x\")"},
    {kSetLogSpecification, "connectorSetLogSpecification", Inputs::Text, Effect::Neither, "", false,
     "call connector::common::setLogSpecification(\"x\")"},
};

// Pairs a row with the state to call it from, so 23 rows become 46 tests.
struct BuiltinInState {
  BuiltinCase builtin;
  bool startedBefore;
};

class BuiltinTableTest : public HostTest, public ::testing::WithParamInterface<BuiltinInState> {};

// Puts the connector in the wanted state, makes one call, then checks log, liveness, error,
// standard error, output slot and the logging calls passed on. For connectorReload from a stopped
// connector this means three start lines, a live connector and then the unsupported error.
TEST_P(BuiltinTableTest, LogsStartsThrowsAndAnswersAsItsRowSays) {
  const BuiltinCase& c = GetParam().builtin;
  bool startedBefore = GetParam().startedBefore;
  // The start has to come before the two resets; otherwise its three log lines and its recorded
  // calls would be taken for the built-in's own.
  if (startedBefore) start();
  clearLog();
  rec::reset();

  // Owns the arrays until the test ends; `inputs` below holds only raw pointers into them.
  std::vector<matrix::unique_array> owned;
  switch (c.inputs) {
    case Inputs::None:
      break;
    case Inputs::NumberAsName:
      owned.push_back(number(42));
      break;
    case Inputs::CommandAndCell:
      owned.push_back(text("anything"));
      owned.push_back(cellOfTexts({"a", "b"}));
      break;
    case Inputs::Text:
      owned.push_back(text("x"));
      break;
  }
  std::vector<const qxArray*> inputs;
  for (const auto& a : owned) inputs.push_back(a.get());
  CallResult result = call(c.index, inputs);

  // The state is expected even when the call throws: an unsupported built-in still leaves the
  // connector started.
  bool startedAfter = c.effect == Effect::Start  ? true
                      : c.effect == Effect::Stop ? false
                                                 : startedBefore;
  // Lines are expected only when the state changes. Starting a started connector or stopping a
  // stopped one leaves this empty, and so does Neither from both states.
  std::vector<std::string> expectedLog;
  if (!startedBefore && c.effect == Effect::Start) expectedLog = kStartLog;
  if (startedBefore && c.effect == Effect::Stop) expectedLog = kStopLog;
  EXPECT_EQ(hostLog(), expectedLog);
  EXPECT_EQ(connectorAlive(), startedAfter);
  EXPECT_EQ(result.error, c.error);
  // Checked apart from the text, because an exception with an empty message would otherwise look
  // like success.
  EXPECT_EQ(result.threw, std::string(c.error) != "");
  EXPECT_EQ(result.errorOutput, c.inputs == Inputs::NumberAsName ? "Name must be a string.\n" : "");
  if (c.emptyTextResult) {
    // Must be fatal, since the next lines read the array through this pointer.
    ASSERT_NE(result.slot0, nullptr);
    EXPECT_TRUE(qxIsChar(result.slot0.get()));
    EXPECT_EQ(qxGetNumberOfElements(result.slot0.get()), 0u);
  } else {
    // A built-in without a text result must leave the slot unset, also when it throws.
    EXPECT_EQ(result.slot0, nullptr);
  }
  // The prefix covers both setters, so a call to the wrong one, or a second call, fails the
  // comparison too.
  std::vector<std::string> calls = rec::linesStartingWith("call connector::common::setLog");
  EXPECT_EQ(calls, std::string(c.recordedCall).empty() ? std::vector<std::string>{}
                                                       : std::vector<std::string>{c.recordedCall});
}

// Lists each row twice, first from stopped and then from started.
std::vector<BuiltinInState> everyBuiltinInBothStates() {
  std::vector<BuiltinInState> cases;
  for (const BuiltinCase& c : kBuiltins) {
    cases.push_back({c, false});
    cases.push_back({c, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(AllBuiltins, BuiltinTableTest,
                         ::testing::ValuesIn(everyBuiltinInBothStates()), [](const auto& info) {
                           // Gives names such as connectorReload_notStarted; the suffix keeps the
                           // two cases of one row apart, as test names in a suite must be unique.
                           return std::string(info.param.builtin.name) +
                                  (info.param.startedBefore ? "_started" : "_notStarted");
                         });

// Inputs are read only within the count. The name reader goes on with an
// empty name; the others fail with the input's name when it is missing, and
// with the array reader's own error when it is there but not text.
// The array reader's error for an input that is not a character array.
constexpr const char* kNotText = "Expected a character array.";

// `passedInputs` is the count given to the call, while the array behind it stays two long;
// `firstIsNumber` swaps the leading text for a number.
struct InputCase {
  const char* label;
  int index;
  int passedInputs;  // how many of {text, cell} the count admits
  bool firstIsNumber;
  const char* error;
  const char* errorOutput;
};

// The rows also fix the order of the checks: CommandNotText passes both inputs and fails on the
// first, while ArgumentsMissing has a valid command and so gets as far as the missing cell.
const InputCase kInputs[] = {
    {"NameMissing", kStartBundle, 0, false, kUnsupported, "Name must be a string.\n"},
    {"NameGiven", kStartBundle, 1, false, kUnsupported, ""},
    {"CommandMissing", kExecuteCommand, 0, false, "Command must be a string.", ""},
    {"CommandNotText", kExecuteCommand, 2, true, kNotText, ""},
    {"ArgumentsMissing", kExecuteCommand, 1, false, "Command arguments must be a cell array.", ""},
    {"DestinationMissing", kSetLogDestination, 0, false, "Log destination must be a string.", ""},
    {"DestinationNotText", kSetLogDestination, 1, true, kNotText, ""},
    {"SpecificationMissing", kSetLogSpecification, 0, false, "Log specification must be a string.",
     ""},
    {"LogFilterNotText", kSetLogSpecification, 1, true, kNotText, ""},
};

class BuiltinInputTest : public HostTest, public ::testing::WithParamInterface<InputCase> {};

// Each row ends in an error, the name rows because their built-in is unsupported, so for those
// only standard error tells a missing name from a given one.
TEST_P(BuiltinInputTest, ReadsOnlyWithinTheCountAndNamesWhatIsMissing) {
  const InputCase& c = GetParam();
  // The array always holds two valid inputs; only the count says how many
  // were passed, so reading past it would find a text and succeed.
  matrix::unique_array first = c.firstIsNumber ? number(1) : text("name");
  matrix::unique_array second = cellOfTexts({"a"});
  // The count is passed explicitly, as 0 too, because leaving it out would pass both inputs.
  CallResult result = call(c.index, {first.get(), second.get()}, c.passedInputs);
  EXPECT_TRUE(result.threw);
  EXPECT_EQ(result.error, c.error);
  EXPECT_EQ(result.errorOutput, c.errorOutput);
  EXPECT_EQ(result.slot0, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Inputs, BuiltinInputTest, ::testing::ValuesIn(kInputs),
                         [](const auto& info) { return std::string(info.param.label); });

// The argument is a real cell and its first element is valid, so the error can only come from
// reading the second: each element has to be checked, not just the container.
TEST_F(HostTest, ExecuteCommandRejectsANonTextArgumentInsideTheCell) {
  matrix::unique_array command = text("help");
  matrix::unique_array cell = matrix::create_cell(2);
  cell->setCell(0, text("a"));
  cell->setCell(1, number(3));
  CallResult result = call(kExecuteCommand, {command.get(), cell.get()});
  EXPECT_EQ(result.error, "Expected a character array.");
  EXPECT_EQ(result.slot0, nullptr);
}

// connectorListCommands starts the stopped connector first, so the armed constructor failure
// happens inside that start. The failure is used up by one construction; the second call must then
// return, start the connector and fill its slot.
TEST_F(HostTest, AFailedStartLetsTheErrorThroughAndDoesNotBlockTheNextCall) {
  rec::failNextConstruction("connector::administration::AdministrationImpl");
  CallResult failed = call(kListCommands);
  EXPECT_EQ(failed.error, "connector::administration::AdministrationImpl construction failed");
  EXPECT_EQ(failed.slot0, nullptr);
  CallResult next = call(kListCommands);
  EXPECT_FALSE(next.threw) << next.error;
  EXPECT_NE(next.slot0, nullptr);
}

}  // namespace
}  // namespace host_test
