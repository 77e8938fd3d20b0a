#pragma once

// Runs a program as a user's shell does, for the tests of the environment
// program and of the main jobs that drive it: what it printed, standard error
// included, in order, and how it ended.

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ostrel_test {

struct ProgramRun {
  std::string output;
  int status = -1;  // as waitpid reports it

  // The program's exit status, or -1 when it did not exit (a signal ended it).
  int exitCode() const { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::string::size_type start = 0;
    for (std::string::size_type end; (end = output.find('\n', start)) != std::string::npos;
         start = end + 1) {
      result.push_back(output.substr(start, end - start));
    }
    if (start < output.size()) result.push_back(output.substr(start));
    return result;
  }
};

// `text` as one word of a shell command line.
inline std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the shell command line `command`, its standard error sent with its
// output.
inline ProgramRun runProgram(const std::string& command) {
  ProgramRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    run.output = "popen failed";
    return run;
  }
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    run.output.append(buffer, n);
  }
  run.status = pclose(pipe);
  return run;
}

}  // namespace ostrel_test
