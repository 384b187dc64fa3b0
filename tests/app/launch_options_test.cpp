/*
 * Exercises the command line from both ends: the parser and the folder resolver called directly,
 * and the program's main function called with the same kind of arguments. Parse turns a list of
 * texts into a C argument vector, runs the parser with a temporary file as its error stream, and
 * hands back the return code, the filled record and the text of that file. The tests then compare
 * whole messages and texts, so a changed word, an extra line or a moved column fails them.
 */
#include "app/launch_options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "app/application.h"

namespace {

struct Parsed {
  int ok;
  KsLaunchOptions options;
  std::string err;
};

// Rewinds first, because the stream stands at the end of what was just written, and C requires a
// repositioning between writing and reading the same stream.
std::string ReadAll(FILE* f) {
  std::string text;
  std::rewind(f);
  char chunk[512];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  return text;
}

Parsed Parse(std::vector<std::string> args) {
  // The record points into the argument vector, so the texts outlive the call.
  static std::deque<std::vector<std::string>> kept;
  // A deque leaves its existing elements in place when one is added at the end, so records from
  // earlier calls still point at valid text.
  kept.push_back(std::move(args));
  std::vector<std::string>& stored = kept.back();
  // The program name goes in before any pointer is taken: the insertion shifts the strings, and a
  // short string can hold its characters inside itself.
  stored.insert(stored.begin(), "Vantis");
  // No closing null pointer is added, so the count passed along is the only bound of the array.
  std::vector<char*> argv;
  for (std::string& a : stored) argv.push_back(a.data());
  FILE* err = std::tmpfile();
  Parsed p{};
  p.ok = KsLaunchOptions_Parse((int)argv.size(), argv.data(), &p.options, err);
  p.err = ReadAll(err);
  std::fclose(err);
  return p;
}

// Building a std::string from a null pointer is undefined, so an option left unset becomes a
// readable mismatch instead.
std::string Str(const char* s) { return s ? s : "(null)"; }

}  // namespace

TEST(LaunchOptions, NoArgumentsGiveAnEmptyRecord) {
  Parsed p = Parse({});
  EXPECT_EQ(p.ok, 1);
  EXPECT_EQ(p.options.ks98_data, nullptr);
  EXPECT_EQ(p.options.help, 0);
}

TEST(LaunchOptions, FlagsAndBothValueForms) {
  // Only the first equals sign splits name from value, so "--ks98-data=a=b" yields "a=b". The flag
  // --setup may repeat, while a repeated value option is an error.
  Parsed p = Parse({"--setup", "--skip-intro", "--save-config", "--reset-config", "--ks93-data=/games/93",
                    "--ks94-data", "/games/94.cue", "--ks98-data=a=b", "--resource-root", "/res", "-h", "--setup"});
  ASSERT_EQ(p.ok, 1) << p.err;
  EXPECT_EQ(p.options.setup, 1);
  EXPECT_EQ(p.options.skip_intro, 1);
  EXPECT_EQ(p.options.save_config, 1);
  EXPECT_EQ(p.options.reset_config, 1);
  EXPECT_EQ(p.options.help, 1);
  EXPECT_EQ(p.options.check_installation, 0);
  EXPECT_EQ(Str(p.options.ks93_data), "/games/93");
  EXPECT_EQ(Str(p.options.ks94_data), "/games/94.cue");
  EXPECT_EQ(Str(p.options.ks98_data), "a=b");
  EXPECT_EQ(Str(p.options.resource_root), "/res");
  // The std::string on the right makes this a comparison of text, not of addresses.
  EXPECT_EQ(Parse({"--ks98-data=/x"}).options.ks98_data, std::string("/x"));
  EXPECT_EQ(Parse({"--ks98-data", "/x"}).options.ks98_data, std::string("/x"));
}

TEST(LaunchOptions, ErrorsNameTheirArgument) {
  struct Case {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"--ks98-data="}, "Vantis: --ks98-data requires one nonempty argument\n"},
      {{"--ks98-data"}, "Vantis: --ks98-data requires one nonempty argument\n"},
      {{"--ks98-data", "--setup"}, "Vantis: --ks98-data requires one nonempty argument\n"},
      {{"--ks98-data=/a", "--ks98-data=/b"}, "Vantis: --ks98-data requires one nonempty argument\n"},
      {{"--ks98-data", "-x"}, "Vantis: --ks98-data requires one nonempty argument\n"},
      {{"--resource-root=-r"}, "Vantis: --resource-root requires one nonempty argument\n"},
      {{"--bogus"}, "Vantis: unknown argument: --bogus\n"},
      {{"--setup=1"}, "Vantis: unknown argument: --setup=1\n"},
      {{"--ks98"}, "Vantis: unknown argument: --ks98\n"},
      {{"-H"}, "Vantis: unknown argument: -H\n"},
      {{"--help", "--what"}, "Vantis: unknown argument: --what\n"},
      {{"--check-installation", "--setup"}, "Vantis: --setup cannot be combined with --check-installation.\n"},
      {{"--setup", "--ks98-data=/x", "--check-installation"},
       "Vantis: --setup cannot be combined with --check-installation.\n"},
  };
  for (const Case& c : cases) {
    // The whole error output must equal one line, so a second message for the same command line
    // would fail too.
    Parsed p = Parse(c.args);
    EXPECT_EQ(p.ok, 0) << c.args[0];
    EXPECT_EQ(p.err, c.line) << c.args[0];
  }
}

