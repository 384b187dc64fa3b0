// The file picker: its path forms, filters and size texts, and the modal
// driven by scripted input over real folders read by its worker thread.
#include "ostrel/ui/ui_file_picker.h"

#include <SDL3/SDL_scancode.h>
#include <SDL3/SDL_timer.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "ui_fixture.h"
#include "support/temp_dir.h"

namespace {

std::string Normal(const char* path, const char* base = nullptr) {
  char out[OSTREL_UI_PICKER_PATH];
  return ostrel_picker_path_normalize(path, base, out, sizeof out) ? std::string(out) : std::string("<none>");
}

std::string Parent(const char* path) {
  char out[OSTREL_UI_PICKER_PATH];
  return ostrel_picker_path_parent(path, out, sizeof out) ? std::string(out) : std::string("<none>");
}

TEST(FilePickerPaths, NormalFormsRootsAndParents) {
  struct Case {
    const char* path;
    const char* base;
    const char* normal;
  };
  // Going up stops at the root, so "C:/.." stays "C:/", and for a network path the root covers
  // both server and share. A trailing slash goes unless it belongs to the root. A relative path
  // needs an absolute base, and an empty path is refused even with a good one.
  const Case cases[] = {
      {"C:\\Games\\..\\Kit\\.\\", nullptr, "C:/Kit"},
      {"C:/..", nullptr, "C:/"},
      {"c:/a//b/", nullptr, "c:/a/b"},
      {"//server/share/x/../y", nullptr, "//server/share/y"},
      {"//server/share", nullptr, "//server/share"},
      {"/home/./pilot/../pilot//games/", nullptr, "/home/pilot/games"},
      {"/..", nullptr, "/"},
      {"Kit/data", "/games", "/games/Kit/data"},
      {"../other", "/games/kit", "/games/other"},
      {"Kit", "relative", "<none>"},
      {"", "/games", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Normal(c.path, c.base), c.normal) << c.path;
  EXPECT_EQ(ostrel_picker_root_length("C:/x"), 3u);
  // The root length includes the slash that ends it: "//srv/share/" has 12 characters. A length of
  // 0 marks a relative path.
  EXPECT_EQ(ostrel_picker_root_length("//srv/share/x"), 12u);
  EXPECT_EQ(ostrel_picker_root_length("/x"), 1u);
  EXPECT_EQ(ostrel_picker_root_length("x"), 0u);
  EXPECT_EQ(Parent("C:/Games/Kit"), "C:/Games");
  EXPECT_EQ(Parent("C:/Games"), "C:/");
  // A root is its own parent, so going up repeatedly ends there instead of failing.
  EXPECT_EQ(Parent("C:/"), "C:/");
  EXPECT_EQ(Parent("/games"), "/");
  // A path the caller's buffer cannot hold is refused, not cut.
  char small[6];
  // "/games/kit" needs 11 bytes with its terminator, and the buffer has 6.
  EXPECT_EQ(ostrel_picker_path_normalize("/games/kit", nullptr, small, sizeof small), 0);
}

TEST(FilePickerPaths, PatternsAndSizeTexts) {
  EXPECT_TRUE(ostrel_picker_pattern_matches("*.dat", "SOUND.DAT"));
  EXPECT_TRUE(ostrel_picker_pattern_matches("*.dat", ".dat"));
  // A pattern without a star is taken as an extension, and case is ignored.
  EXPECT_TRUE(ostrel_picker_pattern_matches("ROM", "a.rom"));
  EXPECT_FALSE(ostrel_picker_pattern_matches("*.dat", "dat"));
  EXPECT_FALSE(ostrel_picker_pattern_matches("*.dat", "x.data"));
  // An empty extension matches nothing, not even a name that ends in a dot.
  EXPECT_FALSE(ostrel_picker_pattern_matches("*.", "x."));
  struct Size {
    uint64_t bytes;
    const char* text;
  };
  // Units step by 1024. Small values such as 2.0 show one decimal, 15 shows none, and bytes are
  // always whole. TiB is the last unit, so beyond it the number just grows, as in 2048 TiB.
  const Size sizes[] = {{0, "0 B"},          {1023, "1023 B"},        {2048, "2.0 KiB"},
                        {15360, "15 KiB"},   {5u << 20, "5.0 MiB"},   {3ull << 40, "3.0 TiB"},
                        {2048ull << 40, "2048 TiB"}};
  for (const Size& s : sizes) {
    char text[32];
    ostrel_picker_size_text(s.bytes, text, sizeof text);
    EXPECT_STREQ(text, s.text) << s.bytes;
  }
}

class FilePicker : public vantis_test::UiDriver {
 protected:
  void SetUp() override {
    UiDriver::SetUp();
    picker_ = OstrelUiFilePicker_Create();
    ASSERT_NE(picker_, nullptr);
    // Two levels deep, so that the parent of the start folder still lies inside the temporary
    // directory when a test goes there.
    root_ = dir_.path() + "/home/games";
    std::filesystem::create_directories(root_ + "/Kestra/DATA");
    std::filesystem::create_directories(root_ + "/.cache");
    std::filesystem::create_directories(root_ + "/alpha");
    std::ofstream(root_ + "/SOUND.DAT") << std::string(2048, 'x');
    std::ofstream(root_ + "/notes.txt") << "n";
    std::ofstream(root_ + "/.hidden.dat") << "h";
  }
  void TearDown() override {
    // The picker goes first, while the base fixture it was drawn with still exists.
    OstrelUiFilePicker_Destroy(picker_);
    UiDriver::TearDown();
  }
  int32_t Draw() {
    int32_t result = 0;
    // One frame per call. The picker writes to path_ and error_, which the tests read afterwards.
    Frame([&] { result = OstrelUiFilePicker_Draw(picker_, ctx_, path_, sizeof path_, error_, sizeof error_); });
    return result;
  }
  // Frames until the worker's listing of `folder` is shown.
  void WaitFor(const std::string& folder) {
    // At least a second of waiting in all, at 2 ms a try. Drawing inside the loop matters, because
    // the shown folder is checked after each frame.
    for (int i = 0; i < 500; ++i) {
      Draw();
      if (OstrelUiFilePicker_ShownFolder(picker_) == folder) return;
      SDL_Delay(2);
    }
    FAIL() << "no listing of " << folder << ", shown " << OstrelUiFilePicker_ShownFolder(picker_) << ", status "
           << OstrelUiFilePicker_Status(picker_);
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    // RowText returns null past the last row, which ends the loop.
    for (uint64_t i = 0; OstrelUiFilePicker_RowText(picker_, i); ++i) rows.push_back(OstrelUiFilePicker_RowText(picker_, i));
    return rows;
  }
  int32_t Click(const char* label) {
    PointAt(Id(label));
    // This only queues the click. The Draw below feeds it to the picker, so the returned code
    // belongs to the frame that saw it.
    script_.Click(1);
    return Draw();
  }
  OstrelUiFilePicker* picker_ = nullptr;
  vantis_test::TempDir dir_;
  std::string root_;
  char path_[OSTREL_UI_PICKER_PATH] = "";
  char error_[256] = "";
};

TEST_F(FilePicker, FolderModeListsSortedSkipsHiddenAndChoosesTheFolderShown) {
  OstrelUiFilePickerOptions options = {};
  options.mode = OSTREL_UI_PICK_FOLDER;
  options.start_folder = root_.c_str();
  ASSERT_EQ(OstrelUiFilePicker_Open(picker_, &options, error_, sizeof error_), 1) << error_;
  EXPECT_TRUE(OstrelUiFilePicker_IsOpen(picker_));
  WaitFor(root_);
  // Three folders and three files: the count includes the two hidden entries, though Rows below
  // returns only four.
  EXPECT_EQ(OstrelUiFilePicker_ShownCount(picker_), 6);
  // Folders first, by name ignoring case; files listed though not selectable.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"alpha", "Kestra", "notes.txt", "SOUND.DAT"}));
  PointAt(Id("Show hidden files##picker"));
  script_.Click(1);
  Draw();
  // Hidden entries are sorted in with the rest rather than put in a block of their own: .cache
  // leads the folders and .hidden.dat the files.
  EXPECT_EQ(Rows(), (std::vector<std::string>{".cache", "alpha", "Kestra", ".hidden.dat", "notes.txt", "SOUND.DAT"}));
  PointAt(Id("Show hidden files##picker"));
  script_.Click(1);
  Draw();
  // The accept button chooses the folder shown when no row is selected.
  EXPECT_EQ(Click("Select##picker-accept"), OSTREL_UI_PICKER_ACCEPTED);
  EXPECT_EQ(std::string(path_), root_);
  EXPECT_FALSE(OstrelUiFilePicker_IsOpen(picker_));
  EXPECT_EQ(Draw(), OSTREL_UI_PICKER_OPEN);  // closed: nothing to report

  // Reopened without a start folder, it starts in the last path's parent.
  options.start_folder = nullptr;
  ASSERT_EQ(OstrelUiFilePicker_Open(picker_, &options, error_, sizeof error_), 1);
  // The last accepted path was root_ itself, so its parent is the folder above it.
  std::string parent = std::filesystem::path(root_).parent_path().string();
  WaitFor(parent);
  OstrelUiFilePicker_Cancel(picker_);
  // Cancel is reported by the next Draw, and only once; the Draw after that is back to OPEN.
  EXPECT_EQ(Draw(), OSTREL_UI_PICKER_CANCELLED);
  EXPECT_EQ(Draw(), OSTREL_UI_PICKER_OPEN);

  // Escape closes the modal as a cancel.
  ASSERT_EQ(OstrelUiFilePicker_Open(picker_, &options, error_, sizeof error_), 1);
  WaitFor(parent);
  script_.Press(SDL_SCANCODE_ESCAPE).Release(SDL_SCANCODE_ESCAPE);
  EXPECT_EQ(Draw(), OSTREL_UI_PICKER_CANCELLED);
  EXPECT_FALSE(OstrelUiFilePicker_IsOpen(picker_));
}

TEST_F(FilePicker, FileModeFiltersRefusesThroughTheCallbackAndAcceptsAFile) {
  static const char* const kDat[] = {"*.dat"};
  OstrelUiFilePickerFilter filter = {"Data", kDat, 1};
  struct Refuse {
    int calls = 0;
  } refuse;
  OstrelUiFilePickerOptions options = {};
  options.mode = OSTREL_UI_PICK_FILE;
  options.start_folder = root_.c_str();
  options.filters = &filter;
  options.filter_count = 1;
  options.data = &refuse;
  // The callback captures nothing and reaches its counter through the data pointer from the
  // options. It returns 1 to accept a path, or 0 with a message in error to refuse it.
  options.accept = [](const char* path, void* data, char* error, size_t size) {
    ++static_cast<Refuse*>(data)->calls;
    if (std::string(path).find("SOUND") == std::string::npos) return 1;
    std::snprintf(error, size, "Not that one.");
    return 0;
  };
  ASSERT_EQ(OstrelUiFilePicker_Open(picker_, &options, error_, sizeof error_), 1);
  WaitFor(root_);
  // Folders, then the one file the filter shows; the dot-files stay hidden.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"alpha", "Kestra", "SOUND.DAT"}));
  EXPECT_EQ(Click("Select##picker-accept"), OSTREL_UI_PICKER_OPEN);  // nothing selected: disabled
  // In file mode the folder shown is no valid choice, so the click never gets as far as the
  // callback.
  EXPECT_EQ(refuse.calls, 0);
  // Down from no selection reaches the first row, End the last (the file).
  PointAt(Id("Files and folders##picker"));
  script_.Click(1);
  Draw();
  // End goes to the last row whichever row the click above landed on. Folders sort first, so that
  // row is SOUND.DAT.
  script_.Press(SDL_SCANCODE_END).Release(SDL_SCANCODE_END);
  Draw();
  EXPECT_EQ(Click("Select##picker-accept"), OSTREL_UI_PICKER_OPEN);
  EXPECT_EQ(refuse.calls, 1);
  EXPECT_TRUE(OstrelUiFilePicker_IsOpen(picker_));
  // A refusal leaves the picker open and shows the callback's message as its status, so the user
  // can choose again.
  EXPECT_STREQ(OstrelUiFilePicker_Status(picker_), "Not that one.");
}

TEST_F(FilePicker, OptionsAndDrawArgumentsAreChecked) {
  OstrelUiFilePickerOptions options = {};
  options.mode = 2;
  EXPECT_EQ(OstrelUiFilePicker_Open(picker_, &options, error_, sizeof error_), 0);
  EXPECT_STREQ(error_, "Invalid file picker options.");
  // Back to a valid mode, so that the filter count of 1 without a filter list is the only thing
  // left to refuse.
  options.mode = 0;
  options.filter_count = 1;
  EXPECT_EQ(OstrelUiFilePicker_Open(picker_, &options, error_, sizeof error_), 0);
  // The picker was never opened here, yet the answer is INVALID and not OPEN: the arguments are
  // checked before the open state.
  EXPECT_EQ(OstrelUiFilePicker_Draw(picker_, ctx_, nullptr, 0, error_, sizeof error_), OSTREL_UI_PICKER_INVALID);
  EXPECT_STREQ(error_, "Invalid file picker draw arguments.");
  OstrelUiFilePicker_Destroy(nullptr);
  EXPECT_EQ(OstrelUiFilePicker_IsOpen(nullptr), 0);
}

}  // namespace

// Numbered folders in reading order; the Location field takes Ctrl+A to
// replace what it shows and Return to go, as a player types a path.
TEST_F(FilePicker, NumberedNamesSortNaturallyAndTheLocationFieldGoesOnReturn) {
  for (const char* name : {"d_10", "d_2", "d_1", "D_02b"}) std::filesystem::create_directories(root_ + "/alpha/" + name);
  OstrelUiFilePickerOptions options = {};
  options.mode = OSTREL_UI_PICK_FOLDER;
  std::string start = root_ + "/alpha";
  options.start_folder = start.c_str();
  ASSERT_EQ(OstrelUiFilePicker_Open(picker_, &options, error_, sizeof error_), 1) << error_;
  WaitFor(start);
  // Runs of digits compare as numbers, so 2 comes before 10. Case and leading zeros don't count:
  // "D_02b" ties with "d_2" up to its extra letter and so follows it.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"d_1", "d_2", "D_02b", "d_10"}));

  // Click into the field, let the pointer rest over another button, select
  // all with Ctrl+A, type over it, Return.
  Click("Location##picker");
  PointAt(Id("Home##picker"));
  Draw();
  script_.Press(SDL_SCANCODE_LCTRL, OSTREL_MOD_CTRL);
  Draw();
  script_.Press(SDL_SCANCODE_A, OSTREL_MOD_CTRL);
  Draw();
  script_.Release(SDL_SCANCODE_A, OSTREL_MOD_CTRL).Release(SDL_SCANCODE_LCTRL);
  Draw();
  // Replaces the whole path only because Ctrl+A selected it; otherwise the new text would join the
  // old path and name no real folder.
  script_.Text((root_ + "/Kestra").c_str());
  Draw();
  // Press and release fall in separate frames here, and the release is drawn by the first frame of
  // WaitFor.
  script_.Press(SDL_SCANCODE_RETURN);
  Draw();
  script_.Release(SDL_SCANCODE_RETURN);
  WaitFor(root_ + "/Kestra");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"DATA"}));
  EXPECT_TRUE(OstrelUiFilePicker_IsOpen(picker_)) << "Return in the field goes, it does not choose";
}
