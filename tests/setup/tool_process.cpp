/*
 * Starts a program behind a pipe used as a gate, then collects its two output streams and its exit
 * status. The constructor forks a child that blocks on the gate; Release writes the byte that lets
 * it exec, and Wait releases it if needed, drains both pipes and reaps it. The destructor kills
 * and waits for a child not yet waited for, then closes the pipe ends still held.
 */
#include "tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace orvista::testing {

TToolRun::TToolRun(const std::string& Program, const std::vector<std::string>& Arguments) {
  // Built before the fork, because allocating memory in the child is not async-signal-safe. The
  // pointers borrow the caller's strings, and execve needs the closing null.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(Program.c_str()));
  for (const std::string& a : Arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int gate[2], out[2], err[2];
  // O_CLOEXEC keeps the raw pipe ends out of the program; the copies dup2 makes lose that flag, so
  // its stdout and stderr survive the exec. A failure here leaves Child at -1, which Wait reports
  // as "could not start".
  if (::pipe2(gate, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    return;
  Child = ::fork();
  if (Child == 0) {
    // Only async-signal-safe calls between fork and exec.
    char go;
    if (::read(gate[0], &go, 1) != 1) ::_exit(127);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    ::execve(Program.c_str(), argv.data(), environ);
    ::_exit(127);
  }
  ::close(gate[0]);
  ::close(out[1]);
  ::close(err[1]);
  Gate = gate[1];
  Out = out[0];
  Err = err[0];
}

TToolRun::~TToolRun() {
  if (!Waited && Child > 0) {
    Kill();
    Wait();
  }
  for (int fd : {Gate, Out, Err})
    if (fd >= 0) ::close(fd);
}

void TToolRun::Release() {
  // A spent gate makes this a no-op, so Wait can call it whether or not the test did.
  if (Gate < 0) return;
  const char go = 1;
  (void)!::write(Gate, &go, 1);
  ::close(Gate);
  Gate = -1;
}

void TToolRun::Kill() {
  // Once the child is reaped its id may be given to another process, so no signal is sent after
  // Wait.
  if (Child > 0 && !Waited) ::kill(Child, SIGKILL);
}

TToolResult TToolRun::Wait() {
  TToolResult result;
  if (Child <= 0) {
    result.Err = "could not start";
    return result;
  }
  Release();
  pollfd fds[2] = {{Out, POLLIN, 0}, {Err, POLLIN, 0}};
  std::string* sinks[2] = {&result.Out, &result.Err};
  int open = 2;
  // Both pipes are polled together: reading one to its end first could leave the child blocked on
  // the other, full one.
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips entries with a negative descriptor. The pipe itself stays in Out or Err for
        // the destructor to close.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (::waitpid(Child, &status, 0) < 0 && errno == EINTR) {
  }
  Waited = true;
  // A child ended by a signal keeps ExitCode at -1; a failed exec shows as 127.
  if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  result.Killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  return result;
}

TToolResult RunTool(const std::string& Program, const std::vector<std::string>& Arguments) {
  TToolRun run(Program, Arguments);
  return run.Wait();
}

}  // namespace orvista::testing
