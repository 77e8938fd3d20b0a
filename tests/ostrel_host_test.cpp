#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "program_run.h"

namespace {

using ostrel_test::runProgram;

// Runs the environment program with the statements and returns what it
// printed, standard error included, in order.
std::string runOstrel(const std::string& statements) {
  // An installation folder, so that the host serves static content below it.
  return runProgram("OSTREL_INSTALL_PATH=/opt/ostrel " + std::string(OSTREL_PROGRAM) + " " +
                    statements)
      .output;
}

// The example of the program's --help, run as written there.
TEST(OstrelHostTest, TheExampleOfTheHelpRuns) {
  const std::string help = runProgram(std::string(OSTREL_PROGRAM) + " --help").output;
  const std::string example = "\n    ostrel ";
  const std::size_t start = help.find(example);
  ASSERT_NE(start, std::string::npos) << help;
  const std::size_t arguments = start + example.size();
  const std::size_t end = help.find('\n', arguments);
  ostrel_test::ProgramRun run =
      runProgram(std::string(OSTREL_PROGRAM) + " " + help.substr(arguments, end - arguments));
  EXPECT_EQ(run.exitCode(), 0) << run.output;
  for (const std::string& line : run.lines()) {
    EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr("Error"))) << run.output;
  }
}

// The provider list is in alphabetical order and its heading holds the count, 58, so adding a
// provider changes both a line and the number. The refused bundle commands do not end the run:
// connectorStop still works after them, and the second "providers" then finds no connector
// service.
TEST(OstrelHostTest, LoadsTheHostStartsListsRefusesAndStops) {
  EXPECT_EQ(runOstrel("'load quillmere' connectorStart providers connectorListAllBundleNames "
                      "'connectorStartBundle 42' connectorStop providers"),
            ">> load quillmere\n"
            "Loaded quillmere: 23 built-ins.\n"
            ">> connectorStart\n"
            "[connector::us_ostrel_host] Starting Connector Framework\n"
            "[connector::us_ostrel_host] Starting services manually\n"
            "[connector::us_ostrel_host] Done starting services manually\n"
            ">> providers\n"
            "Connector \"default\" (connector.Connector/1.0, 1 registered): 58 providers\n"
            "  connector/bayeux/http\n"
            "  connector/bayeux/longPoll\n"
            "  connector/bayeux/service\n"
            "  connector/bayeux/webSocket\n"
            "  connector/configuration\n"
            "  connector/http/client\n"
            "  connector/http/localhostFilter\n"
            "  connector/http/manager\n"
            "  connector/http/ostrelToolbox\n"
            "  connector/http/pathFilter\n"
            "  connector/http/responseHeader\n"
            "  connector/http/router\n"
            "  connector/http/serviceUnavailable\n"
            "  connector/http/session\n"
            "  connector/http/staticContent\n"
            "  connector/http/staticContentManager\n"
            "  connector/jniNativeBridge\n"
            "  connector/json/deserialize\n"
            "  connector/json/serialize\n"
            "  connector/login\n"
            "  connector/pvx/accessControl\n"
            "  connector/pvx/fileAccess\n"
            "  connector/pvx/session\n"
            "  connector/pvx/versioning\n"
            "  connector/tavo/registration\n"
            "  connector/v1/clientType\n"
            "  connector/v1/compute\n"
            "  connector/v1/container\n"
            "  connector/v1/desktop\n"
            "  connector/v1/editor\n"
            "  connector/v1/editorFileUpdate\n"
            "  connector/v1/feval\n"
            "  connector/v1/file\n"
            "  connector/v1/fileSharing\n"
            "  connector/v1/fileUpload\n"
            "  connector/v1/hitchhiker\n"
            "  connector/v1/hitchhikerContainer\n"
            "  connector/v1/http\n"
            "  connector/v1/httpNonce\n"
            "  connector/v1/information\n"
            "  connector/v1/interpreter\n"
            "  connector/v1/mobileConfigurationContainer\n"
            "  connector/v1/nonce\n"
            "  connector/v1/nonceGenerator\n"
            "  connector/v1/ostrelEngine\n"
            "  connector/v1/pairingKey\n"
            "  connector/v1/pairingKey/bayeux\n"
            "  connector/v1/pairingKey/lengthCheck\n"
            "  connector/v1/restOstrel\n"
            "  connector/v1/security\n"
            "  connector/v1/session\n"
            "  connector/v1/shadowFiles\n"
            "  connector/v1/shadowFilesContainer\n"
            "  connector/v1/sharing\n"
            "  connector/v1/versioning\n"
            "  connector/v1/worker\n"
            "  echo\n"
            "  log\n"
            ">> connectorListAllBundleNames\n"
            "Error: CppMicroServices is not enabled so this method isn't supported.\n"
            ">> connectorStartBundle 42\n"
            "Name must be a string.\n"
            "Error: CppMicroServices is not enabled so this method isn't supported.\n"
            ">> connectorStop\n"
            "[connector::us_ostrel_host] Stopping Connector Framework\n"
            "[connector::us_ostrel_host] Stopping services manually\n"
            "[connector::us_ostrel_host] Done stopping services manually\n"
            ">> providers\n"
            "Error: No service is registered as connector.Connector/1.0.\n"
            ">> (exit) running the shutdown registry\n");
}

