#include "game98/frontend/register.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game98/frontend/shell_preferences.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "port/config/preferences.h"
#include "shell_fixture.h"
#include "support/framework_sound.h"
#include "support/installations.h"
#include "support/pilot_files.h"
#include "support/temp_dir.h"
#include "varnel/host.h"
#include "varnel/task.h"
#include "varnel/xactor.h"
#include "varnel/xbtnpush.h"
#include "varnel/xcanvas.h"
#include "varnel/xdialog.h"
#include "varnel/xerror.h"
#include "varnel/xinpattr.h"
#include "varnel/xinput.h"
#include "varnel/xio.h"
#include "varnel/xview.h"

using namespace vantis_test;

namespace {

class Register : public ShellHost {
 protected:
  void SetUp() override {
    ShellHost::SetUp();
    saved_pilot_ = g_RegisterShellPilot;
    std::memcpy(&saved_record_, &g_RegisterPilotData, sizeof saved_record_);
    KsRegister_Reset();
  }
  void TearDown() override {
    KsRegister_Reset();
    g_RegisterShellPilot = saved_pilot_;
    std::memcpy(&g_RegisterPilotData, &saved_record_, sizeof saved_record_);
    ShellHost::TearDown();
  }
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(folders_.PutUser(name + ".PLT", std::string(bytes.begin(), bytes.end())));
  }
  std::string UserFile(const std::string& name) {
    std::string bytes;
    return ReadHostFile(folders_.User(name), &bytes) ? bytes : "<absent>";
  }
  void Build(const std::vector<const char*>& names) {
    register_Build_Fast_Pilot_Record_From(names.data(), (int)names.size());
  }
  void Type(const char* name) { std::snprintf(g_RegisterNameField, sizeof g_RegisterNameField, "%s", name); }
  std::vector<std::string> ListedNames() {
    std::vector<std::string> names;
    RegisterFastPilotRecord r;
    for (int n = 0; register_Index_To_Pilot_Record(n, &r); ++n) names.push_back(r.name);
    return names;
  }
  RegisterFastPilotRecord saved_pilot_;
  KsPilotRecord saved_record_;
};

}  // namespace

// Alive, captured and killed pilots are listed with their status, rank,
// tour and points; unreadable files and names typing cannot produce are not.
TEST_F(Register, TheListHoldsTheReadablePilotsWithTypableNames) {
  Put("ALIVE", PilotFileOf(0, 3, 4200, 2));
  Put("CAPTIVE", PilotFileOf(1, 1));
  Put("FALLEN", PilotFileOf(2, 5));
  ASSERT_TRUE(folders_.PutUser("BROKEN.PLT", "short"));
  Put("ABCDEFGHIJKLMNOPQRSTUVWXYZ", PilotFileOf(0));  // longer than the field and the list's buffers
  Put("A.B", PilotFileOf(0));
  Put("CON", PilotFileOf(0));
  Build({"ALIVE", "CAPTIVE", "FALLEN", "BROKEN", "MISSING", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "A.B", "CON"});
  EXPECT_EQ(g_RegisterLoadedPilotCount, 8);
  EXPECT_EQ(g_RegisterPilotCount, 3);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"ALIVE", "CAPTIVE", "FALLEN"}));
  RegisterFastPilotRecord r;
  ASSERT_TRUE(register_Index_To_Pilot_Record(0, &r));
  EXPECT_EQ(r.status_rank, 0x0300);
  EXPECT_EQ(r.points, 4200u);
  EXPECT_EQ(r.current_tour, 2);
  ASSERT_TRUE(register_Index_To_Pilot_Record(2, &r));
  EXPECT_EQ(r.status_rank, 0x0502);
  EXPECT_FALSE(register_Index_To_Pilot_Record(3, &r));
  int position = -1;
  ASSERT_TRUE(register_Index_To_Pilot(2, &position));
  EXPECT_EQ(position, 2);
  EXPECT_EQ(g_RegisterPageCount, 1);
}

