// A tool run as a child process whose id is known before it runs: the constructor forks and the
// child waits until Release, then executes the program (never through a shell). Its standard
// output and standard error are collected apart. Lets a test plant files under names that carry
// the child's id, or kill it at a chosen moment.
//
// Threads: the test's thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace orvista::testing {

struct TToolResult {
  int ExitCode = -1;  // -1 when it did not exit normally
  bool Killed = false;
  std::string Out, Err;
};

class TToolRun {
 public:
  TToolRun(const std::string& Program, const std::vector<std::string>& Arguments);
  ~TToolRun();
  TToolRun(const TToolRun&) = delete;
  TToolRun& operator=(const TToolRun&) = delete;

  pid_t Pid() const { return Child; }
  void Release();
  void Kill();
  // Waits for the end (releasing the child first if needed) and collects its output.
  TToolResult Wait();

 private:
  pid_t Child = -1;
  int Gate = -1, Out = -1, Err = -1;
  bool Waited = false;
};

// Runs the tool to its end.
TToolResult RunTool(const std::string& Program, const std::vector<std::string>& Arguments);

}  // namespace orvista::testing
