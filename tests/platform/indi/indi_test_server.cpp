#include "indi_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace orvista::indi::test {
namespace {

int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

bool Accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return ok;
}

}  // namespace

TIndiTestServer::TIndiTestServer() {
  // The driver outlives the server we kill by a moment: orphaned, it becomes our child, and Kill
  // reaps it (otherwise it stays a zombie where the first process of a container reaps nothing).
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::error_code error;
  std::string folder =
      (std::filesystem::temp_directory_path(error) / "orvista-indi-XXXXXX").string();
  if (error || mkdtemp(folder.data()) == nullptr) {
    Why = "no temporary folder";
    return;
  }
  Home = folder;
  // Another process may take the free port before the server binds it: then another port.
  for (int attempt = 0; attempt < 5; ++attempt) {
    ServerPort = FreePort();
    if (ServerPort != 0 && Launch()) return;
  }
}

TIndiTestServer::~TIndiTestServer() {
  Kill();
  std::error_code ignored;
  if (!Home.empty()) std::filesystem::remove_all(Home, ignored);
}

bool TIndiTestServer::Launch() {
  const std::string port = std::to_string(ServerPort);
  std::vector<std::string> env = {"HOME=" + Home, "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Its own local socket too (the default one, /tmp/indiserver, is shared by every server).
  const std::string local = Home + "/indiserver";
  const char* argv[] = {"indiserver", "-p", port.c_str(),         "-u",   local.c_str(),
                        "-r",         "0",  "indi_simulator_ccd", nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "indiserver", &files, &attributes,
                                   const_cast<char* const*>(argv), envp.data());
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    Why = std::string("indiserver cannot be started: ") + std::strerror(spawned);
    return false;
  }
  Pid = pid;
  for (int i = 0; i < 200; ++i) {  // up to 10 s on a loaded machine
    if (Accepts(ServerPort)) return true;
    int status = 0;
    if (waitpid(Pid, &status, WNOHANG) == Pid) {
      Pid = -1;
      Why = "indiserver ended at once";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Why = "indiserver takes no connections";
  Kill();
  return false;
}

void TIndiTestServer::Kill() {
  if (Pid <= 0) return;
  kill(-Pid, SIGKILL);
  int status = 0;
  waitpid(Pid, &status, 0);
  // The driver is in the same group and was killed too; it is our child once orphaned.
  for (int i = 0; i < 200 && waitpid(-Pid, &status, WNOHANG) >= 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  Pid = -1;
}

bool TIndiTestServer::Restart() {
  Kill();
  return Launch();
}

}  // namespace orvista::indi::test