TEST_F(Register, PagesOfNineteenWrapAndSelectionFollowsThePage) {
  Build({});
  EXPECT_EQ(g_RegisterPageCount, 1) << "no pilots: page 1/1";
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("P" + std::to_string(100 + i));
  std::vector<const char*> raw;
  for (const std::string& n : names) {
    Put(n, PilotFileOf(0));
    raw.push_back(n.c_str());
  }
  Build(raw);
  EXPECT_EQ(g_RegisterPilotCount, 40);
  EXPECT_EQ(g_RegisterPageCount, 3);
  const struct {
    int id, page;
  } turns[] = {{0, 2}, {0, 1}, {1, 2}, {1, 0}, {1, 1}};
  for (const auto& t : turns) {
    register_Turn_Page(t.id);
    EXPECT_EQ(g_RegisterCurrentPage, t.page);
    EXPECT_EQ(g_RegisterPilotOffset, t.page * 19);
  }
  register_Click_List_Line(25);  // clamped to the last line of page 1
  EXPECT_EQ(g_RegisterActivePilot, 37);
  EXPECT_STREQ(g_RegisterNameField, "P137");
  register_xuser_Pilot_Name("P105");
  EXPECT_EQ(g_RegisterActivePilot, 5);
  EXPECT_EQ(g_RegisterCurrentPage, 0);
  register_xuser_Pilot_Name("NOBODY");
  EXPECT_EQ(g_RegisterActivePilot, -1);
}

TEST_F(Register, TheNameFieldTakesSixteenTypableCharacters) {
  const struct {
    const char* before;
    uint16_t key;
    int extended, changed;
    const char* after;
  } cases[] = {
      {"", 'a', 1, 1, "A"},
      {"AB", '7', 1, 1, "AB7"},
      {"AB", '7', 0, 0, "AB"},
      {"AB", '-', 1, 1, "AB-"},
      {"AB", '_', 1, 1, "AB_"},
      {"AB", '/', 1, 0, "AB"},
      {"AB", '.', 1, 0, "AB"},
      {"AB", '\\', 1, 0, "AB"},
      {"AB", 8, 1, 1, "A"},
      {"AB", 0x5300, 1, 1, "A"},
      {"", 8, 1, 0, ""},
      {"ABCDEFGHIJKLMNO", 'p', 1, 1, "ABCDEFGHIJKLMNOP"},
      {"ABCDEFGHIJKLMNOP", 'q', 1, 0, "ABCDEFGHIJKLMNOP"},
      {"AB", 0x4800, 1, 0, "AB"},
  };
  for (const auto& c : cases) {
    char text[REGISTER_NAME_MAX + 1];
    std::snprintf(text, sizeof text, "%s", c.before);
    EXPECT_EQ(register_Edit_Reg_String(text, c.key, c.extended), c.changed) << c.before << " + " << c.key;
    EXPECT_STREQ(text, c.after) << c.before << " + " << c.key;
  }
  // Pilot file names come only from names the field can hold.
  const struct {
    const char* name;
    const char* file;
  } names[] = {{"ACE", "ACE.PLT"}, {"A-1_B", "A-1_B.PLT"}, {"", ""}, {"..", ""}, {"A/B", ""}, {"A\\B", ""},
               {"C:X", ""}, {"NUL", ""}, {"com1", ""}, {"LPT9", ""}, {"COM10", "COM10.PLT"},
               {"ABCDEFGHIJKLMNOPQ", ""}};
  for (const auto& n : names) {
    char file[32] = "junk";
    EXPECT_EQ(register_Pilot_File_Name(n.name, file, sizeof file), n.file[0] != 0) << n.name;
    EXPECT_STREQ(file, n.file) << n.name;
  }
}

TEST_F(Register, TheDoorRefusesNoNameAndCapturedOrKilledPilots) {
  Put("ALIVE", PilotFileOf(0));
  Put("CAPTIVE", PilotFileOf(1));
  Put("FALLEN", PilotFileOf(2));
  Put("BROKEN", PilotFileBytes(1704));
  std::vector<uint8_t> hidden = PilotFileOf(0, 3);
  hidden[1] = REGISTER_NO_PILOT;  // the listing mark that keeps a file off the list
  Put("HIDDEN", hidden);
  Build({"ALIVE", "CAPTIVE", "FALLEN", "BROKEN", "HIDDEN"});
  const struct {
    const char* name;
    int over, released, state;
  } cases[] = {{"", 1, 1, 3},       {"CAPTIVE", 1, 1, 4}, {"FALLEN", 1, 0, 5}, {"ALIVE", 1, 0, 2},
               {"ALIVE", 1, 1, 1},  {"NEWCOMER", 1, 1, 1}, {"ALIVE", 0, 1, 0}, {"", 0, 0, 0},
               {"BROKEN", 1, 1, REGISTER_DOOR_DAMAGED}, {"HIDDEN", 1, 0, REGISTER_DOOR_WITHHELD}};
  for (const auto& c : cases) {
    Type(c.name);
    register_xuser_Pilot_Name(c.name);
    EXPECT_EQ(register_Door_State(c.over, c.released), c.state) << c.name;
  }
}

