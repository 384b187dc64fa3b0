/*
 * Drives a typed YAML document through its whole life: text is parsed into nodes that remember
 * their type and source position, read by dotted path, changed or overlaid with another document,
 * and emitted as text again. Getters take a fallback and return it when the path names nothing or
 * the type does not fit, while failing calls return false and describe the failure in an
 * OstrelConfigError. The load tests fix how scalars are typed and where errors point; the emit
 * tests depend on those rules, since what they write must parse back to the same tree. Emitted
 * text is a buffer of the library, copied and then released with OstrelConfigFile_FreeSerialized.
 */
#include "ostrel/config/config_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstring>
#include <string>

#include "support/config_fixture.h"

using vantis_test::ConfigDoc;
using vantis_test::ExpectSameTree;
using vantis_test::ParseYaml;

// A plain scalar becomes a number only if all of it reads as one that fits. `010` is octal and
// gives 8, but `08` has no octal reading and stays text; `99999999999999999999` is beyond 64 bits
// and stays text rather than being clamped or rounded to a float. Quotes settle the matter before
// any typing, so `"true"` is a string, and a key with nothing after it holds null.
TEST(ConfigLoad, TypesPlainScalarsAndKeepsQuotedTextsAsStrings) {
  ConfigDoc doc = ParseYaml(
      "a: Yes\nb: OFF\nc: ~\nd: 0x10\ne: 010\nf: 1e3\ng: 1.5\nh: -.5\ni: 08\nj: \"true\"\nk: inf\nl: nan\n"
      "m: 1_000\nn:\no: 'x'\np: 99999999999999999999\nq: -12\n");
  ASSERT_TRUE(doc);
  struct Case {
    const char* key;
    OstrelConfigNodeType type;
  } cases[] = {{"a", OSTREL_CONFIG_BOOL},   {"b", OSTREL_CONFIG_BOOL},  {"c", OSTREL_CONFIG_NULL},
               {"d", OSTREL_CONFIG_INT},    {"e", OSTREL_CONFIG_INT},   {"f", OSTREL_CONFIG_FLOAT},
               {"g", OSTREL_CONFIG_FLOAT},  {"h", OSTREL_CONFIG_FLOAT}, {"i", OSTREL_CONFIG_STRING},
               {"j", OSTREL_CONFIG_STRING}, {"k", OSTREL_CONFIG_STRING}, {"l", OSTREL_CONFIG_STRING},
               {"m", OSTREL_CONFIG_STRING}, {"n", OSTREL_CONFIG_NULL},  {"o", OSTREL_CONFIG_STRING},
               {"p", OSTREL_CONFIG_STRING}, {"q", OSTREL_CONFIG_INT}};
  for (const Case& c : cases) EXPECT_EQ(OstrelConfigNode_Type(OstrelConfigFile_GetNode(doc.get(), c.key)), c.type) << c.key;
  // The fallbacks are the opposite of the expected values, so a getter that merely fell back would
  // fail.
  EXPECT_EQ(OstrelConfigFile_GetBool(doc.get(), "a", 0), 1);
  EXPECT_EQ(OstrelConfigFile_GetBool(doc.get(), "b", 1), 0);
  EXPECT_EQ(OstrelConfigFile_GetInt(doc.get(), "d", 0), 16);
  EXPECT_EQ(OstrelConfigFile_GetInt(doc.get(), "e", 0), 8);
  EXPECT_EQ(OstrelConfigFile_GetFloat(doc.get(), "f", 0), 1000.0);
  EXPECT_EQ(OstrelConfigFile_GetFloat(doc.get(), "h", 0), -0.5);
  EXPECT_STREQ(OstrelConfigFile_GetString(doc.get(), "i", ""), "08");
  EXPECT_STREQ(OstrelConfigFile_GetString(doc.get(), "j", ""), "true");
  // The float getter converts an int node; the others want the exact type.
  EXPECT_EQ(OstrelConfigFile_GetFloat(doc.get(), "q", 0), -12.0);
  // `g` is 1.5: the int getter returns the fallback 7 and does not cut the value to 1.
  EXPECT_EQ(OstrelConfigFile_GetInt(doc.get(), "g", 7), 7);
  EXPECT_STREQ(OstrelConfigFile_GetString(doc.get(), "missing", "fallback"), "fallback");
}

TEST(ConfigLoad, NumbersReadInTheCLocaleWhateverTheProcessLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  // The name is copied because the pointer setlocale returns may be overwritten by the next call,
  // and it is needed to put the locale back.
  std::string saved = previous ? previous : "C";
  // The same locale goes by two spellings, depending on the system. A setlocale call that fails
  // changes nothing, so the skip has nothing to restore.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  ConfigDoc doc = ParseYaml("gamma: 2.2\nsmall: 1.0e-05\n");
  // Restored before the first assertion, so a failure cannot leave later tests running with a
  // decimal comma. Under that locale a plain strtod would stop at the point and read 2.2 as 2.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(doc);
  EXPECT_EQ(OstrelConfigNode_Type(OstrelConfigFile_GetNode(doc.get(), "gamma")), OSTREL_CONFIG_FLOAT);
  EXPECT_EQ(OstrelConfigFile_GetFloat(doc.get(), "gamma", 0), 2.2);
  EXPECT_EQ(OstrelConfigFile_GetFloat(doc.get(), "small", 0), 1e-5);
}

