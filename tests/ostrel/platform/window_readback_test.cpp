// The verdict of the tests' window reader on a window it could not read.
#include "support/window_readback.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct Verdict {
  int failures = 0, skips = 0;
  bool skipped = false;  // the reader's answer
  std::string text;
};

// What ReportUnreadWindow records in the running test, with the environment
// variable CI set to `ci` (null: unset), intercepted so that this test
// itself neither fails nor skips.
Verdict Judge(const char* ci, bool environment) {
  const char* before = std::getenv("CI");
  const std::string saved = before ? before : "";
  if (ci)
    setenv("CI", ci, 1);
  else
    unsetenv("CI");
  testing::TestPartResultArray results;
  Verdict v;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    v.skipped = vantis_test::ReportUnreadWindow("not an X11 window", environment);
  }
  if (before)
    setenv("CI", saved.c_str(), 1);
  else
    unsetenv("CI");
  for (int i = 0; i < results.size(); ++i) {
    const testing::TestPartResult& r = results.GetTestPartResult(i);
    v.failures += r.failed();
    v.skips += r.skipped();
    v.text += r.message();
  }
  return v;
}

}  // namespace

// A test that cannot read the window never passes as if it had looked: a
// failed read fails it; an environment that cannot show a window skips it
// with the reason, and fails it in CI, where every test has an X server of
// its own.
TEST(WindowReadback, AWindowNotReadFailsOrSkipsTheTestWithTheReason) {
  const struct Case {
    const char* ci;
    bool environment;
    int failures, skips;
  } cases[] = {
      {nullptr, true, 0, 1},
      {"true", true, 1, 0},
      {nullptr, false, 1, 0},
      {"true", false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("CI=") + (c.ci ? c.ci : "(unset)") + (c.environment ? ", no window here" : ""));
    const Verdict v = Judge(c.ci, c.environment);
    EXPECT_EQ(v.failures, c.failures);
    EXPECT_EQ(v.skips, c.skips);
    EXPECT_EQ(v.skipped, c.skips == 1);
    EXPECT_NE(v.text.find("not an X11 window"), std::string::npos) << v.text;
  }
}