TEST_F(Register, ANewNameBecomesANewPilotFileAndAListedOneIsCopied) {
  Put("ALIVE", PilotFileOf(0, 2, 900));
  Build({"ALIVE"});
  Type("NEWCOMER");
  register_xuser_Pilot_Name("NEWCOMER");
  ASSERT_EQ(register_Make_Pilot_Current(), 1);
  EXPECT_STREQ(g_RegisterShellPilot.name, "NEWCOMER");
  std::string fresh = UserFile("NEWCOMER.PLT");
  std::string expected(1705, '\0');
  for (int t = 0; t < 8; ++t) expected[743 + t] = '\xff';
  EXPECT_EQ(fresh, expected);

  Type("ALIVE");
  register_xuser_Pilot_Name("ALIVE");
  ASSERT_EQ(register_Make_Pilot_Current(), 1);
  EXPECT_STREQ(g_RegisterShellPilot.name, "ALIVE");
  EXPECT_EQ(g_RegisterShellPilot.points, 900u);

  // A name the field cannot hold never reaches storage.
  KsRegister_Reset();
  Type("A/B");
  EXPECT_EQ(register_Make_Pilot_Current(), 0);
  EXPECT_EQ(UserFile("A/B.PLT"), "<absent>");
}

// A typed name whose file is there but did not list (one byte short, empty,
// or marked to be left out) never becomes a new pilot over that file: the
// file is kept byte for byte, the name is not made current and the log
// says why. A listed name matches whatever the case of its file name.
TEST_F(Register, ANameWhoseFileDidNotListIsRefusedAndTheFileKept) {
  std::vector<uint8_t> hidden = PilotFileOf(0, 3, 4000);
  hidden[1] = REGISTER_NO_PILOT;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* logged;
  } cases[] = {{"BROKEN", PilotFileBytes(1704), "is not a pilot file"},
               {"EMPTY", {}, "is not a pilot file"},
               {"HIDDEN", hidden, "left out of the list"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Put(c.name, c.bytes);
    Build({c.name});
    EXPECT_EQ(g_RegisterPilotCount, 0);
    std::memset(&g_RegisterShellPilot, 0, sizeof g_RegisterShellPilot);
    Type(c.name);
    register_xuser_Pilot_Name(c.name);
    log_.Clear();
    EXPECT_EQ(register_Make_Pilot_Current(), 0);
    EXPECT_EQ(register_Pilot_Button(2), -1);
    EXPECT_EQ(UserFile(std::string(c.name) + ".PLT"), std::string(c.bytes.begin(), c.bytes.end()));
    EXPECT_STREQ(g_RegisterShellPilot.name, "");
    EXPECT_TRUE(log_.Contains(c.logged));
  }
  Put("lower", PilotFileOf(0, 2, 600));
  Build({"lower"});
  Type("LOWER");
  register_xuser_Pilot_Name("LOWER");
  ASSERT_EQ(register_Make_Pilot_Current(), 1);
  EXPECT_STREQ(g_RegisterShellPilot.name, "lower");
  EXPECT_EQ(g_RegisterShellPilot.points, 600u);
  xerror_Clear_Varnel_Exit();
}

TEST_F(Register, DeleteRemovesTheFileAndReviveWritesItBack) {
  std::vector<std::string> names;
  std::vector<const char*> raw;
  for (int i = 0; i < 20; ++i) names.push_back("P" + std::to_string(10 + i));
  for (const std::string& n : names) {
    Put(n, PilotFileOf(0));
    raw.push_back(n.c_str());
  }
  Put("FALLEN", PilotFileOf(2, 4, 5000));
  raw.push_back("FALLEN");
  Build(raw);
  ASSERT_EQ(g_RegisterPageCount, 2);

  // Reviving: alive, rank at most 1, no points, on disk.
  Type("FALLEN");
  register_xuser_Pilot_Name("FALLEN");
  ASSERT_EQ(g_RegisterActivePilot, 20);
  KsRegister_CompletePilotDeletion(3);
  std::string revived = UserFile("FALLEN.PLT");
  ASSERT_EQ(revived.size(), 1705u);
  EXPECT_EQ(revived[2], 0);
  EXPECT_EQ(revived[3], 1);
  EXPECT_EQ(revived.substr(4, 4), std::string(4, '\0'));
  RegisterFastPilotRecord r;
  ASSERT_TRUE(register_Index_To_Pilot_Record(20, &r));
  EXPECT_EQ(r.status_rank, 0);
  EXPECT_EQ(register_Door_State(1, 1), 1);

  // Cancel does nothing; Delete removes the file and the entry, and the page
  // count shrinks with the page kept inside it.
  KsRegister_CompletePilotDeletion(2);
  EXPECT_NE(UserFile("FALLEN.PLT"), "<absent>");
  KsRegister_CompletePilotDeletion(1);
  EXPECT_EQ(UserFile("FALLEN.PLT"), "<absent>");
  EXPECT_STREQ(g_RegisterNameField, "");
  EXPECT_EQ(g_RegisterActivePilot, -1);
  EXPECT_EQ(g_RegisterPilotCount, 20);
  EXPECT_EQ(g_RegisterPageCount, 2);
  Type("P29");
  register_xuser_Pilot_Name("P29");
  EXPECT_EQ(g_RegisterCurrentPage, 1);
  KsRegister_CompletePilotDeletion(1);
  EXPECT_EQ(UserFile("P29.PLT"), "<absent>");
  EXPECT_EQ(g_RegisterPageCount, 1);
  EXPECT_EQ(g_RegisterCurrentPage, 0);
  EXPECT_EQ(g_RegisterPilotOffset, 0);
}

