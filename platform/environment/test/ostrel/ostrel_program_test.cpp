// The environment program as a user runs it: a failed statement is reported,
// the statements after it still run, and the exit status tells whether any
// statement failed.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

using ostrel_test::shellQuoted;

struct SessionCase {
  const char* what;
  std::string script;  // the lines of a --script file given first; none when empty
  std::vector<std::string> statements;
  int exitCode;
  std::string output;
};

const std::string kExit = ">> (exit) running the shutdown registry\n";

const SessionCase kSessions[] = {
    {"every statement runs",
     "",
     {"session ready", "% a comment", ""},
     0,
     ">> session ready\nSession state: ready.\n>> % a comment\n>> \n" + kExit},
    {"a failed statement, and the one after it runs",
     "",
     {"session ready", "nosuch", "session none"},
     1,
     ">> session ready\nSession state: ready.\n>> nosuch\n"
     "Error: Unrecognized function or command 'nosuch'.\n>> session none\nSession state: none.\n" +
         kExit},
    {"a statement that does not parse",
     "",
     {"session 'ready", "session none"},
     1,
     ">> session 'ready\nError: Syntax error: a text is not closed.\n>> session none\n"
     "Session state: none.\n" +
         kExit},
    {"a failed line of a script, and the script and arguments after it run",
     "session bogus\nsession ready\n",
     {"session none"},
     1,
     ">> session bogus\n"
     "Error: The session state must be none, not-ready, no-vm or ready.\n"
     ">> session ready\nSession state: ready.\n>> session none\nSession state: none.\n" +
         kExit},
    {"a script that runs",
     "% nothing but\nsession ready\n",
     {},
     0,
     ">> % nothing but\n>> session ready\nSession state: ready.\n" + kExit},
    {"an error that was expected",
     "",
     {"expectError nosuch", "session none"},
     0,
     ">> expectError nosuch\nError: Unrecognized function or command 'nosuch'.\n"
     "This error is the expected one.\n>> session none\nSession state: none.\n" +
         kExit},
    {"an expected error that did not come",
     "",
     {"expectError 'session ready'"},
     1,
     ">> expectError 'session ready'\nSession state: ready.\n"
     "Error: 'session ready' ran without the error that was expected.\n" +
         kExit},
};

TEST(OstrelProgramTest, RunsEveryStatementAndExitsWithOneWhenAnyFailed) {
  const std::string scriptFile = ::testing::TempDir() + "ostrel_program_test.ostrel";
  for (const SessionCase& c : kSessions) {
    SCOPED_TRACE(c.what);
    std::string command = OSTREL_PROGRAM;
    if (!c.script.empty()) {
      std::ofstream(scriptFile) << c.script;
      command += " --script " + shellQuoted(scriptFile);
    }
    for (const std::string& statement : c.statements) command += " " + shellQuoted(statement);
    ostrel_test::ProgramRun run = ostrel_test::runProgram(command);
    EXPECT_EQ(run.exitCode(), c.exitCode);
    EXPECT_EQ(run.output, c.output);
  }
  std::remove(scriptFile.c_str());
}

}  // namespace
