/*
 * Puts the film host into DOS mode and gives the tests their means to open scenes and inspect the
 * outcome. The system speed is global, so it is set to 2 both before and after each test.
 */
#include "dos_film_fixture.h"

#include <cstring>

#include "port/session/varnel.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xfilm.h"
#include "varnel/xio.h"

namespace vantis_test {

int16_t g_dosEntryResult;

void DosFilmHost::SetUp() {
  FilmHost::SetUp();
  UseDosFrontend();
  VarnelDisplay_SetLowResolutionMode(1);
  g_dosEntryResult = -1;
  SetSpeed(2);
}

void DosFilmHost::TearDown() {
  SetSpeed(2);
  FilmHost::TearDown();
}

void DosFilmHost::SetSpeed(int16_t speed) { xio_Set_System_Speed(speed); }

void DosFilmHost::FillCanvas(uint8_t colour) {
  VarnelRect canvas;
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  uint8_t* pixels = xcanvas_Get_Draw_Buffer();
  const int pitch = xcanvas_Get_Draw_Width();
  for (int y = canvas.top; y < canvas.bottom; ++y)
    std::memset(pixels + y * pitch + canvas.left, colour, (size_t)(canvas.right - canvas.left));
}

void DosFilmHost::OpenDos(int scene, int16_t (*entry)(ShellContext*)) {
  // Static, so the lambda can read it without a capture and still convert to a plain function
  // pointer. The result starts at -1 to tell an entry that never ran from one that returned 0.
  static int16_t (*s_entry)(ShellContext*) = nullptr;
  s_entry = entry;
  g_dosEntryResult = -1;
  Open(scene, [](ShellContext* shell) { g_dosEntryResult = s_entry(shell); });
}

std::vector<int> DosFilmHost::WordsOfCode(int code) {
  std::vector<int> words;
  for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next)
    if (a->user1 == code && a->type != VARNEL_ACTOR_CUST) words.push_back(a->user2);
  return words;
}

std::string DosFilmHost::FilmName(const VarnelFilm* film) {
  // A name such as "ttfilm_s" fills all 8 characters, so the length is capped instead of relying
  // on a terminator.
  return film ? std::string(film->name, strnlen(film->name, 8)) : "";
}

std::vector<std::string> DosFilmHost::CallsStarting(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& call : calls_)
    if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
  return out;
}

}  // namespace vantis_test