// A folder named relative to where the command was typed is that folder;
// absolute ones (either spelling) stay as given.
TEST(LaunchOptions, RelativeGameFoldersAreTakenFromTheWorkingDirectory) {
  // One separator is added only where the directory lacks it, and dot segments are kept: "./ks98"
  // under "/" becomes "/./ks98".
  struct Case {
    const char* value;
    const char* working_directory;
    std::string expected;
  } cases[] = {
      {"games/ks98", "/home/player/", "/home/player/games/ks98"},
      {"games/ks98", "/home/player", "/home/player/games/ks98"},
      {"./ks98", "/", "/./ks98"},
      {"../ks98", "/home/player", "/home/player/../ks98"},
      {"/games/ks98", "/home/player", "/games/ks98"},
      {"C:\\Games\\KS98", "/home/player", "C:\\Games\\KS98"},
      {"\\Games", "/home/player", "\\Games"},
  };
  for (const Case& c : cases) {
    Parsed p = Parse({"--ks98-data", c.value, "--ks93-data=rel93"});
    ASSERT_EQ(p.ok, 1);
    ASSERT_EQ(KsLaunchOptions_ResolveFolders(&p.options, c.working_directory, stderr), 1);
    EXPECT_EQ(Str(p.options.ks98_data), c.expected) << c.value;
    // An option that was not given stays null rather than turning into the working directory.
    EXPECT_EQ(p.options.ks94_data, nullptr);
  }
  Parsed p = Parse({"--ks93-data=rel93"});
  ASSERT_EQ(KsLaunchOptions_ResolveFolders(&p.options, "/w", stderr), 1);
  EXPECT_EQ(Str(p.options.ks93_data), "/w/rel93");

  // A joined path that does not fit is refused, not cut.
  std::string deep(1020, 'd');
  Parsed q = Parse({"--ks94-data", "image.iso"});
  FILE* err = std::tmpfile();
  EXPECT_EQ(KsLaunchOptions_ResolveFolders(&q.options, ("/" + deep).c_str(), err), 0);
  std::rewind(err);
  char line[128] = "";
  ASSERT_NE(std::fgets(line, sizeof line, err), nullptr);
  EXPECT_STREQ(line, "Vantis: --ks94-data: the folder's path is too long\n");
  std::fclose(err);
}

TEST(ApplicationMain, HelpAndErrorsPrintTheUsage) {
  const char* usage = KsLaunchOptions_Usage();
  int lines = 0;
  for (const char* p = usage; *p; ++p) lines += *p == '\n';
  EXPECT_EQ(lines, 12);
  // Each option's description starts in one column, and both spellings of
  // the help option are named.
  std::vector<std::string> rows;
  // Depends on every row, the last included, ending in a newline, since the next row starts one
  // past it.
  for (const char* p = usage; *p;) {
    const char* end = std::strchr(p, '\n');
    rows.emplace_back(p, end);
    p = end + 1;
  }
  // The first two rows are exempt, which leaves ten of the twelve for the column check.
  for (size_t i = 2; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i]);
    // Must stop the test on a short row, because the characters at 29 and 30 are read next. "
    // --check-installation" is 22 characters, and 8 spaces put its description at index 30.
    ASSERT_GT(rows[i].size(), 31u);
    EXPECT_EQ(rows[i].substr(0, 2), "  ");
    EXPECT_EQ(rows[i][29], ' ');
    EXPECT_NE(rows[i][30], ' ') << "a description out of its column";
  }
  EXPECT_NE(std::string(usage).find("\n  --help, -h  "), std::string::npos);
  EXPECT_NE(std::string(usage).find("\n  --check-installation        Validate the game folders and exit"), std::string::npos);

  // Help goes to the output stream with code 0; an unknown argument wins over --help, giving code
  // 2 and the usage after the message on the error stream.
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string out, err;
  } cases[] = {
      {{"Vantis", "--help"}, 0, usage, ""},
      {{"Vantis", "-h", "--skip-intro"}, 0, usage, ""},
      {{"Vantis", "--help", "--nope"}, 2, "", std::string("Vantis: unknown argument: --nope\n") + usage},
  };
  for (Case& c : cases) {
    std::vector<char*> argv;
    for (std::string& a : c.args) argv.push_back(a.data());
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    EXPECT_EQ(KsApplication_Main((int)argv.size(), argv.data(), out, err), c.code);
    EXPECT_EQ(ReadAll(out), c.out);
    EXPECT_EQ(ReadAll(err), c.err);
    std::fclose(out);
    std::fclose(err);
  }
}