namespace {

class RegisterScene : public Register {
 protected:
  void SetUp() override {
    Register::SetUp();
    PutLibrary();
    std::string regis = RegistrationLibraryVrf();
    host_.PutFile(0, "Kestra Data/RESOURCE/regis640.vrf", std::vector<uint8_t>(regis.begin(), regis.end()));
    ASSERT_EQ(shellext_Open_Varnel(0), 1);
    shellext_Open_Varnel_Scene(26);
  }
  void TearDown() override {
    varnel_task_clear_all();
    shellext_Close_Varnel();
    Register::TearDown();
  }
  // Host frames until the view has run its update once more.
  void Frame() {
    const int32_t time = xview_Get_View_Time();
    for (int i = 0; i < 10 && xview_Get_View_Time() == time; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Host frames (a dialog above the view runs without the view's clock).
  void HostFrames(int n) {
    for (int i = 0; i < n; ++i) {
      host_.now_us += 100000;
      varnel_task_run_frame();
    }
  }
  void MoveTo(int16_t x, int16_t y) {
    int16_t live_x = 0, live_y = 0;
    xio_Get_Live_Mouse_Position(&live_x, &live_y);
    host_.mouse_dx = (int16_t)(x - live_x);
    host_.mouse_dy = (int16_t)(y - live_y);
    HostFrames(3);
  }
  // Holds the button until a poll has seen it, then lets go until a poll
  // has seen the release.
  void ClickAt(int16_t x, int16_t y) {
    MoveTo(x, y);
    host_.mouse_buttons = 1;
    for (int i = 0; i < 20 && !xio_Any_Button(); ++i) HostFrames(1);
    host_.mouse_buttons = 0;
    for (int i = 0; i < 20 && !xio_Any_Button_Release(); ++i) HostFrames(1);
    Frames(2);
  }
  void Open() {
    depth_ = varnel_task_depth();
    register_Register(&shell_);
    ASSERT_EQ(varnel_task_depth(), depth_ + 2);
    Frames(2);
  }
  void Leave() {
    for (int i = 0; i < 20 && varnel_task_depth() > depth_; ++i) HostFrames(1);
    EXPECT_EQ(varnel_task_depth(), depth_);
  }
  // The button of an id among the screen's inputs, or null.
  static VarnelInput* ButtonOf(int16_t id) {
    for (VarnelInput* root = xinput_Get_System_Inputs(); root; root = root->next)
      for (VarnelInput* child = root->children; child; child = child->next)
        if (child->update_function == register_iupdate_Pilot_Button && child->id == id) return child;
    return nullptr;
  }
  static bool Shown(VarnelInput* input) { return input && xinpattr_Is_Input_Visible(input); }
  // Pixels of a colour in a rectangle of the canvas.
  static int Count(uint8_t colour, int left, int top, int right, int bottom) {
    const uint8_t* pixels = xcanvas_Get_Draw_Buffer();
    const int pitch = xcanvas_Get_Draw_Width();
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) n += pixels[y * pitch + x] == colour;
    return n;
  }
  int depth_ = 0;
};

}  // namespace

// The scene lists the pilot files, takes a typed name and walks through the
// door with Enter: the new pilot's file is written and the concourse is next.
TEST_F(RegisterScene, ATypedNameBecomesANewPilotAndTheConcourseIsNext) {
  Put("ALIVE", PilotFileOf(0, 1, 300));
  Put("FALLEN", PilotFileOf(2));
  const int depth = varnel_task_depth();
  register_Register(&shell_);
  ASSERT_EQ(varnel_task_depth(), depth + 2);
  ASSERT_EQ(xview_Get_View_Update_Function(), register_end_View);
  Frame();
  EXPECT_EQ(g_RegisterPilotCount, 2);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  Press(13);  // nothing typed: the door stays shut
  Frame();
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  for (int key : {(int)'f', (int)'a', (int)'l', (int)'l', (int)'e', (int)'n', 13}) {
    Press(key);
    Frame();
  }
  EXPECT_STREQ(g_RegisterNameField, "FALLEN");
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1) << "a killed pilot is refused";
  for (int key : {8, 8, 8, 8, 8, 8, (int)'a', (int)'c', (int)'e', 13}) {
    Press(key);
    Frame();
  }
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 30);
  EXPECT_STREQ(g_RegisterShellPilot.name, "ACE");
  EXPECT_EQ(UserFile("ACE.PLT").size(), 1705u);
  for (int i = 0; i < 10 && varnel_task_depth() > depth; ++i) {
    host_.now_us += 100000;
    varnel_task_run_frame();
  }
  EXPECT_EQ(varnel_task_depth(), depth);
  EXPECT_EQ(xview_Get_View_Update_Function(), nullptr);
}