// The C library reads more than numbers: "nan(...)" is a NaN, and an
// overflowing exponent is an infinity. None of them may become a float,
// which could never be saved again; YAML's own .nan and .inf stay strings too.
TEST(ConfigLoad, NonFiniteNumbersStayStringsAndRoundTrip) {
  const char* const odd[] = {"nan(e)", "NAN(E1)", "-nan(e)", "nan(0xe)", ".nan", ".NaN", ".inf", "-.Inf",
                             "+.inf",  "1e999",   "-1e400",  "1.5e308e", "inf.", "infinity", "nan."};
  std::string text;
  for (size_t i = 0; i < sizeof odd / sizeof odd[0]; i++) text += "k" + std::to_string(i) + ": " + odd[i] + "\n";
  ConfigDoc doc = ParseYaml(text);
  ASSERT_TRUE(doc);
  for (size_t i = 0; i < sizeof odd / sizeof odd[0]; i++) {
    const OstrelConfigNode* node = OstrelConfigFile_GetNode(doc.get(), ("k" + std::to_string(i)).c_str());
    EXPECT_EQ(OstrelConfigNode_Type(node), OSTREL_CONFIG_STRING) << odd[i];
    EXPECT_STREQ(OstrelConfigNode_String(node, ""), odd[i]);
  }
  char* emitted = nullptr;
  size_t length = 0;
  OstrelConfigError err;
  ASSERT_TRUE(OstrelConfigFile_SerializeYaml(doc.get(), &emitted, &length, &err)) << err.message;
  ConfigDoc back = ParseYaml(std::string(emitted, length));
  OstrelConfigFile_FreeSerialized(emitted);
  ASSERT_TRUE(back);
  ExpectSameTree(OstrelConfigFile_Root(doc.get()), OstrelConfigFile_Root(back.get()));
}

// Encoding errors are found by the parser's reader, which reports a byte
// offset rather than a mark; the position must still point at the bad byte.
TEST(ConfigLoad, EncodingErrorsReportTheirLineAndColumn) {
  struct Case {
    std::string text;
    int32_t line;
    int32_t column;
    // An \xe9 opens a three-byte sequence, so the message depends on what follows: an ordinary
    // character gives an invalid trailing octet, the end of the text an incomplete sequence.
    const char* message;
  } cases[] = {
      {"a: 1\nb: \"caf\xe9 x\"\n", 2, 8, "invalid trailing UTF-8 octet"},
      {"a: 1\r\nlist: [x, \xe9]\n", 2, 11, "invalid trailing UTF-8 octet"},
      {"a: 1\nb: x\xe9", 2, 5, "incomplete UTF-8 octet sequence"},
      {"\xef\xbb\xbf" "a: \xc3\xa9\xe2\x82\xac\xff\n", 1, 6, "invalid leading UTF-8 octet"},
      {"a: 1\rb: 2\nc: x\x01y\n", 3, 5, "control characters are not allowed"},
      {"a: \"\xc2\x80\"\n", 1, 5, "control characters are not allowed"},
  };
  for (const Case& c : cases) {
    OstrelConfigError err;
    EXPECT_FALSE(ParseYaml(c.text, &err)) << c.text;
    EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_SYNTAX) << c.text;
    EXPECT_STREQ(err.message, c.message) << c.text;
    EXPECT_EQ(err.line, c.line) << c.text;
    EXPECT_EQ(err.column, c.column) << c.text;
  }
}

TEST(ConfigLoad, KeepsPositionsAndDuplicateKeys) {
  ConfigDoc doc = ParseYaml("top:\n  inner: 5\n  list:\n    - a\n    - {k: v}\ndup: 1\ndup: 2\n");
  ASSERT_TRUE(doc);
  const OstrelConfigNode* inner = OstrelConfigFile_GetNode(doc.get(), "top.inner");
  // Positions are those of the value, not of its key: in `  inner: 5` the key starts at column 3
  // and the 5 stands at column 10.
  EXPECT_EQ(OstrelConfigNode_Line(inner), 2);
  EXPECT_EQ(OstrelConfigNode_Column(inner), 10);
  const OstrelConfigNode* k = OstrelConfigFile_GetNode(doc.get(), "top.list[1].k");
  EXPECT_EQ(OstrelConfigNode_Line(k), 5);
  // Root 1 and "config.yaml" are what ParseYaml gives a text when the caller names no source; the
  // overlay test passes its own.
  EXPECT_EQ(OstrelConfigNode_SourceRoot(k), 1u);
  EXPECT_STREQ(OstrelConfigNode_SourcePath(k), "config.yaml");
  // Three entries: `top` and both `dup`. Duplicates are kept rather than refused or merged, and a
  // lookup finds the first, hence 1 and not 2.
  EXPECT_EQ(OstrelConfigNode_MapCount(OstrelConfigFile_Root(doc.get())), 3u);
  EXPECT_EQ(OstrelConfigFile_GetInt(doc.get(), "dup", 0), 1);
}