// The environment's shutdown stops a connector left running.
TEST(OstrelHostTest, ExitStopsAConnectorLeftRunning) {
  // Only the tail is compared, as the test above covers the start. The stop lines have to follow
  // the exit line, which shows that the shutdown brings them about and not a statement.
  std::string out = runOstrel("'load quillmere' connectorStart");
  EXPECT_TRUE(
      out.ends_with(">> (exit) running the shutdown registry\n"
                    "[connector::us_ostrel_host] Stopping Connector Framework\n"
                    "[connector::us_ostrel_host] Stopping services manually\n"
                    "[connector::us_ostrel_host] Done stopping services manually\n"))
      << out;
}

TEST(OstrelHostTest, CommandResultsAndInputErrorsPrintAsAtAPrompt) {
  EXPECT_EQ(runOstrel("'load quillmere' \"connectorExecuteCommand('help', {'a', 'b'})\" "
                      "connectorExecuteCommand 'connectorSetLogDestination(7)' nosuch"),
            ">> load quillmere\n"
            "Loaded quillmere: 23 built-ins.\n"
            ">> connectorExecuteCommand('help', {'a', 'b'})\n"
            "[connector::us_ostrel_host] Starting Connector Framework\n"
            "[connector::us_ostrel_host] Starting services manually\n"
            "[connector::us_ostrel_host] Done starting services manually\n"
            "ans = ''\n"
            ">> connectorExecuteCommand\n"
            "Error: Command must be a string.\n"
            ">> connectorSetLogDestination(7)\n"
            "Error: Expected a character array.\n"
            ">> nosuch\n"
            "Error: Unrecognized function or command 'nosuch'.\n"
            ">> (exit) running the shutdown registry\n"
            "[connector::us_ostrel_host] Stopping Connector Framework\n"
            "[connector::us_ostrel_host] Stopping services manually\n"
            "[connector::us_ostrel_host] Done stopping services manually\n");
}

// The version data the environment reads from every library.
TEST(OstrelHostTest, HostExportsItsVersionData) {
  // RTLD_NOW resolves the library's undefined symbols at load, so one that is missing fails here
  // and not at a later call.
  void* library = dlopen(QUILLMERE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto item = [&](const char* name) {
    // dlsym gives the address of the exported variable, which is itself a pointer to text, hence
    // the extra level of indirection. An absent name becomes "missing", whose 7 characters also
    // fail the build-date check for 11.
    auto* text = static_cast<const char* const*>(dlsym(library, name));
    return text == nullptr ? std::string("missing") : std::string(*text);
  };
  EXPECT_EQ(item("quillmere_relative_path"), "bin\\win64\\quillmere.dll");
  EXPECT_EQ(item("quillmere_version"), "1.0.0");
  EXPECT_EQ(item("quillmere_build_date").size(), 11u) << "like \"Jun 29 2017\"";
}

}  // namespace
