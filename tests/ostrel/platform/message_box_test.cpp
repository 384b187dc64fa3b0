// Message boxes with buttons through the dialog seam, and the folder picker's
// completion and polling.
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ostrel/platform/core.h"
#include "ostrel/platform/dialog.h"
#include "support/ostrel_fixture.h"
#include "support/window_readback.h"

namespace {

const OstrelMessageBoxButton kYesNo[2] = {{1, "Yes", 1, 0}, {2, "No", 0, 1}};

OstrelMessageBoxOptions Options(const OstrelMessageBoxButton* buttons, int count, int kind = OSTREL_MESSAGEBOX_WARNING) {
  return OstrelMessageBoxOptions{kind, "Music", "Use the recorded soundtrack?", buttons, count};
}

TEST(MessageBox, ShowsButtonsWithTheirDefaultsAndReportsThePressedOne) {
  vantis_test::MessageBoxRecorder boxes;
  boxes.AnswerWith(2);
  OstrelMessageBoxOptions options = Options(kYesNo, 2);
  int32_t pressed = 0;
  EXPECT_EQ(Ostrel_ShowMessageBox(&options, &pressed), 1);
  EXPECT_EQ(pressed, 2);
  ASSERT_EQ(boxes.boxes().size(), 1u);
  const auto& box = boxes.boxes()[0];
  EXPECT_EQ(box.flags, (uint32_t)SDL_MESSAGEBOX_WARNING);
  EXPECT_EQ(box.title, "Music");
  ASSERT_EQ(box.buttons.size(), 2u);
  EXPECT_EQ(box.buttons[0].flags, (uint32_t)SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT);
  EXPECT_EQ(box.buttons[1].flags, (uint32_t)SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT);

  OstrelMessageBoxButton both = {7, "OK", 1, 1};
  options = Options(&both, 1, OSTREL_MESSAGEBOX_ERROR);
  boxes.AnswerWith(-1);  // closed without a button
  EXPECT_EQ(Ostrel_ShowMessageBox(&options, &pressed), 1);
  EXPECT_EQ(pressed, -1);
  EXPECT_EQ(boxes.boxes()[1].flags, (uint32_t)SDL_MESSAGEBOX_ERROR);
  EXPECT_EQ(boxes.boxes()[1].buttons[0].flags,
            (uint32_t)(SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT));
}

TEST(MessageBox, InvalidOptionsAreRefusedWithTheirReason) {
  vantis_test::MessageBoxRecorder boxes;
  OstrelMessageBoxButton nine[9];
  for (int i = 0; i < 9; ++i) nine[i] = {i, "B", 0, 0};
  OstrelMessageBoxButton empty = {1, "", 0, 0};
  struct Case {
    OstrelMessageBoxOptions options;
    const char* error;
  } cases[] = {
      {Options(nine, 9), "invalid Ostrel message box options"},
      {Options(kYesNo, 0), "invalid Ostrel message box options"},
      {OstrelMessageBoxOptions{0, nullptr, "text", kYesNo, 2}, "invalid Ostrel message box options"},
      {Options(kYesNo, 2, 3), "invalid Ostrel message box kind"},
      {Options(&empty, 1), "invalid Ostrel message box button"},
  };
  for (const Case& c : cases) {
    int32_t pressed = 5;
    EXPECT_EQ(Ostrel_ShowMessageBox(&c.options, &pressed), 0);
    EXPECT_STREQ(SDL_GetError(), c.error);
    EXPECT_EQ(pressed, -1);
  }
  EXPECT_EQ(Ostrel_ShowMessageBox(nullptr, nullptr), 0);
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST(MessageBox, WithoutADisplayTheBoxIsSkippedAndLogged) {
  vantis_test::LogCapture log;
  SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO));
  OstrelMessageBoxOptions options = Options(kYesNo, 2);
  int32_t pressed = 3;
  EXPECT_EQ(Ostrel_ShowMessageBox(&options, &pressed), 0);
  EXPECT_EQ(pressed, -1);
  EXPECT_TRUE(log.Contains("ostrel.dialog: message box skipped without a display: Music: Use the recorded soundtrack?"));
  SDL_Quit();
  SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
}

// The processes whose parent is this one.
std::vector<long> ChildProcesses() {
  std::vector<long> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    FILE* file = std::fopen((entry.path() / "stat").c_str(), "r");
    if (!file) continue;
    char line[1024] = "";
    const bool read = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    const char* end = read ? std::strrchr(line, ')') : nullptr;
    long parent = 0;
    if (end && std::sscanf(end + 1, " %*c %ld", &parent) == 1 && parent == (long)getpid())
      children.push_back(std::stol(name));
  }
  return children;
}

class NativeMessageBox : public vantis_test::OstrelRunning {};

