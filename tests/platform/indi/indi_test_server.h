// A real INDI server for the tests: indiserver with the camera simulator (indi_simulator_ccd) on a
// free local port (another one when a port is taken before the server binds it), its own HOME in
// the temporary folder (the simulator keeps its configuration there) and its own process
// group, stopped (the driver with it) when the object goes or Kill() is called.
#pragma once

#include <sys/types.h>

#include <string>

namespace orvista::indi::test {

class TIndiTestServer {
 public:
  // Starts the server and waits until it takes connections; Running() says whether it did.
  TIndiTestServer();
  ~TIndiTestServer();
  TIndiTestServer(const TIndiTestServer&) = delete;
  TIndiTestServer& operator=(const TIndiTestServer&) = delete;

  bool Running() const { return Pid > 0; }
  int Port() const { return ServerPort; }
  // Kills the server and its driver at once (SIGKILL to the group) and reaps them.
  void Kill();
  // Starts it again on the same port.
  bool Restart();
  // Why it did not start.
  const std::string& Failure() const { return Why; }

 private:
  bool Launch();
  pid_t Pid = -1;
  int ServerPort = 0;
  std::string Home;
  std::string Why;
};

// The camera simulator's device name.
inline constexpr const char* kSimulatorCamera = "CCD Simulator";

}  // namespace orvista::indi::test
