#include "port/record/replay_save.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "port/present/display.h"
#include "port/present/display_fixture.h"
#include "recording_fixture.h"
#include "support/display_stand_in.h"
#include "varnel/task.h"

using namespace vantis_test;

namespace {

// The display and keys the save tasks reach: what was shown, and keys the
// test queues (the name entry's action keys and the overwrite answer share
// the queue).
std::deque<uint16_t> g_keys;
std::vector<int32_t> g_messages;
std::string g_drawn;  // the entry's text as last drawn, "_" for the cursor block
int g_clipShown = 0, g_presents = 0, g_autofill = 0, g_font = 0, g_small = 0;
int16_t g_entryX = 0, g_entryY = 0;  // where the entry was last drawn
uint8_t g_lockOffscreen = 1;

uint16_t NextKey() {
  if (g_keys.empty()) return 0;
  uint16_t key = g_keys.front();
  g_keys.pop_front();
  return key;
}

class FilmSave : public RecordingFiles {
 protected:
  void SetUp() override {
    RecordingFiles::SetUp();
    varnel_task_clear_all();
    // The replay screen's display: a recording is viewed, and the flight's
    // offscreen switch is the byte the save services are given.
    ASSERT_TRUE(OpenEmulatedDisplay(640, 480));
    KsDisplayHost display = vantis_test::QuietDisplayHost();
    display.replay_view = [] { return 1; };
    display.lock_offscreen = [] { return (int)g_lockOffscreen; };
    KsDisplay_SetHost(&display);
    KsReplayViewerServices s = QuietReplayViewer();
    s.replay_message = [](int32_t n) { g_messages.push_back(n); };
    s.show_clip_name = [] { ++g_clipShown; };
    s.set_font = [](uint8_t size) { g_font = size; };
    s.set_autofill = [](int on) { g_autofill = on; };
    s.draw_entry = [](int16_t x, int16_t y, const char* text, int cursor, uint8_t) {
      g_drawn = std::string(text) + (cursor ? "_" : "");
      g_entryX = x;
      g_entryY = y;
    };
    s.present = [] { ++g_presents; };
    s.read_key = NextKey;
    s.next_key = NextKey;
    s.small_screen = [] { return g_small; };
    s.lock_offscreen = &g_lockOffscreen;
    KsReplayViewer_SetServices(&s);
    g_keys.clear();
    g_messages.clear();
    g_drawn.clear();
    g_clipShown = g_presents = g_autofill = g_font = g_small = 0;
    g_entryX = g_entryY = 0;
    g_lockOffscreen = 0;  // the replay screen stops locking it for the save
    PinMission();
    ASSERT_TRUE(KsReplayFormat_SaveCheckpoint("+start.rpy")) << KsReplayFormat_Error();
    records_ = InputRecords(40, 3);
    std::memcpy(g_buffer, records_.data(), records_.size());
    g_frames = 40;
  }
  void TearDown() override {
    KsReplayInput_CancelSave();
    varnel_task_clear_all();
    KsReplayViewer_SetServices(nullptr);
    KsDisplay_SetHost(nullptr);
    CloseEmulatedDisplay();
    RecordingFiles::TearDown();
  }
  // "S" on the replay screen, the keys typed, and the screen's steps until
  // the save has finished; the message the screen shows.
  int32_t SaveTyping(const std::vector<uint16_t>& keys) {
    EXPECT_EQ(KsReplaySave_Run(), KS_REPLAY_SAVE_RUNNING);
    KsReplayInput_WaitForSave();
    EXPECT_EQ(varnel_task_depth(), 2);
    for (uint16_t key : keys) g_keys.push_back(key);
    for (int step = 0; step < 100 && varnel_task_depth() > 0; ++step) {
      EXPECT_EQ(KsReplayInput_ResumeSave(), 1);  // the screen waits and reads no keys
      varnel_task_step_once();
    }
    EXPECT_EQ(varnel_task_depth(), 0);
    g_messages.clear();
    // The screen holds the back buffer locked while the name is typed (the
    // save's end may have set the offscreen switch already); the result is
    // shown with the offscreen surface locked again.
    g_lockOffscreen = 0;
    KsDisplay_LockSurface();
    EXPECT_EQ(KsDisplay_RenderSurface(), KsDisplay_SurfaceIndex(g_flightBackBuffer));
    EXPECT_EQ(KsReplayInput_ResumeSave(), 2);
    EXPECT_EQ(g_surfaceLockCount, 1);
    EXPECT_EQ(KsDisplay_RenderSurface(), KsDisplay_SurfaceIndex(g_flightOffscreenSurface));
    KsDisplay_UnlockSurface();
    EXPECT_EQ(KsReplayInput_ResumeSave(), 0);
    EXPECT_EQ(g_messages.size(), 1u);
    return g_messages.empty() ? 0 : g_messages.back();
  }
  std::vector<uint8_t> records_;
  vantis_test::QuietDisplayRegistered hosts_;  // the presentation's neighbours, quiet; SetUp replaces the display's
};

std::vector<uint16_t> Keys(const std::string& typed) {
  std::vector<uint16_t> keys(typed.begin(), typed.end());
  keys.push_back(13);
  return keys;
}

struct NameCase {
  const char* what;
  std::vector<uint16_t> keys;  // Enter added
  const char* name;            // the film's name; "" none saved
};

TEST_F(FilmSave, TheNameIsUpperCasedAndLimitedToEightLettersDigitsAndDashes) {
  const NameCase cases[] = {
      {"lower case is stored upper", Keys("run1"), "RUN1"},
      {"a ninth character is refused", Keys("abcdefghi"), "ABCDEFGH"},
      {"a dash is kept, other punctuation refused", Keys("a.b-c/d:e"), "AB-CDE"},
      {"backspace and key 164 remove the last", {'a', 'b', 'c', 8, 'd', 164, 'x', 13}, "ABX"},
      {"backspace at the start does nothing", {8, 8, 'q', 13}, "Q"},
      {"function and control keys are ignored", {0x13B, 27, 9, 'z', 13}, "Z"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.what);
    g_ReplayClipName[0] = 0;
    EXPECT_EQ(SaveTyping(c.keys), KS_REPLAY_MESSAGE_SAVED) << KsReplayFormat_Error();
    EXPECT_STREQ(g_ReplayClipName, c.name);
    EXPECT_SAME(Get(std::string("user/") + c.name + ".clp"), Str(RecordingFile({}, g_live, records_)));
    EXPECT_EQ(g_drawn, c.name);  // drawn without the cursor once Enter was pressed
    EXPECT_EQ(g_clipShown, 1);
    g_clipShown = 0;
    EXPECT_EQ(g_autofill, 0);
    EXPECT_EQ(g_font, 2);
    EXPECT_EQ(g_lockOffscreen, 1);
    g_lockOffscreen = 0;
  }
}

TEST_F(FilmSave, EnteringTheNameShowsThePromptAndTheCursor) {
  ASSERT_EQ(KsReplaySave_Run(), KS_REPLAY_SAVE_RUNNING);
  EXPECT_EQ(g_messages, std::vector<int32_t>{KS_REPLAY_MESSAGE_ENTER_NAME});
  EXPECT_EQ(g_font, 1);
  EXPECT_EQ(g_autofill, 1);
  EXPECT_EQ(g_drawn, "_");
  // A second "S" while the save runs starts nothing more.
  EXPECT_EQ(KsReplaySave_Run(), KS_REPLAY_SAVE_RUNNING);
  EXPECT_EQ(varnel_task_depth(), 2);
  g_keys.push_back('k');
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);
  EXPECT_EQ(g_drawn, "K_");
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);  // no key: presented, nothing typed
  EXPECT_EQ(g_drawn, "K_");
  EXPECT_EQ(g_presents, 2);
}

