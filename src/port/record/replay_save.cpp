/*
 * Runs a film save as two stacked tasks that talk through shared state. The save task is pushed
 * first and the name entry above it, editing the name inside the save task's own block. When the
 * entry finishes, the save task builds the file name, asks before replacing a film and keeps the
 * result. Its end operation publishes that result in file-level flags, where either the run call
 * or the resume call collects it once. The replay screen's wait flag is separate from the flag for
 * a running save.
 */
#include "port/record/replay_save.h"

#include <cstdio>
#include <cstring>

#include "ostrel/platform/log.h"
#include "port/present/display.h"
#include "port/record/recording_file.h"
#include "port/record/replay_viewer.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"
#include "varnel/task.h"

namespace {

// A pushed save task's state is not set by the code that pushes it, so kStart has to stay 0 and
// the block has to arrive zeroed.
enum : int32_t { kStart = 0, kAskReplace = 1, kSave = 2 };
enum : uint16_t { kBackspace = 8, kEnter = 13, kDelete = 164 };
enum : uint8_t { kCursorColour = 67, kEntryBackground = 25, kLargeFont = 1, kSmallFont = 2 };

struct KsReplaySaveTask {
  int32_t state;
  char name[32];
  char file_name[32];
  uint8_t done;
};

struct KsReplayEditTask {
  int16_t x, y;
  uint8_t maximum;
  uint8_t background;
  uint8_t cursor;
  uint8_t length;
  char* text;
  uint8_t done;
};
static_assert(sizeof(KsReplaySaveTask) <= VARNEL_TASK_STATE_SIZE && sizeof(KsReplayEditTask) <= VARNEL_TASK_STATE_SIZE,
              "the save tasks fit a task's block");

// Holds a meaningful value only while s_resultReady is 1.
int32_t s_saveResult = 0;
uint8_t s_resultReady = 0;
uint8_t s_savePending = 0;
int32_t s_inputSavePending = 0;

// The flight's display, text and keys, as the film viewer's services reach
// them.
const KsReplayViewerServices& Flight() { return *KsReplayViewer_Services(); }

void DrawEntry(const KsReplayEditTask* task, int cursor) {
  Flight().draw_entry(task->x, task->y, task->text, cursor, task->background);
}

// --- the name entry ---

int Accepted(uint16_t key) {
  return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z') || key == '-';
}

// Handles one key per step. The text is terminated after each edit, so Enter can finish without
// touching it.
VarnelTaskStepResult EditStep(void* state) {
  KsReplayEditTask* task = static_cast<KsReplayEditTask*>(state);
  uint16_t key = Flight().read_key();
  if (key == kEnter) {
    DrawEntry(task, 0);
    Flight().set_autofill(0);
    Flight().present();
    task->done = 1;
    return VARNEL_TASK_DONE;
  }
  if (key == kBackspace || key == kDelete) {
    if (task->length > 0) --task->length;
  } else if (Accepted(key) && task->length < task->maximum) {
    // Letters are stored in upper case: 'a' (97) becomes 97 - 97 + 65 = 65, 'A'.
    char ch = (char)key;
    if (ch >= 'a' && ch <= 'z') ch = (char)(ch - 'a' + 'A');
    task->text[task->length++] = ch;
  }
  task->cursor = task->length;
  // length can equal maximum here, which is why the buffer needs one byte more than maximum.
  task->text[task->length] = 0;
  if (key != 0) DrawEntry(task, 1);
  Flight().present();
  return VARNEL_TASK_PRESENTED;
}

void EditEnd(void* state) {
  // Enter has already turned autofill off; this covers an entry removed before Enter.
  if (!static_cast<KsReplayEditTask*>(state)->done) Flight().set_autofill(0);
}

const VarnelTaskOps kEditOps = {EditStep, EditEnd, nullptr, nullptr};

// --- the film save ---

int FilmExists(const char* file_name) {
  // Existence is tested by opening for reading, so a film that cannot be opened counts as absent
  // and no question is asked.
  OstrelVfsFile* file = KsStorage_Open(file_name, "rb");
  if (!file) return 0;
  KsFile_Close(file);
  return 1;
}

// The result stays unpublished until SaveEnd sees done set.
VarnelTaskStepResult Finish(KsReplaySaveTask* task, int32_t result) {
  task->done = 1;
  s_saveResult = result;
  return VARNEL_TASK_DONE;
}

VarnelTaskStepResult Save(KsReplaySaveTask* task) {
  return Finish(task, KsReplayFormat_SaveFilm(task->file_name, task->name));
}

VarnelTaskStepResult SaveStep(void* state) {
  KsReplaySaveTask* task = static_cast<KsReplaySaveTask*>(state);
  switch (task->state) {
    case kStart:
      Flight().set_font(kSmallFont);
      if (task->name[0] == 0) return Finish(task, KS_REPLAY_MESSAGE_NOT_SAVED);
      // A name of "ALPHA" gives "ALPHA.clp"; the precision caps the stem at 8 characters.
      std::snprintf(task->file_name, sizeof task->file_name, "%.8s.clp", task->name);
      if (!FilmExists(task->file_name)) return Save(task);
      Flight().replay_message(KS_REPLAY_MESSAGE_FILE_EXISTS);
      Flight().present();
      task->state = kAskReplace;
      return VARNEL_TASK_PRESENTED;
    case kAskReplace: {
      uint16_t key = Flight().next_key();
      if (key == 0) return VARNEL_TASK_PRESENTED;
      // Clearing bit 0x20 turns 'y' (0x79) into 'Y' (0x59), so both cases replace the film. Any
      // other key keeps the old one.
      if ((key & ~0x20) == 'Y' && key < 0x80) return Save(task);
      return Finish(task, KS_REPLAY_MESSAGE_NOT_SAVED);
    }
    default:
      return Save(task);
  }
}

// A task removed before finishing has done at 0, so it leaves no result, and the small font is put
// back here.
void SaveEnd(void* state) {
  const KsReplaySaveTask* task = static_cast<const KsReplaySaveTask*>(state);
  s_savePending = 0;
  s_resultReady = task->done;
  if (!task->done) Flight().set_font(kSmallFont);
}

const VarnelTaskOps kSaveOps = {SaveStep, SaveEnd, nullptr, nullptr};

}  // namespace

