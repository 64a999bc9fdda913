// mgvl-recover: finds the pens of a file scrambled by mgvl from the file
// itself, without ever changing it.

#include <iostream>
#include <string_view>
#include <vector>

#include "platform/linux/ErrorStreamCheck.hpp"
#include "recover/RecoverCommand.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return mgvl::recover::runRecoverCommand(
      arguments, {std::cout, std::cerr, mgvl::platform::linux_host::standardErrorIsTerminal()});
}
