// Saving into a file the player wrote by hand: in-place edits that keep
// comments and spelling, the three-way merge with edits made on disk, and
// the backup kept when a file can only be written anew.
#include "ostrel/config/config_edit.h"

#include <gtest/gtest.h>

#include <string>

#include "ostrel/files/vfs.h"
#include "support/config_fixture.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using namespace vantis_test;

namespace {

// The text EditYamlText makes of `text` for the document `wanted`, or
// "<refused>".
std::string Edited(const std::string& text, const std::string& wanted) {
  // A `wanted` that does not parse is reported here and yields "<bad fixture>", a marker distinct
  // from "<refused>", so a typo in a table row cannot pass for a refusal the test expects.
  ConfigDoc doc = ParseYaml(wanted);
  EXPECT_TRUE(doc) << wanted;
  if (!doc) return "<bad fixture>";
  char* out = nullptr;
  size_t length = 0;
  // `out` is not zero-terminated as far as this helper cares: the text is copied by `length`, and
  // only then is the buffer given back through the library's own free function.
  if (!OstrelConfigFile_EditYamlText(text.data(), text.size(), doc.get(), &out, &length)) return "<refused>";
  std::string result(out, length);
  OstrelConfigFile_FreeSerialized(out);
  return result;
}

}  // namespace

