// The DOS film modules over the 1998 film host, with the DOS front end
// active and the low-resolution canvas of 320x200.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game98/films/film_fixture.h"

namespace vantis_test {

// The result of the last DOS entry called through DosEntry or OpenDos.
extern int16_t g_dosEntryResult;
// A DOS entry as the 1998 fixture calls entries; the result is kept.
template <int16_t (*Entry)(ShellContext*)>
void DosEntry(ShellContext* shell) {
  g_dosEntryResult = Entry(shell);
}

class DosFilmHost : public FilmHost {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The system speed the speed classes read (2 is full speed).
  static void SetSpeed(int16_t speed);
  // Fills the canvas with one colour.
  static void FillCanvas(uint8_t colour);
  // Opens a scene through a DOS entry chosen at run time; its result is
  // left in g_dosEntryResult.
  void OpenDos(int scene, int16_t (*entry)(ShellContext*));
  // The second words of the film actors of a code on the actor list.
  static std::vector<int> WordsOfCode(int code);
  // A film's name as loaded, or "" without a film.
  static std::string FilmName(const VarnelFilm* film);
  // The recorded calls that start with `prefix`.
  static std::vector<std::string> CallsStarting(const std::string& prefix);
};

}  // namespace vantis_test
