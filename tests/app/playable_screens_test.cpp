// The synthetic installations as tools/run.sh --demo writes them, played as
// a person plays them: the concourse names the door under the pointer in
// the installation's own DejaVu Sans font, and the doors carry their names;
// the DOS front end plays the installation's own song, opens every room
// from its doors, and holds every film its scenes name.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/application.h"
#include "dos94/films/dos94_battle.h"
#include "dos94/films/dos94_hangar.h"
#include "dos94/films/dos94_hangar3.h"
#include "dos94/films/dos94_landing.h"
#include "dos94/films/dos94_training_transit.h"
#include "dos94/frontend/dos94_combat.h"
#include "dos94/frontend/dos94_debrief.h"
#include "dos94/frontend/dos94_filmview.h"
#include "dos94/frontend/dos94_inflightui.h"
#include "dos94/frontend/dos94_mainmenu.h"
#include "dos94/frontend/dos94_pilotfile.h"
#include "dos94/frontend/dos94_pilotlog.h"
#include "dos94/frontend/dos94_pilotsel.h"
#include "dos94/frontend/dos94_register.h"
#include "dos94/frontend/dos94_tourdesk.h"
#include "dos94/frontend/dos94_uniform.h"
#include "game98/films/b1b640.h"
#include "game98/films/intro1.h"
#include "game98/films/logo640.h"
#include "game98/films/title.h"
#include "game98/films/training_transit.h"
#include "game98/frontend/blueprnt.h"
#include "game98/frontend/brief_room.h"
#include "game98/frontend/combat.h"
#include "game98/frontend/debrief.h"
#include "game98/frontend/filmview.h"
#include "game98/frontend/inflight_map.h"
#include "game98/frontend/pilot_file.h"
#include "game98/frontend/pilotlog.h"
#include "game98/frontend/shellext.h"
#include "game98/frontend/tourdesk.h"
#include "game98/frontend/train.h"
#include "game98/frontend/uniform.h"
#include "varnel/xactor.h"
#include "varnel/xview.h"
#include "port/config/preferences.h"
#include "port/flight/flight_sim.h"
#include "port/record/replay_save.h"
#include "port/record/replay_viewer.h"
#include "game98/flight/cockpit/panel_radar.h"
#include "game98/flight/cockpit/user_view.h"
#include "support/platform_events.h"
#include "game98/frontend/shipext.h"
#include "game98/sound/soundext.h"
#include "game98/world/flight.h"
#include "game98/world/flightobj.h"
#include "game98/flight/cockpit/user_target.h"
#include "game98/flight/mission/create.h"
#include "game98/flight/mission/species.h"
#include "dos94/sound/fsfx.h"
#include "dos94/sound/gamesnd.h"
#include "sonary/core/commands.h"
#include "sonary/sound/flight_music.h"
#include "sonary/sound/fscript.h"
#include "ostrel/audio/audio_mixer.h"
#include "ostrel/audio/audio_stream.h"
#include "sonary/digital/audio_output.h"
#include "support/blast_archive.h"
#include "support/dos_installation.h"
#include "varnel/xerror.h"
#include "varnel/xsound.h"
#include "game98/frontend/mainmenu.h"
#include "game98/frontend/pilotlog.h"
#include "game98/frontend/register.h"
#include "linked_game.h"
#include "port/session/frontend.h"
#include "port/session/port.h"
#include "screen_chain.h"
#include "support/flight_installation.h"
#include "support/label_art.h"
#include "support/playable_installation.h"

namespace {

using vantis_test::WindowImage;

// The window at the framework's own size, so that one window pixel is one
// pixel of the picture and the letters can be counted.
class PlayableScreens : public vantis_test::WindowGameHost {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(640, 480); }
  void SetUp() override {
    WindowGameHost::SetUp();
    if (HasFatalFailure()) return;
    KsPort_SetSkipIntro(skip_intro_ ? 1 : 0);
    RunSetup();
    if (HasFatalFailure()) return;
    tree_ = vantis_test::Ks98FlightInstallation();
    std::string error;
    ASSERT_TRUE(vantis_test::MakePlayable(1998, &tree_, &error)) << error;
    ASSERT_TRUE(tree_.WriteTo(dir_.Path("ks98")));
    vantis_test::StartLinkedGame();
  }
  void TearDown() override {
    vantis_test::StopLinkedGame();
    vantis_test::g_hostFrameStepUs = 0;
    KsPort_SetSkipIntro(0);
    // Every sound the walk played had its bytes while it played: a sound
    // freed and not stopped (the briefing's narration was one) was asked
    // for every frame to the end of the run, once an error each time.
    EXPECT_EQ(log_.Count("soundAddrFunc failure"), 0);
    EXPECT_EQ(log_.ErrorLines(), "") << "ordinary play logs no ERROR";
    GameHost::TearDown();
  }
  vantis_test::FileTree tree_;
  vantis_test::LogCapture log_;
  bool skip_intro_ = true;
};

// The opening's films skipped as a player skips them, until `screen` opens
// (at most `frames` frames, each run by `step`): the space bar pressed (as
// the platform reports it: the key goes down, the space arrives as text,
// the key goes up) once a film has run 40 of its frames, and not again
// within 30 frames. The scenes the key was pressed in.
std::set<int> SkipTheOpening(VarnelViewUpdateFunction screen, int frames, const std::function<bool()>& step) {
  std::set<int> skipped;
  for (int frame = 0, pressed = -100; frame < frames && xview_Get_View_Update_Function() != screen; ++frame) {
    if (!step()) break;
    if (xview_Get_View_Time() < 40 || frame < pressed + 30) continue;
    skipped.insert(shellext_Get_Cur_Scene());
    vantis_test::PushKeyEvent(SDL_SCANCODE_SPACE, true);
    vantis_test::TypeText(" ");
    vantis_test::PushKeyEvent(SDL_SCANCODE_SPACE, false);
    pressed = frame;
  }
  return skipped;
}

// The 1998 front end started with its opening.
class PlayableOpening98 : public PlayableScreens {
 protected:
  PlayableOpening98() { skip_intro_ = false; }
};

// A player who skips the opening with Space once its first film has run a
// while (the 1998 edition's key skips the opening's films that remain)
// reaches the registration, and nothing logs an error on the way (the
// fixture's end judges the log).
TEST_F(PlayableOpening98, TheOpeningSkippedBySpaceLeadsToTheRegistration) {
  const std::set<int> skipped = SkipTheOpening(register_end_View, 4000, [] { return KsApplication_RunFrame(); });
  ASSERT_EQ(xview_Get_View_Update_Function(), register_end_View)
      << "the registration did not open (scene " << shellext_Get_Cur_Scene() << ", " << skipped.size() << " skipped)";
  EXPECT_EQ(skipped, std::set<int>{6}) << "the key did not skip the opening";
}

// A light pixel: the names' ink (the plates' metal and the deck stay darker).
bool Light(vantis_test::Rgba c) { return c.r >= 225 && c.g >= 225 && c.b >= 225; }

int LightPixels(const WindowImage& image, const vantis_test::SpotRect& r) {
  int count = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) count += Light(image.At(x, y));
  return count;
}

// Colour `index` of the playable screens' palette as the window shows it,
// after the palette's store in six bits a component.
vantis_test::Rgba ArtRgb(int index) {
  const vantis_test::ArtColour& c = vantis_test::ArtPalette().at((size_t)index);
  auto six = [](uint8_t v) { return (uint8_t)((v >> 2) << 2 | (v >> 2) >> 4); };
  return {six(c.red), six(c.green), six(c.blue), 255};
}

// The pixels of `r` that `keep` accepts.
int Pixels(const WindowImage& image, const vantis_test::SpotRect& r, const std::function<bool(vantis_test::Rgba)>& keep) {
  int count = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) count += keep(image.At(x, y));
  return count;
}

// The pixels of `r` in colour `index` of the palette.
int ColourPixels(const WindowImage& image, const vantis_test::SpotRect& r, int index) {
  const vantis_test::Rgba want = ArtRgb(index);
  return Pixels(image, r, [want](vantis_test::Rgba c) { return vantis_test::Near(c, want, 6); });
}

// A pixel of strong colour: none of the greys and whites of the map's grid,
// its selection box and its stars.
bool Saturated(vantis_test::Rgba c) {
  return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 60;
}

// A lamp or rim lit amber, at any of its steps.
bool Amber98(vantis_test::Rgba c) { return c.r > 150 && c.g > 90 && c.g < c.r - 30 && c.b < 110; }

