// Optional libraries loaded on first use: a missing file or function is a
// clear message, and nothing of a failed load is half set.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <string>

#include "ostrel/audio/ffmpeg_library.h"
#include "ostrel/platform/shared_library.h"

namespace {

void* const kUntouched = (void*)&kUntouched;

}  // namespace

TEST(SharedLibrary, AMissingFileOrFunctionFailsWithItsNameAndSetsNoSlot) {
  void* version = kUntouched;
  void* missing = kUntouched;
  char error[512];

  OstrelSharedSymbol absent_file[] = {{"SDL_GetVersion", &version}};
  EXPECT_EQ(OstrelSharedLibrary_Load("Widget", "libvantis-absent.so.1", absent_file, 1, error, sizeof error), 0);
  EXPECT_EQ(std::string(error).rfind("Widget is not available: cannot load libvantis-absent.so.1", 0), 0u) << error;
  EXPECT_EQ(version, kUntouched);

  // The first function exists, the second does not: neither slot is written.
  OstrelSharedSymbol absent_function[] = {{"SDL_GetVersion", &version}, {"SDL_VantisNoSuchCall", &missing}};
  EXPECT_EQ(OstrelSharedLibrary_Load("Widget", "libSDL3.so.0", absent_function, 2, error, sizeof error), 0);
  EXPECT_STREQ(error, "Widget is not available: libSDL3.so.0 has no SDL_VantisNoSuchCall");
  EXPECT_EQ(version, kUntouched);
  EXPECT_EQ(missing, kUntouched);

  EXPECT_EQ(OstrelSharedLibrary_Load("Widget", "libSDL3.so.0", absent_function, 1, error, sizeof error), 1);
  EXPECT_EQ(version, (void*)&SDL_GetVersion);
}

TEST(SharedLibrary, FfmpegLoadsOnFirstUseWithEveryCall) {
  char error[512] = "";
  const OstrelFfmpegLibrary* av = OstrelFfmpegLibrary_Load(error, sizeof error);
  ASSERT_NE(av, nullptr) << error;
  EXPECT_EQ(OstrelFfmpegLibrary_IsLoaded(), 1);
  // The table's entries are the libraries' own functions.
  char text[64] = "";
  EXPECT_EQ(av->av_strerror(AVERROR_EOF, text, sizeof text), 0);
  EXPECT_STREQ(text, "End of file");
  EXPECT_EQ(OstrelFfmpegLibrary_Load(error, sizeof error), av);
}