// Every row is checked twice: byte for byte against `expected`, which proves that comments,
// spacing and spelling survive, and then as a tree against `wanted`, which proves that the edited
// text still means what was asked for. In the first row `Sfx_On: Yes` stays although `wanted`
// spells it `true`, because both read as the same bool, while 5 becomes 12 with the three spaces
// before it and the comment after it kept.
TEST(ConfigEdit, ChangesOnlyTheLinesOfChangedValues) {
  struct Case {
    const char* name;
    // The file as the player left it. Its indentation and line ends decide those of added lines:
    // in the row with four-space indentation `sfx_volume` is added with four spaces, although
    // `wanted` uses two.
    const char* text;
    // Only the values count here, not the layout. A list given as `[F1, F2]` still comes out as
    // one dash line per item, since the editor writes new text in its own block style.
    const char* wanted;
    // Strings in added lines carry double quotes, as in `window_mode: "fullscreen"`, while kept
    // lines stay unquoted if the player wrote them so. A comment at the end of the file, such as
    // `# tail`, stays below whatever is inserted.
    const char* expected;
  } cases[] = {
      {"a changed scalar keeps its key, spacing and comment",
       "# my settings\nversion: 1\ngame:\n  music_volume:   5   # quiet\n  Sfx_On: Yes\n",
       "version: 1\ngame:\n  music_volume: 12\n  Sfx_On: true\n",
       "# my settings\nversion: 1\ngame:\n  music_volume:   12   # quiet\n  Sfx_On: Yes\n"},
      {"a removed key loses its line and its comment only",
       "version: 1\n# volumes\ngame:\n  music_volume: 5\n  sfx_volume: 3 # x\n\nvideo:\n  window_mode: fullscreen\n",
       "version: 1\ngame:\n  music_volume: 5\nvideo:\n  window_mode: fullscreen\n",
       "version: 1\n# volumes\ngame:\n  music_volume: 5\n\nvideo:\n  window_mode: fullscreen\n"},
      {"a section left empty goes as a whole",
       "version: 1\ngame:\n  music_volume: 5\n# tail\n", "version: 1\n", "version: 1\n# tail\n"},
      {"a new key joins its section at the section's indentation",
       "version: 1\ngame:\n    music_volume: 5\n# tail\n", "version: 1\ngame:\n  music_volume: 5\n  sfx_volume: 2\n",
       "version: 1\ngame:\n    music_volume: 5\n    sfx_volume: 2\n# tail\n"},
      {"a new section goes at the end, after a last line without a line break",
       "version: 1  # v", "version: 1\nvideo:\n  window_mode: fullscreen\n",
       "version: 1  # v\nvideo:\n  window_mode: \"fullscreen\"\n"},
      {"a list is written anew in block style, its neighbours untouched",
       "input:\n  keyboard:\n    pause: [P]  # p\n    fire: [Space]\n",
       "input:\n  keyboard:\n    pause: [F1, F2]\n    fire: [Space]\n",
       "input:\n  keyboard:\n    pause:\n      - \"F1\"\n      - \"F2\"\n    fire: [Space]\n"},
      {"a scalar that becomes a map", "version: 1\ngame: ~\nend: 1\n", "version: 1\ngame:\n  a: 1\nend: 1\n",
       "version: 1\ngame:\n  a: 1\nend: 1\n"},
      {"CR LF lines stay as they are", "version: 1\r\ngame:\r\n  music_volume: 5\r\n",
       "version: 1\ngame:\n  music_volume: 6\n", "version: 1\r\ngame:\r\n  music_volume: 6\r\n"},
      // Lines the editor adds end as the file's own do.
      {"a key added to a CR LF file ends its line with CR LF",
       "version: 1\r\ngame:\r\n  music_volume: 5\r\n# tail\r\n",
       "version: 1\ngame:\n  music_volume: 5\n  sfx_volume: 2\nvideo:\n  window_mode: fullscreen\n",
       "version: 1\r\ngame:\r\n  music_volume: 5\r\n  sfx_volume: 2\r\nvideo:\r\n  window_mode: "
       "\"fullscreen\"\r\n# tail\r\n"},
      {"a CR LF file whose last line has no line break", "version: 1\r\ngame: 1",
       "version: 1\ngame: 1\nvideo:\n  window_mode: fullscreen\n",
       "version: 1\r\ngame: 1\r\nvideo:\r\n  window_mode: \"fullscreen\"\r\n"},
      {"a list written anew in a CR LF file", "input:\r\n  keyboard:\r\n    pause: [P]\r\n",
       "input:\n  keyboard:\n    pause: [F1, F2]\n",
       "input:\r\n  keyboard:\r\n    pause:\r\n      - \"F1\"\r\n      - \"F2\"\r\n"},
      // A byte order mark is read past and kept.
      {"a file with a byte order mark keeps it and its comments",
       "\xEF\xBB\xBF# mine\nversion: 1\ngame:\n  music_volume: 5  # quiet\n",
       "version: 1\ngame:\n  music_volume: 6\n  sfx_volume: 2\n",
       "\xEF\xBB\xBF# mine\nversion: 1\ngame:\n  music_volume: 6  # quiet\n  sfx_volume: 2\n"},
      {"a byte order mark before CR LF lines", "\xEF\xBB\xBFversion: 1\r\ngame:\r\n  a: 1\r\n",
       "version: 1\ngame:\n  b: 2\n", "\xEF\xBB\xBFversion: 1\r\ngame:\r\n  b: 2\r\n"},
      // A line whose value is the default is still the player's line: the
      // editor keeps every line whose value the document keeps, comment and
      // all, whatever the value.
      {"an unchanged line under its own comment stays beside a changed one",
       "version: 1\ngame:\n  # I want the captions\n  spoken_text_enabled: true\n  transitions_enabled: true\n",
       "version: 1\ngame:\n  spoken_text_enabled: true\n  transitions_enabled: false\n",
       "version: 1\ngame:\n  # I want the captions\n  spoken_text_enabled: true\n  transitions_enabled: false\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string result = Edited(c.text, c.wanted);
    EXPECT_EQ(result, c.expected);
    // Parsing the result again also guards the table itself: an `expected` text that was written
    // wrongly, and matched by an equally wrong edit, would fail the tree comparison. The ASSERT
    // comes first because both documents are dereferenced right after it.
    ConfigDoc back = ParseYaml(result), wanted = ParseYaml(c.wanted);
    ASSERT_TRUE(back && wanted);
    EXPECT_TRUE(OstrelConfigNode_Equal(OstrelConfigFile_Root(back.get()), OstrelConfigFile_Root(wanted.get())));
  }
}

// One `wanted` serves all rows, and none of the texts already holds `music_volume: 7`, so an edit
// is needed each time and a refusal cannot be confused with having nothing to do. A refusal is
// what sends the saving code to a full rewrite with a backup, as the ConfigKeepingSave tests show
// for duplicate keys.
TEST(ConfigEdit, RefusesTextsItCannotEditSafely) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"a flow-style root", "{version: 1, game: {music_volume: 5}}\n"},
      {"an empty file", ""},
      {"anchors and aliases", "version: 1\na: &x 5\nb: *x\n"},
      {"duplicate keys", "version: 1\ngame:\n  music_volume: 5\ngame:\n  sfx_volume: 3\n"},
      {"a byte order mark before a flow-style root", "\xEF\xBB\xBF{version: 1}\n"},
      {"a lone CR line end", "version: 1\rgame: 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Edited(c.text, "version: 1\ngame:\n  music_volume: 7\n"), "<refused>");
  }
}

