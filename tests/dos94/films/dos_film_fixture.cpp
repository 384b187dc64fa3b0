#include "dos_film_fixture.h"

#include <cstring>

#include "port/session/varnel.h"
#include "varnel/xactor.h"
#include "varnel/xfilm.h"
#include "varnel/xio.h"

namespace vantis_test {

void DosFilmHost::SetUp() {
  FilmHost::SetUp();
  UseDosFrontend();
  VarnelDisplay_SetLowResolutionMode(1);
  SetSpeed(2);
  PutShellSounds();
}

void DosFilmHost::TearDown() {
  SetSpeed(2);
  FilmHost::TearDown();
}

void DosFilmHost::SetSpeed(int16_t speed) { xio_Set_System_Speed(speed); }

void DosFilmHost::OpenDos(int scene, int16_t (*entry)(ShellContext*)) {
  static int16_t (*s_entry)(ShellContext*) = nullptr;
  static int16_t s_result = 0;
  s_entry = entry;
  Open(scene, [](ShellContext* shell) { s_result = s_entry(shell); });
  entered_ = s_result;
}

std::vector<int> DosFilmHost::WordsOfCode(int code) {
  std::vector<int> words;
  for (VarnelActor* a = xactor_Ask_Actor_List(); a; a = a->next)
    if (a->user1 == code && a->type != VARNEL_ACTOR_CUST) words.push_back(a->user2);
  return words;
}

std::string DosFilmHost::FilmName(const VarnelFilm* film) {
  return film ? std::string(film->name, strnlen(film->name, 8)) : "";
}

std::vector<std::string> DosFilmHost::CallsStarting(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& call : calls_)
    if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
  return out;
}

}  // namespace vantis_test
