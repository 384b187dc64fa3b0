// Sprite-atlas documents: the strict and lenient readers on the same
// documents, the saved text exactly, and the atomic save.
#include "ostrel/draw2d/sprite_atlas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ostrel/files/vfs.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

namespace {

// Fixture that points a VFS root and plain host paths at the same temporary folder, so one written
// document can go through both readers. Both fill the same atlas_, which a test frees before
// loading into it again.
class SpriteAtlas : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&vfs_, 0, sizeof vfs_);
    ASSERT_EQ(OstrelVfs_SetRoot(&vfs_, OSTREL_VFS_ROOT_ASSET, dir_.path().c_str()), 1);
    std::memset(&atlas_, 0, sizeof atlas_);
  }
  void TearDown() override {
    Ostrel_SpriteAtlasFree(&atlas_);
    // The rename hook takes no VFS, so it outlives a single test. Clearing it here keeps a test
    // that stops early from making later saves fail.
    OstrelVfs_SetRenameFunction(nullptr);
  }
  std::string Write(const std::string& name, const std::string& text) {
    EXPECT_TRUE(vantis_test::WriteHostFile(dir_.Path(name), text));
    return dir_.Path(name);
  }
  // The strict reader goes through the VFS and gets a name relative to the asset root, while the
  // lenient one below opens a full host path.
  int LoadStrict(const std::string& name) {
    return Ostrel_SpriteAtlasLoadVfs(&atlas_, &vfs_, OSTREL_VFS_ROOT_ASSET, name.c_str());
  }
  int LoadLenient(const std::string& name) { return Ostrel_SpriteAtlasLoad(&atlas_, dir_.Path(name).c_str()); }
  vantis_test::TempDir dir_;
  OstrelVfs vfs_;
  OstrelSpriteAtlas atlas_;
};

// The three frames differ in their optional fields: the first has them all, the second none, the
// third only an id. An array needed by one frame must therefore hold defaults for the others.
const char kDocument[] =
    "atlas:\n"
    "  w: 64\n"
    "  h: 32\n"
    "  classic_w: 320\n"
    "  classic_h: 200\n"
    "frames:\n"
    "  - { x: 0, y: 0, w: 16, h: 8, origin_x: -3, origin_y: 70000, id: 7, page: 1, classic_w: 20, classic_h: 10 }\n"
    "  - { x: 16, y: 8, w: 48, h: 24 }\n"
    "  - { x: 2, y: 2, w: 4, h: 4, id: 9 }\n";

TEST_F(SpriteAtlas, BothReadersReadAWholeDocument) {
  Write("a.yaml", kDocument);
  // The same expectations run for both readers, so on a well-formed document they must agree in
  // every field checked here.
  for (int lenient = 0; lenient < 2; ++lenient) {
    ASSERT_EQ(lenient ? LoadLenient("a.yaml") : LoadStrict("a.yaml"), 1) << lenient;
    EXPECT_EQ(atlas_.frame_count, 3);
    EXPECT_EQ(atlas_.width, 64);
    EXPECT_EQ(atlas_.height, 32);
    EXPECT_EQ(atlas_.classic_width, 320);
    // The highest page named is 1 and pages count from 0, so there are two.
    EXPECT_EQ(atlas_.page_count, 2);
    // Rectangles lie four floats to a frame as x, y, w, h, so 4 + 2 is the width of frame 1.
    EXPECT_FLOAT_EQ(atlas_.rects[4 + 2], 48);
    EXPECT_EQ(atlas_.origin_x[0], -3);
    // 70000 - 65536 = 4464 is what remains in the 16-bit field.
    EXPECT_EQ(atlas_.origin_y[0], (int16_t)(70000 & 0xFFFF)) << "the low 16 bits";
    ASSERT_NE(atlas_.ids, nullptr);
    // A frame without an id gets -1 once any other frame has one. That value means no id, so the
    // search for -1 further down finds nothing although the array contains it.
    EXPECT_EQ(atlas_.ids[1], -1);
    ASSERT_NE(atlas_.pages, nullptr);
    EXPECT_EQ(atlas_.pages[0], 1);
    ASSERT_NE(atlas_.classic_w, nullptr);
    EXPECT_EQ(atlas_.classic_h[0], 10);
    EXPECT_EQ(atlas_.classic_w[1], 0);
    EXPECT_EQ(Ostrel_SpriteAtlasFindById(&atlas_, 9), 2);
    EXPECT_EQ(Ostrel_SpriteAtlasFindById(&atlas_, 8), -1);
    EXPECT_EQ(Ostrel_SpriteAtlasFindById(&atlas_, -1), -1);
    // Frees the strict reader's arrays before the lenient reader fills the same struct.
    Ostrel_SpriteAtlasFree(&atlas_);
  }
  // Nothing optional in use: the optional arrays are dropped.
  Write("plain.yaml", "atlas: { w: 8, h: 8 }\nframes:\n  - { x: 0, y: 0, w: 8, h: 8 }\n");
  ASSERT_EQ(LoadStrict("plain.yaml"), 1);
  EXPECT_EQ(atlas_.ids, nullptr);
  EXPECT_EQ(atlas_.pages, nullptr);
  EXPECT_EQ(atlas_.classic_w, nullptr);
  EXPECT_EQ(atlas_.classic_h, nullptr);
  // A missing pages array means that every frame is on page 0, which still counts as one page.
  EXPECT_EQ(atlas_.page_count, 1);
  EXPECT_EQ(Ostrel_SpriteAtlasFindById(&atlas_, 0), -1);
  EXPECT_EQ(Ostrel_SpriteAtlasFindById(nullptr, 0), -1);
}