// base = the file as loaded, theirs = the file as it is now, ours = what the
// program wants to save.
TEST(ConfigEdit, MergeKeepsEditsMadeOnDisk) {
  struct Case {
    const char* name;
    const char* base;
    const char* theirs;
    const char* ours;
    // In the last row the disk holds `game: 5`, which has no keys to merge into, so the program's
    // whole section replaces the scalar.
    const char* expected;
  } cases[] = {
      {"both sides change different keys", "version: 1\ngame:\n  a: 1\n",
       "version: 1\ngame:\n  a: 1\n  b: 2\nvideo:\n  w: 3\n", "version: 1\ngame:\n  a: 9\n",
       "version: 1\ngame:\n  a: 9\n  b: 2\nvideo:\n  w: 3\n"},
      {"the program's removal wins over an unchanged key", "version: 1\ngame:\n  a: 1\n  c: 4\n",
       "version: 1\ngame:\n  a: 1\n  c: 4\n  b: 2\n", "version: 1\ngame:\n  a: 1\n",
       "version: 1\ngame:\n  a: 1\n  b: 2\n"},
      {"the same key changed on both sides takes the program's value", "version: 1\na: 1\n", "version: 1\na: 2\n",
       "version: 1\na: 3\n", "version: 1\na: 3\n"},
      {"a section the program adds merges with one added on disk", "version: 1\n", "version: 1\ngame:\n  b: 2\n",
       "version: 1\ngame:\n  a: 1\n", "version: 1\ngame:\n  b: 2\n  a: 1\n"},
      {"nothing changed by the program leaves the disk's version", "version: 1\na: 1\n", "version: 1\na: 5\nz: 1\n",
       "version: 1\na: 1\n", "version: 1\na: 5\nz: 1\n"},
      {"a section the disk turned into a scalar takes the program's section whole", "version: 1\ngame:\n  a: 1\n",
       "version: 1\ngame: 5\n", "version: 1\ngame:\n  a: 2\n", "version: 1\ngame:\n  a: 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigDoc base = ParseYaml(c.base), theirs = ParseYaml(c.theirs), ours = ParseYaml(c.ours);
    ConfigDoc expected = ParseYaml(c.expected);
    OstrelConfigFile* merged = nullptr;
    OstrelConfigError err;
    ASSERT_TRUE(OstrelConfigFile_Merge(base.get(), theirs.get(), ours.get(), &merged, &err)) << err.message;
    // The merge returns a new document through the out pointer; it is put into a ConfigDoc like
    // the three parsed inputs before anything is compared.
    ConfigDoc result(merged);
    ExpectSameTree(OstrelConfigFile_Root(result.get()), OstrelConfigFile_Root(expected.get()));
  }
  // A key that a dotted path cannot name cannot be placed: the merge is
  // refused rather than guessed.
  ConfigDoc base = ParseYaml("version: 1\n\"a.b\": 1\n"), theirs = ParseYaml("version: 1\n\"a.b\": 1\n"),
            ours = ParseYaml("version: 1\n\"a.b\": 2\n");
  // Starting from null makes the check below meaningful: a refused merge must not leave a
  // half-built document behind. The error argument is null here, so the refusal also has to work
  // for a caller that wants no message. Read as a path, `a.b` would mean a key `b` inside a map
  // `a`, which is not the key in the text.
  OstrelConfigFile* merged = nullptr;
  EXPECT_FALSE(OstrelConfigFile_Merge(base.get(), theirs.get(), ours.get(), &merged, nullptr));
  EXPECT_EQ(merged, nullptr);
}

// `a` and `b` differ in all that must not matter: `yes` against `true`, 0x10 against 16, flow
// against block style, and the order of the keys. `c` only swaps two list items and `d` only turns
// 1 into 1.0, and each of these alone must break equality. The editor leans on this comparison to
// be strict about types, or a changed value could pass as unchanged.
TEST(ConfigEdit, EqualityIgnoresPositionsSpellingAndKeyOrder) {
  ConfigDoc a = ParseYaml("x: yes\nm: {p: 1, q: 0x10}\nl: [1, 2]\n");
  ConfigDoc b = ParseYaml("m:\n  q: 16\n  p: 1\nl:\n  - 1\n  - 2\nx: true\n");
  ConfigDoc c = ParseYaml("x: true\nm: {p: 1, q: 16}\nl: [2, 1]\n");
  ConfigDoc d = ParseYaml("x: true\nm: {p: 1.0, q: 16}\nl: [1, 2]\n");
  EXPECT_TRUE(OstrelConfigNode_Equal(OstrelConfigFile_Root(a.get()), OstrelConfigFile_Root(b.get())));
  EXPECT_FALSE(OstrelConfigNode_Equal(OstrelConfigFile_Root(a.get()), OstrelConfigFile_Root(c.get())))
      << "list order counts";
  EXPECT_FALSE(OstrelConfigNode_Equal(OstrelConfigFile_Root(a.get()), OstrelConfigFile_Root(d.get())))
      << "an integer is not a float";
}

// Gives each test its own temporary user directory and a file system object on top of it.
// googletest builds a fresh fixture for every TEST_F, so no `config.yaml` or backup leaks from one
// test into the next; within one test the files persist between calls of Save, and the steps build
// on that.
class ConfigKeepingSave : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory has to exist before the file system object is created over it. The same path
    // fills two fields of the description, and the tests then look for the saved files directly
    // under it.
    MakeHostDirectory(user_.path());
    OstrelVfsDesc desc = {"Fernhollow", "Vantis", nullptr, user_.path().c_str(), user_.path().c_str(), nullptr};
    vfs_ = OstrelVfs_Create(&desc);
    // A fatal failure in SetUp makes googletest skip the test body, so Save never runs with a null
    // `vfs_`.
    ASSERT_NE(vfs_, nullptr);
  }
  void TearDown() override { OstrelVfs_Destroy(vfs_); }
  // Reads past the file system object, straight from the host, so the checks see the bytes really
  // on disk. "<absent>" keeps a file that cannot be read apart from an empty one.
  std::string File(const char* name) {
    std::string text;
    return ReadHostFile(user_.Path(name), &text) ? text : "<absent>";
  }
  int Save(const char* yaml) {
    ConfigDoc doc = ParseYaml(yaml);
    EXPECT_TRUE(doc);
    // Starts at -1 so that a save which returns without setting an outcome hands back -1 instead
    // of a leftover value.
    int outcome = -1;
    OstrelConfigError err;
    EXPECT_TRUE(OstrelConfigFile_SaveYamlKeeping(vfs_, doc.get(), &outcome, &err)) << err.message;
    return outcome;
  }
  TempDir user_;
  OstrelVfs* vfs_ = nullptr;
};

