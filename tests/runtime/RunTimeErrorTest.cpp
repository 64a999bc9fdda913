/*
 * Checks that addressOf is repeatable, taking both call sites inside one lambda so that they name
 * the same source position.
 */
#include "runtime/RunTimeError.hpp"

#include <gtest/gtest.h>

namespace mgvl {
namespace {

TEST(AddressOf, IsTheSameForTheSameCallSite) {
  auto site = [] { return CallSite::current(); };
  EXPECT_EQ(addressOf(site()), addressOf(site()));
}

}  // namespace
}  // namespace mgvl
