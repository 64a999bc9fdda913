#pragma once

// What a program run under wine by these tests gets of the environment:
// the wine prefix (MGVL_WINEPREFIX, or the one under the user's cache
// folder that wine-run makes), and a UTF-8 locale, in which wine decodes
// the Linux arguments it hands the program, as a user's terminal has it.

#include <cstdlib>
#include <string>
#include <vector>

namespace mgvl::testing {

inline std::vector<std::string> wineEnvironment() {
  std::vector<std::string> environment{"LANG=C.UTF-8"};
  for (const char* name : {"MGVL_WINEPREFIX", "HOME", "XDG_CACHE_HOME"}) {
    if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
  }
  return environment;
}

}  // namespace mgvl::testing