// The steps run in order on one directory and walk through the four outcomes: created, unchanged,
// edited in place, and rewritten with a backup. Each step checks the backup as well as the file,
// since a backup may appear only in the last case.
TEST_F(ConfigKeepingSave, WritesOnlyWhatChangedAndKeepsABackupWhenItMustRewrite) {
  EXPECT_EQ(Save("version: 1\n"), OSTREL_CONFIG_SAVE_CREATED);
  EXPECT_EQ(File("config.yaml"), "version: 1\n");

  const std::string mine = "# mine\nversion: 1   # do not touch\ngame: {music_volume: 5}\n";
  ASSERT_TRUE(WriteHostFile(user_.Path("config.yaml"), mine));
  // The flow-style `game: {music_volume: 5}` and the block form passed to Save are the same tree,
  // so the difference in style alone must not cause a write.
  EXPECT_EQ(Save("version: 1\ngame:\n  music_volume: 5\n"), OSTREL_CONFIG_SAVE_UNCHANGED);
  EXPECT_EQ(File("config.yaml"), mine) << "a file that holds the values is not rewritten";
  EXPECT_EQ(File("config.yaml.bak"), "<absent>");

  // A flow-style section is written anew as a block, the lines around it
  // kept.
  EXPECT_EQ(Save("version: 1\ngame:\n  music_volume: 6\n"), OSTREL_CONFIG_SAVE_EDITED);
  EXPECT_EQ(File("config.yaml"), "# mine\nversion: 1   # do not touch\ngame:\n  music_volume: 6\n");
  EXPECT_EQ(File("config.yaml.bak"), "<absent>");

  // Duplicate keys cannot be edited line by line: the file is written anew
  // and the player's version kept beside it, which the log says.
  const std::string twice = "# mine\nversion: 1\ngame:\n  music_volume: 5\ngame:\n  sfx_volume: 1\n";
  ASSERT_TRUE(WriteHostFile(user_.Path("config.yaml"), twice));
  // The capture has to exist before the save, or the line naming the backup would be missed. The
  // check just above found no backup, so the one compared below can only come from this save, and
  // it must hold the player's text byte for byte, including the comment and `sfx_volume` that the
  // rewritten file loses.
  LogCapture log;
  EXPECT_EQ(Save("version: 1\ngame:\n  music_volume: 7\n"), OSTREL_CONFIG_SAVE_REWRITTEN);
  EXPECT_EQ(File("config.yaml"), "version: 1\ngame:\n  music_volume: 7\n");
  EXPECT_EQ(File("config.yaml.bak"), twice);
  EXPECT_TRUE(log.Contains("config.yaml.bak"));
}