// One document with the log message expected from each reader. The message also decides the
// expected result: an empty one stands for a return of 1, a non-empty one for 0.
struct DocumentCase {
  const char* name;
  const char* text;
  const char* strict;   // message of the strict reader, "" accepted
  const char* lenient;  // message of the lenient reader, "" accepted
};

TEST_F(SpriteAtlas, TheStrictReaderRefusesWhatTheLenientOneTakes) {
  // The first case shows the bounds rule: x 4 plus width 5 is 9, past the atlas width of 8. The
  // strict messages number frames from 0, so a bad second frame is reported as frame 1.
  const DocumentCase cases[] = {
      {"frame past the width", "atlas: { w: 8, h: 8 }\nframes:\n  - { x: 4, y: 0, w: 5, h: 8 }\n",
       "[atlas] d.yaml: invalid frame 0", ""},
      {"second frame without a height", "atlas: { w: 8, h: 8 }\nframes:\n  - { x: 0, y: 0, w: 1, h: 1 }\n  - { x: 0, y: 0, w: 1 }\n",
       "[atlas] d.yaml: invalid frame 1", ""},
      {"page past 32767", "atlas: { w: 8, h: 8 }\nframes:\n  - { x: 0, y: 0, w: 1, h: 1, page: 40000 }\n",
       "[atlas] d.yaml: invalid frame 0", ""},
      {"a frame that is not a mapping", "atlas: { w: 8, h: 8 }\nframes:\n  - 5\n", "[atlas] d.yaml: invalid frame 0",
       ""},
      {"empty frames", "atlas: { w: 8, h: 8 }\nframes: []\n", "[atlas] d.yaml: invalid atlas document",
       "d.yaml: no `frames:` sequence found"},
      {"no atlas size", "atlas: { w: 0, h: 8 }\nframes:\n  - { x: 0, y: 0, w: 1, h: 1 }\n",
       "[atlas] d.yaml: invalid atlas document", ""},
      {"a sequence at the top", "- 1\n- 2\n", "[atlas] d.yaml: invalid atlas document", "top-level node is not a mapping"},
      {"broken YAML", "atlas: {w: 8\n", "[atlas] d.yaml:", "parse error at line"},
  };
  for (const DocumentCase& c : cases) {
    Write("d.yaml", c.text);
    vantis_test::LogCapture log;
    int strict = LoadStrict("d.yaml");
    EXPECT_EQ(strict, c.strict[0] ? 0 : 1) << c.name;
    if (c.strict[0]) {
      // Only part of the log line has to match, so the YAML case can name the file without fixing
      // the parser's own wording.
      EXPECT_TRUE(log.Contains(std::string("ostrel.scene: ") + c.strict)) << c.name;
    }
    if (!strict) {
      OstrelSpriteAtlas zero{};
      // A refused strict load leaves nothing behind, even when a valid frame was read before the
      // bad one.
      EXPECT_EQ(std::memcmp(&atlas_, &zero, sizeof zero), 0) << c.name;
    }
    Ostrel_SpriteAtlasFree(&atlas_);
    // Without this the lenient check could be satisfied by a message the strict reader logged just
    // before.
    log.Clear();
    int lenient = LoadLenient("d.yaml");
    EXPECT_EQ(lenient, c.lenient[0] ? 0 : 1) << c.name;
    if (c.lenient[0]) {
      EXPECT_TRUE(log.Contains(c.lenient)) << c.name;
    }
    Ostrel_SpriteAtlasFree(&atlas_);
  }
  vantis_test::LogCapture log;
  Write("d.yaml", "atlas: { w: 8, h: 8 }\nframes: []\n");
  EXPECT_EQ(LoadLenient("d.yaml"), 0);
  EXPECT_TRUE(log.Contains("d.yaml: no `frames:` sequence found"));
  EXPECT_EQ(LoadLenient("missing.yaml"), 0);
  EXPECT_TRUE(log.Contains("[atlas] cannot open " + dir_.Path("missing.yaml")));
}