TEST_F(Register, LogAndMeritsMakeThePilotCurrentAndLeave) {
  Build({});
  char page[16];
  register_Page_Number(page, sizeof page);
  EXPECT_STREQ(page, "Page 1/1");
  EXPECT_EQ(register_Pilot_Button(2), -1) << "no name: the buttons are hidden";
  Type("NEWCOMER");
  EXPECT_EQ(register_Pilot_Button(2), 131);
  EXPECT_EQ(UserFile("NEWCOMER.PLT").size(), 1705u) << "Log with a new name creates the pilot file";
  EXPECT_STREQ(g_RegisterShellPilot.name, "NEWCOMER");
  Put("ALIVE", PilotFileOf(0, 3));
  Build({"ALIVE"});
  Type("ALIVE");
  register_xuser_Pilot_Name("ALIVE");
  EXPECT_EQ(register_Pilot_Button(3), 130);
  EXPECT_EQ(g_RegisterShellPilot.status_rank, 0x0300);
  EXPECT_EQ(register_Pilot_Button(7), -1);
  xerror_Clear_Varnel_Exit();
}

// Over the door a named pilot sees it open with "Enter Spaceport"; a killed
// or captured one, a name whose file is damaged, or no name, gets the
// trooper and the refusal in place of the list; a click on the open door
// takes the pilot to the concourse.
TEST_F(RegisterScene, TheDoorOpensForAPilotAndTheTrooperRefusesTheOthers) {
  Put("ALIVE", PilotFileOf(0, 1, 300));
  Put("CAPTIVE", PilotFileOf(1));
  Put("FALLEN", PilotFileOf(2));
  Put("BROKEN", PilotFileBytes(1704));
  Open();
  VarnelActor* door = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "door2mm");
  VarnelActor* trooper = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "solder28");
  ASSERT_NE(door, nullptr);
  ASSERT_NE(trooper, nullptr);
  const struct {
    const char* name;
    int message;
    int door_frame;
  } cases[] = {{"", 1, 0},      {"CAPTIVE", 2, 0},  {"FALLEN", 3, 0},
               {"BROKEN", 4, 0}, {"ALIVE", 0, 1},    {"NEWCOMER", 0, 1}};
  for (const auto& c : cases) {
    Type(c.name);
    MoveTo(100, 200);
    Frames(4);
    EXPECT_EQ(register_Message_Shown(), c.message) << c.name;
    EXPECT_EQ(door->state, c.door_frame) << c.name;
    EXPECT_EQ(trooper->state > 0, c.message > 0) << c.name;
    MoveTo(600, 20);
    Frames(4);
    EXPECT_EQ(register_Message_Shown(), -1) << "away from the door the list is back";
    EXPECT_EQ(door->state, 0);
    EXPECT_EQ(trooper->state, 0);
  }
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  Type("ALIVE");
  ClickAt(100, 200);
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 30);
  EXPECT_STREQ(g_RegisterShellPilot.name, "ALIVE");
  EXPECT_EQ(g_RegisterShellPilot.points, 300u);
  Leave();
}

