/*
 * Checks the conversion between doubles and ASCII text, which has to ignore the process locale,
 * and the building of paths beside the executable. Both report success as 1 and failure as 0, and
 * the tests also pin down what a failure leaves in the caller's output.
 */
#include "ostrel/platform/paths.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include <SDL3/SDL.h>

// The length decides where the text ends, not a terminator: "1.5x" parses with length 3 and fails
// with 4. Leading spaces are accepted, trailing ones are not, and values too large or too small
// for a double fail.
TEST(AsciiDouble, ParsesExactlyTheGivenBytes) {
  struct Case {
    const char* text;
    size_t length;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", 3, true, 1.5},     {"1.5x", 4, false, 0},  {"1.5x", 3, true, 1.5}, {"1,5", 3, false, 0},
      {"1e999", 5, false, 0},    {"", 0, false, 0},      {"-0.25", 5, true, -0.25}, {"1e-400", 6, false, 0},
      {"  2", 3, true, 2.0},     {"2 ", 1, true, 2.0},   {"2 ", 2, false, 0},     {"abc", 3, false, 0},
  };
  for (const Case& c : cases) {
    // 42 is no case's result, so finding it afterwards shows that a failed parse wrote nothing.
    double value = 42.0;
    EXPECT_EQ(Ostrel_ParseAsciiDouble(c.text, c.length, &value), c.ok ? 1 : 0) << c.text << "/" << c.length;
    EXPECT_EQ(value, c.ok ? c.value : 42.0) << c.text;
  }
}

TEST(AsciiDouble, RejectsBadArgumentsAndHandlesLongTexts) {
  double value = 7.0;
  EXPECT_EQ(Ostrel_ParseAsciiDouble(nullptr, 1, &value), 0);
  EXPECT_EQ(Ostrel_ParseAsciiDouble("1", 1, nullptr), 0);
  EXPECT_EQ(Ostrel_ParseAsciiDouble("1", SIZE_MAX, &value), 0);
  // The 1 is the 301st decimal, hence 1e-301; the text of 303 characters must not be cut short, or
  // the value would be 0.
  std::string long_text = "0." + std::string(300, '0') + "1";
  EXPECT_EQ(Ostrel_ParseAsciiDouble(long_text.data(), long_text.size(), &value), 1);
  EXPECT_DOUBLE_EQ(value, 1e-301);
}

TEST(AsciiDouble, FormatsWithPrecision) {
  struct Case {
    double value;
    int precision;
    const char* text;
  } cases[] = {{0.1, 1, "0.1"}, {0.1, 17, "0.10000000000000001"}, {2.2, 6, "2.2"}, {-1e21, 3, "-1e+21"},
               {100, 2, "1e+02"}};
  for (const Case& c : cases) {
    char buffer[64];
    ASSERT_EQ(Ostrel_FormatAsciiDouble(buffer, sizeof buffer, c.value, c.precision), 1);
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST(AsciiDouble, FormatFailures) {
  char buffer[8];
  std::strcpy(buffer, "keep");
  EXPECT_EQ(Ostrel_FormatAsciiDouble(buffer, sizeof buffer, 1.0 / 0.0, 6), 0);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(Ostrel_FormatAsciiDouble(buffer, sizeof buffer, 1.0, 0), 0);
  EXPECT_EQ(Ostrel_FormatAsciiDouble(buffer, sizeof buffer, 1.0, 18), 0);
  EXPECT_STREQ(buffer, "keep");
  // Unlike a bad value or a precision outside 1 to 17, which leave the buffer alone, a result too
  // long for it leaves an empty string.
  EXPECT_EQ(Ostrel_FormatAsciiDouble(buffer, sizeof buffer, 1e300, 17), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(Ostrel_FormatAsciiDouble(nullptr, 8, 1.0, 6), 0);
  EXPECT_EQ(Ostrel_FormatAsciiDouble(buffer, 0, 1.0, 6), 0);
}

TEST(AsciiDouble, CommaLocaleChangesNothing) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // Copied because the next setlocale call may overwrite the string it returned.
  std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
  double value = 0;
  EXPECT_EQ(Ostrel_ParseAsciiDouble("1,5", 3, &value), 0);
  EXPECT_EQ(Ostrel_ParseAsciiDouble("1.5", 3, &value), 1);
  EXPECT_EQ(value, 1.5);
  char buffer[32];
  EXPECT_EQ(Ostrel_FormatAsciiDouble(buffer, sizeof buffer, 2.5, 6), 1);
  EXPECT_STREQ(buffer, "2.5");
  // The locale belongs to the whole process, so later tests would otherwise run with decimal
  // commas.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(ApplicationPath, AppendsToTheExecutableFolder) {
  char buffer[1024];
  ASSERT_EQ(Ostrel_ApplicationPath("shaders", buffer, sizeof buffer), 1);
  EXPECT_EQ(std::string(buffer), std::string(SDL_GetBasePath()) + "shaders");
}

TEST(ApplicationPath, Failures) {
  char buffer[1024];
  EXPECT_EQ(Ostrel_ApplicationPath("", buffer, sizeof buffer), 0);
  EXPECT_STREQ(SDL_GetError(), "invalid application-relative path");
  EXPECT_EQ(Ostrel_ApplicationPath(nullptr, buffer, sizeof buffer), 0);
  EXPECT_EQ(Ostrel_ApplicationPath("x", nullptr, 10), 0);
  EXPECT_EQ(Ostrel_ApplicationPath("x", buffer, 0), 0);
  size_t base = std::strlen(SDL_GetBasePath());
  // The base and "abc" fill base + 3 bytes, leaving no room for the terminator; one byte more is
  // enough.
  EXPECT_EQ(Ostrel_ApplicationPath("abc", buffer, base + 3), 0);
  EXPECT_STREQ(SDL_GetError(), "application-relative path is too long");
  EXPECT_EQ(Ostrel_ApplicationPath("abc", buffer, base + 4), 1);
}
