// mgvl-recover: finds the pens of a file scrambled by mgvl from the file
// itself, without ever changing it.

#include <iostream>
#include <string_view>
#include <vector>

#include "recover/RecoverCommand.hpp"
#include "recover/RecoverHost.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = mgvl::recover::runRecoverCommand(
      arguments, {std::cout, std::cerr, mgvl::recover::standardErrorIsTerminal()});
  // A report that could not be written (a closed or full output) was not
  // given: that is no success.
  if (!std::cout.flush()) {
    std::cerr << "mgvl-recover: cannot write the report to standard output\n";
    return mgvl::recover::EXIT_REPORT_UNWRITTEN;
  }
  return status;
}
