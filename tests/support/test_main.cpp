// The entry of every test executable. Before any test runs, the per-user
// data folder points into a scratch folder of this process, removed at the
// end, so no test reads or writes the real user's files and no run sees
// what an earlier one left behind. Programs the tests start inherit it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
  int result;
  {
    vantis_test::TempDir data;
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
