/*
 * Builds small resource libraries for the DOS screens from flat blocks of colour, so that a test
 * can tell from a pixel which picture or animation frame was drawn. Most builders start a
 * ScreenLibrary with a full-screen background, add resources to its writer and actors to its film,
 * and finish by adding the film under the name the screen loads. A resource put only into the
 * writer has no actor, so the film gives it no place. The last two functions store groups of these
 * libraries in a file tree under their RESOURCE paths.
 */
#include "support/dos_frontend_libraries.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "support/varnel_images.h"
#include "support/text_resource.h"
#include "support/varnel_resources.h"
#include "support/vrf_writer.h"

namespace vantis_test {

namespace {

// Copies by range, so zero bytes in the data do not end the string.
std::string Bytes(const std::vector<uint8_t>& data) { return std::string(data.begin(), data.end()); }

// `z`: the actor's depth (0 keeps the film's).
FilmScript Placed(int16_t x, int16_t y, int16_t z = 0) {
  FilmScript script;
  // Record 4 carries the position, and record 6, written only for a depth other than 0, the depth.
  script.Stamp(0).Record(4, {x, y, 0, 0});
  if (z) script.Record(6, {z});
  script.Record(13, {1}).End();
  return script;
}

// A picture of `width` x `height` pixels of one colour (a hex digit).
std::vector<uint8_t> Block(int width, int height, char colour) {
  return DeltFromPicture(0, 0, std::vector<std::string>((size_t)height, std::string((size_t)width, colour)));
}

// An animation of `frames` frames, frame k a 2 x 2 block of colour digit
// (first + k) % 16.
std::vector<uint8_t> Frames(int frames, int first) {
  std::vector<std::vector<uint8_t>> all;
  const char* digits = "0123456789abcdef";
  // The digit wraps after f: three frames from 14 are e, f and 0. Frames 16 apart look the same.
  for (int k = 0; k < frames; ++k) all.push_back(Block(2, 2, digits[(first + k) % 16]));
  return BuildAnim(all);
}

// A library with a film of a view and a full-screen background.
struct ScreenLibrary {
  // Resources go into `writer` at once, while `film` only collects objects until Build. Actors
  // therefore have to be added before Build, and Build is called once, since a second call would
  // add the film again.
  VrfWriter writer;
  FilmBuilder film{2};
  int16_t z = 0;  // the actors' depth (0 keeps the film's)
  // `code`: the background's film code (0 none); `depth`: the depth of the
  // background (and of the actors added after it).
  ScreenLibrary(const char* background, char colour, int16_t code = 0, int16_t depth = 0) : z(depth) {
    // The view comes first and has an empty script; the background is the film's next object, so
    // actors added later follow it.
    FilmScript view;
    view.Stamp(0).End();
    film.Object("VIEW", "v", 2, view);
    writer.Add("DELT", background, Block(320, 200, colour));
    FilmScript script;
    script.Stamp(0).Record(4, {0, 0, 0, 0});
    if (z) script.Record(6, {z});
    if (code) script.Record(9, {code});
    script.Record(13, {1}).End();
    film.Object("DELT", background, 3, script);
  }
  void FilmAnim(const char* name, int frames, int first, int16_t x, int16_t y, int16_t code = 0) {
    // The resource and the film object below share type and name, which ties the actor to its
    // frames.
    writer.Add("ANIM", name, Frames(frames, first));
    FilmScript script;
    script.Stamp(0).Record(4, {x, y, 0, 0});
    // Ten less than the background, which puts the animation in front of it: a background at 100
    // gives 90, one at 20 gives 10. With `z` 0 no depth is written.
    if (z) script.Record(6, {(int16_t)(z - 10)});
    if (code) script.Record(9, {code});
    script.Record(13, {1}).End();
    film.Object("ANIM", name, 3, script);
  }
  std::string Build(const char* film_name) { return Build({film_name}); }
  // One film under several names.
  std::string Build(std::initializer_list<const char*> film_names) {
    // Built once, so the names share identical bytes, as the debriefing's three films do.
    const std::vector<uint8_t> bytes = film.Build();
    for (const char* name : film_names) writer.Add("FILM", name, bytes);
    return Bytes(writer.Build());
  }
};

// The doors' actors of `library` as kDosDoorActors places them.
void AddDoors(ScreenLibrary* lib, const char* library) {
  // Goes through the whole table and keeps its order, so a library's doors become actors in the
  // order of their rows.
  for (size_t i = 0; i < kDosDoorActorCount; ++i) {
    const DosDoorActor& door = kDosDoorActors[i];
    if (std::strcmp(door.library, library) == 0) lib->FilmAnim(door.name, door.frames, door.first, door.x, door.y, door.code);
  }
}

}  // namespace

// A row takes effect only where AddDoors is called with exactly the same library name, upper case
// included. Tests can read the table to learn where a door should appear, so a door is changed
// here and not in the builders.
const DosDoorActor kDosDoorActors[] = {
    {"MAINMENU.VRF", "lhdoor", 20, 30, 3, 8, 0},    {"MAINMENU.VRF", "middoor", 120, 40, 3, 8, 0},
    {"MAINMENU.VRF", "toddoor", 260, 30, 3, 8, 0},  {"MAINMENU.VRF", "lwr-lhdr", 40, 100, 3, 8, 0},
    {"MAINMENU.VRF", "lwr-rhdr", 200, 100, 3, 8, 0}, {"MAINMENU.VRF", "pilotdr", 280, 150, 3, 8, 0},
    {"REGISTER.VRF", "door", 10, 100, 2, 8, 0},     {"PILOT.VRF", "pldoor", 10, 130, 2, 4, 5},
    {"PILOT.VRF", "pllog", 10, 100, 3, 6, 6},       {"COMBAT.VRF", "cbldoor", 2, 60, 3, 8, 4},
    {"COMBAT.VRF", "cbrdoor", 300, 60, 3, 8, 5},    {"DEBRIEF.VRF", "debrfdor", 240, 40, 3, 10, 0},
    {"DEBRIEF.VRF", "dbrfdor2", 302, 40, 3, 10, 0}, {"BLUEPRNT.VRF", "bpldoor", 4, 60, 3, 8, 10},
    {"BLUEPRNT.VRF", "bprdoor", 300, 60, 3, 8, 11}, {"TRAIN.VRF", "ldoor", 4, 60, 3, 8, 0},
    {"TRAIN.VRF", "rdoor", 300, 60, 3, 8, 0},
};
// Taken from the array, so that an added row is counted without a second edit.
const size_t kDosDoorActorCount = std::size(kDosDoorActors);

std::string DosShellLibraryVrf() {
  VrfWriter writer = ShellLibraryWriter({"font8", "font6"});
  // The names made here, "font8" and "font6", have to match the ones passed to ShellLibraryWriter
  // above.
  for (int height : {8, 6}) writer.Add("FONT", "font" + std::to_string(height), LetteredFont(height, 4));
  // The star field of the monitors: a dot of colour 8 every 16 pixels.
  std::vector<std::string> stars(101, std::string(320, '.'));
  // Dots fall on rows 0, 16 and so on to 96. y % 32 is 0 or 16, so rows 16, 48 and 80 start at x =
  // 16 and have 19 dots instead of 20.
  for (size_t y = 0; y < stars.size(); y += 16)
    for (size_t x = y % 32; x < 320; x += 16) stars[y][x] = '8';
  writer.Add("DELT", "stars-4", DeltFromPicture(0, 0, stars));
  return Bytes(writer.Build());
}

std::string DosRegistrationLibraryVrf() {
  // "pilot" names both the background picture and the film; their resource types, DELT and FILM,
  // keep them apart.
  ScreenLibrary lib("pilot", '5');
  AddDoors(&lib, "REGISTER.VRF");
  lib.FilmAnim("grdhed01", 4, 1, 40, 60);
  lib.FilmAnim("grdbdy03", 4, 1, 40, 70);
  lib.FilmAnim("grdarm02", 4, 1, 40, 80);
  // From here on the resources have no actors in the film.
  lib.writer.Add("ANIM", "robot", Frames(14, 2));
  lib.writer.Add("DELT", "nameback", Block(74, 72, '0'));
  lib.writer.Add("DELT", "namebck2", Block(74, 72, '0'));
  lib.writer.Add("DELT", "infoback", Block(72, 101, '0'));
  lib.writer.Add("ANIM", "symbols", Frames(2, 3));
  return lib.Build("pilot");
}

std::string DosConcourseLibraryVrf() {
  ScreenLibrary lib("mainmenu", '6');
  // In the background's own colour 6, so the door does not show against it.
  lib.writer.Add("DELT", "maindoor", Block(2, 2, '6'));
  lib.film.Object("DELT", "maindoor", 3, Placed(0, 0));
  AddDoors(&lib, "MAINMENU.VRF");
  lib.FilmAnim("todmmrb", 6, 1, 230, 30);
  lib.FilmAnim("bodyprts", 3, 9, 150, 150);
  // This picture is not in the film and carries its own place, (140, 4).
  lib.writer.Add("DELT", "title", DeltFromPicture(140, 4, std::vector<std::string>(8, std::string(40, '2'))));
  return lib.Build("mainmenu");
}

std::string DosPilotSelectionLibraryVrf() {
  // The third argument is the background's film code, not a depth. With the doors' 5 and 6, the
  // stars' 10 and the ships' 1 and 2, the film's actors all have different codes.
  ScreenLibrary lib("plback", '3', 20);
  AddDoors(&lib, "PILOT.VRF");
  lib.FilmAnim("stars", 1, 9, 250, 20, 10);
  lib.FilmAnim("ship1", 8, 1, 250, 60, 1);
  lib.FilmAnim("ship2", 8, 1, 250, 70, 2);
  lib.writer.Add("ANIM", "faces", Frames(24, 1));
  std::vector<std::vector<uint8_t>> ships;
  // Ship k is a 5 x 5 block of colour k + 1, so the nine ships are all different.
  for (int k = 0; k < 9; ++k) ships.push_back(Block(5, 5, "0123456789abcdef"[(k + 1) % 16]));
  lib.writer.Add("ANIM", "smlships", BuildAnim(ships));
  return lib.Build("pilot");
}

std::string DosPilotLogLibraryVrf() {
  // The log needs only its background and film.
  ScreenLibrary lib("logback", '7');
  return lib.Build("log");
}

std::string DosDebriefLibraryVrf() {
  ScreenLibrary lib("dbrfback", '9', 20);
  lib.writer.Add("DELT", "dbrfcntl", Block(120, 18, '1'));
  lib.film.Object("DELT", "dbrfcntl", 3, Placed(42, 166));
  lib.writer.Add("DELT", "db-scrn", Block(20, 20, '4'));
  lib.film.Object("DELT", "db-scrn", 3, Placed(250, 150));
  AddDoors(&lib, "DEBRIEF.VRF");
  // One film serves all three names, so the screens opened by them look the same.
  return lib.Build({"detrain", "decombat", "detour"});
}

std::string DosInflightLibraryVrf() {
  ScreenLibrary lib("inflight", '8');
  const char* const strips[3] = {"iconsgrn", "iconsred", "iconsblue"};
  // The strips start at colours 2, 3 and 4, so the same frame number has a different colour in
  // each strip: frame 0 is 2, 3 or 4.
  for (int g = 0; g < 3; ++g) lib.writer.Add("ANIM", strips[g], Frames(140, 2 + g));
  lib.writer.Add("ANIM", "radar", Frames(26, 5));
  return lib.Build("inflight");
}

std::string DosBriefingLibraryVrf() {
  // Uses a plain writer because the library holds two different films, and a ScreenLibrary
  // collects only one.
  VrfWriter writer;
  writer.Add("DELT", "brief", Block(320, 200, '4'));
  writer.Add("DELT", "brief-2", Block(320, 200, '4'));
  // The panel carries its place, covering x 90 to 229 and y 148 to 197, so the films put its actor
  // at (0, 0).
  writer.Add("DELT", "panel", DeltFromPicture(90, 148, std::vector<std::string>(50, std::string(140, '9'))));
  for (const char* film_name : {"brief_f", "cbrief_f"}) {
    // A builder for each film, so that the second does not inherit the first one's objects.
    FilmBuilder film(2);
    FilmScript view;
    view.Stamp(0).End();
    film.Object("VIEW", "v", 2, view);
    // The first letter picks the background: "cbrief_f" shows "brief-2" and "brief_f" shows
    // "brief". Both pictures are colour 4 and look alike.
    film.Object("DELT", film_name[0] == 'c' ? "brief-2" : "brief", 3, Placed(0, 0));
    film.Object("DELT", "panel", 3, Placed(0, 0));
    writer.Add("FILM", film_name, film.Build());
  }
  writer.Add("ANIM", "ldoor", Frames(3, 5));
  const char* const strips[3] = {"iconsgrn", "iconsred", "iconsblue"};
  for (int g = 0; g < 3; ++g) {
    // All 140 frames of a strip are the same here, so a pixel tells the strip (a, b or c) but not
    // the frame, unlike the strips of the flight library.
    std::vector<std::vector<uint8_t>> frames(140, Block(3, 3, "abc"[g]));
    writer.Add("ANIM", strips[g], BuildAnim(frames));
  }
  writer.Add("ANIM", "radar", Frames(22, 1));
  writer.Add("ANIM", "velbody", Frames(5, 1));
  writer.Add("ANIM", "velhead", Frames(28, 1));
  writer.Add("ANIM", "velhand", Frames(5, 1));
  writer.Add("DELT", "orubody2", Block(20, 20, '6'));
  writer.Add("ANIM", "oruhand3", Frames(3, 1));
  writer.Add("ANIM", "oruturn4", Frames(4, 1));
  writer.Add("ANIM", "oruhead3", Frames(20, 1));
  writer.Add("ANIM", "oruarm2", Frames(4, 1));
  return Bytes(writer.Build());
}

std::string DosCombatLibraryVrf() {
  // The 1 is the background's film code; its depth stays 0, so the doors and "reveal" get no depth
  // record.
  ScreenLibrary lib("combback", '5', 1);
  AddDoors(&lib, "COMBAT.VRF");
  lib.FilmAnim("reveal", 1, 10, 150, 140, 6);
  lib.writer.Add("ANIM", "ships", Frames(11, 1));
  lib.writer.Add("DELT", "logo", Block(2, 2, 'f'));
  const char* const enemies[3] = {"cbr-fght", "cbr-intr", "cbr-bomb"};
  for (int e = 0; e < 3; ++e) {
    std::vector<std::vector<uint8_t>> frames;
    // Frame 0 is colour d and frame 1 colour e in all three animations, so the colour tells the
    // frame and not the enemy.
    for (int k = 0; k < 2; ++k) frames.push_back(Block(10, 8, "de"[k]));
    lib.writer.Add("ANIM", enemies[e], BuildAnim(frames));
  }
  return lib.Build("combat");
}

std::string DosTourDeskLibraryVrf() {
  ScreenLibrary lib("ltour", '4');
  // The sizes and places leave the left of the screen to the background: "rtourbk" fills x 250 to
  // 319, "rtour" lies within it at 260 to 299, and "plate" covers x 34 to 215.
  const struct {
    const char* name;
    int width, height;
    char colour;
    int16_t x, y;
  } pictures[] = {{"rtourbk", 70, 200, '3', 250, 0}, {"rtour", 40, 200, '9', 260, 0}, {"plate", 182, 57, '1', 34, 120}};
  for (const auto& p : pictures) {
    // The picture carries its place; the film puts the actor at (0, 0), the
    // door's closed position.
    lib.writer.Add("DELT", p.name,
                   DeltFromPicture(p.x, p.y, std::vector<std::string>((size_t)p.height, std::string((size_t)p.width, p.colour))));
    lib.film.Object("DELT", p.name, 3, Placed(0, 0));
  }
  return lib.Build("tod");
}

std::string DosTechRoomLibraryVrf() {
  ScreenLibrary lib("bpback", '2', 20);
  AddDoors(&lib, "BLUEPRNT.VRF");
  lib.writer.Add("ANIM", "blueship", Frames(36, 1));
  lib.writer.Add("DELT", "marblue", Block(4, 4, 'a'));
  lib.writer.Add("DELT", "queblue", Block(4, 4, 'b'));
  std::vector<uint8_t> colours(1024);
  // The values 0 to 255, four times over.
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = (uint8_t)(i % 256);
  lib.writer.Add("TABL", "colors", colours);
  // Paragraph 0 lists the craft and paragraph 1 is empty, so craft i has paragraph 2 + i. Each of
  // those has ten strings, two groups of five: a heading, a line of text and three "-" entries.
  std::vector<std::vector<std::string>> text = {{"Kestra", "Palisk", "Teslin"}, {}};
  for (const char* craft : {"Kestra", "Palisk", "Teslin"})
    text.push_back({"Cockpit", std::string("The ") + craft + " seats one pilot.", "-", "-", "-", "Engines",
                    "Two main drives.", "-", "-", "-"});
  lib.writer.Add("TEXT", "blueprnt", BuildTextResource(text));
  return lib.Build("blueprnt");
}

std::string DosTrainingRoomLibraryVrf() {
  // The room's own view takes the depths 60 to 100 (the monitor's the
  // rest): the background "train-a" at 100, painted once into the room's
  // picture, the doors, panel and robot before it.
  ScreenLibrary lib("train-a", '2', 0, 100);
  lib.writer.Add("DELT", "train-b", Block(4, 4, '4'));
  // Placed takes a depth as it is, while FilmAnim counts from the background's 100. This picture
  // at 90 is therefore level with the doors, and the panel and screen at 80 are nearer.
  lib.film.Object("DELT", "train-b", 3, Placed(150, 140, 90));
  AddDoors(&lib, "TRAIN.VRF");
  lib.writer.Add("DELT", "panel", Block(4, 4, '1'));
  lib.film.Object("DELT", "panel", 3, Placed(40, 154, 80));
  lib.writer.Add("DELT", "screen", Block(4, 4, '4'));
  lib.film.Object("DELT", "screen", 3, Placed(76, 21, 80));
  lib.FilmAnim("z4plug", 8, 1, 230, 170);
  lib.writer.Add("ANIM", "ships", Frames(4, 1));
  lib.writer.Add("DELT", "orlin", Block(8, 8, 'c'));
  lib.writer.Add("DELT", "concord", Block(8, 8, 'd'));
  // Both frames, colours 5 and 6, are the same for all three craft.
  for (const char* craft : {"tesln", "kestr", "palsk"}) lib.writer.Add("ANIM", craft, Frames(2, 5));
  return lib.Build("train");
}

std::string DosFilmRoomLibraryVrf() {
  ScreenLibrary lib("fvback", '3');
  return lib.Build({"filmview", "filmload"});
}

std::string DosUniformLibraryVrf() {
  ScreenLibrary lib("unback", '7', 0, 20);  // the insignia before the background
  // Frame k is colour k + 1, so the colour shows which rank was drawn; frame 6 has the
  // background's own 7.
  lib.FilmAnim("rank", 12, 1, 0, 0, 15);
  return lib.Build("uniform");
}

std::string DosAwardBoxLibraryVrf() {
  ScreenLibrary lib("boxback", '7');
  return lib.Build("medals");
}

}  // namespace vantis_test