// The name is typed in the message line at the foot of the flight's screen,
// 320 x 200 or 640 x 480, and every key typed is drawn there.
TEST_F(FilmSave, TheNameIsTypedInTheMessageLineOfEitherScreenSize) {
  struct Case {
    int small;
    int16_t x, y;
  };
  for (const Case& c : {Case{0, 126, 456}, Case{1, 70, 191}}) {
    SCOPED_TRACE(c.small);
    varnel_task_clear_all();
    g_small = c.small;
    g_entryX = g_entryY = 0;
    ASSERT_EQ(KsReplaySave_Run(), KS_REPLAY_SAVE_RUNNING);
    EXPECT_EQ(g_entryX, c.x);
    EXPECT_EQ(g_entryY, c.y);
    g_entryX = g_entryY = 0;
    g_keys.push_back('r');
    EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);
    EXPECT_EQ(g_drawn, "R_");
    EXPECT_EQ(g_entryX, c.x);
    EXPECT_EQ(g_entryY, c.y);
    KsReplayInput_CancelSave();
  }
}

TEST_F(FilmSave, AnEmptyNameSavesNothing) {
  EXPECT_EQ(SaveTyping({13}), KS_REPLAY_MESSAGE_NOT_SAVED);
  EXPECT_EQ(SaveTyping({'a', 8, 13}), KS_REPLAY_MESSAGE_NOT_SAVED);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path("user")))
    if (entry.path().extension() == ".clp") names.push_back(entry.path().filename().string());
  EXPECT_TRUE(names.empty());
}

