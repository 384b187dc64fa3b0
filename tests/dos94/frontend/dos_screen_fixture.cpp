/*
 * Runs a DOS front-end screen inside the simulated shell host, so that a test can open it, steer
 * it and read its pixels. SetUp puts the shell library in place before it opens the shell. Open
 * then clears old input and notes the task depth, against which Leave later judges whether the
 * screen has ended. The input helpers change fields of host_ and then run frames, because the
 * tasks have to run before the screen can react.
 */
#include "dos_screen_fixture.h"

#include <algorithm>

#include "dos94/frontend/dos94_scene.h"
#include "dos94/sound/gamesnd.h"
#include "game98/frontend/register.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/shipext.h"
#include "port/session/varnel.h"
#include "support/dos_frontend_libraries.h"
#include "support/temp_dir.h"
#include "varnel/task.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xio.h"
#include "varnel/xview.h"

namespace vantis_test {

void DosScreenHost::SetUp() {
  ShellHost::SetUp();
  UseDosFrontend();
  // The shell reaches the DOS front end's transitions and volumes as in the program.
  static const KsShellLinks kDosShell = {Dos94_shellext_Set_Prefs_Sound, [](int scene, int mark_sudden) {
                                           return static_cast<int>(Dos94_ConvertTransition(scene, mark_sudden));
                                         }};
  // The table has static storage, so the bound pointer stays valid after SetUp returns.
  shellext_Bind(&kDosShell);
  VarnelDisplay_SetLowResolutionMode(1);
  KsRegister_Reset();
  PutDosShellLibrary();
  ASSERT_EQ(shellext_Open_Varnel(0), 1);
  // Tour slots 0-4 and craft slots 0-3 installed.
  const uint16_t tours[8] = {1, 1, 1, 1, 1, 0, 0, 0}, ships[6] = {1, 1, 1, 1, 0, 0};
  std::copy(tours, tours + 8, g_availableTours);
  std::copy(ships, ships + 6, g_availableShips);
  xerror_Clear_Varnel_Exit();
}

void DosScreenHost::TearDown() {
  varnel_task_clear_all();
  shellext_Close_Varnel();
  KsRegister_Reset();
  std::memset(&g_RegisterShellPilot, 0, sizeof g_RegisterShellPilot);
  g_RegisterPageSize = REGISTER_PAGE_SIZE;
  VarnelDisplay_SetLowResolutionMode(0);
  ShellHost::TearDown();
}

void DosScreenHost::PutDosShellLibrary() {
  const std::string bytes = DosShellLibraryVrf();
  host_.PutFile(0, "Kestra Data/RESOURCE/kestra.vrf", std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void DosScreenHost::PutScreenLibrary(const std::string& name, const std::string& bytes) {
  host_.PutFile(0, "Kestra Data/RESOURCE/" + name, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

void DosScreenHost::PutPilot(const std::string& name, const std::vector<uint8_t>& bytes) {
  ASSERT_TRUE(folders_.PutUser(name + ".PLT", std::string(bytes.begin(), bytes.end())));
}

std::string DosScreenHost::UserFile(const std::string& name) {
  std::string bytes;
  // An empty file gives an empty string, so the marker keeps a missing file distinct from an empty
  // one.
  return ReadHostFile(folders_.User(name), &bytes) ? bytes : "<absent>";
}

int16_t DosScreenHost::Open(int scene, int16_t (*entry)(ShellContext*)) {
  host_.keys.clear();
  xio_Flush_Input();
  xerror_Clear_Varnel_Exit();
  shellext_Open_Varnel_Scene(scene);
  // Taken after the scene is opened but before the entry runs, so that tasks the entry adds lie
  // above this depth.
  depth_ = varnel_task_depth();
  const int16_t result = entry(&shell_);
  Frames(2);
  return result;
}

void DosScreenHost::HostFrames(int n) {
  for (int i = 0; i < n; ++i) {
    // Time moves by hand, 100,000 per frame, which makes runs repeatable and independent of the
    // real clock.
    host_.now_us += 100000;
    varnel_task_run_frame();
  }
}

void DosScreenHost::Frames(int n) {
  for (int f = 0; f < n; ++f) {
    const int32_t time = xview_Get_View_Time();
    // One view frame may need several host frames. The limit of 10 keeps a view whose time stands
    // still from hanging the test, so Frames(3) runs at most 30 host frames.
    for (int i = 0; i < 10 && xview_Get_View_Time() == time; ++i) HostFrames(1);
  }
}

void DosScreenHost::MoveTo(int16_t x, int16_t y) {
  int16_t live_x = 0, live_y = 0;
  xio_Get_Live_Mouse_Position(&live_x, &live_y);
  // The host takes relative motion: from (100, 50) to (160, 40) it is given 60 and -10.
  host_.mouse_dx = (int16_t)(x - live_x);
  host_.mouse_dy = (int16_t)(y - live_y);
  Frames(3);
}

void DosScreenHost::ClickAt(int16_t x, int16_t y) {
  MoveTo(x, y);
  host_.mouse_buttons = 1;
  // The button is held until the input layer reports it, at most 20 host frames, since a press
  // released too early could go unnoticed.
  for (int i = 0; i < 20 && !xio_Any_Button(); ++i) HostFrames(1);
  host_.mouse_buttons = 0;
  for (int i = 0; i < 20 && !xio_Any_Button_Release(); ++i) HostFrames(1);
  Frames(2);
}

void DosScreenHost::Type(const std::string& text) {
  for (char c : text) {
    Press((unsigned char)c);
    Frames(1);
  }
}

void DosScreenHost::Leave() {
  // Gives up silently after 30 host frames; a test that needs the screen gone must compare the
  // task depth itself.
  for (int i = 0; i < 30 && varnel_task_depth() > depth_; ++i) HostFrames(1);
}

// The right and bottom edges are excluded, so (0, 0, 320, 200) covers the whole canvas. Nothing is
// clipped, and the caller must stay inside the draw buffer.
int DosScreenHost::Count(uint8_t colour, int left, int top, int right, int bottom) {
  const uint8_t* pixels = xcanvas_Get_Draw_Buffer();
  const int pitch = xcanvas_Get_Draw_Width();
  int n = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) n += pixels[y * pitch + x] == colour;
  return n;
}

std::vector<uint8_t> DosScreenHost::Colours(int left, int top, int right, int bottom) {
  const uint8_t* pixels = xcanvas_Get_Draw_Buffer();
  const int pitch = xcanvas_Get_Draw_Width();
  std::vector<uint8_t> seen;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (std::find(seen.begin(), seen.end(), pixels[y * pitch + x]) == seen.end()) seen.push_back(pixels[y * pitch + x]);
  // Sorting makes the result independent of where each colour was met first, so it can be compared
  // with a fixed list.
  std::sort(seen.begin(), seen.end());
  return seen;
}

}  // namespace vantis_test
