// The DOS films over the 1998 film host: the DOS front end active, the
// low-resolution 320x200 canvas, the system speed as each test sets it,
// and the shell's effects and speech in their libraries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "film_fixture.h"

namespace vantis_test {

class DosFilmHost : public FilmHost {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The speed class: 0 and 1 are slower than 2 (0 also slower than 1).
  static void SetSpeed(int16_t speed);
  // Opens a DOS entry (its result kept in `entered_`).
  void OpenDos(int scene, int16_t (*entry)(ShellContext*));
  // The code-`code` actors' second words on the actor list, in list order.
  static std::vector<int> WordsOfCode(int code);
  // The film's name as loaded, or "" without a film.
  static std::string FilmName(const VarnelFilm* film);
  // The calls recorded since the last clear that start with `prefix`.
  static std::vector<std::string> CallsStarting(const std::string& prefix);

  int16_t entered_ = 0;
};

}  // namespace vantis_test
