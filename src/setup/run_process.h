// Starts a program with an argument list (never through a shell), waits for it and collects what
// it writes to its standard error.
//
// Threads: any thread; blocks the caller until the program has ended.
#pragma once

#include <string>
#include <vector>

namespace orvista {

struct TProcessResult {
  bool Started = false;  // false: the program could not be started (Output says why)
  int ExitCode = -1;     // the exit code; -1 when it did not exit normally
  std::string Output;    // its standard error
};

// Program is the full path of the executable; Arguments are its argv[1..].
TProcessResult RunProcess(const std::string& Program, const std::vector<std::string>& Arguments);

}  // namespace orvista