// An arrow key moves the focus once over the roster's grid, however many
// frames follow it.
TEST_F(RegisterScene, AnArrowKeyMovesTheFocusOnce) {
  Open();
  ASSERT_EQ(g_RegisterNavigationIndex, 54);
  const struct {
    int key, cell;
  } moves[] = {{SHELL_KEY_UP, 49}, {SHELL_KEY_LEFT, 48}, {SHELL_KEY_LEFT, 47}, {SHELL_KEY_DOWN, 52}, {SHELL_KEY_RIGHT, 53}};
  for (const auto& m : moves) {
    Press(m.key);
    Frames(6);
    EXPECT_EQ(g_RegisterNavigationIndex, m.cell) << m.key;
    EXPECT_EQ(xio_Mouse_X(), g_RegisterNavigationX[m.cell]);
    EXPECT_EQ(xio_Mouse_Y(), g_RegisterNavigationY[m.cell]);
  }
  EXPECT_EQ(xerror_Get_Varnel_Exit(), -1);
  xerror_Set_Varnel_Exit(30);
  Leave();
}

// The page buttons turn the list, a click on a line chooses its pilot, the
// card reads the pilot's file after its "accessing" frames, and the buttons
// follow the name: Log and Merits for any name, Delete for a listed pilot.
TEST_F(RegisterScene, TheListTheCardAndTheButtonsFollowTheChoice) {
  std::vector<std::string> names;
  for (int i = 0; i < 25; ++i) {
    names.push_back("P" + std::to_string(100 + i));
    Put(names.back(), PilotFileOf(0, 2, 1000 + i));
  }
  Open();
  EXPECT_EQ(g_RegisterPageCount, 2);
  EXPECT_FALSE(Shown(ButtonOf(2)));
  EXPECT_FALSE(Shown(ButtonOf(4)));
  ClickAt(440, 400);  // forward
  EXPECT_EQ(g_RegisterCurrentPage, 1);
  ClickAt(540, 400);  // back
  EXPECT_EQ(g_RegisterCurrentPage, 0);
  ClickAt(540, 400);  // back from the first page: the last
  EXPECT_EQ(g_RegisterCurrentPage, 1);
  ClickAt(450, 205);  // line 2 of page 2
  EXPECT_EQ(g_RegisterActivePilot, 21);
  EXPECT_STREQ(g_RegisterNameField, "P121");
  EXPECT_EQ(register_Card_Loaded(), 0) << "accessing first";
  Frames(18);
  EXPECT_EQ(register_Card_Loaded(), 1);
  EXPECT_EQ(g_RegisterPilotData.points, 1021u);
  EXPECT_TRUE(Shown(ButtonOf(2)));
  EXPECT_TRUE(Shown(ButtonOf(3)));
  ASSERT_TRUE(Shown(ButtonOf(4)));
  EXPECT_STREQ(xbtnpush_Get_Button_Label(ButtonOf(4)), "Delete Pilot");
  for (int key : {8, 8, 8, 8, (int)'n', (int)'e', (int)'w'}) {
    Press(key);
    Frame();
  }
  EXPECT_EQ(g_RegisterActivePilot, -1);
  EXPECT_TRUE(Shown(ButtonOf(3)));
  EXPECT_FALSE(Shown(ButtonOf(4))) << "a new name has nothing to delete";
  ClickAt(300, 400);  // Merits
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 130);
  EXPECT_EQ(UserFile("NEW.PLT").size(), 1705u);
  Leave();
}