// An empty text is a valid document whose root is null, with error code 0; two documents in one
// text are an error of their own. The same `err` serves all the calls, so each failure has to
// write its own code over the last.
TEST(ConfigLoad, DocumentShapeErrors) {
  OstrelConfigError err;
  ConfigDoc empty = ParseYaml("", &err);
  ASSERT_TRUE(empty);
  EXPECT_EQ(OstrelConfigNode_Type(OstrelConfigFile_Root(empty.get())), OSTREL_CONFIG_NULL);
  EXPECT_EQ(err.code, 0u);

  EXPECT_FALSE(ParseYaml("a: 1\n---\nb: 2\n", &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_DOCUMENT_COUNT);
  EXPECT_STREQ(err.message, "configuration must contain one YAML document");

  EXPECT_FALSE(ParseYaml("a: 1\nb: 2\nc: [1, 2\n", &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_SYNTAX);
  EXPECT_GE(err.line, 3);
  EXPECT_EQ(err.root, 1u);
  EXPECT_STREQ(err.path, "config.yaml");

  EXPECT_FALSE(ParseYaml("a: 1\n  b: 2\nc: 3\n", &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_SYNTAX);
  EXPECT_EQ(err.line, 2);

  // A list used as a key has no place in a map with string keys. It is reported with the
  // allocation code, not as a syntax error, because the YAML itself is well formed.
  EXPECT_FALSE(ParseYaml("? [a, b]\n: 1\n", &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_ALLOCATION);
}

// Lists within lists: `levels` opening brackets, then as many closing ones, so the nth level opens
// at column n and the innermost list is empty.
static std::string Nested(int levels) {
  std::string text;
  for (int i = 0; i < levels; i++) text += "[";
  for (int i = 0; i < levels; i++) text += "]";
  return text + "\n";
}

// Both sides of the bound are tested: 128 levels load, and 129 are refused at the 129th bracket.
// In the last flow row the two maps `a` and `b` are levels 1 and 2, so the 127th bracket is level
// 129, and after the five characters of `  b: ` it stands at column 132.
TEST(ConfigLoad, NestingLimit) {
  EXPECT_TRUE(ParseYaml(Nested(128)));
  // Deeper text is refused at the first collection past the bound, with its
  // line and column, at once: 100,000 levels took the YAML library a minute.
  struct Case {
    std::string text;
    int32_t line, column;
  } cases[] = {
      {Nested(129), 1, 129},
      {Nested(100000), 1, 129},
      {"a:\n  b: " + Nested(200), 2, 132},
  };
  for (const Case& c : cases) {
    OstrelConfigError err;
    // The steady clock cannot jump when the system time is set. The two seconds are a generous
    // bound that fails only if the whole text is worked through before the depth is checked.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ParseYaml(c.text, &err));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 2.0) << c.text.size();
    EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_SYNTAX);
    EXPECT_EQ(err.line, c.line) << c.text.size();
    EXPECT_EQ(err.column, c.column) << c.text.size();
    EXPECT_STREQ(err.message, "YAML nesting deeper than 128 levels");
  }
  // Block style counts the same way: level n's dash stands at column 2n - 1
  // (the scalar at the bottom is a level of its own for the document).
  auto block = [](int levels) {
    std::string text;
    for (int i = 0; i < levels; i++) text += std::string((size_t)i * 2, ' ') + (i + 1 < levels ? "-\n" : "- x\n");
    return text;
  };
  // 127 lists and the `x` at the bottom make exactly 128 levels. Nested(128) needs no such
  // allowance, as its innermost list holds no scalar.
  EXPECT_TRUE(ParseYaml(block(127)));
  OstrelConfigError err;
  EXPECT_FALSE(ParseYaml(block(129), &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_SYNTAX);
  EXPECT_EQ(err.line, 129);
  EXPECT_EQ(err.column, 257);
}

TEST(ConfigLoad, AliasExpansionIsCapped) {
  // Each level names the previous one ten times: 10^9 nodes from a few lines.
  std::string text = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  // `previous` is the anchor of the line before. Each new line defines an anchor and refers to the
  // previous one ten times, which makes the growth tenfold per line.
  char previous = 'a';
  for (char name = 'b'; name <= 'i'; name++) {
    text += std::string(1, name) + ": &" + name + " [";
    for (int i = 0; i < 10; i++) text += std::string(i ? ", *" : "*") + previous;
    text += "]\n";
    previous = name;
  }
  // The count runs as the text is read, each alias counting what its anchor
  // names: the refusal names the alias past the bound (the 8th *d of line
  // 5), before any document was built.
  OstrelConfigError err;
  EXPECT_FALSE(ParseYaml(text, &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_ALLOCATION);
  EXPECT_STREQ(err.message, "YAML aliases expand to more than 100000 nodes");
  EXPECT_EQ(err.line, 5);
  EXPECT_EQ(err.column, 36);

  // A modest use of aliases still loads and is expanded in place.
  ConfigDoc doc = ParseYaml("base: &b {k: 1}\nuse: *b\n");
  ASSERT_TRUE(doc);
  // The aliased map is reached through `use` like one written there, so lookups need no knowledge
  // of aliases.
  EXPECT_EQ(OstrelConfigFile_GetInt(doc.get(), "use.k", 0), 1);
}

// A file of many keys and no alias is refused for what it is, at the node
// past the bound, as the parser reaches it: one key and its value are two
// nodes under the root map, so the 50,000th line's value is node 100,001.
TEST(ConfigLoad, NodeCountIsCappedAsTheTextIsRead) {
  std::string text;
  char line[32];
  for (int i = 0; i < 500000; i++) {
    // Six digits hold every number up to 499999, so each line is exactly 11 bytes with its line
    // break. The cut below relies on that to end on a whole line.
    std::snprintf(line, sizeof line, "k%06d: 1\n", i);
    text += line;
  }
  OstrelConfigError err;
  EXPECT_FALSE(ParseYaml(text, &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_ALLOCATION);
  EXPECT_STREQ(err.message, "YAML document holds more than 100000 nodes");
  EXPECT_EQ(err.line, 50000);
  EXPECT_EQ(err.column, 10);
  // At the bound it loads.
  text.resize(49999 * 11);
  EXPECT_TRUE(ParseYaml(text));
}

TEST(ConfigLookup, DottedPaths) {
  ConfigDoc doc = ParseYaml("a:\n  b:\n    - {c: 1}\n    - {c: 2}\n");
  ASSERT_TRUE(doc);
  EXPECT_EQ(OstrelConfigFile_GetInt(doc.get(), "a.b[1].c", 0), 2);
  // Each bad path breaks one rule: empty segments at the start, middle or end, an index that is
  // empty, not a number or out of range, text straight after a bracket, a key in the wrong case,
  // and a key asked of a list. All give null instead of the nearest node found on the way.
  for (const char* bad : {"a..b", ".a", "a.", "a[x]", "a.b[2].c", "a.b[1]x", "a.b[]", "a.B", "a.b.c"})
    EXPECT_EQ(OstrelConfigFile_GetNode(doc.get(), bad), nullptr) << bad;
  // The empty path names the root itself. Setting by an empty path is refused, as the mutation
  // tests show.
  EXPECT_EQ(OstrelConfigFile_GetNode(doc.get(), ""), OstrelConfigFile_Root(doc.get()));

  ConfigDoc sequence = ParseYaml("- [1, 2]\n- 3\n");
  // With a list at the root a path may begin with an index, with no key before it.
  EXPECT_EQ(OstrelConfigFile_GetInt(sequence.get(), "[0][1]", 0), 2);
  EXPECT_EQ(OstrelConfigFile_GetInt(sequence.get(), "[1]", 0), 3);
}

TEST(ConfigMutation, SetCreatesMapsAndFailsWithoutChangingTheDocument) {
  ConfigDoc doc = ParseYaml("{}\n");
  OstrelConfigError err;
  ASSERT_TRUE(OstrelConfigFile_SetInt(doc.get(), "x.y.z", 5, &err));
  EXPECT_EQ(OstrelConfigFile_GetInt(doc.get(), "x.y.z", 0), 5);
  EXPECT_EQ(OstrelConfigNode_Line(OstrelConfigFile_GetNode(doc.get(), "x.y.z")), 0);
  EXPECT_EQ(OstrelConfigNode_SourceRoot(OstrelConfigFile_GetNode(doc.get(), "x.y")), 1u);

  ConfigDoc scalar = ParseYaml("x: 3\n");
  EXPECT_FALSE(OstrelConfigFile_SetInt(scalar.get(), "x.y", 5, &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_NOT_A_MAP);
  EXPECT_EQ(err.line, 1);
  EXPECT_EQ(err.column, 4);
  EXPECT_EQ(OstrelConfigFile_GetInt(scalar.get(), "x", 0), 3);

  // `a[0]` would be a valid path for a lookup; a set accepts only map keys and refuses it.
  for (const char* bad : {"", ".a", "a.", "a..b", "a[0]"}) {
    EXPECT_FALSE(OstrelConfigFile_SetInt(doc.get(), bad, 1, &err)) << bad;
    EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_INVALID_ARGUMENTS);
  }
  // Refused here because the document could not be saved with it: the load rules give no text that
  // reads back as a NaN float.
  EXPECT_FALSE(OstrelConfigFile_SetFloat(doc.get(), "f", NAN, &err));
  EXPECT_STREQ(err.message, "configuration float must be finite");
  EXPECT_FALSE(OstrelConfigFile_SetString(doc.get(), "s", nullptr, &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_ALLOCATION);

  ConfigDoc list = ParseYaml("[1]\n");
  EXPECT_FALSE(OstrelConfigFile_SetInt(list.get(), "a", 1, &err));
  EXPECT_STREQ(err.message, "configuration root is not a map");
}

// Text that is not UTF-8 would be saved as it is and then refuse to load,
// so it is refused when set, with the key named for the player.
TEST(ConfigMutation, SetRefusesTextThatIsNotUtf8) {
  ConfigDoc doc = ParseYaml("paths: {installations: {ks98: \"/games/ks98\"}}\n");
  // A second parse of the same text serves as the reference, since `doc` itself must be shown not
  // to have changed after each refusal.
  ConfigDoc before = ParseYaml("paths: {installations: {ks98: \"/games/ks98\"}}\n");
  OstrelConfigError err;
  const char* const broken[] = {
      "/games/caf\xe9",       // a Latin-1 byte
      "\x80",                 // a stray continuation byte
      "x\xc3",                // cut short at the end
      "\xc0\xaf",             // overlong
      "\xed\xa0\x80",         // a surrogate
      "\xf4\x90\x80\x80",     // above U+10FFFF
      "\xf8\x88\x80\x80\x80",  // a five-byte form
  };
  for (const char* text : broken) {
    EXPECT_FALSE(OstrelConfigFile_SetString(doc.get(), "paths.installations.ks98", text, &err)) << text;
    EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_INVALID_ARGUMENTS);
    EXPECT_STREQ(err.message, "paths.installations.ks98: configuration text is not valid UTF-8");
    ExpectSameTree(OstrelConfigFile_Root(doc.get()), OstrelConfigFile_Root(before.get()));
  }
  // Valid neighbours of the broken texts: a two-byte and a four-byte character, U+FFFD, which is
  // an ordinary character even though decoders use it for errors, and U+10FFFF, the last code
  // point.
  for (const char* text : {"caf\xc3\xa9", "\xf0\x9f\x98\x80", "\xef\xbf\xbd", "\xf4\x8f\xbf\xbf"})
    EXPECT_TRUE(OstrelConfigFile_SetString(doc.get(), "paths.installations.ks98", text, &err)) << err.message;

  // Inside a built value the message names the whole path to the text.
  OstrelConfigValue good = {};
  good.type = OSTREL_CONFIG_STRING;
  good.text = "fine";
  OstrelConfigValue bad = good;
  bad.text = "\xff";
  // The structs are copied into the array, but `text`, `items` and `entries` are pointers, so
  // everything they point to has to stay alive until SetValue returns. The bad text sits at index
  // 1 of a nested list, after valid values, to show that checking goes all the way down.
  OstrelConfigValue items[2] = {good, bad};
  OstrelConfigValue list = {};
  list.type = OSTREL_CONFIG_SEQUENCE;
  list.items = items;
  list.count = 2;
  OstrelConfigValueEntry entries[] = {{"name", &good}, {"list", &list}};
  OstrelConfigValue map = {};
  map.type = OSTREL_CONFIG_MAP;
  map.entries = entries;
  map.count = 2;
  EXPECT_FALSE(OstrelConfigFile_SetValue(doc.get(), "game.extra", &map, &err));
  EXPECT_STREQ(err.message, "game.extra.list[1]: configuration text is not valid UTF-8");
  // The broken bytes may be in a key as well, and then the message itself has to stay readable:
  // the byte \xe9 is shown as `?`.
  OstrelConfigValueEntry bad_key[] = {{"caf\xe9", &good}};
  map.entries = bad_key;
  map.count = 1;
  EXPECT_FALSE(OstrelConfigFile_SetValue(doc.get(), "game.extra", &map, &err));
  EXPECT_STREQ(err.message, "game.extra.caf?: configuration text is not valid UTF-8");
  EXPECT_FALSE(OstrelConfigFile_SetInt(doc.get(), "game.\xe9", 1, &err));
  EXPECT_STREQ(err.message, "game.?: configuration text is not valid UTF-8");
  // None of the refused calls may leave a trace, not even the `game` map that would have been
  // created on the way to `game.extra`.
  EXPECT_FALSE(OstrelConfigFile_Has(doc.get(), "game"));
}

// Setting an existing key keeps its place among the others, even when the type changes from int to
// string. This matters for saving, as the emitter writes keys in document order.
TEST(ConfigMutation, SetReplacesInPlaceAndBuildsNestedValues) {
  ConfigDoc doc = ParseYaml("a: 1\nb: 2\n");
  OstrelConfigError err;
  ASSERT_TRUE(OstrelConfigFile_SetString(doc.get(), "a", "text", &err));
  EXPECT_STREQ(OstrelConfigNode_MapKeyAt(OstrelConfigFile_Root(doc.get()), 0), "a");

  OstrelConfigValue one = {}, two = {};
  one.type = OSTREL_CONFIG_INT;
  one.integer = 1;
  two.type = OSTREL_CONFIG_BOOL;
  two.boolean = 1;
  OstrelConfigValue items[2] = {one, two};
  OstrelConfigValue list = {};
  list.type = OSTREL_CONFIG_SEQUENCE;
  list.items = items;
  list.count = 2;
  OstrelConfigValueEntry entries[1] = {{"list", &list}};
  OstrelConfigValue map = {};
  map.type = OSTREL_CONFIG_MAP;
  map.entries = entries;
  map.count = 1;
  ASSERT_TRUE(OstrelConfigFile_SetValue(doc.get(), "c", &map, &err));
  EXPECT_EQ(OstrelConfigFile_GetBool(doc.get(), "c.list[1]", 0), 1);

  // A null key is found inside the value, after the target path `d` has proved valid, so the check
  // that `d` is absent shows that the value is built in full before it is attached.
  OstrelConfigValueEntry broken[1] = {{nullptr, &one}};
  map.entries = broken;
  EXPECT_FALSE(OstrelConfigFile_SetValue(doc.get(), "d", &map, &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_ALLOCATION);
  EXPECT_FALSE(OstrelConfigFile_Has(doc.get(), "d"));
  OstrelConfigValue odd = {};
  odd.type = 7;
  EXPECT_FALSE(OstrelConfigFile_SetValue(doc.get(), "d", &odd, &err));
}

// Removal climbs: once `a.x.b` is gone, `x` is empty and goes, then `a`. The root is the exception
// and stays as `{}`. Removing a key that is not there succeeds, and it still prunes a map that was
// already empty, as the last row shows.
TEST(ConfigMutation, RemovePrunesEmptyMaps) {
  struct Case {
    const char* before;
    const char* path;
    const char* after;
  } cases[] = {
      {"a: {b: 1}\n", "a.b", "{}\n"},
      {"a: {b: 1, c: 2}\n", "a.b", "a: {c: 2}\n"},
      {"a: 1\n", "z", "a: 1\n"},
      {"a: {x: {b: 1}}\nk: 1\n", "a.x.b", "k: 1\n"},
      {"a: {}\nk: 1\n", "a.b", "k: 1\n"},
  };
  for (const Case& c : cases) {
    ConfigDoc doc = ParseYaml(c.before);
    OstrelConfigError err;
    ASSERT_TRUE(OstrelConfigFile_Remove(doc.get(), c.path, &err)) << c.before << err.message;
    ExpectSameTree(OstrelConfigFile_Root(doc.get()), OstrelConfigFile_Root(ParseYaml(c.after).get()));
  }
  ConfigDoc doc = ParseYaml("a: 3\n");
  OstrelConfigError err;
  // `a` is a scalar, so `a.b` cannot be followed, which is an error and not the same as an absent
  // key. A list at the root is refused with a different code, as an argument error.
  EXPECT_FALSE(OstrelConfigFile_Remove(doc.get(), "a.b", &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_NOT_A_MAP);
  ConfigDoc list = ParseYaml("[1]\n");
  EXPECT_FALSE(OstrelConfigFile_Remove(list.get(), "a", &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_INVALID_ARGUMENTS);
}

TEST(ConfigOverlay, ReplacesScalarsAndSequencesAndMergesMaps) {
  ConfigDoc base = ParseYaml("k: [1, 2]\nm: {a: 1, b: 2}\nonly: x\n");
  ConfigDoc over = ParseYaml("\nk: [3]\nm: {b: 3, c: 4}\n", nullptr, 2, "over.yaml");
  OstrelConfigFile* merged = nullptr;
  OstrelConfigError err;
  ASSERT_TRUE(OstrelConfigFile_Overlay(base.get(), over.get(), &merged, &err));
  ConfigDoc result(merged);
  ExpectSameTree(OstrelConfigFile_Root(merged),
                 OstrelConfigFile_Root(ParseYaml("k: [3]\nm: {a: 1, b: 3, c: 4}\nonly: x\n").get()));
  EXPECT_STREQ(OstrelConfigFile_SourcePath(merged), "config.yaml");
  const OstrelConfigNode* c = OstrelConfigFile_GetNode(merged, "m.c");
  EXPECT_EQ(OstrelConfigNode_SourceRoot(c), 2u);
  EXPECT_STREQ(OstrelConfigNode_SourcePath(c), "over.yaml");
  EXPECT_EQ(OstrelConfigNode_Line(c), 3);
  // `result` owns the first merged document, so passing `merged` again loses nothing, whatever the
  // refused call does with it.
  EXPECT_FALSE(OstrelConfigFile_Overlay(base.get(), nullptr, &merged, &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_INVALID_ARGUMENTS);
}

// ---------------------------------------------------------------------------
// Emitter

static std::string Emit(const OstrelConfigFile* doc) {
  char* text = nullptr;
  size_t length = 0;
  OstrelConfigError err;
  EXPECT_TRUE(OstrelConfigFile_SerializeYaml(doc, &text, &length, &err)) << err.message;
  std::string result = text ? std::string(text, length) : std::string();
  OstrelConfigFile_FreeSerialized(text);
  return result;
}

// Everything is written in block form, one item or key per line, with two exceptions: empty maps
// and lists have no block form and stay `{}` and `[]`. A list or map inside a list starts on the
// line after its dash, indented by two. Strings are quoted even when they could stand bare, so
// `auto` becomes `"auto"` and no string can be mistaken for another type on loading.
TEST(ConfigEmit, WritesTheBlockSubset) {
  ConfigDoc doc = ParseYaml(
      "version: 1\nmusic: {backend: auto}\ngame: {joystick_actions: [156, 157]}\nempty: {}\n");
  EXPECT_EQ(Emit(doc.get()),
            "version: 1\nmusic:\n  backend: \"auto\"\ngame:\n  joystick_actions:\n    - 156\n    - 157\n"
            "empty:\n  {}\n");
  EXPECT_EQ(Emit(ParseYaml("{}\n").get()), "{}\n");
  EXPECT_EQ(Emit(ParseYaml("").get()), "null\n");
  EXPECT_EQ(Emit(ParseYaml("- []\n- [[1]]\n- {a: null}\n").get()), "-\n  []\n-\n  -\n    - 1\n-\n  a: null\n");
}

TEST(ConfigEmit, QuotesKeysAndEscapesStrings) {
  ConfigDoc doc = ParseYaml("{}\n");
  OstrelConfigError err;
  // These keys need no quotes: they start with a letter or an underscore and go on with letters,
  // digits, underscores or hyphens. The keys below each break that: a digit first, a dot, a space,
  // or no character at all.
  for (const char* key : {"ks93", "field_15", "sdr-gamma", "_x"}) ASSERT_TRUE(OstrelConfigFile_SetInt(doc.get(), key, 1, &err));
  std::string text = Emit(doc.get());
  EXPECT_EQ(text, "ks93: 1\nfield_15: 1\nsdr-gamma: 1\n_x: 1\n");

  ConfigDoc quoted = ParseYaml("\"1st\": 1\n\"a.b\": 2\n\"a b\": 3\n\"\": 4\n");
  EXPECT_EQ(Emit(quoted.get()), "\"1st\": 1\n\"a.b\": 2\n\"a b\": 3\n\"\": 4\n");

  ConfigDoc strings = ParseYaml("{}\n");
  // The quote, the backslash, tab and line breaks get short escapes, other control characters such
  // as \x01 and \x7f a four-digit one, and the two bytes of \xc3\xa9 pass through as they are.
  ASSERT_TRUE(OstrelConfigFile_SetString(strings.get(), "s", "a\tb\"c\x01\\\n\r\x7f\xc3\xa9", &err));
  EXPECT_EQ(Emit(strings.get()), "s: \"a\\tb\\\"c\\u0001\\\\\\n\\r\\u007f\xc3\xa9\"\n");
}

// Every UTF-8 text reads back as it was written: the code points that the
// parser refuses raw (C1 controls, U+FFFE, U+FFFF) or reads as line breaks
// (U+0085, U+2028, U+2029) are written as escapes; the rest passes through.
TEST(ConfigEmit, UnicodeTextsReadBackUnchanged) {
  struct Case {
    // Some literals are split before the `b` because a hex escape in C++ takes every hex digit
    // that follows, so "\x80b" would be read as one oversized escape.
    const char* text;
    const char* written;
  } cases[] = {
      {"a\xc2\x80" "b", "\"a\\u0080b\""},
      {"a\xc2\x85" "b", "\"a\\u0085b\""},
      {"\xc2\x9f", "\"\\u009f\""},
      {"\xef\xbf\xbe\xef\xbf\xbf", "\"\\ufffe\\uffff\""},
      {"a\xe2\x80\xa8  b\xe2\x80\xa9", "\"a\\u2028  b\\u2029\""},
      {"\xc2\xa0\xef\xbb\xbf\xc3\xa9", "\"\xc2\xa0\xef\xbb\xbf\xc3\xa9\""},
      {"\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\xef\xb7\x90", "\"\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf\xef\xb7\x90\""},
  };
  for (const Case& c : cases) {
    ConfigDoc doc = ParseYaml("{}\n");
    OstrelConfigError err;
    ASSERT_TRUE(OstrelConfigFile_SetString(doc.get(), "s", c.text, &err)) << err.message;
    // The same text is used as a key, to show that keys are escaped by the same rules as values.
    // That works as a path because none of the texts contains a dot or a bracket, so each is a
    // single segment.
    ASSERT_TRUE(OstrelConfigFile_SetInt(doc.get(), c.text, 1, &err)) << err.message;
    std::string text = Emit(doc.get());
    EXPECT_EQ(text, std::string("s: ") + c.written + "\n" + c.written + ": 1\n");
    ConfigDoc back = ParseYaml(text, &err);
    ASSERT_TRUE(back) << text << " -> " << err.message;
    EXPECT_STREQ(OstrelConfigFile_GetString(back.get(), "s", ""), c.text);
    // Index 1 because `s` was set first; keys are kept in the order they were added.
    EXPECT_STREQ(OstrelConfigNode_MapKeyAt(OstrelConfigFile_Root(back.get()), 1), c.text);
  }
}

// Each number gets the fewest digits that still read back to the same double, and always a decimal
// point: 1 is written `1.0`, since a bare `1` would load as an int. An exponent form gets the
// point as well, so 250 becomes `2.5e+02`.
TEST(ConfigEmit, FloatsAreShortestAndReadBackAsFloats) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0.1, "0.1"},        {0.00001, "1.0e-05"}, {250, "2.5e+02"}, {1, "1.0"},
               {2.2, "2.2"},        {100, "1.0e+02"},     {-0.0, "-0.0"},   {3.4028234663852886e38, "3.4028234663852886e+38"},
               {1.0 / 3.0, "0.3333333333333333"}};
  for (const Case& c : cases) {
    ConfigDoc doc = ParseYaml("{}\n");
    OstrelConfigError err;
    ASSERT_TRUE(OstrelConfigFile_SetFloat(doc.get(), "f", c.value, &err));
    std::string text = Emit(doc.get());
    EXPECT_EQ(text, std::string("f: ") + c.text + "\n");
    ConfigDoc back = ParseYaml(text);
    const OstrelConfigNode* node = OstrelConfigFile_GetNode(back.get(), "f");
    ASSERT_EQ(OstrelConfigNode_Type(node), OSTREL_CONFIG_FLOAT) << text;
    double read = OstrelConfigNode_Float(node, 0);
    // Compared as bytes because == calls -0.0 and 0.0 equal, and the sign of zero has to survive
    // too.
    EXPECT_EQ(std::memcmp(&read, &c.value, sizeof read), 0) << text;
  }
}

// The number is formatted while the decimal comma is in force, so a printf-style conversion that
// follows the locale would give `2,4`, which no longer loads as a float.
TEST(ConfigEmit, EmitsInTheCLocaleWhateverTheProcessLocale) {
  const char* previous = std::setlocale(LC_ALL, nullptr);
  std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "de_DE.utf8"))
    GTEST_SKIP() << "no locale with a decimal comma installed";
  ConfigDoc doc = ParseYaml("{}\n");
  OstrelConfigError err;
  ASSERT_TRUE(OstrelConfigFile_SetFloat(doc.get(), "gamma", 2.4, &err));
  std::string text = Emit(doc.get());
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(text, "gamma: 2.4\n");
}

// Mixes loaded nodes with set and removed ones, so the emitter meets nodes with and without a
// source position in one tree. The tiny 1e-300 and the line break inside a string are values that
// a careless writer would round or break.
TEST(ConfigEmit, RoundTripsEditedDocuments) {
  ConfigDoc doc = ParseYaml(
      "version: 1\nlist: [1, -2, 0x10, 1.5, \"s\", yes, ~, [a, {b: c}]]\nnested: {deep: {deeper: {x: 'it''s'}}}\n"
      "\"odd key\": \"tab\\there\"\nempty_list: []\nempty_map: {}\n");
  ASSERT_TRUE(doc);
  OstrelConfigError err;
  ASSERT_TRUE(OstrelConfigFile_SetFloat(doc.get(), "nested.deep.f", 1e-300, &err));
  ASSERT_TRUE(OstrelConfigFile_SetString(doc.get(), "added.text", "line\nbreak \xe2\x82\xac", &err));
  ASSERT_TRUE(OstrelConfigFile_Remove(doc.get(), "version", &err));
  ConfigDoc back = ParseYaml(Emit(doc.get()));
  ASSERT_TRUE(back);
  ExpectSameTree(OstrelConfigFile_Root(doc.get()), OstrelConfigFile_Root(back.get()));
}

TEST(ConfigEmit, RejectsMissingDocument) {
  char* text = nullptr;
  OstrelConfigError err;
  // The length pointer is null as well, next to the null document; the call has to report the
  // error through `err` and not crash.
  EXPECT_FALSE(OstrelConfigFile_SerializeYaml(nullptr, &text, nullptr, &err));
  EXPECT_EQ(err.code, (uint32_t)OSTREL_CONFIG_INVALID_ARGUMENTS);
  EXPECT_STREQ(err.message, "invalid configuration serialization arguments");
}

// Damaged documents (truncated, bytes flipped) either load or fail with a
// code; whatever loads emits text that loads back to the same tree.
TEST(ConfigLoad, DamagedDocumentsNeverCrash) {
  std::string text =
      "version: 1\nmusic: {backend: auto, list: [1, 2.5, \"x\\ty\", ~]}\nanchors: &a {k: [1, 2]}\nuse: *a\n"
      "'quoted key': |\n  literal\n  block\nnested:\n  - - deep\n    - [a, {b: c}]\n";
  // The fixed seed and this simple generator give the same 2000 damaged texts on every run and
  // platform, so a failure can be repeated. The unsigned arithmetic wraps around by definition,
  // which the generator relies on.
  uint32_t state = 12345;
  auto next = [&state]() { return state = state * 1103515245u + 12345u; };
  int loaded = 0;
  for (int round = 0; round < 2000; round++) {
    std::string damaged = text;
    // One to four edits, each of which overwrites a byte, erases one to eight bytes or cuts the
    // text off at a random place. Positions are drawn anew from the current size, because an
    // earlier edit may have shortened the text.
    int edits = 1 + (int)(next() % 4);
    for (int e = 0; e < edits; e++) {
      size_t at = next() % damaged.size();
      switch (next() % 3) {
        case 0: damaged[at] = (char)(next() & 0xff); break;
        case 1: damaged.erase(at, 1 + next() % 8); break;
        default: damaged.resize(at); break;
      }
      // A cut or an erase at position 0 can leave nothing, and the next edit would then take a
      // remainder by zero.
      if (damaged.empty()) damaged = "x";
    }
    OstrelConfigError err;
    ConfigDoc doc = ParseYaml(damaged, &err);
    // A refusal is a fine result as long as it carries a code; the round trip applies only to
    // texts that loaded.
    if (!doc) {
      EXPECT_NE(err.code, 0u);
      continue;
    }
    loaded++;
    char* emitted = nullptr;
    size_t length = 0;
    // Whatever the parser accepted, the emitter must be able to write, so a failure here means
    // that the two disagree about which documents are valid.
    ASSERT_TRUE(OstrelConfigFile_SerializeYaml(doc.get(), &emitted, &length, &err)) << damaged;
    ConfigDoc back = ParseYaml(std::string(emitted, length), &err);
    OstrelConfigFile_FreeSerialized(emitted);
    ASSERT_TRUE(back) << damaged << "\n-> " << err.message;
    ExpectSameTree(OstrelConfigFile_Root(doc.get()), OstrelConfigFile_Root(back.get()));
  }
  // Without this bound the test would also pass if every damaged text were refused and the round
  // trip never ran.
  EXPECT_GT(loaded, 100);
}
