// Printing a number on the console. It stands apart from the formatting so
// that what only formats numbers does not need the console.

#include "runtime/Console.hpp"
#include "runtime/NumberPrinter.hpp"
#include "runtime/Runtime.hpp"

namespace mgvl {

void printNumberLine(Runtime& runtime, float value, CallSite site) {
  ByteString item = formatSingle(value, site);
  item.push_back(' ');
  printTextLine(runtime, item);
}

}  // namespace mgvl