TEST_F(SpriteAtlas, TheLenientReaderReadsNumbersAsItFindsThem) {
  Write("l.yaml",
        "atlas:\n  w: ' 12px'\n  h: -4\nframes:\n"
        "  - { x: 1.5, y: abc, w: '2', h: 3, origin_x: '+7q', id: x, classic_w: 5 }\n"
        "  - not a mapping\n");
  ASSERT_EQ(LoadLenient("l.yaml"), 1);
  // Leading space is skipped and reading stops at the first character that is not part of the
  // number, so ' 12px' gives 12. In the same way '+7q' gives 7, and 'abc' gives 0 because it has
  // no digits at all.
  EXPECT_EQ(atlas_.width, 12);
  // The lenient reader does not check the range either: the negative height is kept as written.
  EXPECT_EQ(atlas_.height, -4);
  EXPECT_FLOAT_EQ(atlas_.rects[0], 1.5f);
  EXPECT_FLOAT_EQ(atlas_.rects[1], 0);
  EXPECT_FLOAT_EQ(atlas_.rects[2], 2);
  EXPECT_EQ(atlas_.origin_x[0], 7);
  ASSERT_NE(atlas_.ids, nullptr) << "'x' reads as id 0";
  EXPECT_EQ(atlas_.ids[0], 0);
  // The entry that is not a mapping still takes up frame 1, with no id and an empty rectangle, so
  // the indices of the entries keep matching the document.
  EXPECT_EQ(atlas_.ids[1], -1);
  EXPECT_FLOAT_EQ(atlas_.rects[4], 0);
  EXPECT_EQ(atlas_.classic_w[0], 5);
}

