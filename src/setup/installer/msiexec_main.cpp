// The installer tool, installed beside the program as msiexec (command line in msiexec_command.h).
#include <string>
#include <vector>

#include "setup/installer/msiexec_command.h"

int main(int argc, char** argv) {
  return orvista::installer::RunMsiexec(std::vector<std::string>(argv + 1, argv + argc));
}