// Existing text becomes the starting entry, cut at a line end or at maximum: "AB\nC" starts as
// "AB" with length 2. On a full stack the text is left untouched.
int KsReplayEdit_Push(int16_t x, int16_t y, uint8_t maximum, char* text, uint8_t background) {
  KsReplayEditTask* task = static_cast<KsReplayEditTask*>(varnel_task_push(&kEditOps));
  if (!task) return 0;
  task->x = x;
  task->y = y;
  task->maximum = maximum;
  task->background = background;
  task->text = text;
  uint8_t length = 0;
  while (length < maximum && text[length] != 0 && text[length] != '\n' && text[length] != '\r') ++length;
  text[length] = 0;
  task->length = task->cursor = length;
  Flight().set_autofill(1);
  DrawEntry(task, 1);
  return 1;
}

// A finished result is handed over once; the call after that starts a new save.
int32_t KsReplaySave_Run(void) {
  if (s_resultReady) {
    s_resultReady = 0;
    return s_saveResult;
  }
  if (s_savePending) return KS_REPLAY_SAVE_RUNNING;
  // The replay screen leaves room on the stack for both tasks, but a full
  // stack must not be written through: the save is refused and says so.
  KsReplaySaveTask* task = static_cast<KsReplaySaveTask*>(varnel_task_push(&kSaveOps));
  if (!task) {
    Ostrel_LogMessage(OSTREL_LOG_WARNING, "ks.flight", "cannot save the film: the task stack is full");
    return KS_REPLAY_MESSAGE_NOT_SAVED;
  }
  // Set before the name entry is pushed, so that if that push fails, popping the save task clears
  // it again.
  s_savePending = 1;
  Flight().replay_message(KS_REPLAY_MESSAGE_ENTER_NAME);
  Flight().set_font(kLargeFont);
  const int small = Flight().small_screen();
  if (!KsReplayEdit_Push(small ? 70 : 126, small ? 191 : 456, KS_REPLAY_NAME_MAX, task->name, kEntryBackground)) {
    // The save task was pushed and has nothing to save: it goes again (its
    // end clears the pending save and leaves no result).
    Ostrel_LogMessage(OSTREL_LOG_WARNING, "ks.flight", "cannot save the film: the task stack is full");
    varnel_task_pop();
    return KS_REPLAY_MESSAGE_NOT_SAVED;
  }
  return KS_REPLAY_SAVE_RUNNING;
}

void KsReplayInput_WaitForSave(void) { s_inputSavePending = 1; }

int KsReplayInput_IsSavePending(void) { return s_inputSavePending; }

void KsReplayInput_CancelSave(void) {
  s_inputSavePending = 0;
  // A result left here would be returned by the next KsReplaySave_Run in place of starting a new
  // save.
  s_resultReady = 0;
  *Flight().lock_offscreen = 1;
}

int KsReplayInput_ResumeSave(void) {
  if (!s_inputSavePending) return 0;
  if (s_savePending) return 1;
  // Stands when the save task ended without publishing a result.
  int32_t result = KS_REPLAY_MESSAGE_NOT_SAVED;
  if (s_resultReady) {
    s_resultReady = 0;
    result = s_saveResult;
  }
  // The surface is released before lock_offscreen changes and locked again after, so the message
  // and clip name are drawn under a lock taken with the flag set.
  KsDisplay_UnlockSurface();
  *Flight().lock_offscreen = 1;
  KsDisplay_LockSurface();
  Flight().replay_message(result);
  Flight().show_clip_name();
  s_inputSavePending = 0;
  return 2;
}