// The native box (a process of its own under X11) ends with the program:
// SIGTERM while it is shown ends the box and its process, and leaves the
// program's quit request standing, instead of being ignored.
TEST_F(NativeMessageBox, SigtermEndsTheBoxAndItsProcess) {
  if (!Ostrel_DisplayAvailable()) GTEST_SKIP() << "no display for a native box";
  Ostrel_SetMessageBoxHook(nullptr, nullptr);
  Ostrel_SetButtonBoxHook(nullptr, nullptr);
  ASSERT_TRUE(ChildProcesses().empty());
  std::atomic<bool> sent{false}, returned{false};
  std::thread terminator([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!returned && std::chrono::steady_clock::now() < deadline) {
      if (!ChildProcesses().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the box is up
        sent = true;
        kill(getpid(), SIGTERM);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto start = std::chrono::steady_clock::now();
  Ostrel_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Vantis", "The mission file is damaged.");
  returned = true;
  terminator.join();
  ASSERT_TRUE(sent) << "the box showed no process of its own";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << "the box outlasted SIGTERM";
  EXPECT_EQ(Ostrel_QuitRequested(), 1);
  EXPECT_TRUE(ChildProcesses().empty()) << "the box's process outlives it";
  // The signal went on to SDL's own handler too, whose quit event would
  // reach the next test's boxes.
  SDL_PumpEvents();
  SDL_FlushEvent(SDL_EVENT_QUIT);
}

// The top-level windows of the X server titled `title` that are not the
// program's own `own`, with their widths.
std::vector<int> OtherWindowWidths(Display* display, const char* title, Window own) {
  std::vector<int> widths;
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return widths;
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == own) continue;
    // The title as a window manager reads it: the UTF-8 name, which SDL's
    // boxes set alone, or the plain one.
    unsigned char* name = nullptr;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    if (XGetWindowProperty(display, children[i], XInternAtom(display, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &items, &after,
                           &name) != Success || !name) {
      char* plain = nullptr;
      if (XFetchName(display, children[i], &plain) && plain) name = (unsigned char*)plain;
    }
    XWindowAttributes attributes;
    if (name) {
      if (std::strcmp((const char*)name, title) == 0 && XGetWindowAttributes(display, children[i], &attributes) &&
          attributes.map_state == IsViewable)
        widths.push_back(attributes.width);
      XFree(name);
    }
  }
  if (children) XFree(children);
  return widths;
}

// A box with a long reason (a path and a sentence much wider than the
// screen) is wrapped to the screen: its window is narrower than the
// display. Closing the program's window while the box is up, as a window
// manager's close button does, answers the box as OK would: the box and
// its process go, and the close request stays for the program.
TEST_F(NativeMessageBox, ALongBoxFitsTheScreenAndClosingTheWindowAnswersIt) {
  if (!Ostrel_DisplayAvailable()) GTEST_SKIP() << "no display for a native box";
  Ostrel_SetMessageBoxHook(nullptr, nullptr);
  Ostrel_SetButtonBoxHook(nullptr, nullptr);
  SDL_Window* window = g_ostrel.window.window;
  ASSERT_NE(window, nullptr);
  const Window own = (Window)SDL_GetNumberProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
  if (!own) GTEST_SKIP() << "not an X11 window";
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  std::string text = "/home/player/games/a folder with a long name/Kestra Data/RESOURCE/MAINMENU.VRF\n";
  for (int i = 0; i < 12; ++i) text += "It is damaged: it cannot be read as a resource library of the front end. ";
  std::atomic<bool> returned{false};
  int box_width = 0;
  bool closed = false;
  std::thread closer([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!returned && std::chrono::steady_clock::now() < deadline) {
      const std::vector<int> widths = OtherWindowWidths(display, "Damaged file", own);
      if (!widths.empty()) {
        box_width = widths[0];
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        vantis_test::SendCloseRequest(display, own);
        closed = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  const OstrelMessageBoxButton ok = {5, "OK", 1, 1};
  const OstrelMessageBoxOptions options = {OSTREL_MESSAGEBOX_ERROR, "Damaged file", text.c_str(), &ok, 1};
  int32_t pressed = 0;
  const auto start = std::chrono::steady_clock::now();
  const int shown = Ostrel_ShowMessageBox(&options, &pressed);
  returned = true;
  closer.join();
  XCloseDisplay(display);
  ASSERT_TRUE(closed) << "no box window showed";
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(pressed, 5) << "as OK would";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << "the box outlasted the close";
  EXPECT_GT(box_width, 0);
  EXPECT_LE(box_width, screen_width * 3 / 4) << "the box is " << box_width << " of " << screen_width << " pixels";
  EXPECT_TRUE(ChildProcesses().empty()) << "the box's process outlives it";
  SDL_Event event;
  EXPECT_EQ(SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_EVENT_WINDOW_CLOSE_REQUESTED, SDL_EVENT_WINDOW_CLOSE_REQUESTED),
            1)
      << "the close request stays for the program";
}

// Lines break at spaces; a word longer than a line (a path) after a folder
// separator where it has one, else at the line's end; breaks already in
// the text stay.
TEST(MessageBox, TextIsWrappedAtSpacesAndPathsAtTheirSeparators) {
  const struct {
    const char* text;
    int columns;
    const char* wrapped;
  } cases[] = {
      {"short text", 40, "short text"},
      {"one two three four", 9, "one two\nthree\nfour"},
      {"keep\nbreaks  here", 40, "keep\nbreaks  here"},
      {"/home/player/kestra/RESOURCE/MAINMENU.VRF is damaged", 20,
       "/home/player/kestra/\nRESOURCE/\nMAINMENU.VRF is\ndamaged"},
      {"abcdefghijklmnopqrstuvwxyz", 10, "abcdefghij\nklmnopqrst\nuvwxyz"},
      {"word   ", 10, "word   "},
  };
  for (const auto& c : cases) {
    char out[256];
    EXPECT_STREQ(Ostrel_WrapBoxText(c.text, c.columns, out, sizeof out), c.wrapped) << c.text;
  }
  char tiny[8];
  EXPECT_STREQ(Ostrel_WrapBoxText("a long sentence", 40, tiny, sizeof tiny), "a long ") << "cut short to fit";
}

OstrelFolderDialog* PendingDialog() {
  OstrelFolderDialog* dialog = (OstrelFolderDialog*)SDL_calloc(1, sizeof(OstrelFolderDialog));
  dialog->mutex = SDL_CreateMutex();
  return dialog;
}

TEST(FolderPicker, CompletionStatesAndPolling) {
  char path[1024], error[256];
  // Selected, on another thread as SDL may call it.
  OstrelFolderDialog* dialog = PendingDialog();
  EXPECT_EQ(Ostrel_PollFolderDialog(dialog, path, sizeof path, error, sizeof error), OSTREL_FOLDER_PENDING);
  std::thread([dialog] {
    const char* files[] = {"/games/kestra98", nullptr};
    Ostrel_FolderDialogCallback(dialog, files, -1);
  }).join();
  EXPECT_EQ(Ostrel_PollFolderDialog(dialog, path, sizeof path, error, sizeof error), OSTREL_FOLDER_SELECTED);
  EXPECT_STREQ(path, "/games/kestra98");
  Ostrel_DestroyFolderDialog(dialog);

  // Cancelled: no path copied.
  dialog = PendingDialog();
  const char* none[] = {nullptr};
  Ostrel_FolderDialogCallback(dialog, none, -1);
  path[0] = 'x';
  EXPECT_EQ(Ostrel_PollFolderDialog(dialog, path, sizeof path, error, sizeof error), OSTREL_FOLDER_CANCELLED);
  EXPECT_EQ(path[0], 'x');
  Ostrel_DestroyFolderDialog(dialog);

  // Failed, and a path too long for the record.
  dialog = PendingDialog();
  SDL_SetError("portal unavailable");
  Ostrel_FolderDialogCallback(dialog, nullptr, -1);
  EXPECT_EQ(Ostrel_PollFolderDialog(dialog, path, sizeof path, error, sizeof error), OSTREL_FOLDER_FAILED);
  EXPECT_STREQ(error, "portal unavailable");
  Ostrel_DestroyFolderDialog(dialog);
  dialog = PendingDialog();
  std::string long_path(1024, 'a');
  const char* too_long[] = {long_path.c_str(), nullptr};
  Ostrel_FolderDialogCallback(dialog, too_long, -1);
  EXPECT_EQ(Ostrel_PollFolderDialog(dialog, path, sizeof path, error, sizeof error), OSTREL_FOLDER_FAILED);
  EXPECT_STREQ(error, "selected path is too long");
  Ostrel_DestroyFolderDialog(dialog);
  EXPECT_EQ(Ostrel_PollFolderDialog(nullptr, path, sizeof path, error, sizeof error), OSTREL_FOLDER_FAILED);
}

TEST(FolderPicker, APendingDialogSurvivesDestroyUntilItCompletes) {
  OstrelFolderDialog* dialog = PendingDialog();
  Ostrel_DestroyFolderDialog(dialog);  // still pending: left alive
  const char* files[] = {"/games/kestra94", nullptr};
  Ostrel_FolderDialogCallback(dialog, files, -1);
  char path[64];
  EXPECT_EQ(Ostrel_PollFolderDialog(dialog, path, sizeof path, nullptr, 0), OSTREL_FOLDER_SELECTED);
  Ostrel_DestroyFolderDialog(dialog);  // now freed (the leak checker would see it otherwise)
}

TEST(FolderPicker, NeedsTheLibraryRunning) {
  vantis_test::ResetOstrelState();
  EXPECT_EQ(Ostrel_ShowOpenFolderDialog(nullptr), nullptr);
}

}  // namespace
