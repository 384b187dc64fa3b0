// The film modules over the 1998 shell with a recording host: scene
// libraries in the host's memory, the music and effect calls recorded by
// name, the music and effects preferences as each test sets them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game98/frontend/shell_fixture.h"
#include "support/vrf_writer.h"
#include "varnel/xmemhdl.h"
#include "varnel/xrect.h"

struct VarnelActor;
struct VarnelFilm;
struct VarnelResFile;

namespace vantis_test {

// A film of `frames` frames with one actor per code: the actor's first user
// word is the code, its second the word given. Each actor is a 2x2 image of
// one colour (a picture character) at (x, y) (the i-th at (10 + 10 i, 10)
// unless placed) moving by its speed every frame.
struct FilmActorCode {
  static constexpr int16_t kAutoPlace = INT16_MIN;
  int16_t code;
  int16_t word;
  int16_t x = kAutoPlace, y = 10;
  int16_t speed_x = 0, speed_y = 0;
  char colour = '5';
};
VrfWriter& AddCodedFilm(VrfWriter& vrf, const std::string& film, uint16_t frames,
                        const std::vector<FilmActorCode>& actors);

std::vector<std::string>& FilmHostCalls();

// One scene of a film module and where it leads: at its end (`next`) and
// on Enter (`skip`).
struct FilmScene {
  int scene;
  void (*entry)(ShellContext*);
  const char* library;
  const char* film;
  VarnelFilm** loaded;
  int next, skip;
};

// A scene's music: the calls its opener makes, those it makes when opened
// again while the music plays, and those its close makes.
struct FilmMusicCase {
  int scene;
  void (*open)(VarnelResFile*, VarnelFilm*);
  void (*close)(void);
  std::vector<std::string> opened, closed, reopened;
};

class FilmHost : public ShellHost {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A music library holding music pieces of the given names.
  void PutMusicLibrary(const std::string& name, const std::vector<std::string>& pieces);
  // Opens a scene through the shell and calls its entry.
  void Open(int scene, void (*entry)(ShellContext*));
  // Host frames until the scene's tasks are gone; the frames it took.
  int RunToEnd(int limit, int key = 0);
  // The real frame loop, host frame after host frame, until `frames` view
  // frames have been presented or the scene's tasks are gone; the view
  // frames presented.
  int RunFrames(int frames);
  // The first actor on the list with this user function.
  static VarnelActor* ActorWithUser(void (*user)(VarnelActor*, int32_t));
  void SetPreferences(int music, int sfx);
  // The pending medal scene and tour film the exit rules read; TearDown
  // clears them.
  void SetPending(int medal_scene, int tour_film);
  // Puts a library holding one coded film.
  void PutCodedFilm(const std::string& library, const std::string& film, uint16_t frames,
                    const std::vector<FilmActorCode>& actors);
  // Ends a scene opened by Open without running its continuation's steps.
  void CloseScene(int scene);
  // Each scene, with a short coded film of these actors, leads to `next`
  // at its end and to `skip` on Enter; then every handle listed is freed.
  void ExpectScenesLeadOn(const std::vector<FilmScene>& scenes, const std::vector<FilmActorCode>& actors,
                          const std::vector<VarnelHandle*>& handles);
  // Each scene without its library leaves at once to `next`.
  void ExpectMissingFilmsLeadOn(const std::vector<FilmScene>& scenes);
  // Each case on its scene (after `prepare`, when given): opened, opened
  // again, closed; then, the music purged, closing calls nothing.
  void ExpectFilmMusic(const std::vector<FilmMusicCase>& cases, void (*prepare)(int scene) = nullptr);
  static VarnelRect ViewFrame();
  static int CanvasWidth();
  // Puts the shell's effect and speech libraries, every sound under its
  // own name, and opens them; TearDown closes them.
  void PutShellSounds();
  // Paints a backdrop buffer with its row number (1 + row % 200) in every
  // byte; the drawing canvas's pixel at (x, y).
  static void PaintRows(VarnelHandle backdrop, int width, int height);
  static int CanvasPixel(int x, int y);

  int depth_ = 0;
  bool shell_sounds_ = false;

 public:
  static int32_t music_tick_;               // what a piece's current tick reads as
  static int32_t music_position_;           // what a piece's position reads as
  static int32_t instances_;                // how many instances of any piece play (1)
  static std::vector<std::string> calls_;  // "start inattack", "scan inattack 131 0", "fade inattack 74 240", ...
};

}  // namespace vantis_test