TEST_F(FilmSave, AnExistingFilmIsReplacedOnlyOnYes) {
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  for (uint16_t answer : {uint16_t('n'), uint16_t(27), uint16_t('Y' + 0x100)}) {
    SCOPED_TRACE(answer);
    Put("user/KEEP.clp", old);
    EXPECT_EQ(SaveTyping({'k', 'e', 'e', 'p', 13, answer}), KS_REPLAY_MESSAGE_NOT_SAVED);
    EXPECT_SAME(Get("user/KEEP.clp"), Str(old));
  }
  for (uint16_t answer : {uint16_t('y'), uint16_t('Y')}) {
    Put("user/KEEP.clp", old);
    EXPECT_EQ(SaveTyping({'k', 'e', 'e', 'p', 13, answer}), KS_REPLAY_MESSAGE_SAVED);
    EXPECT_SAME(Get("user/KEEP.clp"), Str(RecordingFile({}, g_live, records_)));
  }
}

TEST_F(FilmSave, TheQuestionWaitsForAKey) {
  Put("user/KEEP.clp", {1, 2, 3});
  ASSERT_EQ(KsReplaySave_Run(), KS_REPLAY_SAVE_RUNNING);
  for (uint16_t key : Keys("keep")) g_keys.push_back(key);
  while (varnel_task_depth() == 2) varnel_task_step_once();
  g_messages.clear();
  EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);
  EXPECT_EQ(g_messages, std::vector<int32_t>{KS_REPLAY_MESSAGE_FILE_EXISTS});
  for (int i = 0; i < 5; ++i) EXPECT_EQ(varnel_task_step_once(), VARNEL_TASK_PRESENTED);
  EXPECT_EQ(varnel_task_depth(), 1);
}

TEST_F(FilmSave, AFailedWriteSaysFileError) {
  g_frames = 0;  // nothing recorded: the film cannot be built
  EXPECT_EQ(SaveTyping(Keys("none")), KS_REPLAY_MESSAGE_SAVE_FAILED);
  EXPECT_STREQ(KsReplayFormat_Error(), "NONE.clp: cannot save complete film");
  EXPECT_FALSE(HostPathExists(dir_.Path("user/NONE.clp")));
}

// A full task stack refuses the save with "not saved" and leaves the stack
// as it was, whether there is room for neither task or for the first only.
TEST_F(FilmSave, AFullTaskStackRefusesTheSaveCleanly) {
  static const VarnelTaskOps kIdle = {[](void*) -> VarnelTaskStepResult { return VARNEL_TASK_WAIT; }, nullptr, nullptr, nullptr};
  for (int free_entries : {0, 1}) {
    SCOPED_TRACE(free_entries);
    varnel_task_clear_all();
    while (varnel_task_depth() < VARNEL_TASK_CAPACITY - free_entries) ASSERT_NE(varnel_task_push(&kIdle), nullptr);
    const int depth = varnel_task_depth();
    EXPECT_EQ(KsReplaySave_Run(), KS_REPLAY_MESSAGE_NOT_SAVED);
    EXPECT_EQ(varnel_task_depth(), depth);
    // Nothing is left pending: the next "S" tries again.
    EXPECT_EQ(KsReplaySave_Run(), KS_REPLAY_MESSAGE_NOT_SAVED);
  }
  varnel_task_clear_all();
  EXPECT_EQ(SaveTyping(Keys("later")), KS_REPLAY_MESSAGE_SAVED);
}

// The screen ending while the tasks run (the port shutting down) drops the
// save: no result is shown later, and the offscreen surface is locked again.
TEST_F(FilmSave, CancellingDropsThePendingSaveAndItsResult) {
  ASSERT_EQ(KsReplaySave_Run(), KS_REPLAY_SAVE_RUNNING);
  KsReplayInput_WaitForSave();
  EXPECT_EQ(KsReplayInput_IsSavePending(), 1);
  for (uint16_t key : Keys("gone")) g_keys.push_back(key);
  while (varnel_task_depth() > 0) varnel_task_step_once();
  KsReplayInput_CancelSave();
  EXPECT_EQ(g_lockOffscreen, 1);
  EXPECT_EQ(KsReplayInput_IsSavePending(), 0);
  EXPECT_EQ(KsReplayInput_ResumeSave(), 0);
  // The finished result is gone: a new "S" starts a new save.
  EXPECT_EQ(KsReplaySave_Run(), KS_REPLAY_SAVE_RUNNING);
  // Tasks cleared before they finish leave no result either.
  varnel_task_clear_all();
  KsReplayInput_WaitForSave();
  g_messages.clear();
  EXPECT_EQ(KsReplayInput_ResumeSave(), 2);
  EXPECT_EQ(g_messages, std::vector<int32_t>{KS_REPLAY_MESSAGE_NOT_SAVED});
}

}  // namespace