// The contrast of two colours as the eye weighs their lightness (1 alike,
// 21 black on white).
double Contrast(vantis_test::Rgba a, vantis_test::Rgba b) {
  auto lum = [](vantis_test::Rgba c) {
    auto lin = [](uint8_t v) {
      const double f = v / 255.0;
      return f <= 0.04045 ? f / 12.92 : std::pow((f + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
  };
  const double x = lum(a) + 0.05, y = lum(b) + 0.05;
  return x > y ? x / y : y / x;
}

// The ink of `text` in the 1998 installation's font `height` rows tall (18
// the rooms' large letters, 8 their labels, the shell's bold small font),
// glyph after glyph.
int GlyphInk(const std::string& text, int height = 18) {
  const std::vector<vantis_test::ArtGlyph> glyphs = vantis_test::ArtGlyphs(height, height == 8);
  int ink = 0;
  for (char c : text)
    for (const std::string& row : glyphs.at((size_t)(c - 32)).rows)
      for (char pixel : row) ink += pixel == '#';
  return ink;
}

// The luminance of a colour (0 to 255).
int Luma(vantis_test::Rgba c) { return (299 * c.r + 587 * c.g + 114 * c.b) / 1000; }

// The least difference of luminance between a text and the box it is
// printed on that a player reads without effort (yellow on light green,
// dark grey on black and dark blue on black all stay under it).
constexpr int kReadableContrast = 90;

// Text printed on a box, as the window shows it within window rectangle
// `at`: the box is the commonest colour there, the ink the commonest colour
// of the rest (the black of the letters' shadow left out on a box that is
// not black). `ink_pixels` counts the ink; the result is the difference of
// their luminance.
int TextContrast(const WindowImage& image, const vantis_test::SpotRect& at, int* ink_pixels) {
  std::map<uint32_t, int> counts;
  for (int y = std::max(at.top, 0); y < std::min(at.bottom, image.height); ++y)
    for (int x = std::max(at.left, 0); x < std::min(at.right, image.width); ++x) {
      const vantis_test::Rgba c = image.At(x, y);
      ++counts[(uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b];
    }
  auto rgba = [](uint32_t key) { return vantis_test::Rgba{(uint8_t)(key >> 16), (uint8_t)(key >> 8), (uint8_t)key, 255}; };
  auto commonest = [&counts](auto keep) {
    std::pair<uint32_t, int> best = {0, 0};
    for (const auto& [key, n] : counts)
      if (n > best.second && keep(key)) best = {key, n};
    return best;
  };
  const auto box = commonest([](uint32_t) { return true; });
  const int box_luma = Luma(rgba(box.first));
  const auto ink = commonest([&](uint32_t key) {
    const int luma = Luma(rgba(key));
    return key != box.first && std::abs(luma - box_luma) >= 8 && (box_luma < 24 || luma >= 24);
  });
  *ink_pixels = ink.second;
  return std::abs(Luma(rgba(ink.first)) - box_luma);
}

// The text within window rectangle `at` reads: there is ink, and it stands
// out from its box.
void ExpectReadable(const WindowImage& image, const vantis_test::SpotRect& at, const char* what, int least_ink = 20) {
  int ink = 0;
  const int contrast = TextContrast(image, at, &ink);
  EXPECT_GT(ink, least_ink) << what << ": no text";
  EXPECT_GE(contrast, kReadableContrast) << what << ": the text hardly stands out from its box";
}

bool MapGreen(vantis_test::Rgba c) { return c.g >= 200 && c.r <= 150 && c.b <= 160; }
bool MapRed(vantis_test::Rgba c) { return c.r >= 200 && c.g <= 120 && c.b <= 120; }
bool HoloCyan(vantis_test::Rgba c) { return c.b >= 150 && c.g >= 150 && c.r <= 140; }
bool LampAmber(vantis_test::Rgba c) { return c.r >= 200 && c.g >= 120 && c.g <= 215 && c.b <= 100; }

// The window after `frames` more frames, or false: the test then ends,
// failed or skipped as ReadWindowForTest says.
bool ReadAfter(int frames, WindowImage* image) {
  bool skip = false;
  return vantis_test::ReadScreen(image, &skip, frames);
}

// A click of the left button at point (x, y) of the 640 x 480 picture,
// `frames` frames after the move, the press and the release.
void Click(int x, int y, int frames = 3) {
  vantis_test::MoveMouse(x, y);
  for (int i = 0; i < frames; ++i) vantis_test::HostFrame();
  for (bool down : {true, false}) {
    vantis_test::PushLeftButton(x, y, down);
    for (int i = 0; i < frames; ++i) vantis_test::HostFrame();
  }
}

// The same, held as a player holds the button: the screens whose buttons
// read the pointer at their own pace, some frames behind, see it.
void HeldClick(int x, int y) { Click(x, y, 15); }

bool RunUntilScene(int scene, int frames) {
  for (int i = 0; i < frames && shellext_Get_Cur_Scene() != scene; ++i)
    if (!vantis_test::HostFrame()) return false;
  return shellext_Get_Cur_Scene() == scene;
}

// Each named plate of `spots` as the window shows it (one window pixel a
// picture pixel): its light pixels are the ink of its name as the tool's
// font renderer draws it on the plate, within a tenth (the screens' own
// drawing may touch a plate's edge), so neither a blank plate, a block nor
// another name passes.
void ExpectPlatesShown(const vantis_test::NamedSpot* spots, int count) {
  WindowImage image;
  bool skip = false;
  if (!vantis_test::ReadScreen(&image, &skip, 5)) return;
  ASSERT_EQ(image.width, 640);
  for (int i = 0; i < count; ++i) {
    const vantis_test::NamedSpot& s = spots[i];
    if (!s.name) continue;
    SCOPED_TRACE(s.name);
    const vantis_test::SpotRect& at = s.label.right > s.label.left ? s.label : s.spot;
    if (!s.name[0]) {  // a bare plate the screen prints the name on
      EXPECT_GT(LightPixels(image, at), 20) << "the screen's own name on the plate";
      continue;
    }
    const int ink = vantis_test::NamedSpotInk(false, s);
    ASSERT_GT(ink, 20);
    EXPECT_NEAR(LightPixels(image, at), ink, ink / 10 + 2);
  }
}

// A 1998 film of the playable installation as the window shows it: its
// card, amber-titled over the deck, and its own name in white under the
// card, letter for letter.
void ExpectFilmShown(const WindowImage& image, const char* film) {
  vantis_test::Canvas name(400, 20, vantis_test::kArtSpace);
  ASSERT_TRUE(name.Label(0, 0, 400, 20, film, 14, vantis_test::kArtWhite));
  int ink = 0;
  for (uint8_t pixel : name.pixels()) ink += pixel == vantis_test::kArtWhite;
  ASSERT_GT(ink, 20);
  EXPECT_EQ(LightPixels(image, {120, 324, 520, 344}), ink) << "the film's name under its card";
  int amber = 0;
  for (int y = 120; y < 154; ++y)
    for (int x = 120; x < 520; ++x) {
      const vantis_test::Rgba c = image.At(x, y);
      amber += c.r > 180 && c.g > 110 && c.b < 90;
    }
  EXPECT_GT(amber, 100) << "the card's title";
}

// The briefing's first page asks for its narration: the officer speaks
// the installation's line for the mission (`spoken`, the file at
// TALK/VELISKO in either edition's installation), and it plays within two
// seconds of the room opening.
void ExpectNarrationSpoken(const std::string& spoken,
                           int (*frame)() = [] { return vantis_test::HostFrame() ? 0 : -1; }) {
  ASSERT_GT(spoken.size(), 5000u) << "a spoken line, not a placeholder";
  bool playing = false;
  for (int i = 0; i < 60 && !playing; ++i) {
    ASSERT_GE(frame(), 0);
    playing = g_briefingNarrationSound && soundext_Count_Resource_Instances(g_briefingNarrationSound) > 0;
  }
  ASSERT_TRUE(playing) << "the briefing's narration did not play";
  EXPECT_EQ(g_briefingLoadedNarrationPage, 1);
  EXPECT_EQ(g_briefingNarrationSound->size, spoken.size()) << "the installation's narration of the page";
}

// A new pilot `name` registered with the keyboard, then the concourse.
void RegisterPilotAtTheConcourse(const char* name) {
  ASSERT_TRUE(vantis_test::RunUntilScreen(register_end_View, 900)) << "registration did not open";
  vantis_test::TypeText(name);
  for (int i = 0; i < 10; ++i) vantis_test::HostFrame();
  vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(vantis_test::RunUntilScreen(mainmenu_end_View, 900)) << "the concourse did not open";
}

// The frames until the room has drawn `frames` more of its own (a room
// runs at its own pace, slower than the window's).
void RunViewFrames(int frames) {
  const int32_t start = xview_Get_View_Time();
  for (int i = 0; i < 60 * frames && xview_Get_View_Time() < start + frames; ++i) ASSERT_TRUE(vantis_test::HostFrame());
}

// A 1998 room's door under the pointer: once it has opened its lintel and
// sill light amber and the room names it in `label` (its font `height`
// pixels tall); when the pointer leaves for (away_x, away_y) it closes and
// goes dark. The door steps one picture a frame of the room's, which runs
// at its own pace: the window is read once it has opened or closed.
void ExpectRoomDoorLights(const vantis_test::SpotRect& spot, const char* actor, const vantis_test::SpotRect& label,
                          const char* name, int height, int away_x, int away_y) {
  SCOPED_TRACE(name);
  const VarnelActor* door = xactor_Find_Actor(VarnelResTypeOf("ANIM"), actor);
  ASSERT_NE(door, nullptr) << "the room has no picture of its door " << actor;
  const int width = spot.right - spot.left;
  for (bool over : {true, false}) {
    vantis_test::MoveMouse(over ? (spot.left + spot.right) / 2 : away_x, over ? (spot.top + spot.bottom) / 2 : away_y);
    for (int i = 0; i < 200 && door->state != (over ? door->frame_count - 1 : 0); ++i)
      ASSERT_TRUE(vantis_test::HostFrame());
    RunViewFrames(2);  // the door is drawn in the room's next frame
    WindowImage room;
    if (!ReadAfter(0, &room)) return;
    if (over) {
      EXPECT_GT(Pixels(room, spot, Amber98), 8 * width) << "the door's lintel and sill are not lit";
      const int ink = GlyphInk(name, height);
      EXPECT_NEAR(LightPixels(room, label), ink, ink / 10 + 3) << "the door's name";
    } else {
      EXPECT_EQ(Pixels(room, spot, Amber98), 0) << "the door stays lit";
    }
  }
}

TEST_F(PlayableScreens, TheConcourseNamesTheDoorUnderThePointerInReadableLetters) {
  RegisterPilotAtTheConcourse("n");
  if (HasFatalFailure()) return;
  // From the concourse on, the walk runs on a fixed clock of the display's
  // 60 frames a second, as a machine that keeps up runs it, without waiting
  // out each frame: the rooms' own pace and their doors see the same game
  // time a frame, and every frame is presented. (The registration before it
  // stays on the program's clock: its welcome plays on the sound device's.)
  vantis_test::g_hostFrameStepUs = 16667;
  // The plate at the foot of the concourse where it writes the name.
  const vantis_test::SpotRect title = {170, 436, 470, 470};
  struct Case {
    int spot;  // in kConcourseSpots
    const char* name;
  } cases[] = {{0, "Pilot Proving Ground"}, {1, "Historical Combat"}, {5, "Register"}};
  int previous = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const vantis_test::SpotRect& spot = vantis_test::kConcourseSpots[c.spot].spot;
    vantis_test::MoveMouse(spot.left + 4, spot.bottom - 4);
    // The pointer reaches the concourse through the display server: the
    // name shows within a few frames of the move. Every pixel of the
    // name's letters shows, and nothing else is light on the plate: the
    // letters are the font's, not blocks.
    const int ink = GlyphInk(c.name);
    WindowImage image;
    for (int attempt = 0; attempt < 30; ++attempt) {
      bool skip = false;
      if (!vantis_test::ReadScreen(&image, &skip, 3)) return;
      if (LightPixels(image, title) == ink) break;
    }
    ASSERT_EQ(image.width, 640);
    EXPECT_EQ(LightPixels(image, title), ink);
    EXPECT_NE(ink, previous) << "each door has a name of its own";
    previous = ink;
    // The door's own plate carries its name too.
    const vantis_test::NamedSpot& door = vantis_test::kConcourseSpots[c.spot];
    EXPECT_GT(LightPixels(image, door.label.right ? door.label : spot), 40);
  }

  // The tech room, by its door: once the hologram has come in, the display
  // shows the first craft turning (its cyan outline and its part lit
  // amber) over its page of text, and the craft's name under it; Craft >
  // brings the next craft, with its own part lit green and its own name.
  const vantis_test::SpotRect& tech = vantis_test::kConcourseSpots[3].spot;
  Click(tech.left + 8, tech.bottom - 8);
  ASSERT_TRUE(vantis_test::RunUntilScreen(blueprnt_end_Blueprint_View, 1500)) << "the tech room did not open";
  const vantis_test::SpotRect display = {196, 85, 470, 362}, text_box = {217, 318, 452, 362};
  const vantis_test::SpotRect craft_label = {258, 410, 430, 423};
  struct Hologram {
    const char* name;
    bool (*part)(vantis_test::Rgba);
    bool (*other)(vantis_test::Rgba);
  } holograms[] = {{"Kestra", LampAmber, MapGreen}, {"Palisk", MapGreen, LampAmber}};
  for (const Hologram& h : holograms) {
    SCOPED_TRACE(h.name);
    if (h.part == MapGreen) Click(468, 420, 15);  // Craft >
    vantis_test::MoveMouse(330, 385);             // the pointer off the display
    for (int i = 0; i < 300; ++i) {
      if (g_blueprintDisplayPhase == BLUEPRINT_PHASE_SHOWING && g_blueprintTextRevealTick >= 2) break;
      ASSERT_TRUE(vantis_test::HostFrame());
    }
    WindowImage room;
    if (!ReadAfter(0, &room)) return;
    EXPECT_GT(Pixels(room, display, HoloCyan), 80) << "the hologram's outline";
    EXPECT_GT(Pixels(room, display, h.part), 20) << "the craft's own part, lit";
    EXPECT_EQ(Pixels(room, display, h.other), 0) << "another craft's part";
    EXPECT_GT(Pixels(room, text_box, [](vantis_test::Rgba c) { return c.r >= 200 && c.g >= 180 && c.b <= 140; }),
              40)
        << "the page's lines";
    EXPECT_EQ(LightPixels(room, craft_label), GlyphInk(h.name, 8)) << "the craft's name under the display";
    if (h.part != LampAmber) continue;
    // Page > turns the first craft's page: its title under the craft's name
    // and its lines in the box (the page buttons did nothing while the
    // craft's text counted one page).
    const vantis_test::SpotRect page_label = {258, 442, 426, 455};
    EXPECT_EQ(LightPixels(room, page_label), GlyphInk("Overview", 8)) << "the first page's title";
    const int first_lines = Pixels(room, text_box, [](vantis_test::Rgba c) { return c.r >= 200 && c.g >= 180 && c.b <= 140; });
    Click(468, 452, 15);  // Page >
    vantis_test::MoveMouse(330, 385);
    for (int i = 0; i < 300 && g_blueprintTextRevealTick < 4; ++i) ASSERT_TRUE(vantis_test::HostFrame());
    WindowImage turned;
    if (!ReadAfter(0, &turned)) return;
    EXPECT_EQ(LightPixels(turned, page_label), GlyphInk("Engines", 8)) << "the second page's title";
    const int second_lines =
        Pixels(turned, text_box, [](vantis_test::Rgba c) { return c.r >= 200 && c.g >= 180 && c.b <= 140; });
    EXPECT_GT(second_lines, 20) << "the second page's lines";
    EXPECT_NE(second_lines, first_lines) << "the first page's lines stay";
  }
  // Its doors light under the pointer and name themselves where the craft's
  // name stood.
  ExpectRoomDoorLights(vantis_test::kTechRoomSpots[0].spot, "bp_doorl", craft_label, "Exit Tech Room", 8, 330, 385);
  ExpectRoomDoorLights(vantis_test::kTechRoomSpots[1].spot, "bp_doorr", craft_label, "Enter Film Room", 8, 330, 385);
  if (HasFatalFailure()) return;
  // The film room, through the tech room's door: its dialog lists the films
  // and the room names itself on its title plate below the dialog (the
  // dialog covered the plate across the top); its Exit leads back.
  Click(580, 240);
  for (int i = 0; i < 1500 && !(shellext_Get_Cur_Scene() == 90 && KsFilmView_IsFileDialogActive()); ++i)
    ASSERT_TRUE(vantis_test::HostFrame());
  ASSERT_TRUE(shellext_Get_Cur_Scene() == 90 && KsFilmView_IsFileDialogActive())
      << "the film room did not open (scene " << shellext_Get_Cur_Scene() << ")";
  {
    WindowImage films;
    if (!ReadAfter(10, &films)) return;
    EXPECT_GT(Pixels(films, vantis_test::kFilmRoomTitle98, Amber98), 150) << "the film room's title";
  }
  Click(408, 274);  // Exit
  ASSERT_TRUE(vantis_test::RunUntilScreen(blueprnt_end_Blueprint_View, 1500)) << "the tech room did not come back";
  Click(60, 240);  // back to the concourse
  ASSERT_TRUE(vantis_test::RunUntilScreen(mainmenu_end_View, 1500)) << "the concourse did not open again";

  // The proving ground, for a pilot who has flown the first level of every
  // course (so that two levels are offered): the monitor stands in its
  // housing, black, and names the course, then the chosen craft and level;
  // the label under it names the level; Craft > puts the next craft on the
  // monitor and Level > the next level; the launch door lights under the
  // pointer and goes dark when it leaves.
  KsPilotRecord pilot = {};
  ASSERT_EQ(PilotFile_Load("n", &pilot, PILOT_FILE_REFUSE, nullptr, 0), PILOT_FILE_READ);
  for (int course = 1; course <= 4; ++course) pilot.course_level[course] = 1;
  ASSERT_EQ(PilotFile_Save("n", &pilot, 1, nullptr, 0), 1);
  const vantis_test::SpotRect& ground = vantis_test::kConcourseSpots[0].spot;
  Click(ground.left + 20, ground.bottom - 10);
  // Enter skips the departure, straight into the room.
  ASSERT_TRUE(RunUntilScene(40, 600)) << "the departure did not begin";
  for (int i = 0; i < 10; ++i) vantis_test::HostFrame();
  vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(vantis_test::RunUntilScreen(train_end_Train_View, 1500)) << "the proving ground did not open";
  const vantis_test::SpotRect monitor = {156, 78, 473, 279}, course_row = {156, 82, 473, 104};
  const vantis_test::SpotRect level_row = {156, 104, 473, 124}, level_label = {161, 441, 361, 455};
  struct Course {
    int click_x, click_y;  // 0: the room as it opens
    const char* level;
    const char* label;
  } courses[] = {{0, 0, "Gate Run", "Level 1/2"},      // the room as it opens
                 {404, 400, "Gate Run", "Level 1/2"},  // Craft >
                 {412, 457, "Slalom", "Level 2/2"}};   // Level >
  std::string first_craft;
  for (const Course& c : courses) {
    if (c.click_x) Click(c.click_x, c.click_y, 15);
    vantis_test::MoveMouse(300, 320);  // the pointer off the monitor
    for (int i = 0; i < 400 && (g_trainingPresentationFrame < 6 || g_trainingPresentationFrame > 140); ++i)
      ASSERT_TRUE(vantis_test::HostFrame());
    char craft[16] = {};
    Train_CraftLabel(craft, sizeof craft);
    const std::string chosen = std::string(craft) + " " + c.level;
    SCOPED_TRACE(chosen);
    WindowImage room;
    if (!ReadAfter(0, &room)) return;
    EXPECT_GT(Pixels(room, monitor, [](vantis_test::Rgba c) { return c.r + c.g + c.b < 30; }), 40000)
        << "the monitor's black glass";
    EXPECT_GT(Pixels(room, {148, 70, 481, 78}, [](vantis_test::Rgba c) { return c.r >= 60 && c.b >= c.r; }), 1000)
        << "the monitor's steel housing";
    EXPECT_EQ(LightPixels(room, course_row), GlyphInk("Concord Proving Ground"));
    EXPECT_EQ(LightPixels(room, level_row), GlyphInk(chosen)) << "the craft and the level";
    EXPECT_NEAR(LightPixels(room, level_label), GlyphInk(c.label, 8), 3);
    if (first_craft.empty()) {
      first_craft = craft;
    } else {
      EXPECT_NE(first_craft, craft) << "Craft > chose another craft";
    }
  }
  // The monitor's star field; a press on it skips to the craft's pages:
  // the first craft presented (the Teslin, cyan-striped) over the stars,
  // then its data page with its maker's emblem.
  {
    WindowImage room;
    if (!ReadAfter(0, &room)) return;
    EXPECT_GT(ColourPixels(room, monitor, vantis_test::kArtMetalRamp + 20), 30) << "the monitor's star field";
  }
  for (int i = 0; i < 4 && g_trainingPresentationFrame < 287; ++i) {
    Click(300, 200);
    vantis_test::MoveMouse(300, 320);
    for (int f = 0; f < 8; ++f) ASSERT_TRUE(vantis_test::HostFrame());
  }
  for (int i = 0; i < 300 && Train_Segment(g_trainingPresentationFrame, nullptr) != 3; ++i)
    ASSERT_TRUE(vantis_test::HostFrame());
  ASSERT_EQ(Train_Segment(g_trainingPresentationFrame, nullptr), 3) << "the presentation did not reach the craft";
  RunViewFrames(3);
  {
    WindowImage room;
    if (!ReadAfter(0, &room)) return;
    EXPECT_GT(ColourPixels(room, monitor, vantis_test::kArtCyanRamp + 13), 40) << "the presented craft's stripe";
    EXPECT_GT(ColourPixels(room, monitor, vantis_test::kArtMetalRamp + 26), 40) << "the presented craft's hull";
  }
  // The craft's data page, once it has opened. The segment is read first:
  // it sets the counter the page is read at.
  const auto page_open = [] {
    int32_t counter = 0;
    const int segment = Train_Segment(g_trainingPresentationFrame, &counter);
    const TrainPanel panel = Train_PanelAt(segment, counter);
    return panel.step == 2 && panel.counter > 25;
  };
  for (int i = 0; i < 400 && !page_open(); ++i) ASSERT_TRUE(vantis_test::HostFrame());
  ASSERT_TRUE(page_open()) << "the craft's data page is not open at presentation frame "
                           << g_trainingPresentationFrame << ", view time " << xview_Get_View_Time();
  {
    WindowImage room;
    if (!ReadAfter(0, &room)) return;
    EXPECT_GT(ColourPixels(room, {156, 78, 365, 225}, vantis_test::kArtCyanRamp + 13), 10)
        << "the craft, moved aside and smaller";
    EXPECT_GT(ColourPixels(room, {365, 78, 473, 150}, vantis_test::kArtCyanRamp + 4), 1500) << "the maker's emblem";
    EXPECT_GT(LightPixels(room, {365, 78, 473, 150}), 60) << "the maker's name on the emblem";
  }
  const vantis_test::SpotRect launch = {518, 132, 640, 480};
  for (bool over : {true, false}) {
    // The door steps one picture a frame of the room's, which runs at its
    // own pace: the window is read once it has opened or closed.
    vantis_test::MoveMouse(over ? 580 : 300, over ? 300 : 200);
    const VarnelActor* door = xactor_Find_Actor(VarnelResTypeOf("ANIM"), "rdoor");
    ASSERT_NE(door, nullptr);
    for (int i = 0; i < 200 && door->state != (over ? door->frame_count - 1 : 0); ++i)
      ASSERT_TRUE(vantis_test::HostFrame());
    const int32_t stepped = xview_Get_View_Time();  // and drawn in the room's next frame
    for (int i = 0; i < 60 && xview_Get_View_Time() < stepped + 2; ++i) ASSERT_TRUE(vantis_test::HostFrame());
    WindowImage room;
    if (!ReadAfter(0, &room)) return;
    if (over) {
      EXPECT_GT(Pixels(room, launch, LampAmber), 300) << "the launch door lights under the pointer";
      EXPECT_NEAR(LightPixels(room, {171, 392, 357, 404}), GlyphInk("Enter Maze", 8), 3) << "the door's name";
    } else {
      EXPECT_EQ(Pixels(room, launch, LampAmber), 0) << "the launch door goes dark";
    }
  }
  Click(50, 250);  // back to the concourse
  ASSERT_TRUE(RunUntilScene(43, 600)) << "the walk back did not begin";
  for (int i = 0; i < 10; ++i) vantis_test::HostFrame();
  vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(vantis_test::RunUntilScreen(mainmenu_end_View, 1500)) << "the concourse did not open again";

  // Through the historic-combat door: the departure's first film shows its
  // card and its own name, then the combat room and its briefing show
  // every plate with its name as the tool's font renderer drew it.
  const vantis_test::SpotRect& combat = vantis_test::kConcourseSpots[1].spot;
  Click(combat.left + 20, combat.bottom - 10);
  ASSERT_TRUE(RunUntilScene(50, 600)) << "the departure did not begin";
  for (int i = 0; i < 10; ++i) vantis_test::HostFrame();
  WindowImage film;
  bool skip = false;
  if (!vantis_test::ReadScreen(&film, &skip, 0)) return;
  ExpectFilmShown(film, "exit_f");
  // Enter skips the departure, as a player in a hurry does.
  vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(vantis_test::RunUntilScreen(combat_end_Combat_View, 900)) << "the combat room did not open";
  ExpectPlatesShown(vantis_test::kCombatRoomSpots, vantis_test::kCombatRoomSpotCount);
  // The monitor names the chosen craft and mission, then the mission's
  // title; Craft > and Mission > change both, and the labels under the
  // monitor follow.
  const vantis_test::SpotRect title_row = {156, 82, 475, 104}, mission_row = {156, 104, 475, 124};
  const vantis_test::SpotRect entry_label = {227, 396, 415, 415}, mission_label = {219, 447, 418, 465};
  struct Choice {
    int click_x, click_y;  // 0: the room as it opens
    const char* craft;
    int mission;
    const char* title;
  } choices[] = {{0, 0, "Craft 1", 1, "Patrol"},
                 {463, 400, "Craft 2", 1, "Patrol"},   // Craft >
                 {474, 460, "Craft 2", 2, "Escort"}};  // Mission >
  for (const Choice& c : choices) {
    const std::string title = std::string(c.craft) + " Mission " + std::to_string(c.mission);
    SCOPED_TRACE(title);
    if (c.click_x) Click(c.click_x, c.click_y, 15);
    vantis_test::MoveMouse(320, 330);  // the pointer off the monitor
    for (int i = 0; i < 300 && g_combatMonitorTime < 6; ++i) ASSERT_TRUE(vantis_test::HostFrame());
    WindowImage room;
    if (!ReadAfter(0, &room)) return;
    EXPECT_EQ(LightPixels(room, title_row), GlyphInk(title));
    EXPECT_EQ(LightPixels(room, mission_row), GlyphInk(c.title));
    // The labels' small letters, give or take a pixel of the font's fitting.
    EXPECT_NEAR(LightPixels(room, entry_label), GlyphInk(c.craft, 8), 3);
    EXPECT_NEAR(LightPixels(room, mission_label), GlyphInk("Mission " + std::to_string(c.mission) + "/3", 8), 3);
  }
  // The monitor's star field; presses on the monitor skip to the enemy
  // previews: the raider's fighter (a red stripe on its hull) over the stars.
  const vantis_test::SpotRect combat_monitor = {156, 78, 475, 280};
  {
    WindowImage room;
    if (!ReadAfter(0, &room)) return;
    EXPECT_GT(ColourPixels(room, combat_monitor, vantis_test::kArtMetalRamp + 20), 20) << "the monitor's star field";
    EXPECT_EQ(ColourPixels(room, combat_monitor, vantis_test::kArtRedRamp + 12), 0) << "a preview before its turn";
  }
  for (int i = 0; i < 4 && g_combatMonitorTime < 244; ++i) {
    Click(320, 250);
    vantis_test::MoveMouse(320, 330);
    for (int f = 0; f < 8; ++f) ASSERT_TRUE(vantis_test::HostFrame());
  }
  for (int i = 0; i < 300 && Combat_PreviewMode(0, g_combatMonitorTime) == COMBAT_PREVIEW_HIDDEN; ++i)
    ASSERT_TRUE(vantis_test::HostFrame());
  ASSERT_NE(Combat_PreviewMode(0, g_combatMonitorTime), COMBAT_PREVIEW_HIDDEN) << "the fighter's preview did not come";
  RunViewFrames(3);
  {
    WindowImage room;
    if (!ReadAfter(0, &room)) return;
    EXPECT_GT(ColourPixels(room, combat_monitor, vantis_test::kArtRedRamp + 12), 40) << "the fighter's preview";
    EXPECT_GT(ColourPixels(room, {338, 148, 475, 190}, vantis_test::kArtMetalRamp + 26), 30)
        << "the fighter's hull, right of its lines";
  }
  // The doors light under the pointer and name themselves under the monitor.
  ExpectRoomDoorLights(vantis_test::kCombatRoomSpots[0].spot, "cb_doorl", entry_label, "Return To Spaceport", 8, 320,
                       330);
  ExpectRoomDoorLights(vantis_test::kCombatRoomSpots[1].spot, "cb_doorr", entry_label, "Enter Combat Briefing", 8,
                       320, 330);
  if (HasFatalFailure()) return;
  Click(590, 300);
  ASSERT_TRUE(vantis_test::RunUntilScreen(BriefRoom_end_View, 600)) << "the briefing did not open";
  ExpectNarrationSpoken(tree_.Get("TALK/VELISKO/FLIGHT1.P01"));
  ExpectPlatesShown(vantis_test::kBriefingRoomSpots, vantis_test::kBriefingRoomSpotCount);
  // The briefing's map shows the mission's craft: the leader and the wing
  // in green, the raiders in red, each an icon of the installation's sets.
  WindowImage briefing;
  if (!ReadAfter(0, &briefing)) return;
  // The room names itself on its title plate, clear of its page (the
  // page covered the plate across the top).
  EXPECT_GT(Pixels(briefing, vantis_test::kBriefingTitle98, Amber98), 150) << "the room's title";
  const vantis_test::SpotRect page = {135, 22, 555, 352};
  EXPECT_GT(Pixels(briefing, page, MapGreen), 2 * 25) << "the leader and the wing";
  EXPECT_GT(Pixels(briefing, page, MapRed), 25) << "the raiders";
  EXPECT_GT(ColourPixels(briefing, page, vantis_test::kArtStar), 30) << "the map's star field";
  EXPECT_EQ(ColourPixels(briefing, page, vantis_test::kArtGreenRamp + 15), 0) << "a radar before a craft is chosen";
  // Stopped, the map takes a click on a craft: the readout box shows the
  // craft's radar picture (a green scope with the craft's symbol).
  HeldClick(325, 375);  // Stop
  {
    WindowImage stopped;
    if (!ReadAfter(2, &stopped)) return;
    // The middle of the first green icon (the leader's or the wing's).
    int first_x = -1, first_y = -1;
    for (int y = page.top; y < page.bottom && first_x < 0; ++y)
      for (int x = page.left; x < page.right && first_x < 0; ++x)
        if (MapGreen(stopped.At(x, y))) first_x = x, first_y = y;
    ASSERT_GE(first_x, 0) << "no craft on the map";
    long sx = 0, sy = 0, n = 0;
    for (int y = first_y; y < first_y + 12; ++y)
      for (int x = first_x - 8; x <= first_x + 8; ++x)
        if (MapGreen(stopped.At(x, y))) sx += x, sy += y, ++n;
    HeldClick((int)(sx / n), (int)(sy / n));
    RunViewFrames(3);  // the room draws the radar in a frame of its own pace
    WindowImage chosen;
    if (!ReadAfter(1, &chosen)) return;
    EXPECT_GT(ColourPixels(chosen, page, vantis_test::kArtGreenRamp + 15), 40) << "the chosen craft's radar";
  }
  // The doors light under the pointer and name themselves where the page
  // number stood.
  const vantis_test::SpotRect page_label = {268, 388, 386, 404};
  ExpectRoomDoorLights(vantis_test::kBriefingRoomSpots[0].spot, "bdoor_l", page_label, "Abort Mission", 12, 320, 300);
  ExpectRoomDoorLights(vantis_test::kBriefingRoomSpots[1].spot, "bdoor_r", page_label, "Enter Mission", 12, 320, 300);
  if (HasFatalFailure()) return;

  // The briefing's pilot log: its page buttons carry the shell's arrows (a
  // white arrow of 48 pixels on each), and the right one turns the page.
  Click(368, 425);
  ASSERT_TRUE(vantis_test::RunUntilScreen(PilotLog_end_View, 600)) << "the pilot log did not open";
  for (int i = 0; i < 10; ++i) vantis_test::HostFrame();
  WindowImage log;
  if (!vantis_test::ReadScreen(&log, &skip, 0)) return;
  ExpectReadable(log, {28, 14, 610, 58}, "the pilot log's header");
  for (const vantis_test::SpotRect& button : {vantis_test::SpotRect{192, 450, 212, 470}, {406, 450, 426, 470}})
    EXPECT_NEAR(LightPixels(log, button), 48, 6) << "the page button's arrow";
  HeldClick(416, 460);
  EXPECT_EQ(g_pilotLogPage, 1) << "the arrow did not turn the page";
  HeldClick(548, 460);
  ASSERT_TRUE(vantis_test::RunUntilScreen(BriefRoom_end_View, 600)) << "the briefing did not come back";
  // Its medal case: a new pilot's rank insignia (a steel plate with one
  // amber bar) at the insignia's hot spot, and no score medal beside it.
  Click(297, 425);
  ASSERT_TRUE(vantis_test::RunUntilScreen(Uniform_end_View, 600)) << "the medal case did not open";
  WindowImage medals;
  if (!vantis_test::ReadScreen(&medals, &skip, 10)) return;
  EXPECT_NEAR(ColourPixels(medals, {462, 105, 518, 145}, vantis_test::kArtAmberRamp + 14), 120, 10)
      << "the insignia's bar";
  EXPECT_GT(ColourPixels(medals, {462, 105, 518, 145}, vantis_test::kArtMetalRamp + 14), 1000) << "its plate";
  EXPECT_EQ(Pixels(medals, {20, 220, 52, 260}, Amber98), 0) << "a medal not won";
}

// The pilot card on registration, for the pilot just registered: the rank
// (printed in the dark steel of the log's and the debriefing's pages, rows
// 46 to 58 of the card) stands out from what lies behind it on the card.
void ExpectCardRankShown() {
  ASSERT_TRUE(vantis_test::RunUntilScreen(register_end_View, 900)) << "registration did not open";
  // The card shows the pilot while the pointer rests on it, after its
  // "accessing" blinks (16 of the screen's frames).
  vantis_test::MoveMouse(330, 300);
  const int32_t shown = xview_Get_View_Time() + 20;
  for (int i = 0; i < 900 && xview_Get_View_Time() < shown; ++i) ASSERT_TRUE(vantis_test::HostFrame());
  WindowImage card;
  bool skip = false;
  if (!vantis_test::ReadScreen(&card, &skip)) return;
  const vantis_test::Rgba ink = ArtRgb(23);
  int inked = 0;
  std::map<std::tuple<int, int, int>, int> behind;
  for (int y = 186 + 45; y < 186 + 59; ++y)
    for (int x = 284; x < 380; ++x) {
      const vantis_test::Rgba c = card.At(x, y);
      if (vantis_test::Near(c, ink, 6)) ++inked;
      else ++behind[{c.r, c.g, c.b}];
    }
  EXPECT_GT(inked, 40) << "the rank's letters";
  const auto most = std::max_element(behind.begin(), behind.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  ASSERT_NE(most, behind.end());
  const auto& [r, g, b] = most->first;
  EXPECT_GE(Contrast(ink, {(uint8_t)r, (uint8_t)g, (uint8_t)b, 255}), 3.0) << "the rank against the card";
}

// The tour desk's title field (the selected tour's name) as the window
// shows it, pixel for pixel.
std::vector<uint32_t> TourTitle(const WindowImage& image) {
  std::vector<uint32_t> pixels;
  for (int y = 452; y < 465; ++y)
    for (int x = 168; x < 282; ++x) {
      const vantis_test::Rgba c = image.At(x, y);
      pixels.push_back((uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b);
    }
  return pixels;
}

// The tour desk's title field shows tour `t`'s name readably: light on its
// dark field, each letter drawn whole. (In the shells' smallest font, which
// the desk prints the title in, the letters were five rows tall with broken
// strokes, nine pixels a letter.)
void ExpectTourTitleReadable(const WindowImage& image, int t) {
  const vantis_test::SpotRect field = {168, 452, 282, 465};
  const std::string name = vantis_test::kPlayableTours[t];
  SCOPED_TRACE(name);
  ExpectReadable(image, field, "the tour's name");
  const int letters = (int)std::count_if(name.begin(), name.end(), [](char c) { return c != ' '; });
  EXPECT_GE(ColourPixels(image, field, 18), 12 * letters) << "the name's letters are not whole";
  EXPECT_EQ(ColourPixels(image, field, 18), GlyphInk(name, 8)) << "not the tour's whole name";
}

// The desk's arrow button `b` (0 previous, 1 next) as the window shows it:
// a white arrow on steel, its plate lit amber while the left button is held
// on it, and steel again once it is let go. The desk reads the pointer and
// its button at its own pace, some frames behind: each picture is awaited
// for two seconds at most.
void ExpectArrowButtonPressed(int b) {
  const vantis_test::SpotRect r = vantis_test::kTourDeskSpots[2 + b].spot;
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  const int area = (r.right - r.left) * (r.bottom - r.top);
  SCOPED_TRACE(b ? "the next button" : "the previous button");
  // The lit pixels of the plate within 60 frames, once `lit` says so.
  auto await = [&](bool lit, int* amber) {
    WindowImage image;
    for (int i = 0; i < 12; ++i) {
      if (!ReadAfter(5, &image)) return false;
      *amber = Pixels(image, r, Amber98);
      if ((*amber > area / 2) == lit) break;
    }
    return true;
  };
  int amber = 0;
  vantis_test::MoveMouse(x, y);
  if (!await(false, &amber)) return;
  EXPECT_LT(amber, area / 20) << "lit before the press";
  vantis_test::PushLeftButton(x, y, true);
  if (!await(true, &amber)) return;
  EXPECT_GT(amber, area / 2) << "the pressed picture";
  vantis_test::PushLeftButton(x, y, false);
  if (!await(false, &amber)) return;
  EXPECT_LT(amber, area / 20) << "still lit after the press";
  // The pointer moves off the button, so that it does not cover the arrow.
  vantis_test::MoveMouse(x, r.top - 40);
  WindowImage again;
  if (!ReadAfter(10, &again)) return;
  EXPECT_GT(LightPixels(again, r), 20) << "the arrow";
}

// The crawl's first line as the window shows it, once its nearest rows are
// whole on the screen and no other line has come in below it: the columns
// its ink spans and the screen row of its middle (in the crawl's 320 x 200
// screen); 0 columns before that. Its ink is the crawl's warm white (the
// stars behind are cold white).
struct CrawlLine {
  double columns = 0;
  int row = 0;
};
CrawlLine FirstCrawlLine(const WindowImage& image) {
  const double sx = image.width / 320.0, sy = image.height / 200.0;
  int top = image.height, bottom = -1, left = image.width, right = -1;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const vantis_test::Rgba c = image.At(x, y);
      if (Luma(c) < kReadableContrast || c.r < c.b + 20) continue;
      top = std::min(top, y), bottom = std::max(bottom, y);
      left = std::min(left, x), right = std::max(right, x);
    }
  const double rows = (bottom - top + 1) / sy;
  if (bottom < 0 || bottom / sy >= 196 || rows < 8 || rows > 20) return {};
  return {(right - left + 1) / sx, (int)((top + bottom) / 2 / sy)};
}

// The columns of the crawl's screen the line `text` spans in the crawl's
// font (the installation's 16-row font, its letters a pixel apart) at
// screen row `row`: the crawl draws a row j of its 320-pixel bitmap 2j - 80
// pixels wide, centred.
double CrawlColumns(const std::string& text, int row) {
  const std::vector<vantis_test::ArtGlyph> glyphs = vantis_test::ArtGlyphs(16);
  int pen = 0, first = -1, last = -1;
  for (char c : text) {
    const vantis_test::ArtGlyph& g = glyphs.at((size_t)(c - 32));
    for (const std::string& r : g.rows)
      for (int x = 0; x < g.width; ++x)
        if (r[(size_t)x] == '#') {
          first = first < 0 ? pen + x : std::min(first, pen + x);
          last = std::max(last, pen + x);
        }
    pen += g.width + 1;
  }
  return (last - first + 1) * (2.0 * row - 80) / 320.0;
}

// The 1998 in-flight screen's map view over a flight: its title between the
// arrows, the grid over the star field, the craft's icons round the
// player's at the middle (the map is centred on the player; the craft fly
// close together), the opponents' red and the wingmen's green, and the
// selected craft's radar picture in the details panel.
void ExpectInflightMapShown() {
  vantis_test::MoveMouse(600, 40);  // the screen puts the pointer on the player
  WindowImage map;
  bool skip = false;
  if (!vantis_test::ReadScreen(&map, &skip, 10)) return;
  const vantis_test::SpotRect viewport = {25, 71, 446, 398};
  EXPECT_GT(LightPixels(map, {120, 10, 380, 30}), 40) << "the view's title";
  EXPECT_GT(ColourPixels(map, viewport, 62), 2000) << "the grid's major lines";
  EXPECT_GT(ColourPixels(map, viewport, vantis_test::kArtStar), 60) << "the star field";
  EXPECT_GT(Pixels(map, {215, 214, 256, 255}, Saturated), 40) << "the icons at the player's place";
  EXPECT_GT(ColourPixels(map, viewport, vantis_test::kArtRedRamp + 13), 10) << "the opponents' icons";
  // The wingmen fly beside the player, whose icon is drawn over theirs: how
  // much of theirs shows depends on where the flight has reached when the
  // map opens (seen: 9 pixels), so any of it counts.
  EXPECT_GT(ColourPixels(map, viewport, vantis_test::kArtGreenRamp + 13), 0) << "the wingmen's icons";
  EXPECT_GT(ColourPixels(map, {491, 95, 628, 210}, vantis_test::kArtGreenRamp + 15), 40) << "the radar picture";
  // The details of the selected craft (the player's) read: its name over
  // the radar's glass, its distance and status under it; below the box the
  // side panel shows the screen's picture (the whole panel was the details'
  // light fill, under their light text).
  ExpectReadable(map, {493, 97, 625, 111}, "the craft's name");
  ExpectReadable(map, {493, 192, 625, 202}, "the craft's distance and status", 10);
  // (Above the panel's buttons and below them: their borders are lit in 18.)
  EXPECT_LT(ColourPixels(map, {491, 215, 628, 262}, 18) + ColourPixels(map, {491, 380, 628, 440}, 18), 50)
      << "the details' fill below their box";
  // The map's press-and-hold buttons under the details name themselves.
  ExpectReadable(map, {532, 265, 596, 285}, "the map's Up button", 10);
  ExpectReadable(map, {532, 352, 596, 372}, "the map's Zoom button", 10);
}

// The 1998 debriefing after a flight: the statistics page on its panel (the
// header band and its lines), and the left door, which lights amber under
// the pointer and names itself where the page number stood, and goes dark
// when the pointer leaves.
void ExpectDebriefingShown() {
  WindowImage page;
  bool skip = false;
  if (!vantis_test::ReadScreen(&page, &skip, 10)) return;
  EXPECT_GT(ColourPixels(page, {216, 110, 636, 348}, 23), 50000) << "the statistics page";
  EXPECT_GT(ColourPixels(page, {216, 68, 636, 110}, 27), 8000) << "the page's header band";
  EXPECT_GT(ColourPixels(page, {216, 68, 636, 110}, 14), 150) << "the header's lines";
  const vantis_test::SpotRect door = vantis_test::kDebriefingSpots[0].spot;
  const int rim = 2 * ((door.right - door.left) + (door.bottom - door.top));
  EXPECT_LT(Pixels(page, door, Amber98), rim / 10) << "the door is lit before the pointer comes";
  vantis_test::MoveMouse((door.left + door.right) / 2, (door.top + door.bottom) / 2);
  WindowImage open;
  if (!vantis_test::ReadScreen(&open, &skip, 60)) return;
  EXPECT_GT(Pixels(open, door, Amber98), rim / 2) << "the door's rim is not lit";
  EXPECT_GT(LightPixels(open, {381, 381, 482, 394}), 30) << "the door's name";
  vantis_test::MoveMouse(300, 40);
  WindowImage shut;
  if (!vantis_test::ReadScreen(&shut, &skip, 60)) return;
  EXPECT_LT(Pixels(shut, door, Amber98), rim / 10) << "the door's rim stays lit";
}

// A key as a pilot taps it: down for a frame, up for a frame.
void TapKey(SDL_Scancode key) {
  for (bool down : {true, false}) {
    vantis_test::PushKeyEvent(key, down);
    vantis_test::HostFrame();
  }
}


// The lit pixels of a 1998 radar scope (`scope`, a square round its face)
// that may be blips: pixels of the face (its commonest colour) off its grid
// lines (which stop short of the middle) and above its name that show
// another colour, but the white of the
// target's bracket (drawn whatever lies under it).
int ScopeBlipPixels(const WindowImage& cockpit, const vantis_test::SpotRect& scope) {
  const int cx = (scope.left + scope.right) / 2, cy = (scope.top + scope.bottom) / 2;
  const int r = (scope.right - scope.left) / 2 - 8;
  auto inside = [&](int x, int y) {
    const bool grid = (x == cx && std::abs(y - cy) > 8) || (y == cy && std::abs(x - cx) > 8);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r && !grid && y < scope.bottom - 16;
  };
  auto key = [](vantis_test::Rgba c) { return (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b; };
  std::map<uint32_t, int> counts;
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x)
      if (inside(x, y)) ++counts[key(cockpit.At(x, y))];
  const uint32_t face =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
          ->first;
  int lit = 0;
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x) {
      const vantis_test::Rgba c = cockpit.At(x, y);
      lit += inside(x, y) && key(c) != face && std::min({c.r, c.g, c.b}) < 245;
    }
  return lit;
}

// The 1998 cockpit as a pilot meets the raiders: with craft ahead and
// behind, each radar scope shows blips on its face (they were computed and
// never drawn: a blip is drawn only over the scopes' own background colour,
// and the faces were painted in another); the target key (T) picks a craft,
// and the target display writes its name, distance and status readably on
// its box, the box inside the display's frame (it was a near-white box
// larger than the frame, spilling over the lamps under it).
void ExpectCockpitInstrumentsShown() {
  for (int i = 0; i < 600 && (g_radarFrontBlipCount == 0 || g_radarRearBlipCount == 0); ++i)
    ASSERT_TRUE(vantis_test::HostFrame());
  ASSERT_GT(g_radarFrontBlipCount, 0) << "no craft ahead";
  ASSERT_GT(g_radarRearBlipCount, 0) << "no craft behind";
  // The craft move over the scopes: they are read until each has shown a
  // blip, for two seconds at most.
  int lit[2] = {0, 0};
  for (int attempt = 0; attempt < 40 && (lit[0] < 2 || lit[1] < 2); ++attempt) {
    WindowImage cockpit;
    if (!ReadAfter(3, &cockpit)) return;
    for (int s = 0; s < 2; ++s) lit[s] = std::max(lit[s], ScopeBlipPixels(cockpit, vantis_test::kCockpitScopes98[s]));
  }
  EXPECT_GT(lit[0], 1) << "the fore scope shows no blip";
  EXPECT_GT(lit[1], 1) << "the aft scope shows no blip";
  for (int press = 0; press < 16 && g_playerFlightState.target >= FLIGHTOBJ_CRAFT; ++press) TapKey(SDL_SCANCODE_T);
  ASSERT_LT(g_playerFlightState.target, FLIGHTOBJ_CRAFT) << "the target key picked no craft";
  WindowImage display;
  if (!ReadAfter(6, &display)) return;
  const vantis_test::SpotRect face = vantis_test::kCockpitTargetDisplay98;
  ExpectReadable(display, {face.left, face.top, face.right, face.top + 11}, "the target's name");
  ExpectReadable(display, {face.left, face.top + 91, face.right, face.top + 103}, "the target's distance and status");
  // The box: the commonest colour of the face, filling most of it and
  // found nowhere else on the panel (but in the recording field, cleared
  // in the same colour).
  std::map<uint32_t, int> counts;
  for (int y = face.top; y < face.bottom; ++y)
    for (int x = face.left; x < face.right; ++x) {
      const vantis_test::Rgba c = display.At(x, y);
      ++counts[(uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b];
    }
  const auto box = std::max_element(counts.begin(), counts.end(),
                                    [](const auto& a, const auto& b) { return a.second < b.second; });
  EXPECT_GT(box->second, (face.right - face.left) * (face.bottom - face.top) * 6 / 10) << "the box fills its face";
  int outside = 0;
  for (int y = 300; y < 455; ++y)
    for (int x = 0; x < 640; ++x) {
      const bool framed = x >= face.left - 2 && x < face.right + 2 && y >= face.top - 2 && y < face.bottom + 2;
      const bool recording = x >= 460 && x < 500 && y < 312;
      const vantis_test::Rgba c = display.At(x, y);
      outside += !framed && !recording && ((uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b) == box->first;
    }
  EXPECT_EQ(outside, 0) << "the target display's box spills over its frame";
}

// The recorder's view of the flight (C starts and stops the camera, V shows
// what it took): the replay panel names its keys on its plates, where the screen
// draws their buttons (it was a grey slab with no button and no key), and
// its save (S) asks for the film's name whole: "Enter file name:" left of
// the name being typed (the name covered the prompt from its twelfth
// letter). E gives the flight back.
void ExpectRecorderViewExplained() {
  TapKey(SDL_SCANCODE_C);
  ASSERT_EQ(g_ReplayRecording, 1) << "the camera did not start";
  for (int i = 0; i < 90; ++i) ASSERT_TRUE(vantis_test::HostFrame());
  TapKey(SDL_SCANCODE_C);
  ASSERT_EQ(g_ReplayRecording, 0) << "the camera did not stop";
  for (int i = 0; i < 3 && !KsReplayScreen_Open(); ++i) TapKey(SDL_SCANCODE_V);
  for (int i = 0; i < 30 && !KsReplayScreen_Open(); ++i) ASSERT_TRUE(vantis_test::HostFrame());
  ASSERT_TRUE(KsReplayScreen_Open()) << "the recorder's view did not open";
  WindowImage panel;
  if (!ReadAfter(10, &panel)) return;
  for (const vantis_test::ReplayKeyPlate& key : vantis_test::kReplayCameraKeys98) {
    const int ink = vantis_test::ReplayKeyInk(false, key);
    ASSERT_GT(ink, 20) << key.name;
    EXPECT_NEAR(LightPixels(panel, key.plate), ink, ink / 10 + 2) << "the key's plate: " << key.name;
  }
  // The prompt's letters in the message band (its shadow is black); the
  // name typed after it in green.
  auto prompt_ink = [](vantis_test::Rgba c) { return Luma(c) >= 120; };
  auto name_ink = [](vantis_test::Rgba c) { return c.g >= c.r + 40 && c.g >= 200; };
  for (int i = 0; i < 3 && !KsReplayInput_IsSavePending(); ++i) TapKey(SDL_SCANCODE_S);
  ASSERT_TRUE(KsReplayInput_IsSavePending()) << "S did not ask for the film's name";
  for (SDL_Scancode letter : {SDL_SCANCODE_D, SDL_SCANCODE_E, SDL_SCANCODE_M, SDL_SCANCODE_O}) TapKey(letter);
  WindowImage asked;
  if (!ReadAfter(4, &asked)) return;
  const int prompt = GlyphInk("Enter file name:", 12);
  EXPECT_NEAR(Pixels(asked, {0, 456, 126, 480}, prompt_ink), prompt, prompt / 10) << "the prompt is not whole";
  EXPECT_NEAR(Pixels(asked, {126, 456, 640, 480}, name_ink), GlyphInk("DEMO", 12), 6) << "the typed name";
  TapKey(SDL_SCANCODE_RETURN);
  for (int i = 0; i < 30 && KsReplayInput_IsSavePending(); ++i) ASSERT_TRUE(vantis_test::HostFrame());
  ASSERT_FALSE(KsReplayInput_IsSavePending()) << "the film was not saved";
  for (int i = 0; i < 3 && KsReplayScreen_Open(); ++i) TapKey(SDL_SCANCODE_E);
  ASSERT_FALSE(KsReplayScreen_Open()) << "E did not leave the recorder's view";
}

// The tour desk, as a player who looks past the first tour uses it: the
// desk shows the first tour's name and description, the arrow button moves
// to the second tour and its name, the desk's right-hand side enters it,
// Enter skips its opening crawl, and the briefing's launch door starts the
// tour's first operation with the mission the installation holds (a tour
// without its mission list launched a nameless mission, and the flight
// refused it with a box). On the way the new pilot's card shows the rank;
// in the flight M opens the in-flight screen's map, and H leads home to
// the debriefing.
TEST_F(PlayableScreens, TheSecondToursFirstOperationFliesFromItsBriefingToTheDebriefing) {
  RegisterPilotAtTheConcourse("t");
  if (HasFatalFailure()) return;
  Click(600, 366);
  ExpectCardRankShown();
  if (HasFatalFailure()) return;
  Click(85, 260);
  ASSERT_TRUE(vantis_test::RunUntilScreen(mainmenu_end_View, 900)) << "the concourse did not come back";
  // From the concourse's return on, the walk runs on a fixed clock, every
  // frame presented and none waited for: the rooms at the display's 60
  // frames a second, as the concourse's walk does, the flight at 30 (below).
  // The stretches that wait for a speech stay on the program's clock:
  // registration's acceptance (its door to the concourse, above) and the
  // desk's send-off, from the click that enters the tour to the scene that
  // follows it. Those end on the sound device's wall clock, and fast frames
  // would spin through their bounds first.
  vantis_test::g_hostFrameStepUs = 16667;
  Click(496, 191);
  ASSERT_TRUE(vantis_test::RunUntilScreen(tourdesk_end_View, 900)) << "the tour desk did not open";
  EXPECT_EQ(g_tourDeskTourCount, 3) << "the installation's three tours";
  // The desk puts the pointer on its text once its view has begun, and
  // reads the pointer and its button at its own pace, some frames behind:
  // the press on the lower arrow button (the next tour) is held as a
  // player's is.
  for (int i = 0; i < 300 && xview_Get_View_Time() <= 2; ++i) ASSERT_TRUE(vantis_test::HostFrame());
  // The first tour's name in the title field under the desk and its
  // description above it, each in its own colour (the desk's picture,
  // drawn again every frame under another name than the desk keeps, hid
  // both).
  WindowImage first;
  bool skip = false;
  if (!vantis_test::ReadScreen(&first, &skip)) return;
  EXPECT_GT(ColourPixels(first, {60, 340, 370, 410}, 17), 150) << "the tour's description";
  // Its lines stay in the desk's text box (a fourth line fell below it).
  EXPECT_EQ(ColourPixels(first, {60, 410, 370, 430}, 17), 0) << "a line of the description below its box";
  ExpectTourTitleReadable(first, 0);
  // The arrows show their pressed pictures while held; the next one moves
  // to the second tour and the previous one back.
  ExpectArrowButtonPressed(1);
  ASSERT_EQ(g_tourDeskSelection, 1);
  ExpectArrowButtonPressed(0);
  ASSERT_EQ(g_tourDeskSelection, 0);
  HeldClick(314, 460);
  ASSERT_EQ(g_tourDeskSelection, 1);
  WindowImage second;
  if (!vantis_test::ReadScreen(&second, &skip)) return;
  ExpectTourTitleReadable(second, 1);
  EXPECT_NE(TourTitle(second), TourTitle(first)) << "the arrow left the first tour's name";
  vantis_test::g_hostFrameStepUs = 0;
  Click(560, 240);
  ASSERT_TRUE(RunUntilScene(8, 900)) << "the tour's opening did not begin";
  vantis_test::g_hostFrameStepUs = 16667;
  // The tour's crawl (the opening's title crawls the same way, in the same
  // colours, but only after half a minute of the program's start): its
  // first rows rise from below within a few seconds, and the nearest, low
  // on the screen, stand out from the black sky (they took the sky's own
  // dark blue from the shared palette).
  // The crawl opens on the chosen tour's title: the first line, once its
  // nearest rows are on the screen, spans the columns "THE SECOND TOUR"
  // spans there (the crawl read "THE FIRST TOUR", a seventh narrower).
  int crawl = 0;
  CrawlLine title;
  for (int i = 0; i < 300 && (crawl <= 1200 || !title.columns); ++i) {
    ASSERT_TRUE(vantis_test::HostFrame());
    if (i % 10 && (title.columns || i < 10 || i > 60)) continue;
    WindowImage image;
    bool skip = false;
    if (!vantis_test::ReadScreen(&image, &skip, 0)) return;
    ASSERT_EQ(image.width, 640);
    int bright = 0;
    for (int y = 420; y < 480; ++y)
      for (int x = 0; x < 640; ++x) bright += Luma(image.At(x, y)) >= kReadableContrast;
    crawl = std::max(crawl, bright);
    if (!title.columns) title = FirstCrawlLine(image);
  }
  EXPECT_GT(crawl, 1200) << "the crawl's nearest rows hardly stand out from the sky";
  ASSERT_GT(title.columns, 0) << "the crawl's first line never stood whole on the screen";
  const double chosen = CrawlColumns(vantis_test::kTourCrawlTitles[1], title.row);
  const double other = CrawlColumns(vantis_test::kTourCrawlTitles[0], title.row);
  EXPECT_NEAR(title.columns, chosen, 0.06 * chosen) << "the crawl's title is not the second tour's ("
                                                     << other << " columns are the first's)";
  vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(RunUntilScene(112, 900)) << "the tour's briefing did not open";
  ASSERT_TRUE(vantis_test::RunUntilScreen(BriefRoom_end_View, 600)) << "the tour's briefing did not show";
  // Its launch door lights under the pointer and names itself where the
  // page number stood.
  ExpectRoomDoorLights(vantis_test::kBriefingRoomSpots[1].spot, "bdoor_r", {268, 388, 386, 404}, "Enter Mission", 12,
                       320, 300);
  if (HasFatalFailure()) return;
  // From the launch door to the debriefing, 30 frames a second (the flight
  // tests' step), as a machine that draws the flight at 30 runs it: the
  // flight counts its clock in ticks, so each frame sees twice the ticks of
  // a 60 Hz one, and the jump home takes half the frames.
  vantis_test::g_hostFrameStepUs = 33333;
  Click(590, 220);
  for (int i = 0; i < 1200 && !KsFlightSim_IsActive() && boxes_.boxes().empty(); ++i)
    ASSERT_TRUE(vantis_test::HostFrame());
  for (const auto& box : boxes_.boxes()) ADD_FAILURE() << "a box: " << box.text;
  EXPECT_STREQ(g_shellMissionName, vantis_test::kFlightMissionBase);
  ASSERT_TRUE(KsFlightSim_IsActive()) << "the flight did not begin (scene " << shellext_Get_Cur_Scene() << ")";

  // In flight, M opens the in-flight screen on its map; its Exit gives the
  // flight back, and H jumps home to the tour's debriefing.
  auto until_control = [] {
    for (int i = 0; i < 900 && !KsFlightSim_IsPlayerControl(); ++i)
      if (!vantis_test::HostFrame()) return false;
    return KsFlightSim_IsPlayerControl() != 0;
  };
  ASSERT_TRUE(until_control()) << "the flight never reached the player";
  ExpectCockpitInstrumentsShown();
  if (HasFatalFailure()) return;
  ExpectRecorderViewExplained();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(until_control()) << "the flight did not come back from the recorder's view";
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(vantis_test::HostFrame());
  vantis_test::PressKey(SDLK_M, SDL_SCANCODE_M);
  ASSERT_TRUE(vantis_test::RunUntilScreen(InflightUI_UpdateView, 600)) << "the in-flight screen did not open";
  ExpectInflightMapShown();
  Click(565, 460);
  ASSERT_TRUE(until_control()) << "the flight did not come back";
  // The resumed flight reads no key in its first frames back.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(vantis_test::HostFrame());
  vantis_test::PressKey(SDLK_H, SDL_SCANCODE_H);
  // The flight's end asks whether to view the film the camera took: N
  // declines.
  for (int i = 0; i < 900 && KsFlightSim_IsActive(); ++i) {
    ASSERT_TRUE(vantis_test::HostFrame());
    if (i % 30 == 29 && !KsFlightSim_IsPlayerControl()) TapKey(SDL_SCANCODE_N);
  }
  // Enter skips the homecoming film (the pointer rests where the
  // debriefing has no control, should the key come late).
  ASSERT_TRUE(RunUntilScene(251, 300)) << "the homecoming did not begin (scene " << shellext_Get_Cur_Scene() << ")";
  for (int i = 0; i < 10; ++i) vantis_test::HostFrame();
  vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(vantis_test::RunUntilScreen(debrief_end_View, 1500))
      << "the debriefing did not follow (scene " << shellext_Get_Cur_Scene() << ")";
  EXPECT_EQ(shellext_Get_Cur_Scene(), 117);
  ExpectDebriefingShown();
  for (const auto& box : boxes_.boxes()) ADD_FAILURE() << "a box: " << box.text;
}

// The names of the `type` resources of a VRF library (each entry: its type,
// its name in eight bytes, its size and its bytes, after the header and
// the map); empty names are left out, and so are entries past a damaged one.
std::set<std::string> VrfNames(const std::string& library, const char* type) {
  auto u32 = [&library](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | (uint8_t)library[at + (size_t)i];
    return v;
  };
  std::set<std::string> names;
  if (library.size() < 16) return names;
  for (size_t at = 16 + u32(12); at + 16 <= library.size();) {
    const uint32_t size = u32(at + 12);
    if (at + 16 + size > library.size()) break;
    if (library.compare(at, 4, type) == 0 && size > 0)
      names.insert(std::string(library.data() + at + 4, strnlen(library.data() + at + 4, 8)));
    at += 16 + size;
  }
  return names;
}

// The films the DOS front end's scenes name, by library: the film modules'
// own tables where they keep them (a film the expansion craft's library
// holds is read from there), the rest as the scenes ask for them.
std::map<std::string, std::set<std::string>> DosFrontEndFilms() {
  std::map<std::string, std::set<std::string>> films;
  auto add = [&films](const char* library, int dorvan, std::initializer_list<const char*> names) {
    for (const char* name : names)
      if (name && *name) films[dorvan ? "dorvan.vrf" : library].insert(name);
  };
  for (const Dos94HangarFilm& row : g_dos94HangarFilms) add("hanger2.vrf", row.dorvan, {row.slow, row.full});
  for (const Dos94Hangar3Film& row : g_dos94Hangar3Films) add("hanger3.vrf", row.dorvan, {row.slow, row.full});
  for (const Dos94TransitScene& row : g_dos94TransitDepartures) add("totrain.vrf", row.dorvan, {row.back_film, row.film});
  for (const Dos94TransitScene& row : g_dos94TransitFacilityFlights)
    add("totrain.vrf", row.dorvan, {row.back_film, row.film});
  for (const Dos94BattleFilm& row : g_dos94BattleFilms) add(row.library, row.dorvan, {row.film});
  for (int scene = 250; scene < 310; ++scene) {
    int dorvan = 0;
    if (const char* base = Dos94_Landing_BaseName(scene, &dorvan))
      for (const char* speed : {"_s", "_f"}) films[dorvan ? "dorvan.vrf" : "land.vrf"].insert(std::string(base) + speed);
  }
  const struct {
    const char* library;
    std::vector<const char*> films;
  } kNamedByScenes[] = {
      {"hanger1.vrf", {"hang1_f"}},
      {"logo.vrf", {"logo_s", "logo_f"}},
      {"intro.vrf", {"intro1_s", "intro1_f", "intro2_s", "intro2_f"}},
      {"klogo.vrf", {"klogo_f"}},
      {"credits.vrf", {"crdts_s"}},
      {"bridge1.vrf", {"brdg1_s", "brdg1_f"}},
      {"bridge2.vrf", {"brdg2_s", "brdg2_f"}},
      {"torture.vrf", {"trfilm_s", "trfilm_f"}},
      {"fleets.vrf", {"totour_s", "totour_f", "con_s", "con_f", "hegf_s", "hegf_f", "plans3_s", "plans3_f"}},
      {"awards.vrf",
       {"award1_s", "award1_f", "award2_s", "award2_f", "award3_s", "award3_f", "medal1_f", "medal2_s", "medal2_f",
        "medal3_s", "medal3_f"}},
      {"gov2.vrf", {"gov2_f", "gov3_s", "gov3_f", "gov4_f", "gov5_f", "gov6_f"}},
      {"rescue.vrf", {"rescr_s", "rescr_f", "resci_s", "resci_f"}},
      {"medical.vrf", {"medic_f"}},
      {"funeral.vrf", {"fun1_f", "fun2_s", "fun2_f"}},
      {"ghbay.vrf", {"ghbay_f"}},
      // The rooms' own films.
      {"blueprnt.vrf", {"blueprnt"}},
      {"train.vrf", {"train"}},
      {"filmview.vrf", {"filmview", "filmload"}},
      {"uniform.vrf", {"uniform"}},
      {"box.vrf", {"medals"}},
  };
  for (const auto& entry : kNamedByScenes) films[entry.library].insert(entry.films.begin(), entry.films.end());
  return films;
}

// A spoken line of the installation: a voice file that ends (one block of
// sound, no repeated section) within two seconds.
void ExpectVoice(const std::string& voc) {
  ASSERT_GT(voc.size(), 26u + 1000);
  EXPECT_EQ(voc.compare(0, 19, "Creative Voice File"), 0);
  EXPECT_EQ(voc.back(), 0) << "the terminator";
  EXPECT_EQ((uint8_t)voc[26], 1) << "one block of sound data";
  EXPECT_LT(voc.size(), 26u + 2 * 11111);
}

// Each of `lines` is a voice of the speech library `library`.
void ExpectSpeechLines(const std::vector<vantis_test::VrfEntry>& library, const std::vector<std::string>& lines) {
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    auto voice = std::find_if(library.begin(), library.end(),
                              [&](const vantis_test::VrfEntry& e) { return e.type == "VOIC" && e.name == line; });
    ASSERT_NE(voice, library.end());
    ExpectVoice(voice->data);
  }
}

// The flight's blast archive (`entries` long) carries a radio voice in each
// of its entries from the first voice to its 72nd.
void ExpectRadioVoices(const std::vector<vantis_test::VrfEntry>& blast, size_t entries) {
  ASSERT_EQ(blast.size(), entries);
  for (int entry = vantis_test::kFirstRadioVoiceEntry; entry < 72; ++entry) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(blast[(size_t)entry].type, "VOIC");
    ExpectVoice(blast[(size_t)entry].data);
  }
}

// Every briefing in `missions` has its first page's narration spoken by
// both officers (the historic missions' and the tours'), each within the
// 65,520 bytes the briefing room reads of it.
void ExpectNarrations(const vantis_test::FileTree& tree, const std::string& missions) {
  int briefings = 0;
  for (const auto& [path, bytes] : tree.files()) {
    if (path.compare(0, missions.size(), missions) != 0 || path.size() < 4 ||
        path.compare(path.size() - 4, 4, ".BRF") != 0)
      continue;
    const std::string name = path.substr(missions.size(), path.size() - missions.size() - 4);
    ++briefings;
    for (const char* officer : {"VELISKO", "ORUUN"}) {
      const std::string narration = std::string("TALK/") + officer + "/" + name + ".P01";
      SCOPED_TRACE(narration);
      ASSERT_TRUE(tree.Has(narration));
      ExpectVoice(tree.Get(narration));
      EXPECT_LE(tree.Get(narration).size(), 65520u);
    }
  }
  EXPECT_GT(briefings, 0);
}

// Every film a DOS scene names is in the installation the tool writes, so
// that no scene goes straight on for want of its film; and the films the
// tool writes are ones the scenes name. So is every spoken line: the
// shell's speech library by the program's own names, the governor film's
// lines, the briefings' narration and the flight's radio voices (the DOS
// archive's 72 entries: a DOS flight takes its engine loops from the 1998
// installation). It stays small.
TEST(PlayableDosFilms, TheInstallationHoldsEveryFilmTheFrontEndNames) {
  vantis_test::FileTree tree = vantis_test::Ks94GameInstallation(vantis_test::FlightBattleMission());
  std::string error;
  ASSERT_TRUE(vantis_test::MakePlayable(1994, &tree, &error)) << error;
  const auto films = DosFrontEndFilms();
  ASSERT_GT(films.size(), 20u);
  for (const auto& [library, names] : films) {
    SCOPED_TRACE(library);
    std::string path = "RESOURCE/" + library;
    std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return (char)std::toupper(c); });
    ASSERT_TRUE(tree.Has(path)) << "the library is missing";
    const std::set<std::string> held = VrfNames(tree.Get(path), "FILM");
    for (const std::string& name : names) EXPECT_EQ(held.count(name), 1u) << name;
  }
  for (size_t i = 0; i < vantis_test::kDosFilmLibraryCount; ++i) {
    const vantis_test::DosFilmLibrary& entry = vantis_test::kDosFilmLibraries[i];
    std::string library = entry.library;
    std::transform(library.begin(), library.end(), library.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    for (const char* name : entry.films) {
      if (!name) continue;
      EXPECT_EQ(films.count(library) ? films.at(library).count(name) : 0u, 1u) << library << " " << name;
    }
  }
  ExpectSpeechLines(vantis_test::VrfEntries(tree.Get("RESOURCE/SPEECH.VRF")),
                    std::vector<std::string>(std::begin(g_shellSpeechResourceNames), std::end(g_shellSpeechResourceNames)));
  ExpectSpeechLines(vantis_test::VrfEntries(tree.Get("RESOURCE/GV2SPCH.VRF")),
                    {"pelmur0", "pelmur1", "pelmur2", "malvek1", "malvek2"});
  ExpectNarrations(tree, "MISSION/");
  ExpectRadioVoices(vantis_test::VrfEntries(tree.Get("RESOURCE/BLAST.VRF")), 72);
  // Small: a megabyte and a half at most, all told.
  EXPECT_LT(vantis_test::TreeBytes(tree), 3u << 19);
}

// One frame of a thirtieth of a second; the loudest sample of its mix, which
// the test renders in place of a device.
int MixFrame() {
  EXPECT_EQ(KsApplication_RunFrameAt(33333), 1);
  const OstrelAudioStream stream = KsAudioOutput_Stream();
  if (stream) {
    // A bound for the output thread on a loaded machine, not a measure of it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Ostrel_AudioStreamQueuedFrames(stream) < 1600 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::vector<int16_t> mix(2 * 1600);
  if (Ostrel_AudioRender(mix.data(), 1600) != 1) return -1;
  int loudest = 0;
  for (int16_t sample : mix) loudest = std::max(loudest, std::abs((int)sample));
  return loudest;
}

// Runs mixed frames until `screen` runs (at most `frames`).
bool MixUntilScreen(VarnelViewUpdateFunction screen, int frames) {
  for (int i = 0; i < frames && xview_Get_View_Update_Function() != screen; ++i)
    if (MixFrame() < 0) return false;
  return xview_Get_View_Update_Function() == screen;
}

// The song `name` is loaded and heard over three seconds of mix; with the
// music system playing, it is the song that plays. (The 1998 edition's own
// arrangement is its recorded music: the song's record, read from the 1998
// music library, then only carries the hand-over, and the recording is heard.)
// `each_frame`, when given, runs after every mixed frame.
void ExpectSongHeard(const char* name, bool music_system = true, const std::function<void()>& each_frame = {}) {
  SCOPED_TRACE(name);
  int loudest = 0;
  for (int frame = 0; frame < 90; ++frame) {
    loudest = std::max(loudest, MixFrame());
    if (each_frame) each_frame();
  }
  VarnelSound* song = xsound_Find_Gmid(name);
  ASSERT_NE(song, nullptr) << "the screen loaded no song";
  EXPECT_GT(song->size, 0u);
  if (music_system) {
    EXPECT_GT(soundext_Count_Resource_Instances(song), 0) << "the song is not playing";
  }
  EXPECT_GT(loudest, 300) << "nothing is heard";
}

// The 1998 edition over its playable installation, the mix rendered by the
// test: with its own arrangement, and with the music system's (which reads
// the songs of the 1994 installation beside it).
class PlayableMusic98 : public vantis_test::WindowGameHost {
 protected:
  OstrelInitDesc Desc() override { return vantis_test::TestInitDesc(640, 480); }
  void SetUp() override {
    WindowGameHost::SetUp();
    if (HasFatalFailure()) return;
    Ostrel_AudioShutdown();
    ASSERT_EQ(Ostrel_AudioInitWithoutDevice(), 1);
    KsPort_SetSkipIntro(1);
    ks98_ = vantis_test::Ks98FlightInstallation();
    ks94_ = vantis_test::Ks94GameInstallation(vantis_test::FlightBattleMission());
    std::string error;
    ASSERT_TRUE(vantis_test::MakePlayable(1998, &ks98_, &error)) << error;
    ASSERT_TRUE(vantis_test::MakePlayable(1994, &ks94_, &error)) << error;
    ks98_extra_ = &ks98_;
    ks94_tree_ = &ks94_;
  }
  void TearDown() override {
    vantis_test::StopLinkedGame();
    KsPort_SetSkipIntro(0);
    GameHost::TearDown();
  }
  // Registration plays its song ("security"); on to the concourse, its
  // march ("halmarch") takes over. The hand-over frees registration's song
  // while the framework walks its sounds.
  void RegisterAndEnterTheConcourse(bool music_system) {
    RunSetup(music_system ? "version: 1\nmusic:\n  arrangement: \"gmid\"\n" : "", music_system);
    if (HasFatalFailure()) return;
    vantis_test::StartLinkedGame();
    ASSERT_TRUE(MixUntilScreen(register_end_View, 900)) << "registration did not open";
    ExpectSongHeard("security", music_system);
    vantis_test::TypeText("n");
    for (int i = 0; i < 10; ++i) MixFrame();
    vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    ASSERT_TRUE(MixUntilScreen(mainmenu_end_View, 900)) << "the concourse did not open";
    // Now and then a voice speaks in the concourse: one of its three
    // lines, from the installation's speech library. The first waits 16 to
    // 47 of the view's ticks (nearly six seconds at its slowest) and may
    // well end while the march is listened for, so the speech is watched
    // from the moment the concourse opens; the next waits 64 to 127 ticks.
    // The view steps its ticks within the framework's frame budget, which
    // follows the clock: frames that come faster than that step fewer
    // ticks, so the wait is fifteen seconds of the clock as well as 450
    // frames.
    bool spoken = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    auto listen = [&spoken] {
      for (int line : {5, 6, 29}) {
        VarnelSound* speech = xsound_Find_Sound_Type(g_shellSpeechResourceNames[line], VARNEL_RES_VOIC);
        spoken = spoken || (speech && soundext_Count_Resource_Instances(speech) > 0);
      }
    };
    ExpectSongHeard("halmarch", music_system, listen);
    if (music_system) return;
    for (int frame = 90; (frame < 450 || std::chrono::steady_clock::now() < deadline) && !spoken; ++frame) {
      ASSERT_GE(MixFrame(), 0);
      listen();
    }
    EXPECT_TRUE(spoken) << "no line of the concourse's speech played";
  }
  // From the concourse to the tour desk, and from there into the films of
  // the tours that speak from a speech library of their own (the governor,
  // the explosion, the ice planet, the arrival), each as the desk replays a
  // tour's film and comes back to the desk after it (the installation's
  // three tours earn none of them; a film the one before leads on to plays
  // on from it): every line of each film is heard, and nothing logs an
  // error (without their libraries the films spoke nothing).
  void HearTheToursFilmsSpeak() {
    vantis_test::LogCapture log;
    vantis_test::MoveMouse(496, 191);
    for (int i = 0; i < 3; ++i) MixFrame();
    for (bool down : {true, false}) {
      vantis_test::PushLeftButton(496, 191, down);
      for (int i = 0; i < 3; ++i) MixFrame();
    }
    ASSERT_TRUE(MixUntilScreen(tourdesk_end_View, 900)) << "the tour desk did not open";
    for (const vantis_test::SpeakingFilm98& film : vantis_test::kSpeakingFilms98) {
      SCOPED_TRACE(film.film);
      if (shellext_Get_Cur_Scene() != film.scene) {
        shipext_Set_Pending_Medal(70, 0);
        shipext_Set_Post_Award_Scene(70);
        xerror_Set_Varnel_Exit((int16_t)film.scene);
      }
      for (int i = 0; i < 600 && shellext_Get_Cur_Scene() != film.scene; ++i) ASSERT_GE(MixFrame(), 0);
      ASSERT_EQ(shellext_Get_Cur_Scene(), film.scene) << "the film's scene did not begin";
      std::set<std::string> heard;
      int loudest = 0;
      for (int i = 0; i < 600 && shellext_Get_Cur_Scene() == film.scene; ++i) {
        const int loud = MixFrame();
        ASSERT_GE(loud, 0);
        for (const char* line : film.lines) {
          VarnelSound* voice = xsound_Find_Sound_Type(line, VARNEL_RES_VOIC);
          if (!voice || soundext_Count_Resource_Instances(voice) == 0) continue;
          heard.insert(line);
          loudest = std::max(loudest, loud);
        }
      }
      EXPECT_EQ(heard.size(), film.lines.size()) << "lines of the film were not spoken";
      EXPECT_GT(loudest, 300) << "nothing is heard while the lines play";
    }
    ASSERT_TRUE(MixUntilScreen(tourdesk_end_View, 900)) << "the last film did not lead back to the desk";
    EXPECT_EQ(log.Count("soundAddrFunc failure"), 0);
    EXPECT_EQ(log.ErrorLines(), "") << "the films log no ERROR";
  }
  vantis_test::FileTree ks98_, ks94_;
};

TEST_F(PlayableMusic98, RegistrationAndConcoursePlayTheirOwnArrangement) { RegisterAndEnterTheConcourse(false); }
TEST_F(PlayableMusic98, RegistrationConcourseAndTheToursFilmsPlayTheMusicSystemsSongsAndSpeech) {
  RegisterAndEnterTheConcourse(true);
  if (HasFatalFailure()) return;
  HearTheToursFilmsSpeak();
}

// The 1994 edition's front end over its playable installation, the mix
// rendered by the test frame by frame in place of a device.
class PlayableDosScreens : public vantis_test::WindowGameHost {
 protected:
  void SetUp() override { SetUpFlight("ks94"); }
  // The 1994 front end with the flight of `flight` ("ks94", or "ks93" with
  // the playable 1993 installation beside the 1994 one), both installations
  // holding `mission`.
  void SetUpFlight(const char* flight, const vantis_test::MissionFile& mission = vantis_test::FlightHomeMission()) {
    WindowGameHost::SetUp();
    if (HasFatalFailure()) return;
    Ostrel_AudioShutdown();
    ASSERT_EQ(Ostrel_AudioInitWithoutDevice(), 1);
    ks94_ = vantis_test::Ks94GameInstallation(mission);
    std::string error;
    ASSERT_TRUE(vantis_test::MakePlayable(1994, &ks94_, &error)) << error;
    ks94_tree_ = &ks94_;
    const bool v93 = std::strcmp(flight, "ks93") == 0;
    if (v93) {
      ks93_ = vantis_test::Ks93GameInstallation(mission);
      ASSERT_TRUE(vantis_test::MakePlayable(1993, &ks93_, &error)) << error;
      ks93_tree_ = &ks93_;
    }
    // With a 1998 installation the DOS flight takes its engine sounds from
    // that installation's flight sounds.
    blast_.Put("Kestra Data/RESOURCE/BLAST.VRF", vantis_test::VrfBytes(vantis_test::BlastArchive()));
    ks98_extra_ = &blast_;
    RunSetup(std::string("version: 1\nfrontend:\n  version: \"ks94\"\nflight:\n  version: \"") + flight +
                 "\"\nmusic:\n  arrangement: \"gmid\"\n",
             true, v93);
    if (HasFatalFailure()) return;
    KsPort_SetSkipIntro(skip_intro_ ? 1 : 0);
    vantis_test::StartLinkedGame();
  }
  void TearDown() override {
    vantis_test::StopLinkedGame();
    KsPort_SetSkipIntro(0);
    shipext_ResetMissionSelections();
    GameHost::TearDown();
  }
  vantis_test::FileTree ks94_, ks93_, blast_;
  bool skip_intro_ = true;
};

// The same with each DOS edition's flight: the 1993 flight is flown from
// the 1994 front end, which briefs it and gives it its sounds. The
// sanitizer build flies the 1994 edition only; the release build both.
class PlayableDosFlights : public PlayableDosScreens, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override { SetUpFlight(GetParam()); }
};

// Registration speaks its welcome (the line "welcome" of the
// installation's speech library, at the view's second tick), starts its
// song ("security" of rgmusic.vrf), the music system plays it, and it is
// heard in the mix.
TEST_F(PlayableDosScreens, RegistrationWelcomesThePilotAndPlaysTheInstallationsOwnSong) {
  int frames = 0;
  while (xview_Get_View_Update_Function() != Dos94_register_end_View && frames++ < 900)
    ASSERT_EQ(KsApplication_RunFrameAt(33333), 1);
  ASSERT_EQ(xview_Get_View_Update_Function(), Dos94_register_end_View) << "registration did not open";
  bool welcomed = false;
  for (int frame = 0; frame < 30 && !welcomed; ++frame) {
    ASSERT_GE(MixFrame(), 0);
    VarnelSound* welcome = xsound_Find_Sound_Type("welcome", VARNEL_RES_VOIC);
    welcomed = welcome && welcome->size > 1000 && soundext_Count_Resource_Instances(welcome) > 0;
  }
  EXPECT_TRUE(welcomed) << "the welcome was not spoken";
  ExpectSongHeard("security");
}

// A click of the left button at point (x, y) of the 320 x 200 picture, which
// the window shows 4:3 in its middle; the pointer moves there first (the
// screens open their doors on hover).
// The pointer moved to point (x, y) of the picture; its place in the window.
void PointAtPicture(int x, int y, float* wx, float* wy) {
  int w = 480, h = 240;
  SDL_GetWindowSize(g_ostrel.window.window, &w, &h);
  const float scale = std::min(w / 320.0f, h / 240.0f);
  *wx = (w - 320 * scale) / 2 + (x + 0.5f) * scale, *wy = (h - 240 * scale) / 2 + (y + 0.5f) * 1.2f * scale;
  SDL_WarpMouseInWindow(g_ostrel.window.window, *wx, *wy);
  for (int i = 0; i < 4; ++i) MixFrame();
}

void ClickPicture(int x, int y) {
  float wx = 0, wy = 0;
  PointAtPicture(x, y, &wx, &wy);
  for (bool down : {true, false}) {
    vantis_test::PushLeftButtonAtWindowPoint(wx, wy, down);
    for (int i = 0; i < 3; ++i) MixFrame();
  }
}

// Each of `spots`, names painted on the 320 x 200 picture, shows in the
// window with its letters: the light pixels where the window shows the
// name are its ink at the window's scale (within the smoothing of the
// scaled picture), so neither a blank plate nor a solid block passes.
void ExpectDosNamesShown(const vantis_test::NamedSpot* spots, int count) {
  for (int i = 0; i < 10; ++i) MixFrame();
  SDL_RaiseWindow(g_ostrel.window.window);
  WindowImage image;
  if (!vantis_test::ReadWindowForTest(g_ostrel.window.window, &image)) return;
  const float scale = std::min(image.width / 320.0f, image.height / 240.0f);
  const float left = (image.width - 320 * scale) / 2, top = (image.height - 240 * scale) / 2;
  for (int i = 0; i < count; ++i) {
    const vantis_test::NamedSpot& s = spots[i];
    SCOPED_TRACE(s.name);
    const vantis_test::SpotRect& at = s.label.right > s.label.left ? s.label : s.spot;
    const vantis_test::SpotRect shown = {(int)(left + at.left * scale), (int)(top + at.top * 1.2f * scale),
                                         (int)(left + at.right * scale), (int)(top + at.bottom * 1.2f * scale)};
    const float ink = (float)vantis_test::NamedSpotInk(true, s) * scale * scale * 1.2f;
    ASSERT_GT(ink, 20.0f);
    const int light = LightPixels(image, shown);
    EXPECT_GT(light, ink * 0.4f);
    EXPECT_LT(light, ink * 1.6f);
  }
}

// The window read back with the 320 x 200 picture's place in it.
struct DosWindow {
  WindowImage image;
  float scale = 1, left = 0, top = 0;
  // Picture rectangle `r` where the window shows it.
  vantis_test::SpotRect Shown(const vantis_test::SpotRect& r) const {
    return {(int)(left + r.left * scale), (int)(top + r.top * 1.2f * scale), (int)(left + r.right * scale),
            (int)(top + r.bottom * 1.2f * scale)};
  }
  template <typename Ink>
  int Count(const vantis_test::SpotRect& r, Ink ink) const {
    const vantis_test::SpotRect at = Shown(r);
    int n = 0;
    for (int y = std::max(at.top, 0); y < std::min(at.bottom, image.height); ++y)
      for (int x = std::max(at.left, 0); x < std::min(at.right, image.width); ++x) n += ink(image.At(x, y));
    return n;
  }
};
bool ReadDosWindow(DosWindow* out) {
  for (int i = 0; i < 4; ++i) MixFrame();
  SDL_RaiseWindow(g_ostrel.window.window);
  if (!vantis_test::ReadWindowForTest(g_ostrel.window.window, &out->image)) return false;
  out->scale = std::min(out->image.width / 320.0f, out->image.height / 240.0f);
  out->left = (out->image.width - 320 * out->scale) / 2, out->top = (out->image.height - 240 * out->scale) / 2;
  return true;
}
// The colours the tool paints with, as the window shows them.
bool Amber(vantis_test::Rgba c) { return c.r >= 150 && c.r - c.b >= 90 && c.g * 10 >= c.r * 4 && c.g * 10 <= c.r * 9; }
bool Cyan(vantis_test::Rgba c) { return c.b >= 150 && c.g >= 130 && c.r + 60 <= c.g; }
bool Red(vantis_test::Rgba c) { return c.r >= 150 && c.g * 2 <= c.r && c.b * 2 <= c.r; }
bool Bright(vantis_test::Rgba c) { return c.r + c.g + c.b >= 450; }
bool White(vantis_test::Rgba c) { return c.r >= 200 && c.g >= 200 && c.b >= 200; }
bool Steel(vantis_test::Rgba c) {
  return c.r >= 60 && c.r <= 210 && std::abs(c.r - c.g) <= 16 && c.b >= c.r && c.b - c.r <= 30;
}

// Text of a DOS screen within picture rectangle `r` reads.
void ExpectReadable(const DosWindow& window, const vantis_test::SpotRect& r, const char* what, int least_ink = 20) {
  ExpectReadable(window.image, window.Shown(r), what, least_ink);
}

// A line of text a DOS screen writes from picture point (x, y), read glyph
// by glyph from the window: each character's cell (its advance wide, `rows`
// high) and the pixels of `ink` the window shows in it (the cell's edges
// rounded: a picture row is 1.2 window rows, and half a row of the line
// above is not the cell's), beside the ink the glyph has (`glyph` gives a
// character's ink and advance).
struct LineCell {
  char c;
  int x, shown;
  float ink;
};
std::vector<LineCell> ReadLine(const DosWindow& window, const std::string& text, int x, int y, int rows,
                               bool (*ink)(vantis_test::Rgba), vantis_test::DosShellGlyphInk (*glyph)(char)) {
  const float pixel = window.scale * window.scale * 1.2f;
  std::vector<LineCell> cells;
  for (char c : text) {
    const vantis_test::DosShellGlyphInk g = glyph(c);
    int shown = 0;
    for (int wy = (int)std::lround(window.top + y * 1.2f * window.scale);
         wy < (int)std::lround(window.top + (y + rows) * 1.2f * window.scale) && wy < window.image.height; ++wy)
      for (int wx = (int)std::lround(window.left + x * window.scale);
           wx < (int)std::lround(window.left + (x + g.advance) * window.scale) && wx < window.image.width; ++wx)
        shown += wy >= 0 && wx >= 0 && ink(window.image.At(wx, wy));
    cells.push_back({c, x, shown, g.ink * pixel});
    x += g.advance;
  }
  return cells;
}
// The line reads whole: every character's cell holds its glyph's ink,
// neither less (a cut or covered letter, one that fell outside its box)
// nor more.
void ExpectLineReads(const std::string& text, const std::vector<LineCell>& cells) {
  for (size_t i = 0; i < cells.size(); ++i) {
    const LineCell& cell = cells[i];
    SCOPED_TRACE(std::string("\"") + text + "\", letter " + std::to_string(i) + " '" + cell.c + "' at x " +
                 std::to_string(cell.x));
    ASSERT_GE(cell.ink, 0.0f) << "no glyph";
    EXPECT_GE(cell.shown, cell.ink * 0.5f);
    EXPECT_LE(cell.shown, cell.ink * 1.5f + 2);
  }
}
// The glyphs of the DOS flight's small font (the target display's) and of
// the front end's font 1 (the debriefing's goal lines).
vantis_test::DosShellGlyphInk FlightSmallGlyph(char c) { return {vantis_test::DosFlightSmallGlyphInk(c), 4}; }
vantis_test::DosShellGlyphInk ShellFont1Glyph(char c) { return vantis_test::DosShellFontGlyph(6, c); }
int LineWidth(const std::string& text, vantis_test::DosShellGlyphInk (*glyph)(char)) {
  int width = 0;
  for (char c : text) width += glyph(c).advance;
  return width;
}

// Each door of `spots` has its picture on the window: a steel frame round
// its plate whose rim lights amber while the pointer is on the door and
// goes out when it leaves (to the picture's point `away`).
void ExpectDoorsLight(const vantis_test::NamedSpot* spots, int count, int away_x, int away_y) {
  for (int i = 0; i < count; ++i) {
    const vantis_test::NamedSpot& s = spots[i];
    SCOPED_TRACE(s.name);
    float wx = 0, wy = 0;
    PointAtPicture((s.spot.left + s.spot.right) / 2, (s.spot.top + s.spot.bottom) / 2, &wx, &wy);
    for (int f = 0; f < 12; ++f) MixFrame();
    DosWindow open;
    if (!ReadDosWindow(&open)) return;
    const float rim = 2.0f * ((s.spot.right - s.spot.left) + (s.spot.bottom - s.spot.top)) * open.scale;
    EXPECT_GT(open.Count(s.spot, Amber), rim * 0.5f) << "the door's rim is not lit";
    PointAtPicture(away_x, away_y, &wx, &wy);
    for (int f = 0; f < 12; ++f) MixFrame();
    DosWindow shut;
    if (!ReadDosWindow(&shut)) return;
    EXPECT_LT(shut.Count(s.spot, Amber), rim * 0.1f) << "the door's rim stays lit";
  }
}

bool Green(vantis_test::Rgba c) { return c.g >= 60 && c.g >= c.r + 30 && c.g >= c.b + 10; }

// The DOS cockpit as the flight shows it below the forward view: each
// gauge's name in amber where the panel prints it (its ink, letter for
// letter, neither a blank plate nor a block), the radar scopes' green
// faces, the target display's cyan frame round its glass, and the
// instruments lit at their places: the laser bank's charge bars and the
// shield bank's bars.
void ExpectDosCockpitShown() {
  DosWindow cockpit;
  if (!ReadDosWindow(&cockpit)) return;
  const float pixel = cockpit.scale * cockpit.scale * 1.2f;
  for (const vantis_test::NamedSpot& g : vantis_test::kDosCockpitGauges) {
    SCOPED_TRACE(g.name);
    const float ink = (float)vantis_test::DosCockpitLabelInk(g) * pixel;
    ASSERT_GT(ink, 20.0f);
    const int amber = cockpit.Count(g.label, Amber);
    EXPECT_GT(amber, ink * 0.4f) << "the gauge's name is not shown";
    EXPECT_LT(amber, ink * 1.6f) << "more than the gauge's name";
  }
  for (int scope : {0, 4}) {
    const vantis_test::SpotRect face = vantis_test::kDosCockpitGauges[scope].spot;
    const float area = (float)((face.right - face.left) * (face.bottom - face.top)) * pixel;
    EXPECT_GT(cockpit.Count(face, Green), area * 0.4f) << vantis_test::kDosCockpitGauges[scope].name << ": no scope";
  }
  const vantis_test::SpotRect display = vantis_test::kDosCockpitGauges[2].spot;
  const vantis_test::SpotRect top_edge = {display.left, display.top, display.right, display.top + 2};
  EXPECT_GT(cockpit.Count(top_edge, Cyan), (display.right - display.left) * 2 * pixel * 0.6f)
      << "no frame round the target display";
  // The flight starts with its lasers charged and its shields up: the four
  // charge bars (8 segments 4 apart from x 70, a row every 7 from y 148)
  // light green, the fore and aft shield bars (from y 148 and 156) cyan.
  const vantis_test::SpotRect lasers = {70, 148, 102, 173}, shields = {200, 148, 254, 160};
  EXPECT_GT(cockpit.Count(lasers, Green), 4 * 8 * 3 * 4 * pixel * 0.6f) << "the laser bars are not lit";
  EXPECT_GT(cockpit.Count(shields, Cyan), 2 * 4 * 2 * 4 * pixel) << "the shield bars are not lit";
}

// A decoration of a DOS case: its hot spot, the colour it shows in, and
// whether the pilot earned it.
struct DosDecoration {
  int slot;
  bool (*ink)(vantis_test::Rgba);
  bool shown;
  const char* what;
};

// The case on the window shows each earned decoration where its hot spot
// lies, and none of the others. The tool paints them at its own copy of
// the screen's hot spots (`spots`), held alike to the screen's.
void ExpectDosDecorations(const vantis_test::DosPoint* spots, const UniformHotspot* screen, int count,
                          std::initializer_list<DosDecoration> decorations) {
  for (int slot = 0; slot < count; ++slot) {
    EXPECT_EQ(spots[slot].x, screen[slot].x);
    EXPECT_EQ(spots[slot].y, screen[slot].y);
  }
  DosWindow window;
  if (!ReadDosWindow(&window)) return;
  for (const DosDecoration& d : decorations) {
    const vantis_test::DosPoint p = spots[d.slot];
    const int ink = window.Count({p.x - 6, p.y - 5, p.x + 6, p.y + 5}, d.ink);
    if (d.shown) EXPECT_GT(ink, 8) << d.what;
    else EXPECT_LT(ink, 3) << d.what;
  }
}

// The DOS front end started with its opening.
class PlayableDosOpening : public PlayableDosScreens {
 protected:
  PlayableDosOpening() { skip_intro_ = false; }
};

// The opening plays the installation's films on its own: the logo film
// shows its wordmark in amber across the middle of the picture, and the
// introduction its lit planet low on the right.
TEST_F(PlayableDosOpening, TheLogoAndTheIntroductionShowTheirPictures) {
  vantis_test::LogCapture log;
  bool wordmark = false, planet = false;
  // The title's crawl between them: its nearest rows, low on the screen,
  // stand out from the black sky (they took the sky's own dark blue).
  int crawl = 0;
  for (int frame = 0; frame < 2400 && !(wordmark && planet); ++frame) {
    ASSERT_GE(MixFrame(), 0);
    if (frame % 6) continue;
    DosWindow window;
    if (!ReadDosWindow(&window)) return;
    wordmark = wordmark || window.Count({40, 60, 280, 110}, Amber) > 500;
    planet = planet || window.Count({200, 150, 320, 200}, Green) > 1500;
    if (shellext_Get_Cur_Scene() == 7 && g_titleFilmTime > 200)
      crawl = std::max(crawl, window.Count({0, 176, 320, 200}, [](vantis_test::Rgba c) { return Luma(c) >= kReadableContrast; }));
  }
  EXPECT_TRUE(wordmark) << "the logo's wordmark was never shown";
  EXPECT_TRUE(planet) << "the introduction's planet was never shown";
  EXPECT_GT(crawl, 300) << "the title crawl's nearest rows hardly stand out from the sky";
  // The title plays its own song from the installation's library.
  EXPECT_EQ(log.Count("Missing or invalid selected music"), 0);
}

// Every DOS film of the installation shows its deck with the library's
// caption and a craft crossing it, rising from the lower left. In the
// film's 20th frame the craft shows (its red stripe) in front of the deck;
// once it has crossed (the 50th frame) the deck, rows 128 to 196, is whole
// where it passed: no dark trail or smear of its way, and not the craft
// alone on black.
constexpr int32_t kCraftCrossing = 20, kCraftCrossed = 50;
void ExpectFilmFrame(int32_t frame) {
  DosWindow window;
  if (!ReadDosWindow(&window)) return;
  if (frame < kCraftCrossed) {
    EXPECT_GT(window.Count({0, 0, 320, 200}, Red), 10) << "no craft crosses the film";
    return;
  }
  const vantis_test::SpotRect deck = {0, 128, 320, 196};
  const vantis_test::SpotRect shown = window.Shown(deck);
  const int area = (shown.right - shown.left) * (shown.bottom - shown.top);
  EXPECT_LT(window.Count(deck, [](vantis_test::Rgba c) { return c.r + c.g + c.b < 60; }), area / 50)
      << "the deck is dark where the craft passed";
  EXPECT_LT(window.Count(deck, Red), 10) << "the craft smeared across the deck";
}

// The opening's hangar (scene 15), battles (27, 20 to 23) and Kestra logo
// (24) each show theirs so. The fourth battle (23) tiles its deck every 100
// rows: its caption shows once, over the top of the picture, and not again
// a hundred rows lower across the craft's way.
TEST_F(PlayableDosOpening, TheOpeningsFilmsKeepTheirDeckWhereTheCraftPassed) {
  const std::set<int> films = {15, 20, 21, 22, 23, 24, 27};
  std::set<int> crossing, crossed;
  // (The title waits for its closing song to end before the opening goes on.)
  for (int frame = 0; frame < 7000 && shellext_Get_Cur_Scene() != 26; ++frame) {
    ASSERT_GE(MixFrame(), 0);
    const int scene = shellext_Get_Cur_Scene();
    const int32_t time = xview_Get_View_Time();
    if (!films.count(scene) || crossed.count(scene)) continue;
    std::set<int>& checked = crossing.count(scene) ? crossed : crossing;
    if (time < (&checked == &crossed ? kCraftCrossed : kCraftCrossing)) continue;
    checked.insert(scene);
    SCOPED_TRACE("scene " + std::to_string(scene) + ", frame " + std::to_string(time));
    ExpectFilmFrame(&checked == &crossed ? kCraftCrossed : kCraftCrossing);
    DosWindow window;
    if (scene == 23 && &checked == &crossed && ReadDosWindow(&window)) {
      EXPECT_GT(window.Count({0, 20, 320, 44}, White), 100) << "no caption";
      EXPECT_LT(window.Count({0, 120, 320, 144}, White), 10) << "the caption repeats";
    }
  }
  EXPECT_EQ(crossed, films) << "not every film of the opening played";
}

// A player who skips every film of the opening with Space, each once it
// has run a while, reaches the registration with a quiet log: a film that
// starts its song at a bar of its own finds the bar there (the songs were
// eight bars long, and the music system logged each refused position), and
// the hangar film's hand-over to a song the installation lacks queues
// nothing (the skip that stopped the hangar's song started the missing one
// at its next bar, and the music system logged an error). Nothing is
// missing from the title's song library either.
TEST_F(PlayableDosOpening, EveryFilmSkippedBySpaceLeavesTheLogQuiet) {
  vantis_test::LogCapture log;
  const std::set<int> skipped = SkipTheOpening(Dos94_register_end_View, 6000, [] { return MixFrame() >= 0; });
  ASSERT_EQ(xview_Get_View_Update_Function(), Dos94_register_end_View)
      << "the registration did not open (scene " << shellext_Get_Cur_Scene() << ", " << skipped.size() << " skipped)";
  EXPECT_EQ(skipped, (std::set<int>{6, 10, 11, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25, 27}));
  EXPECT_EQ(log.Count("Sq scan to invalid pos"), 0);
  EXPECT_EQ(log.Count("soundAddrFunc failure"), 0);
  EXPECT_EQ(log.Count("Missing or invalid selected music"), 0);
  EXPECT_EQ(log.ErrorLines(), "");
}

// The scenes whose film played, each with the last frame it reached.
std::map<int, int32_t> g_filmsPlayed;

void NoteFilm() {
  const VarnelViewUpdateFunction view = xview_Get_View_Update_Function();
  if (view != Dos94_Hangar_end_View && view != Dos94_TrainingTransit_end_View && view != Dos94_Landing_end_View) return;
  int32_t& reached = g_filmsPlayed[shellext_Get_Cur_Scene()];
  const int32_t now = xview_Get_View_Time();
  for (int32_t mark : {kCraftCrossing, kCraftCrossed})
    if (reached < mark && now >= mark) {
      SCOPED_TRACE("the film of scene " + std::to_string(shellext_Get_Cur_Scene()));
      ExpectFilmFrame(mark);
    }
  reached = std::max(reached, now);
}

// The flight's radio voices heard (their sound slots, 42 to 75): each the
// voice the flight last started, while the music system plays it.
std::set<int> g_radioVoicesHeard;

void NoteRadioVoice() {
  const int slot = g_fsfxCurrentVoiceSfxSlot;
  if (slot >= 42 && slot <= 75 && g_dos94Sonary &&
      sonary_get_param(g_dos94Sonary, (SonarySoundId)slot, SONARY_PARAM_INSTANCES) > 0)
    g_radioVoicesHeard.insert(slot);
}

// A new pilot first walks through the rooms by their doors, as a player
// does: from the concourse to the tech room, on to the film room (its film
// runs and its list opens), out of its list back to the tech room and to
// the concourse, then out to the proving ground (the flights to the
// training facility play their films) and back. Each room shows its doors'
// names, and no room is missing its library.
// Then the pilot goes to the historic-combat room and launches its first
// mission: the departure from the flagship (leaving, hyperspace, arriving
// at the combat facility), then the launch hangar and the flight out of
// the facility play the installation's films, each scene reached and its
// sixty frames run, before the flight begins. (Without the films these
// scenes went straight on.) On the way the briefing's officer speaks the
// installation's narration of its first page, the pilot selection's doors
// show their names, its pilot log and medal case open and close; in flight
// a wingman answers the player's orders over the radio, and the in-flight
// screen opens and closes. The goal met, the player jumps home: the flight
// back to the flagship, the landing and the repair hangar play theirs
// before the debriefing. Text printed on the screens' boxes reads on the
// way: the name being typed, the pilot log's and the debriefing's headers,
// the in-flight screen's craft details.
// The recorder's view of a DOS flight (C starts and stops the camera, V
// shows what it took): the replay panel names its keys on its plates (it was a grey slab
// with no button and no key), and its save (S) asks for the film's name
// whole, "ENTER FILE NAME:" letter for letter left of x 70 where the name is
// typed (the name covered the prompt from its eleventh letter). E gives the
// flight back.
void ExpectDosRecorderViewExplained() {
  auto tap = [](SDL_Scancode key) {
    for (bool down : {true, false}) {
      vantis_test::PushKeyEvent(key, down);
      MixFrame();
    }
  };
  // (The flight reads no key in its first frames back from the in-flight
  // screen.)
  for (int i = 0; i < 20; ++i) ASSERT_GE(MixFrame(), 0);
  tap(SDL_SCANCODE_C);
  ASSERT_EQ(g_ReplayRecording, 1) << "the camera did not start";
  for (int i = 0; i < 90; ++i) ASSERT_GE(MixFrame(), 0);
  tap(SDL_SCANCODE_C);
  ASSERT_EQ(g_ReplayRecording, 0) << "the camera did not stop";
  for (int i = 0; i < 3 && !KsReplayScreen_Open(); ++i) tap(SDL_SCANCODE_V);
  for (int i = 0; i < 30 && !KsReplayScreen_Open(); ++i) ASSERT_GE(MixFrame(), 0);
  ASSERT_TRUE(KsReplayScreen_Open()) << "the recorder's view did not open";
  for (int i = 0; i < 6; ++i) MixFrame();
  DosWindow panel;
  if (!ReadDosWindow(&panel)) return;
  const float pixel = panel.scale * panel.scale * 1.2f;
  for (const vantis_test::ReplayKeyPlate& key : vantis_test::kReplayCameraKeysDos) {
    const float ink = (float)vantis_test::ReplayKeyInk(true, key) * pixel;
    ASSERT_GT(ink, 10.0f) << key.name;
    const int white = panel.Count(key.plate, White);
    EXPECT_GT(white, ink * 0.7f) << "the key's plate: " << key.name;
    EXPECT_LT(white, ink * 1.3f) << "the key's plate: " << key.name;
  }
  for (int i = 0; i < 3 && !KsReplayInput_IsSavePending(); ++i) tap(SDL_SCANCODE_S);
  ASSERT_TRUE(KsReplayInput_IsSavePending()) << "S did not ask for the film's name";
  for (SDL_Scancode letter : {SDL_SCANCODE_D, SDL_SCANCODE_E, SDL_SCANCODE_M, SDL_SCANCODE_O}) tap(letter);
  DosWindow asked;
  if (!ReadDosWindow(&asked)) return;
  // Each letter of the prompt in its cell of four columns from x 2 (its
  // shadow is black).
  const std::string prompt = "ENTER FILE NAME:";
  for (size_t i = 0; i < prompt.size(); ++i) {
    SCOPED_TRACE(std::string("the prompt's letter ") + prompt[i] + " at " + std::to_string(i));
    const vantis_test::SpotRect cell = {2 + 4 * (int)i, 191, 6 + 4 * (int)i, 198};
    const float ink = (float)vantis_test::DosFlightGlyphInk(prompt[i]) * pixel;
    const int shown = asked.Count(cell, [](vantis_test::Rgba c) { return Luma(c) >= 120; });
    EXPECT_GE(shown, ink * 0.5f);
    EXPECT_LE(shown, ink * 1.5f + 2);
  }
  tap(SDL_SCANCODE_RETURN);
  for (int i = 0; i < 30 && KsReplayInput_IsSavePending(); ++i) ASSERT_GE(MixFrame(), 0);
  ASSERT_FALSE(KsReplayInput_IsSavePending()) << "the film was not saved";
  for (int i = 0; i < 3 && KsReplayScreen_Open(); ++i) tap(SDL_SCANCODE_E);
  ASSERT_FALSE(KsReplayScreen_Open()) << "E did not leave the recorder's view";
}

TEST_P(PlayableDosFlights, TheRoomsOpenAndTheFilmsPlayOnTheWayToTheFlightAndBack) {
  g_filmsPlayed.clear();
  g_radioVoicesHeard.clear();
  auto until = [](auto done, int frames) {
    for (int i = 0; i < frames && !done(); ++i) {
      if (MixFrame() < 0) return false;
      NoteFilm();
      NoteRadioVoice();
    }
    return (bool)done();
  };
  auto scene_is = [&](int scene, VarnelViewUpdateFunction screen, int frames) {
    return until([=] { return shellext_Get_Cur_Scene() == scene && xview_Get_View_Update_Function() == screen; },
                 frames);
  };
  ASSERT_TRUE(until([] { return xview_Get_View_Update_Function() == Dos94_register_end_View; }, 900))
      << "registration did not open";
  for (const char* letter : {"a", "c", "e"}) {
    vantis_test::TypeText(letter);
    for (int i = 0; i < 3; ++i) MixFrame();
  }
  {
    DosWindow typed;  // the name being typed, on its black field
    if (ReadDosWindow(&typed)) ExpectReadable(typed, vantis_test::kDosRegistrationSpots[4].spot, "the typed name", 10);
  }
  for (SDL_Keycode key : {SDLK_LEFT, SDLK_LEFT, SDLK_LEFT, SDLK_RETURN}) {
    vantis_test::PressKey(key, key == SDLK_LEFT ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RETURN);
    for (int i = 0; i < 3; ++i) MixFrame();
  }
  ASSERT_TRUE(scene_is(30, Dos94_MainMenu_end_view, 600)) << "the main menu did not open";
  // The concourse's doors (the tours' door opens only while a tour is under
  // way: the tour desk takes its place until then).
  const vantis_test::NamedSpot concourse_doors[5] = {
      vantis_test::kDosConcourseSpots[0], vantis_test::kDosConcourseSpots[1], vantis_test::kDosConcourseSpots[4],
      vantis_test::kDosConcourseSpots[5], vantis_test::kDosConcourseSpots[6]};
  ExpectDoorsLight(concourse_doors, 5, 150, 90);
  // The rooms, each shown once it has run a few frames.
  auto room_shown = [&](int scene, int frames) {
    return until([=] { return shellext_Get_Cur_Scene() == scene && xview_Get_View_Time() > 12; }, frames);
  };
  auto expect_no_box = [this](const char* room) {
    for (const auto& box : boxes_.boxes()) ADD_FAILURE() << room << ": " << box.title << ": " << box.text;
  };
  ClickPicture(70, 120);
  ASSERT_TRUE(room_shown(95, 600)) << "the tech room did not open (scene " << shellext_Get_Cur_Scene() << ")";
  {
    // The door hint and the control panel take turns in one place: once the
    // pointer has left a door, the room's picture shows again between the
    // panel's rows (the hint's text stayed there). Both pictures are read
    // at the same step of the hologram's palette cycle, once it shows whole.
    for (int f = 0; f < 200 && xview_Get_View_Time() < 100; ++f) MixFrame();
    auto read_in_step = [&](DosWindow* window) {
      for (int f = 0; f < 32 && xview_Get_View_Time() % 16 != 0; ++f) MixFrame();
      return ReadDosWindow(window);
    };
    DosWindow before, after;
    if (read_in_step(&before)) {
      float wx = 0, wy = 0;
      PointAtPicture(30, 110, &wx, &wy);
      for (int f = 0; f < 12; ++f) MixFrame();
      PointAtPicture(150, 100, &wx, &wy);
      for (int f = 0; f < 12; ++f) MixFrame();
      if (read_in_step(&after)) {
        const vantis_test::SpotRect strip = before.Shown({112, 178, 204, 182});
        int changed = 0;
        for (int y = strip.top; y < strip.bottom; ++y)
          for (int x = strip.left; x < strip.right; ++x) {
            const vantis_test::Rgba a = before.image.At(x, y), b = after.image.At(x, y);
            changed += a.r != b.r || a.g != b.g || a.b != b.b;
          }
        EXPECT_LT(changed, (strip.right - strip.left) * (strip.bottom - strip.top) / 50)
            << "the door hint's text stays between the panel's rows";
      }
    }
  }
  ExpectDosNamesShown(vantis_test::kDosTechRoomSpots, 2);
  ExpectDoorsLight(vantis_test::kDosTechRoomSpots, 2, 150, 100);
  {
    // The hologram keeps to the band's left part and the component's
    // description is typed beside it, clear of the door to the film room
    // (columns 151 to 255): the text ran under the hologram and the door.
    for (int f = 0; f < 150; ++f) MixFrame();
    DosWindow tech;
    if (ReadDosWindow(&tech)) {
      EXPECT_GT(tech.Count({62, 60, 148, 140}, Cyan), 40) << "no hologram";
      EXPECT_LT(tech.Count({148, 60, 256, 156}, Cyan), 5) << "the hologram runs under the description";
      EXPECT_GT(tech.Count({150, 100, 256, 140}, Bright), 20) << "no description";
    }
    // The control panel names the craft and its component (the 1993
    // installation's expansion lists them in its own library, which the
    // room reads instead: without its list the panel stayed blank), and the
    // next-component arrow brings the next component's name.
    const vantis_test::SpotRect craft_label = {114, 165, 202, 177}, part_label = {114, 183, 202, 195};
    DosWindow panel;
    if (ReadDosWindow(&panel)) {
      const int craft = panel.Count(craft_label, White), part = panel.Count(part_label, White);
      EXPECT_GT(craft, 15) << "the craft is not named";
      EXPECT_GT(part, 15) << "the component is not named";
      ClickPicture(214, 189);  // next component
      for (int f = 0; f < 20; ++f) MixFrame();
      DosWindow next;
      if (ReadDosWindow(&next)) {
        EXPECT_GT(next.Count(part_label, White), 15) << "the next component is not named";
        EXPECT_NE(next.Count(part_label, White), part) << "the arrow did not change the component";
        EXPECT_EQ(next.Count(craft_label, White), craft) << "the craft changed";
      }
    }
  }
  expect_no_box("tech room");
  ClickPicture(300, 120);
  ASSERT_TRUE(until([] { return shellext_Get_Cur_Scene() == 90 && KsFilmView_IsFileDialogActive() != 0; }, 600))
      << "the film room's list did not open (scene " << shellext_Get_Cur_Scene() << ")";
  EXPECT_EQ(xview_Get_View_Update_Function(), Dos94_filmview_end_View);
  ExpectDosNamesShown(vantis_test::kDosFilmRoomSpots, 1);
  expect_no_box("film room");
  // "Exit Film Room", at the foot of the list's dialog (180 x 134, centred,
  // 14 from the top), leads back to the tech room it was entered from.
  ClickPicture(204, 137);
  ASSERT_TRUE(room_shown(95, 600)) << "the tech room did not come back (scene " << shellext_Get_Cur_Scene() << ")";
  ClickPicture(30, 110);
  ASSERT_TRUE(scene_is(30, Dos94_MainMenu_end_view, 600)) << "the concourse did not come back";
  ClickPicture(40, 50);
  {
    // The monitor slides down into its housing over the room's first 34
    // frames, its presentation not yet begun: no typed line shows above
    // the glass (they slid down over the room's wall).
    ASSERT_TRUE(until([] { return shellext_Get_Cur_Scene() == 45 && xview_Get_View_Time() >= 1; }, 900))
        << "the proving ground did not open (scene " << shellext_Get_Cur_Scene() << ")";
    int typed = 0;
    while (xview_Get_View_Time() <= 34) {
      ASSERT_GE(MixFrame(), 0);
      DosWindow sliding;
      if (xview_Get_View_Time() % 4 == 0 && ReadDosWindow(&sliding))
        typed = std::max(typed, sliding.Count({80, 0, 240, 16}, White));
    }
    EXPECT_LT(typed, 60) << "typed lines above the monitor's glass";  // (a few stars pass there)
  }
  ASSERT_TRUE(room_shown(45, 900)) << "the proving ground did not open (scene " << shellext_Get_Cur_Scene() << ")";
  ExpectDosNamesShown(vantis_test::kDosTrainingRoomSpots, 2);
  ExpectDoorsLight(vantis_test::kDosTrainingRoomSpots, 2, 150, 170);
  // The monitor, once it has slid down: its steel housing round the glass,
  // and the star field it scrolls on the glass.
  for (int f = 0; f < 40; ++f) MixFrame();
  {
    DosWindow monitor;
    if (ReadDosWindow(&monitor)) {
      const vantis_test::SpotRect glass = vantis_test::kDosTrainingRoomSpots[2].spot;
      const vantis_test::SpotRect top_rim = {glass.left, glass.top - 3, glass.right, glass.top - 1};
      const vantis_test::SpotRect shown = monitor.Shown(top_rim);
      EXPECT_GT(monitor.Count(top_rim, Steel), (shown.right - shown.left) * (shown.bottom - shown.top) * 6 / 10)
          << "no housing round the monitor";
      EXPECT_GT(monitor.Count(glass, Bright), 20) << "no stars on the monitor";
      EXPECT_GT(monitor.Count({glass.left, glass.top + 4, glass.right, glass.top + 20}, White), 40)
          << "the presentation's first lines are not typed on the glass";
    }
  }
  expect_no_box("proving ground");
  ClickPicture(20, 80);
  ASSERT_TRUE(scene_is(30, Dos94_MainMenu_end_view, 900)) << "the concourse did not come back";
  ClickPicture(146, 57);
  ASSERT_TRUE(scene_is(60, Dos94_combat_end_Combat_View, 1200)) << "the combat room did not open";
  ExpectDoorsLight(vantis_test::kDosCombatRoomSpots, 2, 150, 100);
  {
    // The mission's lines are typed on the room's text screen, which spans
    // the monitor they are centred on: no sky shows between them (they ran
    // past a smaller screen onto the sky).
    DosWindow combat;
    if (ReadDosWindow(&combat)) {
      const vantis_test::SpotRect monitor = {80, 33, 239, 134};
      const vantis_test::SpotRect shown = combat.Shown(monitor);
      const int sky = combat.Count(monitor, [](vantis_test::Rgba c) { return c.b > 20 && c.b >= c.g + 25; });
      EXPECT_LT(sky, (shown.right - shown.left) * (shown.bottom - shown.top) / 50) << "the sky shows on the text screen";
    }
  }
  {
    // The monitor's back is black wherever the room writes, once the high
    // scores have followed the mission's lines: its back blacked only the
    // upper left part of the monitor, and over the rest of the screen's
    // glass the typed lines stayed as rows of broken letters.
    ASSERT_TRUE(until([] { return g_combatMonitorTime >= 200; }, 1500)) << "the high scores did not come";
    DosWindow scores;
    if (ReadDosWindow(&scores)) {
      const vantis_test::SpotRect monitor = {80, 33, 239, 134};
      const vantis_test::SpotRect shown = scores.Shown(monitor);
      const int glass = scores.Count(monitor, [](vantis_test::Rgba c) {
        return c.g >= 30 && c.b >= 30 && c.r + 15 <= c.g && c.r + c.g + c.b < 300;
      });
      EXPECT_LT(glass, (shown.right - shown.left) * (shown.bottom - shown.top) / 100)
          << "the screen's glass shows through the monitor's back";
    }
  }
  ClickPicture(300, 100);
  ASSERT_TRUE(until([] { return shellext_Get_Cur_Scene() == 111; }, 600)) << "the briefing did not open";
  ExpectNarrationSpoken(ks94_.Get("TALK/VELISKO/FLIGHT1.P01"), MixFrame);
  for (int i = 0; i < 10; ++i) MixFrame();
  {
    // The room's name shows at the lower left, clear of the map (a title
    // across the top lay under it), and the map is framed in steel where
    // the historic briefing draws it (212 x 138 from (73, 4)).
    DosWindow briefing;
    if (ReadDosWindow(&briefing)) {
      EXPECT_GT(briefing.Count({2, 176, 92, 192}, Amber), 30) << "the briefing's name is covered";
      const vantis_test::SpotRect rim = {69, 96, 72, 140};
      const vantis_test::SpotRect shown = briefing.Shown(rim);
      EXPECT_GT(briefing.Count(rim, Steel), (shown.right - shown.left) * (shown.bottom - shown.top) / 2)
          << "no frame round the map";
      // The officer's place left of the map keeps the room's picture (it
      // was kept black, as the first frame drew it before the picture).
      const vantis_test::SpotRect officer = {16, 32, 69, 92};
      const vantis_test::SpotRect beside = briefing.Shown(officer);
      EXPECT_LT(briefing.Count(officer, [](vantis_test::Rgba c) { return c.r + c.g + c.b == 0; }),
                (beside.right - beside.left) * (beside.bottom - beside.top) / 10)
          << "a black strip beside the map";
      // The officer stands there: his face (a speck before).
      EXPECT_GT(briefing.Count(officer, Amber), (beside.right - beside.left) * (beside.bottom - beside.top) / 20)
          << "no officer beside the map";
      // The page: the mission's title over the map, and on the map the
      // player's flight and its wing in green, the raiders in red.
      const vantis_test::SpotRect map = {75, 20, 283, 114};
      EXPECT_GT(briefing.Count(map, Green), 40) << "no friendly craft on the map";
      EXPECT_GT(briefing.Count(map, Red), 20) << "no raiders on the map";
      ExpectReadable(briefing, {75, 6, 283, 18}, "the mission's title");
    }
  }
  ClickPicture(310, 80);
  ASSERT_TRUE(scene_is(120, Dos94_PilotSelection_update_view, 600)) << "the pilot selection did not open";
  ExpectDosNamesShown(vantis_test::kDosPilotSelectionSpots, 4);
  {
    // The flight group's formation shows the player's own seat as an amber
    // craft (the fixtures' icons were grey blocks).
    DosWindow selection;
    if (ReadDosWindow(&selection)) {
      EXPECT_GT(selection.Count({145, 20, 231, 88}, Amber), 8) << "no craft of the player's";
    }
  }
  ExpectDoorsLight(&vantis_test::kDosPilotSelectionSpots[2], 1, 150, 100);  // its door to the medal case
  // Its pilot log: the header band reads, and the page buttons carry arrows.
  ClickPicture(30, 108);
  ASSERT_TRUE(until([] { return xview_Get_View_Update_Function() == Dos94_PilotLog_end_View && xview_Get_View_Time() > 4; },
                    600))
      << "the pilot log did not open (scene " << shellext_Get_Cur_Scene() << ")";
  {
    DosWindow log;
    if (ReadDosWindow(&log)) {
      ExpectReadable(log, {14, 6, 306, 28}, "the pilot log's header");
      for (const vantis_test::SpotRect& face : {vantis_test::SpotRect{83, 186, 93, 196}, vantis_test::SpotRect{227, 186, 237, 196}})
        EXPECT_GT(log.Count(face, White), 20) << "no arrow on a page button";
      // "Exit Pilot Log" whole on its button (246 to 305), clear of its
      // edges (it ran into them, its first and last letters cut).
      EXPECT_GT(log.Count({252, 185, 299, 197}, Bright), 40) << "the exit button's name";
      EXPECT_EQ(log.Count({248, 185, 251, 197}, Bright) + log.Count({300, 185, 303, 197}, Bright), 0)
          << "the exit button's name runs into its edges";
    }
  }
  ClickPicture(275, 191);  // "Exit Pilot Log"
  ASSERT_TRUE(scene_is(120, Dos94_PilotSelection_update_view, 600)) << "the pilot selection did not come back";
  // A decorated pilot: two score medals, the first course's wings, the
  // first historic mission's patch, five operations of the first tour and
  // that tour done.
  KsPilotRecord record;
  ASSERT_TRUE(Dos94PilotFile_Read(g_RegisterShellPilot.name, &record));
  const KsPilotRecord plain = record;
  record.score_medals = 2;
  record.course_level[3] = 8;
  record.combat_completed[2][0] = 1;
  record.tour_operations_done[0] = 5;
  record.tour_completed[0] = 1;
  // And in the award box: the fourth craft's wings, its first historic
  // mission's patch, five operations of the fourth tour (three ribbons) and
  // that tour done.
  record.course_level[4] = 8;
  record.combat_completed[3][0] = 1;
  record.tour_operations_done[3] = 5;
  record.tour_completed[3] = 1;
  char message[256] = "";
  ASSERT_TRUE(Dos94PilotFile_Write(g_RegisterShellPilot.name, &record, message, sizeof message)) << message;
  // The case offers the award box as an installation with the fourth tour
  // does (its marker file; the walk's installation has three tours).
  const uint16_t fourth_tour = g_availableTours[3];
  g_availableTours[3] = 1;
  ClickPicture(30, 160);
  ASSERT_TRUE(scene_is(125, Dos94_Uniform_end_View, 600))
      << "the medal case did not open (scene " << shellext_Get_Cur_Scene() << ")";
  ExpectDosNamesShown(vantis_test::kDosMedalCaseSpots, 1);
  // Each decoration where its hot spot lies, in its colours; those the
  // pilot has not earned (the second course's wings, the second tour's
  // star) stay off the case.
  ExpectDosDecorations(vantis_test::kDosMedalCaseSlots, g_dos94UniformHotspots, 36,
                       {{29, Amber, true, "first medal"},
                        {30, Amber, true, "second medal"},
                        {0, Cyan, true, "wings"},
                        {1, Cyan, false, "unearned wings"},
                        {3, Red, true, "patch"},
                        {21, Amber, true, "ribbon"},
                        {25, Amber, true, "tour's star"},
                        {26, Amber, false, "unearned star"}});
  expect_no_box("medal case");
  // The rank insignia's hot spot takes the pointer (its tooltip names the
  // pilot's rank).
  float wx = 0, wy = 0;
  PointAtPicture(245, 52, &wx, &wy);
  EXPECT_EQ(Dos94Uniform_Hovered(), 28);
  // Its "Medals Case" button opens the award box: the decorations the
  // pilot earned there show at their hot spots, the others not.
  ClickPicture(225, 8);
  const bool boxed = scene_is(135, Dos94_AwardBox_end_View, 600);
  g_availableTours[3] = fourth_tour;
  ASSERT_TRUE(Dos94PilotFile_Write(g_RegisterShellPilot.name, &plain, message, sizeof message)) << message;
  ASSERT_TRUE(boxed) << "the award box did not open (scene " << shellext_Get_Cur_Scene() << ")";
  for (int f = 0; f < 6; ++f) MixFrame();
  ExpectDosDecorations(vantis_test::kDosAwardBoxSlots, g_dos94AwardBoxHotspots, 15,
                       {{0, Cyan, true, "wings"},
                        {1, Amber, true, "patch"},
                        {2, Amber, false, "unearned patch"},
                        {7, Amber, true, "ribbons"},
                        {12, Amber, true, "tour's medal"},
                        {13, Amber, false, "unearned medal"}});
  expect_no_box("award box");
  ClickPicture(285, 192);  // its "Exit"
  ASSERT_TRUE(scene_is(120, Dos94_PilotSelection_update_view, 600)) << "the pilot selection did not come back";
  ClickPicture(290, 150);
  ASSERT_TRUE(until([] { return KsFlightSim_IsPlayerControl() != 0; }, 1200))
      << "the flight never began (scene " << shellext_Get_Cur_Scene() << ")";
  // The departure (50, 51, 52), the launch hangar of the first craft (270)
  // and the flight out of the combat facility (273).
  auto reached = [] {
    std::map<int, int32_t> films;
    for (const auto& [scene, frame] : g_filmsPlayed) films[scene] = std::min(frame, (int32_t)59);
    g_filmsPlayed.clear();
    return films;
  };
  // The flights to the training facility and back (40, 41, 42 and 43)
  // played theirs on the way to the proving ground and back.
  std::map<int, int32_t> expected;
  for (int scene : {40, 41, 42, 43, 50, 51, 52, 270, 273}) expected[scene] = 59;
  EXPECT_EQ(reached(), expected);
  EXPECT_NE(Dos94_Hangar_FilmRow(270), nullptr);
  EXPECT_NE(Dos94_TrainingTransit_Row(273), nullptr);

  // The cockpit, once the first frames have drawn its instruments.
  for (int f = 0; f < 15; ++f) MixFrame();
  ExpectDosCockpitShown();
  // The side views (keypad 1 ahead to the left, keypad 7 over the left
  // shoulder): each its own picture in place of the panel, the canopy's
  // frame with the view's name on its sill in amber; keypad 8 looks ahead
  // again, onto the panel.
  const vantis_test::SpotRect display = vantis_test::kDosCockpitGauges[2].spot;
  const vantis_test::SpotRect display_edge = {display.left, display.top, display.right, display.top + 2};
  for (const auto& [view, key, scancode] :
       {std::tuple{0, SDLK_KP_1, SDL_SCANCODE_KP_1}, std::tuple{1, SDLK_KP_7, SDL_SCANCODE_KP_7}}) {
    const vantis_test::DosSideView& side = vantis_test::kDosSideViews[view];
    SCOPED_TRACE(side.name);
    vantis_test::PressKey(key, scancode);
    for (int f = 0; f < 6; ++f) MixFrame();
    DosWindow looking;
    if (ReadDosWindow(&looking)) {
      EXPECT_LT(looking.Count(display_edge, Cyan), 4) << "the forward panel still shows";
      const float ink = (float)vantis_test::DosCockpitLabelInk({{}, side.name, side.label}) * looking.scale * looking.scale;
      EXPECT_GT(looking.Count(side.label, Amber), ink * 0.4f) << "the view's name is not shown";
      const vantis_test::SpotRect sill = {side.window.left, side.window.bottom + 2, side.window.right, side.label.top};
      const vantis_test::SpotRect shown = looking.Shown(sill);
      EXPECT_GT(looking.Count(sill, Steel), (shown.right - shown.left) * (shown.bottom - shown.top) / 2)
          << "no canopy frame";
    }
    vantis_test::PressKey(SDLK_KP_8, SDL_SCANCODE_KP_8);
    for (int f = 0; f < 6; ++f) MixFrame();
  }
  ExpectDosCockpitShown();

  // The flight plays the installation's flight music: the script's cues
  // come from its catalogue, the music system plays the one chosen, and with
  // the engines' hum held off it is heard.
  ASSERT_TRUE(until([] { return g_musicEventDispatchGate == 1; }, 120)) << "the flight music did not start";
  ASSERT_TRUE(until([] { return g_musicCurrentSoundId != 0; }, 60)) << "no cue was chosen";
  EXPECT_EQ(sonary_get_param(g_dos94Sonary, g_musicCurrentSoundId, SONARY_PARAM_INSTANCES), 1);
  ASSERT_NE(KsFlightSim_Services()->engine_sound, nullptr);
  KsFlightSim_Services()->engine_sound(1);
  int loudest = 0;
  for (int frame = 0; frame < 45; ++frame) loudest = std::max(loudest, MixFrame());
  EXPECT_GT(loudest, 300) << "the flight music is not heard";
  KsFlightSim_Services()->engine_sound(0);

  // The wingmen answer over the radio: the player picks one of them with
  // the target key (T), tells it to wait (Shift+W) and to go on (Shift+G).
  // Each answer is two of the installation's radio voices, the second
  // queued until the first has ended: both are heard, so the voices are
  // spoken lines that end.
  auto friendly_target = [] {
    const uint16_t target = g_playerFlightState.target;
    return target < FLIGHTOBJ_CRAFT && target != g_playerFlightState.slot && g_playerFlightState.object &&
           g_objectTable[target].type != 0 && g_objectTable[target].iff == g_playerFlightState.object->iff;
  };
  for (int press = 0; press < 16 && !friendly_target(); ++press) {
    vantis_test::PressKey(SDLK_T, SDL_SCANCODE_T);
    for (int i = 0; i < 3; ++i) MixFrame();
  }
  ASSERT_TRUE(friendly_target()) << "no wingman could be picked";
  {
    // The target display writes the wingman's name, distance and status on
    // its glass, inside its frame (the distance line was written over the
    // frame's foot).
    for (int i = 0; i < 6; ++i) MixFrame();
    DosWindow display;
    if (ReadDosWindow(&display)) {
      const vantis_test::SpotRect frame = vantis_test::kDosCockpitGauges[2].spot;
      const vantis_test::SpotRect foot = {frame.left + 2, frame.bottom - 2, frame.right - 2, frame.bottom};
      const vantis_test::SpotRect shown = display.Shown(foot);
      EXPECT_GT(display.Count(foot, Cyan), (shown.right - shown.left) * (shown.bottom - shown.top) * 8 / 10)
          << "the target display's frame is written over";
      ExpectReadable(display, {frame.left + 2, frame.top + 2, frame.right - 2, frame.top + 8}, "the target's name", 10);
      ExpectReadable(display, {frame.left + 2, frame.top + 40, frame.right - 2, frame.top + 46},
                     "the target's distance and status", 10);
    }
  }
  auto order = [&](SDL_Scancode key) {
    vantis_test::PushKeyEvent(SDL_SCANCODE_LSHIFT, true, SDL_KMOD_LSHIFT);
    vantis_test::PushKeyEvent(key, true, SDL_KMOD_LSHIFT);
    vantis_test::PushKeyEvent(key, false, SDL_KMOD_LSHIFT);
    vantis_test::PushKeyEvent(SDL_SCANCODE_LSHIFT, false);
  };
  g_radioVoicesHeard.clear();
  order(SDL_SCANCODE_W);
  until([] { return g_radioVoicesHeard.count(50) != 0; }, 150);
  order(SDL_SCANCODE_G);
  until([] { return g_radioVoicesHeard.count(51) != 0; }, 150);
  for (int voice : {46, 50, 51}) EXPECT_EQ(g_radioVoicesHeard.count(voice), 1u) << "the wingman's answer, voice " << voice;

  // The in-flight screen (M): the craft details in its side panel read;
  // its "Exit" goes back to the flight.
  vantis_test::PressKey(SDLK_M, SDL_SCANCODE_M);
  ASSERT_TRUE(until([] { return xview_Get_View_Update_Function() == Dos94_InflightUI_end_View && xview_Get_View_Time() > 4; },
                    300))
      << "the in-flight screen did not open";
  {
    DosWindow map;
    if (ReadDosWindow(&map)) ExpectReadable(map, {246, 40, 315, 85}, "the craft details");
  }
  ClickPicture(287, 192);
  ASSERT_TRUE(until([] { return KsFlightSim_IsPlayerControl() != 0; }, 900)) << "the flight did not come back";
  ExpectDosRecorderViewExplained();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(until([] { return KsFlightSim_IsPlayerControl() != 0; }, 900))
      << "the flight did not come back from the recorder's view";

  ASSERT_TRUE(until([] { return g_missionRuntimeState.missionComplete == 1; }, 300)) << "the goal was not met";
  vantis_test::PressKey(SDLK_H, SDL_SCANCODE_H);
  // The flight's end asks whether to view the film the camera took: N
  // declines.
  int frames = 0;
  ASSERT_TRUE(until(
      [&frames] {
        if (++frames % 30 == 0 && !KsFlightSim_IsPlayerControl()) vantis_test::PressKey(SDLK_N, SDL_SCANCODE_N);
        return KsFlightSim_IsActive() == 0;
      },
      900))
      << "the flight did not end";
  ASSERT_TRUE(scene_is(116, Dos94_Debrief_end_View, 1500))
      << "the debriefing did not follow (scene " << shellext_Get_Cur_Scene() << ")";
  ExpectDoorsLight(vantis_test::kDosDebriefingSpots, 2, 150, 60);
  {
    DosWindow debriefing;  // the statistics page's header band, and the room's title below its doors
    if (ReadDosWindow(&debriefing)) {
      ExpectReadable(debriefing, {19, 3, 231, 25}, "the debriefing's header");
      EXPECT_GT(debriefing.Count(vantis_test::kDosDebriefingTitle, Amber), 40) << "the debriefing's title";
    }
  }
  // The first craft's (the Kestra's) flight back from the combat facility
  // (301), its landing on the flagship (304) and the repair hangar (321).
  expected.clear();
  for (int scene : {301, 304, 321}) expected[scene] = 59;
  EXPECT_EQ(reached(), expected);
  expect_no_box("the way to the flight and back");
}

// The DOS tour desk, as a player who looks past the first tour uses it: it
// names and describes the installation's tours, its arrow buttons carry
// arrows and the next one moves to the second tour (the name on the desk
// changes), the right edge enters it, Enter skips its opening crawl, and
// the briefing's and the pilot selection's launch doors start the tour's
// first operation with the mission the installation holds. (The 1993
// flight is flown from the same desk.)
// The same path with either DOS edition's flight (short: both builds fly
// both).
class PlayableDosTours : public PlayableDosFlights {
 protected:
  void SetUp() override { SetUpFlight(GetParam(), vantis_test::FlightBattleMission()); }
};

TEST_P(PlayableDosTours, TheSecondToursFirstOperationLaunchesFromItsBriefing) {
  auto until = [](auto done, int frames) {
    for (int i = 0; i < frames && !done(); ++i)
      if (MixFrame() < 0) return false;
    return (bool)done();
  };
  ASSERT_TRUE(until([] { return xview_Get_View_Update_Function() == Dos94_register_end_View; }, 900))
      << "registration did not open";
  for (const char* letter : {"t", "o", "d"}) {
    vantis_test::TypeText(letter);
    for (int i = 0; i < 3; ++i) MixFrame();
  }
  // The arrow keys walk the focus to the door out; Return takes it.
  for (SDL_Keycode key : {SDLK_LEFT, SDLK_LEFT, SDLK_LEFT, SDLK_RETURN}) {
    vantis_test::PressKey(key, key == SDLK_LEFT ? SDL_SCANCODE_LEFT : SDL_SCANCODE_RETURN);
    for (int i = 0; i < 3; ++i) MixFrame();
  }
  ASSERT_TRUE(until([] { return shellext_Get_Cur_Scene() == 30 && xview_Get_View_Update_Function() == Dos94_MainMenu_end_view; },
                    600))
      << "the concourse did not open (scene " << shellext_Get_Cur_Scene() << ")";
  ClickPicture(240, 50);
  ASSERT_TRUE(until([] { return xview_Get_View_Update_Function() == Dos94_tourdesk_end_View && xview_Get_View_Time() > 4; },
                    900))
      << "the tour desk did not open (scene " << shellext_Get_Cur_Scene() << ")";
  EXPECT_EQ(g_tourDeskTourCount, 3) << "the installation's three tours";
  ASSERT_EQ(g_tourDeskSelection, 0);
  // The panel under the chosen tour's name, with the pointer on the desk's
  // middle (off both edges, whose hint would take the panel's place).
  const vantis_test::SpotRect name = {52, 123, 198, 135}, description = {50, 140, 200, 176};
  float wx = 0, wy = 0;
  PointAtPicture(130, 80, &wx, &wy);
  for (int i = 0; i < 10; ++i) MixFrame();
  DosWindow first;
  if (!ReadDosWindow(&first)) return;
  ExpectReadable(first, name, "the first tour's name");
  ExpectReadable(first, description, "the first tour's description", 60);
  for (const vantis_test::SpotRect& face : {vantis_test::SpotRect{37, 124, 47, 133}, vantis_test::SpotRect{203, 124, 213, 133}})
    EXPECT_GT(first.Count(face, White), 20) << "no arrow on an arrow button";
  // The door to the tours stands shut in its doorway, its name on it.
  const vantis_test::SpotRect& doorway = vantis_test::kDosTourDoorway;
  const int doorway_pixels = first.Count(doorway, [](vantis_test::Rgba) { return true; });
  EXPECT_GT(first.Count(doorway, White), 20) << "the door's name";
  EXPECT_GT(first.Count(doorway, Steel), doorway_pixels / 2) << "the door does not show";
  // The next-tour button, held as a player holds it.
  PointAtPicture(208, 128, &wx, &wy);
  for (bool down : {true, false}) {
    vantis_test::PushLeftButtonAtWindowPoint(wx, wy, down);
    for (int i = 0; i < 10; ++i) MixFrame();
  }
  ASSERT_EQ(g_tourDeskSelection, 1) << "the next-tour button";
  PointAtPicture(130, 80, &wx, &wy);
  for (int i = 0; i < 10; ++i) MixFrame();
  DosWindow second;
  if (!ReadDosWindow(&second)) return;
  ExpectReadable(second, name, "the second tour's name");
  const vantis_test::SpotRect shown = first.Shown(name);
  int changed = 0;
  for (int y = shown.top; y < shown.bottom; ++y)
    for (int x = shown.left; x < shown.right; ++x) {
      const vantis_test::Rgba a = first.image.At(x, y), b = second.image.At(x, y);
      changed += a.r != b.r || a.g != b.g || a.b != b.b;
    }
  EXPECT_GT(changed, 40) << "the desk still shows the first tour's name";
  // Into the tour through the right edge: the door slides open under the
  // pointer onto the dark passage; a click enters, and Enter skips the
  // tour's crawl. (The pointer stays on the frame, off the doorway.)
  PointAtPicture(315, 100, &wx, &wy);
  for (int i = 0; i < 10; ++i) MixFrame();
  DosWindow open;
  if (!ReadDosWindow(&open)) return;
  EXPECT_EQ(open.Count(doorway, White), 0) << "the door did not open";
  EXPECT_LT(open.Count(doorway, Steel), doorway_pixels / 10) << "the door did not open";
  for (bool down : {true, false}) {
    vantis_test::PushLeftButtonAtWindowPoint(wx, wy, down);
    for (int i = 0; i < 10; ++i) MixFrame();
  }
  ASSERT_TRUE(until([] { return shellext_Get_Cur_Scene() == 8; }, 900)) << "the tour's opening did not begin";
  for (int i = 0; i < 10; ++i) MixFrame();
  vantis_test::PressKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
  ASSERT_TRUE(until([] { return shellext_Get_Cur_Scene() == 112 && xview_Get_View_Time() > 12; }, 900))
      << "the tour's briefing did not open (scene " << shellext_Get_Cur_Scene() << ")";
  {
    // The tour's officer stands right of the map: his face (a speck before).
    DosWindow briefing;
    if (ReadDosWindow(&briefing)) {
      const vantis_test::SpotRect officer = {252, 34, 290, 94};
      const vantis_test::SpotRect shown = briefing.Shown(officer);
      EXPECT_GT(briefing.Count(officer, Amber), (shown.right - shown.left) * (shown.bottom - shown.top) / 20)
          << "no officer beside the map";
    }
  }
  ClickPicture(310, 80);
  // The pilot selection's launch door, then the launch films, then the flight.
  bool launched = false;
  ASSERT_TRUE(until(
      [&] {
        if (!launched && xview_Get_View_Update_Function() == Dos94_PilotSelection_update_view && xview_Get_View_Time() > 12) {
          ClickPicture(290, 150);
          launched = true;
        }
        return KsFlightSim_IsActive() != 0 || !boxes_.boxes().empty();
      },
      2400))
      << "the flight did not begin (scene " << shellext_Get_Cur_Scene() << ")";
  for (const auto& box : boxes_.boxes()) ADD_FAILURE() << "a box: " << box.text;
  EXPECT_TRUE(launched) << "the pilot selection never showed";
  EXPECT_STREQ(g_shellMissionName, vantis_test::kFlightMissionBase);
  ASSERT_TRUE(KsFlightSim_IsActive()) << "the flight did not begin";

  // The target key (T) picks the raiders in turn after the wing: the target
  // display writes a raider's name whole on its one line of 66 pixels, the
  // craft's short name, its group and its number ("VORR FIGHTER: RA" was
  // all a player read of "VORR FIGHTER: RAIDERS 1").
  ASSERT_TRUE(until([] { return KsFlightSim_IsPlayerControl() != 0; }, 900)) << "the flight gave no control";
  for (int i = 0; i < 15; ++i) MixFrame();
  auto raider = [] {
    const uint16_t target = g_playerFlightState.target;
    return target < FLIGHTOBJ_CRAFT && g_playerFlightState.object && g_objectTable[target].type != 0 &&
           g_objectTable[target].iff != g_playerFlightState.object->iff;
  };
  for (int press = 0; press < 16 && !raider(); ++press) {
    vantis_test::PressKey(SDLK_T, SDL_SCANCODE_T);
    for (int i = 0; i < 3; ++i) MixFrame();
  }
  ASSERT_TRUE(raider()) << "no raider could be picked";
  {
    // The name as the cockpit composes it from the flight's data; centred
    // in the display's name line (66 pixels from the display's corner at
    // (127, 143), 5 rows of the small font, 4 columns a character).
    const uint16_t target = g_playerFlightState.target;
    const int index = flightobj_craftindex(&g_objectTable[target]);
    ASSERT_GE(index, 0);
    const KsCraftState& craft = g_craftTable[index];
    const KsCraftTypeDef* definition = spec_definition(craft.definition);
    ASSERT_NE(definition, nullptr);
    const KsMissionFlightGroup& group = g_missionFlightGroups[craft.flightGroup];
    std::string name = std::string(definition->name) + ": ";
    name.append(group.name, strnlen(group.name, sizeof group.name));
    if (group.craftCount > 1) name += std::string(" ") + (char)('1' + craft.ordinal);
    for (char& c : name) c = (char)std::toupper((unsigned char)c);
    const int left = 127, width = LineWidth(name, FlightSmallGlyph);
    const int x = std::max(left, ((2 * left + 66) >> 1) - (width >> 1));
    for (int i = 0; i < 6; ++i) MixFrame();
    DosWindow display;
    if (ReadDosWindow(&display))
      ExpectLineReads(name, ReadLine(display, name, x, 143, 5, [](vantis_test::Rgba c) { return Luma(c) >= 80; },
                                     FlightSmallGlyph));
  }

  // Hyperspace (H) leaves the raiders there: the debriefing lists their
  // goal among the uncompleted ones, its line as long as the panel holds
  // and read whole in the panel's small font from left + 10 (x 29) (the
  // lines were cut in a font too wide for the panel).
  vantis_test::PressKey(SDLK_H, SDL_SCANCODE_H);
  ASSERT_TRUE(until(
      [] { return xview_Get_View_Update_Function() == Dos94_Debrief_end_View && xview_Get_View_Time() > 12; }, 3000))
      << "the debriefing did not follow (scene " << shellext_Get_Cur_Scene() << ")";
  const std::string line = vantis_test::kDosRaiderGoalLine;
  ASSERT_LE(29 + LineWidth(line, ShellFont1Glyph) - 1, 231) << "the line is longer than the panel holds";
  DosWindow debriefing;
  if (!ReadDosWindow(&debriefing)) return;
  // Its row: the one where the line's cells come nearest to its glyphs.
  auto light = [](vantis_test::Rgba c) { return Luma(c) >= 120; };
  int row = -1;
  float nearest = 0;
  for (int y = 3; y + 6 <= 141; ++y) {
    float off = 0;
    for (const LineCell& cell : ReadLine(debriefing, line, 29, y, 6, light, ShellFont1Glyph))
      off += std::fabs(cell.shown - cell.ink);
    if (row < 0 || off < nearest) row = y, nearest = off;
  }
  ExpectLineReads(line, ReadLine(debriefing, line, 29, row, 6, light, ShellFont1Glyph));
}

INSTANTIATE_TEST_SUITE_P(Editions, PlayableDosTours, ::testing::Values("ks94", "ks93"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

INSTANTIATE_TEST_SUITE_P(Editions, PlayableDosFlights,
                         ::testing::Values("ks94"
#if !defined(__SANITIZE_ADDRESS__)
                                           ,
                                           "ks93"
#endif
                                           ),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The 1998 installation as tools/run.sh --demo writes it holds every
// recording, film and speech line the program names, each of our own and
// each craft type in a livery of its own, and stays small.
TEST(PlayableInstallation98, HoldsEveryRecordingFilmAndSpeechLineTheProgramNames) {
  vantis_test::FileTree tree = vantis_test::Ks98FlightInstallation();
  const size_t fixture = vantis_test::TreeBytes(tree);
  std::string error;
  ASSERT_TRUE(vantis_test::MakePlayable(1998, &tree, &error)) << error;
  auto upper = [](std::string s) {
    for (char& c : s) c = (char)std::toupper((unsigned char)c);
    return s;
  };
  auto resources = [&](const std::string& library) {
    const std::string path = "Kestra Data/RESOURCE/" + upper(library);
    return tree.Has(path) ? vantis_test::VrfEntries(tree.Get(path)) : std::vector<vantis_test::VrfEntry>{};
  };
  auto find = [](const std::vector<vantis_test::VrfEntry>& entries, const char* type, const std::string& name) {
    for (const vantis_test::VrfEntry& e : entries)
      if (e.type == type && e.name == name) return &e;
    return (const vantis_test::VrfEntry*)nullptr;
  };

  // The recordings: the scene table's film music, the departures' march
  // and music and the battle film's, each a song (not silence) of at least
  // two seconds.
  std::set<std::string> recordings = {"halmarch", "plans"};
  const std::string battle = g_b1b640DigitalMusicPath;
  recordings.insert(battle.substr(battle.rfind('\\') + 1, battle.size() - battle.rfind('\\') - 5));
  for (int scene = 0; scene < 600; ++scene)
    if (const KsSceneRow* row = KsFrontend_SceneRow(scene); row && row->music) recordings.insert(row->music);
  EXPECT_EQ(recordings.size(), 21u);
  for (const std::string& name : recordings) {
    SCOPED_TRACE(name);
    const std::string path = "MUSIC/" + upper(name) + ".WAV";
    ASSERT_TRUE(tree.Has(path));
    const std::string& wave = tree.Get(path);
    ASSERT_GT(wave.size(), 44u + 2 * 11025);
    EXPECT_EQ(wave.compare(0, 4, "RIFF"), 0);
    EXPECT_EQ(wave.compare(8, 4, "WAVE"), 0);
    int loudest = 0;
    for (size_t i = 44; i < wave.size(); ++i) loudest = std::max(loudest, std::abs((uint8_t)wave[i] - 128));
    EXPECT_GT(loudest, 40);
  }

  // The films: every film of the front end's scenes, the departures' and
  // facility flights' by the transit module's own names, runs the films'
  // length with its card, its name and its craft (the credits have their
  // own, below).
  std::vector<std::pair<std::string, std::string>> films;
  for (int i = 0; i < vantis_test::kSceneFilmCount; ++i)
    films.push_back({vantis_test::kSceneFilms[i].library, vantis_test::kSceneFilms[i].film});
  for (int scene = 0; scene < 600; ++scene)
    if (const char* film = TrainingTransit_FilmName(scene)) films.push_back({"totr_640.vrf", film});
  films.push_back({g_logo640ResourceNames[0], g_logo640ResourceNames[1]});
  films.push_back({"intro1.vrf", g_intro1FilmName});
  for (const auto& [library, film] : films) {
    if (library == "credits.vrf") continue;
    SCOPED_TRACE(library + " " + film);
    const std::vector<vantis_test::VrfEntry> entries = resources(library);
    const vantis_test::VrfEntry* built = find(entries, "FILM", film);
    ASSERT_NE(built, nullptr);
    ASSERT_GE(built->data.size(), 6u);
    EXPECT_EQ((uint8_t)built->data[2] | (uint8_t)built->data[3] << 8, vantis_test::kFilm98Frames);
    EXPECT_EQ((uint8_t)built->data[4] | (uint8_t)built->data[5] << 8, 3) << "card, name and craft";
    EXPECT_NE(find(entries, "DELT", "filmcraf"), nullptr);
  }
  // The credits: their text (headed paragraphs and the closing caption)
  // rises over a sky their film stamps into their backdrop whole (the tests'
  // small square and no text left a black screen for a quarter of a minute).
  {
    const std::vector<vantis_test::VrfEntry> credits = resources("credits.vrf");
    const vantis_test::VrfEntry* text = find(credits, "TEXT", "credits");
    ASSERT_NE(text, nullptr) << "the credits' text";
    EXPECT_NE(text->data.find("Thank you for flying"), std::string::npos) << "the closing caption";
    const vantis_test::VrfEntry* sky = find(credits, "DELT", "crdtsky");
    ASSERT_NE(sky, nullptr) << "the credits' sky";
    ASSERT_GE(sky->data.size(), 8u);
    const auto word = [&](size_t at) { return (uint8_t)sky->data[at] | (uint8_t)sky->data[at + 1] << 8; };
    EXPECT_EQ(word(4) - word(0) + 1, 640) << "the sky's width";
    EXPECT_EQ(word(6) - word(2) + 1, 480) << "the sky's height";
  }

  // The speech: every line of the front end's speech library by the
  // program's own names, the briefings' narration and the flight's radio
  // voices.
  ExpectSpeechLines(resources("speech.vrf"), std::vector<std::string>(std::begin(g_shellSpeechResourceNames),
                                                                      std::end(g_shellSpeechResourceNames)));
  ExpectNarrations(tree, "Kestra Data/MISSION/");
  ExpectRadioVoices(resources("blast.vrf"), 75);
  // The speech libraries of the films that keep their own, each line by
  // the film's name for it.
  for (const vantis_test::SpeakingFilm98& film : vantis_test::kSpeakingFilms98) {
    SCOPED_TRACE(film.library);
    ExpectSpeechLines(resources(film.library), std::vector<std::string>(film.lines.begin(), film.lines.end()));
  }

  // The craft: the first list's nine craft types name nine models, each
  // in the installation, no two alike.
  const std::string& list = tree.Get("IVFILES/SPEC640.LST");
  std::set<std::string> models, skins;
  for (size_t start = 0, line = 0; line < 9; ++line) {
    const size_t end = list.find("\r\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string model = upper(list.substr(start, end - start));
    std::replace(model.begin(), model.end(), '\\', '/');
    SCOPED_TRACE(model);
    ASSERT_TRUE(tree.Has(model));
    models.insert(model);
    skins.insert(tree.Get(model));
    start = end + 2;
  }
  EXPECT_EQ(models.size(), 9u);
  EXPECT_EQ(skins.size(), 9u);

  // The in-flight screen, the debriefing and the tour desk draw over their
  // picture once and keep it from being drawn again only under the name
  // they look for; a whole-screen picture under another name is redrawn
  // every frame over the map, the statistics and the lit doors, and the
  // tour's name and description. Library and film both carry it.
  using Still = std::tuple<const char*, const char*, const char*>;
  for (const auto& [library, film, still] : {Still{"inflight.vrf", "inflight", "inflight"},
                                             Still{"debrief.vrf", "dbrief_3", "dbr_base"},
                                             Still{"toddesk.vrf", "toddesk", "toddskbk"}}) {
    SCOPED_TRACE(library);
    const std::vector<vantis_test::VrfEntry> entries = resources(library);
    EXPECT_NE(find(entries, "DELT", still), nullptr);
    EXPECT_EQ(find(entries, "DELT", "back"), nullptr);
    const vantis_test::VrfEntry* played = find(entries, "FILM", film);
    ASSERT_NE(played, nullptr);
    const std::string& bytes = played->data;
    EXPECT_NE(bytes.find(still), std::string::npos);
    EXPECT_EQ(bytes.find(std::string("back") + '\0'), std::string::npos);
  }

  // Small: four and a half megabytes at most, all told (about 4.3 with the
  // songs as long as the bars the films and rooms start them at, and the
  // replay panels painted; most of it is the rooms' recorded music).
  EXPECT_LT(vantis_test::TreeBytes(tree), 9u << 19) << "the tests' own installation holds " << fixture;
}

}  // namespace