TEST_F(SpriteAtlas, SavesTheGoldenTextAtomically) {
  Write("a.yaml", kDocument);
  ASSERT_EQ(LoadStrict("a.yaml"), 1);
  // The fractional width and the negative x are put straight into the loaded atlas, since they
  // test the writer's rounding and clamping and not a reader.
  atlas_.rects[4 + 2] = 15.5f;  // written as 16
  atlas_.rects[4 + 0] = -2;     // written as 0
  std::string path = dir_.Path("out.yaml");
  char error[256] = "";
  ASSERT_EQ(Ostrel_SpriteAtlasSave(&atlas_, path.c_str(), error, sizeof error), 1) << error;
  std::string text;
  ASSERT_TRUE(vantis_test::ReadHostFile(path, &text));
  // The whole text is compared, so field order and spacing count. When any frame uses an optional
  // field it is written for every frame, with -1 or 0 where it was absent. The origin that came in
  // as 70000 goes out as 4464, the value actually stored.
  EXPECT_EQ(text,
            "atlas:\n  w: 64\n  h: 32\n  classic_w: 320\n  classic_h: 200\nframes:\n"
            "  - { id: 7, page: 1, x: 0, y: 0, w: 16, h: 8, origin_x: -3, origin_y: 4464, classic_w: 20, classic_h: 10 }\n"
            "  - { id: -1, page: 0, x: 0, y: 8, w: 16, h: 24, origin_x: 0, origin_y: 0, classic_w: 0, classic_h: 0 }\n"
            "  - { id: 9, page: 0, x: 2, y: 2, w: 4, h: 4, origin_x: 0, origin_y: 0, classic_w: 0, classic_h: 0 }\n");
  // The text goes to a .tmp file beside the target, which the rename then moves into place, so
  // none remains after a successful save.
  EXPECT_FALSE(vantis_test::HostPathExists(path + ".tmp"));
  // What the writer writes, both readers read back.
  Ostrel_SpriteAtlasFree(&atlas_);
  // Passing the strict reader also shows that the adjusted frame stays in bounds: 0 + 16 is within
  // 64, and 8 + 24 just reaches the height of 32.
  ASSERT_EQ(LoadStrict("out.yaml"), 1);
  EXPECT_FLOAT_EQ(atlas_.rects[4 + 2], 16);
  Ostrel_SpriteAtlasFree(&atlas_);
  ASSERT_EQ(LoadLenient("out.yaml"), 1);
  EXPECT_EQ(atlas_.ids[2], 9);

  // No ids, all on page 0, no classic sizes: none of them written.
  Write("plain.yaml", "atlas: { w: 8, h: 8 }\nframes:\n  - { x: 0, y: 0, w: 8, h: 8, origin_y: 2 }\n");
  Ostrel_SpriteAtlasFree(&atlas_);
  ASSERT_EQ(LoadStrict("plain.yaml"), 1);
  ASSERT_EQ(Ostrel_SpriteAtlasSave(&atlas_, path.c_str(), error, sizeof error), 1) << error;
  ASSERT_TRUE(vantis_test::ReadHostFile(path, &text));
  // Origins are not among the optional fields: origin_x is written even though it is 0.
  EXPECT_EQ(text, "atlas:\n  w: 8\n  h: 8\nframes:\n  - { x: 0, y: 0, w: 8, h: 8, origin_x: 0, origin_y: 2 }\n");

  // A failed rename keeps the old file and leaves no temporary one.
  OstrelVfs_SetRenameFunction([](const char*, const char*) {
    SDL_SetError("rename refused by the test");
    return false;
  });
  // A width unlike the saved one makes an overwritten file visible, as its text would begin with
  // w: 99.
  atlas_.width = 99;
  EXPECT_EQ(Ostrel_SpriteAtlasSave(&atlas_, path.c_str(), error, sizeof error), 0);
  // The message names both paths and ends with the SDL error, which is why the replacement
  // function sets one before it returns false.
  EXPECT_EQ(std::string(error), "rename " + path + ".tmp -> " + path + ": rename refused by the test");
  ASSERT_TRUE(vantis_test::ReadHostFile(path, &text));
  EXPECT_EQ(text.substr(0, 16), "atlas:\n  w: 8\n  ");
  EXPECT_FALSE(vantis_test::HostPathExists(path + ".tmp"));
  OstrelVfs_SetRenameFunction(nullptr);

  std::string folder_missing = dir_.Path("no/such/out.yaml");
  EXPECT_EQ(Ostrel_SpriteAtlasSave(&atlas_, folder_missing.c_str(), error, sizeof error), 0);
  // Only the beginning is compared because the rest is the system's own reason. The temporary file
  // is the first thing opened, so that is the path named.
  EXPECT_EQ(std::string(error).rfind("open " + folder_missing + ".tmp: ", 0), 0u) << error;
  EXPECT_EQ(Ostrel_SpriteAtlasSave(&atlas_, std::string(1097, 'p').c_str(), error, sizeof error), 0);
  EXPECT_STREQ(error, "path too long");
  EXPECT_EQ(Ostrel_SpriteAtlasSave(nullptr, path.c_str(), error, sizeof error), 0);
  EXPECT_STREQ(error, "invalid args");
  // A caller may leave out the error buffer: the failure is then reported by the return value
  // alone.
  EXPECT_EQ(Ostrel_SpriteAtlasSave(&atlas_, "", nullptr, 0), 0);
}

}  // namespace
