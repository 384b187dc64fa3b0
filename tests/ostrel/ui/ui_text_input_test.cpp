// Text fields: the UTF-8 check and the insertion primitive, then editing
// through scripted frames: typing, deleting by character and by selection,
// caret moves, length limits, the clipboard, mouse placement, Escape and
// Return, and a field inside a modal.
#include "ostrel/ui/ui_text_input.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ostrel/ui/ui_containers.h"
#include "ostrel/ui/ui_input.h"
#include "ostrel/ui/ui_window.h"
#include "ui_fixture.h"

namespace {

TEST(UiTextUtf8, StrictValidation) {
  struct Case {
    std::string bytes;
    int valid;
  } cases[] = {
      {"", 1},           {"path/a.sf2", 1},     {"\xC3\xA9", 1},     {"\xE2\x82\xAC", 1},  {"\xF0\x9F\x98\x80", 1},
      {"\xF4\x8F\xBF\xBF", 1}, {"\xC0\xAF", 0},  {"\xE0\x80\xAF", 0}, {"\xF0\x82\x82\xAC", 0}, {"\xED\xA0\x80", 0},
      {"\xF4\x90\x80\x80", 0}, {"\xE2\x82", 0},  {"\x80", 0},         {"\xF8\x88\x80\x80\x80", 0}, {"a\xC3", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(text_utf8_valid(c.bytes.data(), c.bytes.size()), c.valid) << c.bytes;
}

TEST(UiTextInsert, ReplacesARangeOrRefusesWhole) {
  char buffer[8] = "abcd";
  uint64_t length = 4, caret = 99;
  ASSERT_EQ(text_insert(buffer, sizeof buffer, &length, 1, 3, "XYZ", 3, &caret), 1);
  EXPECT_STREQ(buffer, "aXYZd");
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(caret, 4u);
  // Seven bytes fit a capacity of eight; eight do not.
  EXPECT_EQ(text_insert(buffer, sizeof buffer, &length, 5, 5, "12", 2, &caret), 1);
  EXPECT_EQ(text_insert(buffer, sizeof buffer, &length, 7, 7, "3", 1, &caret), 0);
  EXPECT_EQ(text_insert(buffer, sizeof buffer, &length, 0, 0, "\t", 1, &caret), 0);
  EXPECT_EQ(text_insert(buffer, sizeof buffer, &length, 0, 0, "\x7f", 1, &caret), 0);
  EXPECT_EQ(text_insert(buffer, sizeof buffer, &length, 3, 2, "", 0, &caret), 0);
  EXPECT_EQ(text_insert(buffer, sizeof buffer, &length, 0, 8, "", 0, &caret), 0);
  EXPECT_EQ(text_insert(buffer, sizeof buffer, &length, 0, 0, "\xC3", 1, &caret), 0);
  EXPECT_STREQ(buffer, "aXYZd12");
  EXPECT_EQ(length, 7u);
}

class UiTextInput : public vantis_test::UiDriver {
 protected:
  void SetUp() override {
    UiDriver::SetUp();
    Set("path");
  }
  void Set(const char* text) {
    std::memset(buffer_, 'x', sizeof buffer_);
    std::strcpy(buffer_, text);
  }
  int Run() {
    int r = 0;
    Frame([&] {
      BeginFixedWindow("Files");
      r = OstrelUi_InputText(ctx_, "Folder", buffer_, capacity_, flags_);
      OstrelUi_EndWindow(ctx_);
    });
    return r;
  }
  int Key(int key, uint16_t count = 1) {
    script_.Press(key).Release(key);
    script_.mutable_snapshot()->key_press_count[key] = (uint8_t)count;
    return Run();
  }
  int Type(const char* text) {
    script_.Text(text);
    return Run();
  }
  // Focus the field and start editing with the caret at the end.
  void Edit() {
    Run();
    Key(OSTREL_UI_KEY_RETURN);
    ASSERT_EQ(ctx_->text_edit.id, Id("Folder"));
  }
  void Hold(int key) { script_.mutable_snapshot()->key_down[key] = 1; }
  void Drop(int key) { script_.mutable_snapshot()->key_down[key] = 0; }
  char buffer_[64];
  uint64_t capacity_ = 64;
  int32_t flags_ = 0;
};

TEST_F(UiTextInput, TypingDeletingAndMovingTheCaret) {
  Edit();
  EXPECT_EQ(ctx_->text_edit.caret, 4u);
  TakeSounds();
  EXPECT_EQ(Type("s"), 1);
  EXPECT_STREQ(buffer_, "paths");
  EXPECT_EQ(TakeSounds(), std::vector<int32_t>({OSTREL_UI_SOUND_CHANGE}));
  Key(OSTREL_UI_KEY_HOME);
  Type("/");
  EXPECT_STREQ(buffer_, "/paths");
  Key(OSTREL_UI_KEY_RIGHT, 2);
  EXPECT_EQ(ctx_->text_edit.caret, 3u);
  EXPECT_EQ(ctx_->focused, Id("Folder"));  // arrows move the caret, not the focus
  Key(OSTREL_UI_KEY_DELETE);
  EXPECT_STREQ(buffer_, "/pahs");
  // Held Backspace: one character per key repeat.
  EXPECT_EQ(Key(OSTREL_UI_KEY_BACKSPACE, 3), 1);
  EXPECT_STREQ(buffer_, "hs");
  EXPECT_EQ(ctx_->text_edit.caret, 0u);
  EXPECT_EQ(Key(OSTREL_UI_KEY_BACKSPACE), 0);
  // Space types a space instead of activating.
  script_.Press(OSTREL_UI_KEY_SPACE).Release(OSTREL_UI_KEY_SPACE).Text(" ");
  Run();
  EXPECT_STREQ(buffer_, " hs");
  EXPECT_EQ(ctx_->text_edit.id, Id("Folder"));
  // Return ends editing and keeps the text.
  Key(OSTREL_UI_KEY_RETURN);
  EXPECT_EQ(ctx_->text_edit.id, 0u);
  EXPECT_EQ(Type("zz"), 0);
  EXPECT_STREQ(buffer_, " hs");
}

TEST_F(UiTextInput, MultiByteCharactersStayWhole) {
  Set("caf\xC3\xA9");
  Edit();
  Key(OSTREL_UI_KEY_LEFT);
  EXPECT_EQ(ctx_->text_edit.caret, 3u);
  Key(OSTREL_UI_KEY_RIGHT);
  EXPECT_EQ(ctx_->text_edit.caret, 5u);
  Key(OSTREL_UI_KEY_BACKSPACE);
  EXPECT_STREQ(buffer_, "caf");
  Type("\xE2\x82\xAC");
  EXPECT_STREQ(buffer_, "caf\xE2\x82\xAC");
  // A caret left inside a character is moved back to its start.
  ctx_->text_edit.caret = ctx_->text_edit.anchor = 5;
  Type("!");
  EXPECT_STREQ(buffer_, "caf!\xE2\x82\xAC");
}

TEST_F(UiTextInput, SelectionReplacesAndDeletes) {
  Set("folder");
  Edit();
  Hold(OSTREL_UI_KEY_LSHIFT);
  Key(OSTREL_UI_KEY_LEFT, 3);
  Drop(OSTREL_UI_KEY_LSHIFT);
  EXPECT_EQ(ctx_->text_edit.anchor, 6u);
  EXPECT_EQ(ctx_->text_edit.caret, 3u);
  Type("k");
  EXPECT_STREQ(buffer_, "folk");
  Hold(OSTREL_UI_KEY_LCTRL);
  Key(OSTREL_UI_KEY_A);
  EXPECT_EQ(Type("ignored"), 0);  // typed text does not count while Ctrl is held
  Drop(OSTREL_UI_KEY_LCTRL);
  EXPECT_EQ(ctx_->text_edit.anchor, 0u);
  EXPECT_EQ(ctx_->text_edit.caret, 4u);
  Type("new");
  EXPECT_STREQ(buffer_, "new");
  Hold(OSTREL_UI_KEY_LSHIFT);
  Key(OSTREL_UI_KEY_HOME);
  Drop(OSTREL_UI_KEY_LSHIFT);
  Key(OSTREL_UI_KEY_DELETE);
  EXPECT_STREQ(buffer_, "");
}

TEST_F(UiTextInput, LengthLimitRefusesTheWholeTypedText) {
  Set("123456789012345");
  capacity_ = 16;
  Edit();
  EXPECT_EQ(Type("a"), 0);
  EXPECT_STREQ(buffer_, "123456789012345");
  Key(OSTREL_UI_KEY_BACKSPACE);
  EXPECT_EQ(Type("ab"), 0);  // two bytes do not fit where one does
  EXPECT_EQ(Type("a"), 1);
  EXPECT_STREQ(buffer_, "12345678901234a");
  EXPECT_EQ(Type("\n"), 0);
}

TEST_F(UiTextInput, UnterminatedOrInvalidBuffersShowNothing) {
  std::memset(buffer_, 'x', sizeof buffer_);
  capacity_ = 8;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ctx_->widget_count, 0);
  Set("a\xC3(");
  capacity_ = 64;
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ctx_->widget_count, 0);
}

TEST_F(UiTextInput, ReadOnlyFieldsFocusButNeverEdit) {
  flags_ = OSTREL_UI_INPUT_READ_ONLY;
  Run();
  EXPECT_EQ(ctx_->focused, Id("Folder"));
  Key(OSTREL_UI_KEY_RETURN);
  EXPECT_EQ(ctx_->text_edit.id, 0u);
  PointAt(Id("Folder"));
  script_.Click(1);
  Run();
  EXPECT_EQ(ctx_->text_edit.id, 0u);
  EXPECT_EQ(Type("x"), 0);
  EXPECT_STREQ(buffer_, "path");
}

TEST_F(UiTextInput, ClickPlacesTheCaretAndShiftClickExtends) {
  Set("abcdef");
  Run();
  // Field text starts 8 pixels into the field; a character of the block font
  // advances (3 + c % 4) x 2.5 pixels at 20 pixels: a 10, b 12.5, c 15.
  const OstrelUiWidgetRecord* r = Record(Id("Folder"));
  // The field's record ends at the field's right edge, 8 pixels short of the row's.
  float inner = r->rect.width + 8 - 16, label = std::floor(0.45f * inner + 0.5f);
  float text_x = r->rect.x + 8 + label + 8;
  script_.Pointer((int32_t)(text_x + 23), (int32_t)(r->rect.y + 20)).Click(1);
  Run();
  EXPECT_EQ(ctx_->text_edit.id, Id("Folder"));
  EXPECT_EQ(ctx_->text_edit.caret, 2u);  // past a and b (22.5); c's middle at 30 lies right of 23
  EXPECT_EQ(ctx_->text_edit.anchor, 2u);
  Hold(OSTREL_UI_KEY_RSHIFT);
  script_.Pointer((int32_t)(text_x + 1), (int32_t)(r->rect.y + 20)).Click(1);
  Run();
  Drop(OSTREL_UI_KEY_RSHIFT);
  EXPECT_EQ(ctx_->text_edit.caret, 0u);
  EXPECT_EQ(ctx_->text_edit.anchor, 2u);
}

TEST_F(UiTextInput, EscapeInsideAModalEndsTheEditAndKeepsTheModal) {
  int32_t open = 1;
  auto page = [&] {
    OstrelUi_BeginWindow(ctx_, "Main", nullptr);
    OstrelUi_EndWindow(ctx_);
    if (OstrelUi_BeginModal(ctx_, "Details", &open, nullptr)) {
      OstrelUi_InputText(ctx_, "Folder", buffer_, capacity_, 0);
      OstrelUi_EndModal(ctx_);
    }
  };
  Frame(page);
  script_.Press(OSTREL_UI_KEY_RETURN);
  Frame(page);
  ASSERT_EQ(ctx_->text_edit.id, Id("Folder"));
  TakeSounds();
  script_.Press(OSTREL_UI_KEY_ESCAPE);
  OstrelUiFrameResult r = Frame(page);
  EXPECT_EQ(open, 1);
  EXPECT_EQ(ctx_->text_edit.id, 0u);
  EXPECT_EQ(r.back_requested, 0);
  EXPECT_EQ(TakeSounds(), std::vector<int32_t>({OSTREL_UI_SOUND_BACK}));
  script_.Release(OSTREL_UI_KEY_ESCAPE).Next().Press(OSTREL_UI_KEY_ESCAPE);
  Frame(page);
  EXPECT_EQ(open, 0);
}

TEST_F(UiTextInput, LongTextScrollsToKeepTheCaretInside) {
  std::string wide(60, 'd');  // 60 x 7.5 pixels
  Set(wide.c_str());
  Edit();
  const OstrelUiWidgetRecord* r = Record(Id("Folder"));
  // The field's record ends at the field's right edge, 8 pixels short of the row's.
  float inner = r->rect.width + 8 - 16, label = std::floor(0.45f * inner + 0.5f);
  float area = inner - label - 16;
  EXPECT_FLOAT_EQ(ctx_->text_edit.scroll, 450 - area + 2);
  Key(OSTREL_UI_KEY_HOME);
  EXPECT_FLOAT_EQ(ctx_->text_edit.scroll, 0);
}

TEST_F(UiTextInput, ActionButtonReportsItsOwnBit) {
  int result = 0;
  auto page = [&] {
    BeginFixedWindow("Files");
    result = OstrelUi_InputTextWithAction(ctx_, "Folder", buffer_, capacity_, 0, "Browse...");
    OstrelUi_EndWindow(ctx_);
  };
  Frame(page);
  OstrelUiId button = ui_make_child_id(Id("Folder"), "Browse...");
  ASSERT_NE(Record(button), nullptr);
  // Down from the field reaches the button.
  script_.Press(OSTREL_UI_KEY_DOWN);
  Frame(page);
  EXPECT_EQ(ctx_->focused, button);
  script_.Press(OSTREL_UI_KEY_RETURN);
  Frame(page);
  EXPECT_EQ(result, OSTREL_UI_INPUT_ACTION);
  EXPECT_LE(Record(Id("Folder"))->rect.x + Record(Id("Folder"))->rect.width, Record(button)->rect.x);
}

// The clipboard is the system's: this needs SDL's video subsystem.
class UiTextClipboard : public UiTextInput {
 protected:
  void SetUp() override {
    UiTextInput::SetUp();
    video_ = SDL_InitSubSystem(SDL_INIT_VIDEO);
  }
  void TearDown() override {
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    UiTextInput::TearDown();
  }
  bool video_ = false;
};

TEST_F(UiTextClipboard, CopyCutAndPaste) {
  if (!video_) GTEST_SKIP() << "no video subsystem: " << SDL_GetError();
  Set("alpha beta");
  Edit();
  Hold(OSTREL_UI_KEY_LSHIFT);
  Key(OSTREL_UI_KEY_LEFT, 4);
  Drop(OSTREL_UI_KEY_LSHIFT);
  Hold(OSTREL_UI_KEY_LCTRL);
  Key(OSTREL_UI_KEY_C);
  char* copied = SDL_GetClipboardText();
  EXPECT_STREQ(copied, "beta");
  SDL_free(copied);
  EXPECT_EQ(Key(OSTREL_UI_KEY_X), 1);
  EXPECT_STREQ(buffer_, "alpha ");
  Key(OSTREL_UI_KEY_V);
  Key(OSTREL_UI_KEY_V);
  EXPECT_STREQ(buffer_, "alpha betabeta");
  // A line break or a tab in the clipboard refuses the paste whole.
  SDL_SetClipboardText("a\tb");
  EXPECT_EQ(Key(OSTREL_UI_KEY_V), 0);
  EXPECT_STREQ(buffer_, "alpha betabeta");
  Drop(OSTREL_UI_KEY_LCTRL);
}

}  // namespace