// The delete dialog: "Modify Pilot" with Revive for a killed pilot, which
// writes the pilot back alive; "Delete" removes the file and the entry.
TEST_F(RegisterScene, TheDeleteDialogRevivesAndDeletes) {
  Put("ALIVE", PilotFileOf(0));
  Put("FALLEN", PilotFileOf(2, 4, 5000));
  Open();
  Type("FALLEN");
  Frames(18);
  VarnelInput* button = ButtonOf(4);
  ASSERT_TRUE(Shown(button));
  EXPECT_STREQ(xbtnpush_Get_Button_Label(button), "Modify Pilot");
  EXPECT_TRUE(register_Is_Text_Entry_Active());
  ClickAt(320, 440);
  HostFrames(3);
  ASSERT_TRUE(xdialog_Is_Active_Dialog());
  EXPECT_FALSE(register_Is_Text_Entry_Active()) << "the dialog has the keys";
  EXPECT_EQ(g_RegisterDeleteFocus, 1);
  // The arrows cycle the focus over the three buttons, the pointer with it.
  const struct {
    int key, focus;
    int16_t x;
  } steps[] = {{SHELL_KEY_RIGHT, 2, 478}, {SHELL_KEY_DOWN, 0, 274}, {SHELL_KEY_LEFT, 2, 478}, {SHELL_KEY_UP, 1, 376}};
  for (const auto& step : steps) {
    host_.keys.push_back(step.key);
    HostFrames(3);
    EXPECT_EQ(g_RegisterDeleteFocus, step.focus) << step.key;
    int16_t x = 0, y = 0;
    xio_Get_Live_Mouse_Position(&x, &y);
    EXPECT_EQ(x, step.x);
    EXPECT_EQ(y, 254);
  }
  // The 180 x 46 dialog sits at (230, 217): Delete, Revive, Cancel along its foot.
  ClickAt(320, 250);  // Revive
  HostFrames(3);
  EXPECT_FALSE(xdialog_Is_Active_Dialog());
  std::string revived = UserFile("FALLEN.PLT");
  ASSERT_EQ(revived.size(), 1705u);
  EXPECT_EQ(revived[2], 0) << "alive";
  EXPECT_EQ(revived[3], 1) << "rank at most Flight Officer";
  Frames(2);
  EXPECT_STREQ(xbtnpush_Get_Button_Label(ButtonOf(4)), "Delete Pilot");
  ClickAt(320, 440);
  HostFrames(3);
  ASSERT_TRUE(xdialog_Is_Active_Dialog());
  ClickAt(263, 250);  // Delete
  HostFrames(3);
  EXPECT_EQ(UserFile("FALLEN.PLT"), "<absent>");
  EXPECT_STREQ(g_RegisterNameField, "");
  EXPECT_EQ(g_RegisterPilotCount, 1);
  EXPECT_EQ(UserFile("ALIVE.PLT").size(), 1705u);
  Frames(2);
  EXPECT_FALSE(Shown(ButtonOf(4)));
  xerror_Set_Varnel_Exit(28);
  Leave();
}

// Leaving for the concourse hands "security" over to the march through the
// music's triggers; leaving anywhere else fades it out; with music off
// nothing is called.
TEST_F(Register, TheSecurityMusicIsHandedOverByTheExit) {
  std::vector<std::string> calls;
  RecordShellSoundCalls(&calls);
  const ShellPreferences saved = g_savedShellPreferences;
  FrameworkSound security(VARNEL_SOUND_KIND_MUSIC, {0, 0, 0, 0});
  xsound_Set_Sound_Name(security.sound, varnel_host_music_type(), "security");
  const struct {
    int music, exit;
    std::vector<std::string> calls;
  } cases[] = {
      {1, 30, {"fade security 127 180", "hook security 0 1 0", "context security 1", "queue 8 - 0 0",
               "queue 281 security 0 0", "queue 269 - 95 300", "queue -1 - 0 0"}},
      {1, 131, {"fade security 0 180"}},
      {0, 30, {}},
  };
  for (const auto& c : cases) {
    calls.clear();
    g_savedShellPreferences.music_enabled = (uint16_t)c.music;
    register_CloseMusic_For((int16_t)c.exit);
    EXPECT_EQ(calls, c.calls) << c.exit;
  }
  g_savedShellPreferences = saved;
  RecordShellSoundCalls(nullptr);
}

// With music on, "security" starts when the film reaches its second frame,
// once; walking through the door queues the march behind it.
TEST_F(RegisterScene, TheSecurityMusicStartsWithTheFilmAndHandsOverToTheMarch) {
  // Music comes from the libraries as the framework reads it by itself.
  host_.MutableTable().music_load = nullptr;
  ASSERT_EQ(varnel_set_host(host_.Table()), 1);
  host_.PutFile(0, "Kestra Data/RESOURCE/rgmusic.vrf", MusicLibraryVrf(varnel_host_music_type(), {"security"}));
  host_.PutFile(0, "Kestra Data/RESOURCE/mmmusic.vrf", MusicLibraryVrf(varnel_host_music_type(), {"halmarch"}));
  std::vector<std::string> calls;
  RecordShellSoundCalls(&calls);
  const ShellPreferences saved = g_savedShellPreferences;
  g_savedShellPreferences.music_enabled = 1;
  Open();
  Frames(4);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "start security"), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "fade security 95 300"), 1);
  calls.clear();
  Type("ACE");
  Press(13);
  Frame();
  EXPECT_EQ(xerror_Get_Varnel_Exit(), 30);
  Leave();
  EXPECT_EQ(calls, (std::vector<std::string>{"fade security 127 180", "hook security 0 1 0", "context security 1",
                                             "queue 8 halmarch 0 0", "queue 281 security 0 0",
                                             "queue 269 halmarch 95 300", "queue -1 - 0 0"}));
  g_savedShellPreferences = saved;
  RecordShellSoundCalls(nullptr);
}

