/*
 * Runs a child process with its standard error tied to a pipe, drains the pipe to its end and only
 * then reaps the child, because a child that filled an unread pipe would block instead of exiting.
 */
#include "setup/run_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace orvista {

TProcessResult RunProcess(const std::string& Program, const std::vector<std::string>& Arguments) {
  TProcessResult result;
  int pipeFds[2];
  // Close-on-exec keeps both raw pipe ends out of the child; the copy made by dup2 survives the
  // exec.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.Output = std::string("pipe: ") + std::strerror(errno);
    return result;
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(Program.c_str()));
  for (const std::string& a : Arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, Program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    result.Output = "cannot start " + Program + ": " + std::strerror(spawned);
    return result;
  }
  result.Started = true;
  char buffer[4096];
  for (;;) {
    // End of file can arrive only because this side has already closed its own write end.
    const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.Output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipeFds[0]);
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  // A child killed by a signal leaves ExitCode at -1.
  if (waited == pid && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace orvista