namespace vantis_test {

// Shares no path with AddDosFrontendScreens, so a test can call either one alone or both in any
// order.
void AddDosRoomScreens(FileTree* tree) {
  tree->Put("RESOURCE/BLUEPRNT.VRF", DosTechRoomLibraryVrf());
  tree->Put("RESOURCE/TRAIN.VRF", DosTrainingRoomLibraryVrf());
  tree->Put("RESOURCE/FILMVIEW.VRF", DosFilmRoomLibraryVrf());
  tree->Put("RESOURCE/UNIFORM.VRF", DosUniformLibraryVrf());
  tree->Put("RESOURCE/BOX.VRF", DosAwardBoxLibraryVrf());
}

// Adds the shell, registration, concourse and log libraries only. The pilot selection, debriefing,
// flight, briefing, combat and tour desk libraries are in neither group, and a test that opens
// those screens adds them itself.
void AddDosFrontendScreens(FileTree* tree) {
  tree->Put("RESOURCE/KESTRA.VRF", DosShellLibraryVrf());
  tree->Put("RESOURCE/REGISTER.VRF", DosRegistrationLibraryVrf());
  tree->Put("RESOURCE/MAINMENU.VRF", DosConcourseLibraryVrf());
  tree->Put("RESOURCE/LOG.VRF", DosPilotLogLibraryVrf());
}

}  // namespace vantis_test
