// mgvl-recover: finds the pens of a file scrambled by mgvl from the file
// itself, without ever changing it.

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "recover/RecoverCommand.hpp"
#include "recover/RecoverHost.hpp"

// On Windows the arguments are read in UTF-16 (wmain), as typed.
#if defined(_WIN32)
int wmain(int argc, wchar_t** argv) {
#else
int main(int argc, char** argv) {
#endif
  mgvl::recover::takeStandardStreams();
  const std::vector<std::string> typed = mgvl::recover::argumentsOf(argc, argv);
  const std::vector<std::string_view> arguments(typed.begin(), typed.end());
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