// The list prints the page's names, the chosen one in its own colour; the
// card and the name field print the chosen pilot's name once it is read.
// (The test fonts draw only "A" and "B".)
TEST_F(RegisterScene, TheListTheCardAndTheFieldDrawTheChosenPilot) {
  Put("AA", PilotFileOf(0));
  Put("BB", PilotFileOf(0, 3, 77));
  Open();
  EXPECT_GT(Count(15, 425, 180, 540, 190), 0) << "the first name";
  EXPECT_GT(Count(15, 425, 190, 540, 200), 0) << "the second name";
  EXPECT_EQ(Count(18, 425, 180, 540, 370), 0) << "none chosen";
  ClickAt(450, 195);  // line 1
  EXPECT_STREQ(g_RegisterNameField, "BB");
  EXPECT_GT(Count(18, 425, 190, 540, 200), 0) << "the chosen line";
  EXPECT_GT(Count(15, 425, 180, 540, 190), 0) << "the other line";
  EXPECT_GT(Count(18, 436, 430, 543, 453), 0) << "the name field";
  EXPECT_EQ(Count(18, 282, 186, 381, 373), 0) << "the card is still accessing";
  Frames(18);
  EXPECT_GT(Count(18, 282, 186, 381, 373), 0) << "the card shows the name";
  EXPECT_EQ(Count(20, 282, 186, 381, 373), 0) << "no active tour";
  char tour[16];
  ASSERT_EQ(register_Tour_Name(2, tour, sizeof tour), 1);
  EXPECT_STREQ(tour, "BA");
  EXPECT_EQ(register_Tour_Name(8, tour, sizeof tour), 0);
  // A pilot on tour 3: the card names it.
  std::vector<uint8_t> touring = PilotFileOf(0, 1, 10, 2);
  touring[735 + 2] = 1;
  Put("BB", touring);
  Type("");
  Frames(2);
  Type("BB");
  Frames(20);
  EXPECT_GT(Count(20, 282, 292, 381, 304), 0) << "the active tour's name";
  xerror_Set_Varnel_Exit(28);
  Leave();
}

// The listing's names are handed on whole or not at all: a name longer than
// the caller's buffer, or one typing cannot produce, comes back empty; past
// the end there is nothing. The current pilot is chosen again from the list.
TEST_F(Register, DirectoryNamesAreCopiedWithBoundsAndTheCurrentPilotIsChosen) {
  Put("ALIVE", PilotFileOf(0));
  Put("ABCDEFGHIJKLMNOPQRSTUVWXYZ", PilotFileOf(0));
  Put("A~B", PilotFileOf(0));
  Put("ZED", PilotFileOf(0, 2, 55));
  xfiledir_Create_Directory_Module();
  VarnelDirectory listing;
  xfiledir_Init_Directory(&listing, ".PLT", 0);
  xfiledir_Read_Directory(&listing);
  ASSERT_EQ(listing.count, 4);
  std::vector<std::string> copied;
  char name[24];
  int skipped = 0;
  for (int i = 0; i < listing.count; ++i) {
    int found = register_Find_Reg_Dir_Name(&listing, name, sizeof name, i);
    ASSERT_NE(found, 0) << i;
    if (found == 1) copied.push_back(name);
    else {
      EXPECT_STREQ(name, "") << i;
      ++skipped;
    }
  }
  std::sort(copied.begin(), copied.end());
  EXPECT_EQ(copied, (std::vector<std::string>{"ALIVE", "ZED"}));
  EXPECT_EQ(skipped, 2);
  char small[4];
  int fitting = 0;
  for (int i = 0; i < listing.count; ++i) {
    if (register_Find_Reg_Dir_Name(&listing, small, sizeof small, i) != 1) continue;
    EXPECT_STREQ(small, "ZED") << "only a name that fits with its terminator";
    ++fitting;
  }
  EXPECT_EQ(fitting, 1);
  EXPECT_EQ(register_Find_Reg_Dir_Name(&listing, name, sizeof name, listing.count), 0);

  register_Build_Fast_Pilot_Record(&listing);
  std::snprintf(g_RegisterShellPilot.name, sizeof g_RegisterShellPilot.name, "ZED");
  register_Set_Your_Reg_Pilot();
  EXPECT_STREQ(g_RegisterNameField, "ZED");
  ASSERT_GE(g_RegisterActivePilot, 0);
  KsRegister_Reset();
  register_Set_Your_Reg_Pilot();
  EXPECT_STREQ(g_RegisterShellPilot.name, "") << "no list: no current pilot";
  xfiledir_Free_Directory(&listing);
}