// A file written with CR LF or with a byte order mark is edited in place like
// any other: no rewrite, no backup, its comments and line ends kept.
TEST_F(ConfigKeepingSave, CrLfAndByteOrderMarkFilesAreEditedInPlace) {
  struct Case {
    const char* name;
    const char* mine;
    const char* expected;
  } cases[] = {
      {"CR LF", "# mine\r\nversion: 1\r\ngame:\r\n  music_volume: 5\r\n",
       "# mine\r\nversion: 1\r\ngame:\r\n  music_volume: 6\r\n  sfx_volume: 2\r\n"},
      {"byte order mark", "\xEF\xBB\xBF# mine\nversion: 1\ngame:\n  music_volume: 5\n",
       "\xEF\xBB\xBF# mine\nversion: 1\ngame:\n  music_volume: 6\n  sfx_volume: 2\n"},
  };
  // Both rows share one directory: each starts by overwriting `config.yaml`, and a backup left by
  // the first would fail the second. The saved document changes one value and adds one key, so
  // both a kept line and a new line are tested against the file's line ends.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteHostFile(user_.Path("config.yaml"), c.mine));
    EXPECT_EQ(Save("version: 1\ngame:\n  music_volume: 6\n  sfx_volume: 2\n"), OSTREL_CONFIG_SAVE_EDITED);
    EXPECT_EQ(File("config.yaml"), c.expected);
    EXPECT_EQ(File("config.yaml.bak"), "<absent>");
  }
}

// A file that grew past what a settings file may hold is not saved over, and
// the message says why: a retry cannot help.
TEST_F(ConfigKeepingSave, AFileLargerThanTheLimitIsRefusedNamingTheLimit) {
  // 17 MiB is 17 << 20 = 17825792 bytes; "version: 1\n# " adds 13 and the final line break 1,
  // which gives the 17825806 in the message. Nearly all of it is one comment, so the limit
  // concerns the size of the file on disk and not the number of values in it.
  const std::string huge = "version: 1\n# " + std::string((size_t)17 << 20, 'x') + "\n";
  ASSERT_TRUE(WriteHostFile(user_.Path("config.yaml"), huge));
  ConfigDoc doc = ParseYaml("version: 1\ngame:\n  music_volume: 6\n");
  int outcome = -1;
  OstrelConfigError err;
  EXPECT_FALSE(OstrelConfigFile_SaveYamlKeeping(vfs_, doc.get(), &outcome, &err));
  EXPECT_STREQ(err.message,
               "Could not save your settings: the file holds 17825806 bytes, more than the 16 MiB a settings file "
               "may hold.");
  // Only the sizes are compared, so a failure does not print 17 MiB of text.
  EXPECT_EQ(File("config.yaml").size(), huge.size());
  EXPECT_EQ(File("config.yaml.bak"), "<absent>");
}
