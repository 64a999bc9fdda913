#include "platform/machine/EndRequests.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "support/FakeHostProcess.hpp"

namespace mgvl::platform::machine {
namespace {

using testing::FakeHostProcess;

// Steps of a program: a hold or a release of one kind, or a request from
// outside coming.
enum class Step : std::uint8_t { HoldOutput, ReleaseOutput, HoldRewrite, ReleaseRewrite, Request };

// Holds nest and take the host's hold once; a request that came while held
// is carried out where the last hold is given back (the host ends the
// process there), unless a rewrite was held when it came or after: then
// the host's hold is kept, and the end carries it out.
TEST(EndRequestsTest, HoldsNestAndARequestWaitsForTheLastReleaseOrTheEnd) {
  using enum Step;
  const struct {
    const char* name;
    std::vector<Step> steps;
    int hostHolds;
    bool endedAtRelease;
  } cases[] = {
      {"output held and given back", {HoldOutput, ReleaseOutput}, 0, false},
      {"output held twice, given back once", {HoldOutput, HoldOutput, ReleaseOutput}, 1, false},
      {"a release without a hold", {ReleaseRewrite, ReleaseOutput, HoldOutput}, 1, false},
      {"a request while output is held", {HoldOutput, Request, ReleaseOutput}, 0, true},
      {"a request in nested output holds",
       {HoldOutput, HoldOutput, Request, ReleaseOutput},
       1,
       false},
      {"a request while a rewrite is held", {HoldRewrite, Request, ReleaseRewrite}, 1, false},
      {"a request in output held in a rewrite",
       {HoldRewrite, HoldOutput, Request, ReleaseOutput, ReleaseRewrite},
       1,
       false},
      {"output held after a request kept to the end",
       {HoldRewrite, Request, ReleaseRewrite, HoldOutput, ReleaseOutput},
       1,
       false},
      {"a rewrite given back before the request",
       {HoldRewrite, HoldOutput, ReleaseRewrite, Request, ReleaseOutput},
       0,
       true},
      {"a rewrite held twice, the request after the first release",
       {HoldRewrite, HoldRewrite, ReleaseRewrite, Request, ReleaseRewrite},
       1,
       false},
  };
  for (const auto& c : cases) {
    FakeHostProcess host;
    EndRequests requests(host);
    for (Step step : c.steps) {
      switch (step) {
        case HoldOutput:
          requests.hold(HoldFor::Output);
          break;
        case ReleaseOutput:
          requests.release(HoldFor::Output);
          break;
        case HoldRewrite:
          requests.hold(HoldFor::Rewrite);
          break;
        case ReleaseRewrite:
          requests.release(HoldFor::Rewrite);
          break;
        case Request:
          host.requestCame = true;
          break;
      }
    }
    EXPECT_EQ(host.holds, c.hostHolds) << c.name;
    EXPECT_EQ(host.endedAtRelease, c.endedAtRelease) << c.name;
  }
}

}  // namespace
}  // namespace mgvl::platform::machine
