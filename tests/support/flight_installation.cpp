#include "support/flight_installation.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <map>

#include "support/blast_archive.h"
#include "support/briefing_file.h"
#include "support/byte_builder.h"
#include "support/cockpit_panel_files.h"
#include "support/cockpit_font_writer.h"
#include "support/craft_scene.h"
#include "support/music_archive.h"
#include "support/opt_writer.h"
#include "support/species_bitmaps.h"
#include "support/species_files.h"
#include "support/text_resource.h"
#include "support/varnel_images.h"
#include "support/varnel_resources.h"
#include "support/vrf_writer.h"
#include "support/wave_images.h"

namespace vantis_test {

const char kFlightMissionName[] = "MISSION\\FLIGHT1.KSI";
const char kFlightMissionBase[] = "FLIGHT1";
const char kFlightMissionPath[] = "Kestra Data/MISSION/FLIGHT1.KSI";

const SquareFilm kTransitFilms[6] = {{"exit_f", 100},   {"hyper_f", 130}, {"tcfilm_f", 160},
                                     {"ckestr_f", 190}, {"ckret_f", 220}, {"csret_f", 250}};
const SquareFilm kBridgeFilm = {"brg1f640", 70};

const SceneFilm kSceneFilms[] = {
    {11, "intro2.vrf", "int2640a"},    {14, "br2_640.vrf", "brdg2_f"},    {17, "hgr3_640.vrf", "launch2f"},
    {20, "shot7640.vrf", "ossht7"},    {21, "b2_640.vrf", "hrc2_f"},      {22, "b3_640.vrf", "hrc3_f1"},
    {23, "b4_640.vrf", "hrc4_f"},      {24, "klogo.vrf", "klogo640"},     {25, "credits.vrf", "crdts_f"},
    {27, "b1b_640.vrf", "formup"},     {42, "totr_640.vrf", "ttfilm_f"},  {43, "totr_640.vrf", "tsret_f"},
    {82, "flet_640.vrf", "crsarriv"},  {83, "hgr3_640.vrf", "hang3k_f"},  {85, "flet_640.vrf", "con_f"},
    {86, "flet_640.vrf", "hegf_f"},    {140, "sab1.vrf", "sab1_f"},       {141, "sab2.vrf", "sab2_f"},
    {142, "sab1.vrf", "sab3_f"},       {150, "gfire.vrf", "gfire1_f"},    {151, "gfire.vrf", "gfire2_f"},
    {152, "gfire.vrf", "gfire3_f"},    {153, "gfire.vrf", "gfire4_f"},    {154, "gfire.vrf", "gfire5_f"},
    {160, "ghdone.vrf", "ghdone_f"},   {161, "ghbay.vrf", "ghbay_f"},     {162, "ghland.vrf", "ghland_f"},
    {163, "gfire.vrf", "ghdn4a_f"},    {164, "moravek.vrf", "ghdn4b_f"},  {165, "gfire.vrf", "ghdn4c_f"},
    {168, "gfire.vrf", "prison_f"},    {170, "ghboom.vrf", "ghboom_f"},   {171, "tolvan1.vrf", "tolvn1_f"},
    {172, "tolvan2.vrf", "tolvn2_f"},  {173, "tolvan3.vrf", "tolvn3_f"},  {180, "outpost.vrf", "out1_f"},
    {181, "outpost.vrf", "out2a_f"},   {182, "outpost.vrf", "out2b_f"},   {183, "outpost.vrf", "out3_f"},
    {184, "outpost.vrf", "out4_f"},    {185, "outpost.vrf", "out5_f"},    {186, "plans.vrf", "plans1_f"},
    {187, "plans.vrf", "plans2_f"},    {188, "flet_640.vrf", "plans3_f"}, {189, "plans.vrf", "plans4_f"},
    {190, "assault.vrf", "ass1_f"},    {191, "assault.vrf", "ass2_f"},    {192, "assault.vrf", "ass3_f"},
    {220, "rescue64.vrf", "newcon"},   {221, "rescue64.vrf", "newhegs"},  {222, "tort640.vrf", "tort640"},
    {225, "med640.vrf", "med640"},     {231, "death640.vrf", "ext_640"},  {240, "awards64.vrf", "award1_f"},
    {241, "awards64.vrf", "award2_f"}, {242, "awards64.vrf", "award3_f"}, {245, "awards64.vrf", "medal1_f"},
    {246, "awards64.vrf", "medal2_f"}, {247, "awards64.vrf", "medal3_f"}, {250, "hgr3_640.vrf", "rett_f"},
    {251, "hgr3_640.vrf", "retk_f"},   {252, "hgr3_640.vrf", "retp_f"},   {253, "hgr3_640.vrf", "retd_f"},
    {263, "totr_640.vrf", "tkestr_f"}, {264, "totr_640.vrf", "tpalsk_f"}, {265, "totr_640.vrf", "ttesln_f"},
    {267, "totr_640.vrf", "tdorvn_f"}, {274, "totr_640.vrf", "cpalsk_f"}, {275, "totr_640.vrf", "ctesln_f"},
    {277, "totr_640.vrf", "cdorvn_f"}, {282, "hgr3_640.vrf", "hang3d_f"}, {286, "hgr3_640.vrf", "hang3k_f"},
    {287, "hgr3_640.vrf", "hang3p_f"}, {288, "hgr3_640.vrf", "hang3t_f"}, {290, "totr_640.vrf", "ttret_f"},
    {291, "totr_640.vrf", "tkret_f"},  {292, "totr_640.vrf", "tpret_f"},  {296, "totr_640.vrf", "tdret_f"},
    {300, "totr_640.vrf", "ctret_f"},  {302, "totr_640.vrf", "cpret_f"},  {306, "totr_640.vrf", "cdret_f"},
    {310, "b1b_640.vrf", "tendt_f"},   {311, "b1b_640.vrf", "tendk_f"},   {312, "b1b_640.vrf", "tendp_f"},
    {313, "b1b_640.vrf", "tendd_f"},   {400, "dock.vrf", "docka_f"},      {401, "dock.vrf", "dockb_f"},
    {402, "dock.vrf", "dockc_f"},      {410, "leave1.vrf", "leave1_f"},   {411, "leave2.vrf", "leaveb_f"},
    {420, "gov1.vrf", "gov1_f"},       {421, "gov2.vrf", "gov2_f"},       {422, "gov2.vrf", "gov3_s"},
    {423, "gov2.vrf", "gov4_f"},       {424, "gov2.vrf", "gov5_f"},       {425, "gov2.vrf", "gov6_f"},
    {430, "boom.vrf", "boom1_f"},      {431, "boom.vrf", "boom2_f"},      {432, "boom.vrf", "boom3_f"},
    {500, "skarn.vrf", "skarn1_f"},    {501, "skarn.vrf", "skarn2_f"},    {502, "skarn.vrf", "skarn3_f"},
    {510, "dintro.vrf", "dint1_f"},    {511, "dintro.vrf", "dint2_f"},    {520, "probe.vrf", "probe1_f"},
    {521, "probe.vrf", "probe2_f"},    {522, "probe.vrf", "probe3_f"},    {523, "sunshot.vrf", "sunshot1"},
    {230, "death640.vrf", "int_640"},  {524, "death640.vrf", "planet"},
};
const int kSceneFilmCount = (int)std::size(kSceneFilms);

const Room kRooms[] = {
    {"COMBAT64.VRF", {"combat", nullptr}, kCombatRoomColour, 0},
    {"BRIEF640.VRF", {"briefdf4", "briefaf4"}, kBriefingRoomColour, 0},
    {"DEBRIEF.VRF", {"dbrief_3", nullptr}, kDebriefingColour, 0},
    {"TODDESK.VRF", {"toddesk", nullptr}, kTourDeskColour, 0},
    // The training room draws its room in view frame 0 (z-planes 60-100);
    // the monitor is frame 1.
    {"TRAIN640.VRF", {"train", nullptr}, kTrainingRoomColour, 80},
    {"BP640.VRF", {"bprint_5", nullptr}, kTechRoomColour, 0},
    {"FILMVIEW.VRF", {"filmview", nullptr}, kFilmRoomColour, 0},
    {"LOG640.VRF", {"log_640", nullptr}, kPilotLogColour, 0},
    {"INFLIGHT.VRF", {"inflight", nullptr}, kInflightMapColour, 0},
};

uint8_t SceneFilmColour(const std::string& film) {
  for (const SquareFilm& transit : kTransitFilms)
    if (film == transit.film) return transit.colour;
  // The other films take the colours from 16 on in the table's order,
  // passing over those of the transits, the bridge film and the rooms.
  auto taken = [](int colour) {
    if (colour == kBridgeFilm.colour) return true;
    for (const Room& room : kRooms)
      if (colour == room.colour) return true;
    for (const SquareFilm& transit : kTransitFilms)
      if (colour == transit.colour) return true;
    return false;
  };
  int colour = 16;
  std::vector<std::string> named;
  for (const SceneFilm& scene : kSceneFilms) {
    if (std::find(named.begin(), named.end(), scene.film) != named.end()) continue;
    named.push_back(scene.film);
    while (taken(colour)) ++colour;
    if (film == scene.film) return (uint8_t)colour;
    ++colour;
  }
  return 0;
}

namespace {

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The files the list lines name.
const char kCraftModel[] = "ivfiles\\CRAFT.OPT";
const char kPropModel[] = "ivfiles\\PROP.OPT";
const char kSprites[] = "ivfiles\\SPARKS.IMG";

// How many lines each list has, and which lines name image sets rather than
// models (the object types' rows say which art a line holds).
struct ListShape {
  const char* name;
  int lines;
  bool (*sprite)(int line);
};
const ListShape kLists[] = {
    {"SPEC", 87, [](int line) { return (line >= 43 && line <= 68) || line == 85 || line == 86; }},
    {"SPEC2", 16, [](int) { return false; }},
    {"SPEC3", 13, [](int) { return false; }},
    {"GRIMH", 44, [](int line) { return line == 0; }},
};

// Lines 0 to 8 of the first list hold the craft of mission types 1 to 9.
std::string List(const ListShape& shape) {
  std::vector<std::string> lines;
  for (int line = 0; line < shape.lines; ++line) {
    bool craft = std::string(shape.name) == "SPEC" && line <= 8;
    lines.push_back(shape.sprite(line) ? kSprites : craft ? kCraftModel : kPropModel);
  }
  return SpeciesList(lines);
}

// One 8 x 8 image: a ring of colour 1 round a core of colour 2, in a
// palette of its own.
std::string SpriteSet() {
  std::vector<std::vector<ColourRun>> rows;
  for (int y = 0; y < 8; ++y) {
    if (y == 0 || y == 7) {
      rows.push_back({{1, 8}});
    } else {
      rows.push_back({{1, 1}, {2, 6}, {1, 1}});
    }
  }
  ImageSetImage image;
  image.width = image.height = 8;
  image.palette = {{0, 0, 0}, {255, 160, 32}, {255, 255, 200}};
  image.runs = ImageSetFrame(-4, -4, LongRunCodes(rows));
  ImageSetSpec spec;
  spec.palette = {{0, 0, 0}, {128, 128, 128}};
  spec.images.push_back(image);
  return Text(ImageSetFile(spec));
}

std::string Text(VrfWriter& writer) { return Text(writer.Build()); }

}  // namespace

// The craft scene's craft at a fighter's size in the flight's world: 480
// units long and 384 across the wings (the scene's model is 60 long). The
// collision box of a craft follows its model's extent, and at the scene's
// size a shot had to pass within 22 units of a craft's centre, so neither
// the player nor the craft AI ever hit anything beyond point-blank range.
OptModelSpec FighterModel() {
  OptModelSpec spec = CraftModelSpec();
  for (OptMeshSpec& mesh : spec.meshes)
    for (OptVec3& v : mesh.vertices) v = {v.x * 8, v.y * 8, v.z * 8};
  return spec;
}

namespace {

// A 64 x 48 block of one colour at (0, 0).
std::vector<uint8_t> Block(uint8_t colour) {
  DeltWriter block(0, 0, 63, 47);
  for (int16_t y = 0; y < 48; ++y) block.Plain(0, y, std::vector<uint8_t>(64, colour));
  return block.Build();
}

// A room: each of its films, of two frames, shows the background block at
// (0, 0).
std::string RoomLibrary(const Room& room) {
  VrfWriter writer;
  FilmScript view, back;
  view.Stamp(0).End();
  back.Stamp(0).Record(4, {0, 0, 0, 0}).Record(13, {1});
  if (room.z_plane) back.Record(6, {room.z_plane});
  back.End();
  writer.Add("DELT", "back", Block(room.colour));
  for (const char* film : room.films)
    if (film)
      writer.Add("FILM", film, FilmBuilder(2).Object("VIEW", "v", 2, view).Object("DELT", "back", 3, back).Build());
  return Text(writer);
}

// A 40 x 40 square of one colour at (0, 0).
std::vector<uint8_t> Square(uint8_t colour) {
  DeltWriter square(0, 0, 39, 39);
  for (int16_t y = 0; y < 40; ++y) square.Plain(0, y, std::vector<uint8_t>(40, colour));
  return square.Build();
}

// The credits redraw their text column from their backdrop on every frame,
// so a picture of their film stays only when the film stamps it into the
// backdrop (actor code 20); the other films' squares carry no code.
bool Stamped(const std::string& film) { return film == "crdts_f"; }

// A library of twelve-frame films, each showing a square of its own colour
// at (300, 220) from its first frame.

std::string SquareFilmLibrary(const std::vector<SquareFilm>& films) {
  VrfWriter writer;
  for (const SquareFilm& film : films) {
    FilmScript square;
    square.Stamp(0).Record(4, {300, 220, 0, 0}).Record(13, {1});
    if (Stamped(film.film)) square.Record(9, {20});
    square.End();
    const std::string picture = std::string("sq") + film.film;
    writer.Add("DELT", picture, Square(film.colour));
    writer.Add("FILM", film.film, FilmBuilder(12).Object("DELT", picture, 3, square).Build());
  }
  return Text(writer);
}

// A second of a soft tone (8-bit, 22,050 Hz), as the rooms' recorded music.
std::string Tone() {
  std::vector<uint8_t> samples(22050);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = (uint8_t)((i / 25) % 2 ? 160 : 96);
  return Text(PcmWave(1, 22050, 8, samples));
}

}  // namespace

// The mission library: "comships" names the six craft (none of the tours)
// and each craft's mission list; the first craft's first historic mission
// is the flight's.
// A mission list: the base names, the titles, then each mission's
// description as a paragraph of its own.
static std::vector<uint8_t> MissionList(const std::vector<LibraryMission>& missions) {
  std::vector<std::vector<std::string>> paragraphs(2);
  for (const LibraryMission& m : missions) {
    paragraphs[0].push_back(m.base);
    paragraphs[1].push_back(m.title);
    paragraphs.push_back({m.description});
  }
  return BuildTextResource(paragraphs);
}

std::string FlightMissionLibrary(const std::vector<LibraryMission>& more, const std::vector<LibraryMission>& levels) {
  VrfWriter writer;
  std::vector<std::string> craft, lists;
  for (int i = 0; i < 6; ++i) {
    craft.push_back("Craft " + std::to_string(i + 1));
    lists.push_back("hist" + std::to_string(i + 1));
    std::vector<LibraryMission> missions = {{kFlightMissionBase, "Patrol", "A patrol"}};
    if (i == 0) missions.insert(missions.end(), more.begin(), more.end());
    writer.Add("TEXT", lists.back(), MissionList(missions));
  }
  writer.Add("TEXT", "comships", BuildTextResource({craft, {}, lists}));
  // The first tour: its one mission list names the flight's mission as the
  // mission of its first operation (the tour desk's tours are the shell
  // library's "tours").
  writer.Add("TEXT", "tour1", MissionList({{kFlightMissionBase, "Patrol", "A patrol"}}));
  if (!levels.empty()) writer.Add("TEXT", "level", MissionList(levels));
  return Text(writer);
}

std::vector<uint8_t> FlightBriefing(int narration_page) {
  BriefingFileSpec spec;
  BriefingIcon player;
  player.type = (int16_t)kFlightPlayerCraft;
  player.name = "Leader";
  player.player_flag = 1;
  BriefingIcon raiders;
  raiders.type = (int16_t)kFlightOpponentCraft;
  raiders.name = "Raiders";
  raiders.y[0] = 200;
  spec.icons = {player, raiders};
  spec.pages[0].words =
      narration_page < 0 ? BriefingScript({}) : BriefingScript({{0, 12, (int16_t)narration_page}});
  spec.mission_texts[0] = "Patrol";
  return spec.Bytes();
}

MissionFile FlightMission() {
  MissionFile m;
  m.time_limit = 2;
  m.text[0] = "Patrol cleared";
  MissionGroup player = PlayerGroup(kFlightPlayerCraft);
  player.enabled[1] = 1;
  player.y[1] = 1000;
  m.groups.push_back(player);
  MissionGroup wing;
  wing.name = "Wing";
  wing.craft_type = kFlightWingCraft;
  wing.craft_count = 4;
  wing.x[0] = 10;
  wing.enabled[1] = 1;
  wing.x[1] = 10;
  wing.y[1] = 1000;
  m.groups.push_back(wing);
  MissionGroup opponents;
  opponents.name = "Raiders";
  opponents.craft_type = kFlightOpponentCraft;
  opponents.craft_count = 4;
  opponents.y[0] = 200;
  opponents.goal = 1;  // every one destroyed
  m.groups.push_back(opponents);
  return m;
}

MissionFile FlightHomeMission() {
  MissionFile m = FlightMission();
  m.groups[kFlightWingGroup].goal = 2;
  m.groups[kFlightOpponentGroup].goal = 0;
  return m;
}

const char kFlightBattleVictoryText[] = "Raiders destroyed";

MissionFile FlightBattleMission() {
  MissionFile m = FlightMission();
  m.time_limit = 10;
  m.text[0] = kFlightBattleVictoryText;
  // Mission orders: 6 is close escort of the first target group, 10 patrols
  // for enemies and attacks the nearest craft of the target groups.
  MissionGroup& wing = m.groups[kFlightWingGroup];
  wing.order = 6;
  wing.ai_skill = 2;
  wing.target_group_1 = kFlightPlayerGroup;
  // The raiders start 51,200 units ahead and 7,680 above the player's
  // course, heading for the player: their attack runs dive and climb.
  MissionGroup& raiders = m.groups[kFlightOpponentGroup];
  raiders.z[0] = 30;
  raiders.enabled[1] = 1;
  raiders.y[1] = 0;
  raiders.order = 10;
  raiders.ai_skill = 1;
  raiders.target_group_1 = kFlightPlayerGroup;
  raiders.target_group_2 = kFlightWingGroup;
  // The second wave waits for the first to be gone, then comes out of
  // hyperspace on the far side, below the course, flying toward the player.
  MissionGroup second = raiders;
  second.name = "Second wave";
  second.craft_count = 2;
  second.event = 2;  // the event group's craft all destroyed
  second.event_group = kFlightOpponentGroup;
  second.hyperspace = 1;
  second.x[0] = 40;
  second.y[0] = 160;
  second.z[0] = -30;
  second.x[1] = 0;
  second.y[1] = 0;
  second.z[1] = 0;
  m.groups.push_back(second);
  return m;
}

std::string FlightPalettePack() {
  std::string pack;
  for (int i = 0; i < 192; ++i) {
    // Entry 251, which the cockpit area is cleared to, is the colour the
    // flight chooses as its background (the one nearest to 0, 0, 2), so
    // the open 3D window shows the stars.
    const bool background = i + 64 == 251;
    pack.push_back(background ? 0 : (char)(i * 63 / 191));
    pack.push_back(background ? 0 : (char)((i * 5) % 64));
    pack.push_back(background ? 2 : (char)(63 - i * 63 / 191));
  }
  return pack;
}

std::string FlightFont(bool large) {
  const uint8_t height = large ? 21 : 9;
  const uint8_t width = large ? 10 : 6;
  std::vector<CockpitGlyph> glyphs;
  for (int c = 32; c < 128; ++c) {
    CockpitGlyph glyph;
    glyph.width = width;
    if (c != ' ') glyph.first.assign(height - 2, std::string(width - 2, '#'));
    glyphs.push_back(glyph);
  }
  return Text(BuildCockpitFont(4, height, glyphs));
}

std::vector<std::string> Ks98CraftModels(const FileTree& tree) {
  auto upper = [](std::string s) {
    for (char& ch : s) ch = (char)std::toupper((unsigned char)ch);
    return s;
  };
  auto ends_with = [](const std::string& s, const char* end) {
    const size_t n = std::strlen(end);
    return s.size() > n && s.compare(s.size() - n, n, end) == 0;
  };
  std::vector<std::string> models;
  for (const auto& [path, bytes] : tree.files()) {
    if (upper(path).rfind("IVFILES/", 0) != 0 || !ends_with(upper(path), ".LST")) continue;
    size_t start = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find_first_of("\r\n", start);
      if (end == std::string::npos) end = bytes.size();
      std::string line = upper(bytes.substr(start, end - start));
      start = end + 1;
      if (!ends_with(line, ".OPT")) continue;
      for (char& ch : line) ch = ch == '\\' ? '/' : ch;
      if (std::find(models.begin(), models.end(), line) == models.end()) models.push_back(line);
    }
  }
  return models;
}

namespace {

// The shell library with the tour crawl's star backdrop, which the crawl
// takes from the shell's library: a 4x4 block of colour 9 at (100, 120);
// `lettered`: its font 2 (font12) with every letter (LetteredFont, 7 pixels
// a letter).
std::string Ks98ShellLibrary(bool lettered) {
  VrfWriter shell = ShellLibraryWriter(lettered ? std::vector<std::string>{"font12"} : std::vector<std::string>{});
  if (lettered) shell.Add("FONT", "font12", LetteredFont(12, 7));
  shell.Add("DELT", "stars-4", DeltFromPicture(100, 120, std::vector<std::string>(4, "9999")));
  return Text(shell);
}

}  // namespace

void UseLetteredShellFont(FileTree* tree) { tree->Put("Kestra Data/RESOURCE/KESTRA.VRF", Ks98ShellLibrary(true)); }

FileTree Ks98FlightInstallation(const MissionFile& mission) {
  FileTree tree = Ks98Installation();
  for (const ListShape& shape : kLists)
    for (const char* width : {"320", "640"})
      tree.Put(std::string("IVFILES/") + shape.name + width + ".LST", List(shape));
  tree.Put("IVFILES/CRAFT.OPT", Text(OptWriteOptimized(FighterModel())));
  tree.Put("IVFILES/PROP.OPT", Text(OptBoxModel()));
  tree.Put("IVFILES/SPARKS.IMG", SpriteSet());
  tree.Put(kFlightMissionPath, Text(mission.Bytes()));
  tree.Put("Kestra Data/RESOURCE/BLAST.VRF", VrfBytes(BlastArchive()));
  // A cockpit for each craft the player may fly, its sprite set being the
  // one every installation carries.
  for (const char* craft : {"KESTRA", "PALISK", "TESLIN", "DORVAN"})
    for (const CockpitPanelFile& file : CockpitPanelSet(craft, std::string(craft) + "P"))
      tree.Put("Kestra Data/CP640/" + file.name, Text(file.bytes));
  for (const CockpitPanelFile& file : ReplayPanelSet()) tree.Put("Kestra Data/CP640/" + file.name, Text(file.bytes));
  tree.Put("Kestra Data/vga.pac", FlightPalettePack());
  for (const char* size : {"", "64"}) {
    tree.Put(std::string("Kestra Data/TINY") + size + ".FNT", FlightFont(true));
    tree.Put(std::string("Kestra Data/MICRO") + size + ".FNT", FlightFont(false));
  }
  // The way from the concourse to the mission and back.
  // The films of the scene table, one library each as the film modules
  // name them, the combat range's together with the path's transits.
  std::map<std::string, std::vector<SquareFilm>> libraries;
  libraries["totr_640.vrf"].assign(std::begin(kTransitFilms), std::end(kTransitFilms));
  for (const SceneFilm& scene : kSceneFilms) {
    std::vector<SquareFilm>& films = libraries[scene.library];
    bool listed = false;
    for (const SquareFilm& film : films) listed = listed || std::string(film.film) == scene.film;
    if (!listed) films.push_back({scene.film, SceneFilmColour(scene.film)});
  }
  for (const auto& [library, films] : libraries) {
    std::string name;
    for (char c : library) name.push_back((char)std::toupper((unsigned char)c));
    tree.Put("Kestra Data/RESOURCE/" + name, SquareFilmLibrary(films));
  }
  // The intro chain's second film (after the opening film), so that the
  // chain can be followed past its first film.
  tree.Put("Kestra Data/RESOURCE/BR1_640.VRF", SquareFilmLibrary({kBridgeFilm}));
  tree.Put("Kestra Data/RESOURCE/MISSIONS.VRF", FlightMissionLibrary());
  tree.Put("Kestra Data/RESOURCE/KESTRA.VRF", Ks98ShellLibrary(false));
  for (const Room& room : kRooms) tree.Put(std::string("Kestra Data/RESOURCE/") + room.library, RoomLibrary(room));
  tree.Put("Kestra Data/RESOURCE/UNFRM640.VRF", MedalCaseLibraryVrf());
  tree.Put("Kestra Data/RESOURCE/BOX640.VRF", AwardBoxLibraryVrf());
  tree.Put("Kestra Data/MISSION/FLIGHT1.BRF", Text(FlightBriefing()));
  for (const char* music : {"MAINMENU", "COMBAT", "REGBRIEF", "HALMARCH"}) tree.Put(std::string("MUSIC/") + music + ".WAV", Tone());
  return tree;
}

FileTree Ks94FlightMusicInstallation(const std::vector<std::string>& cues) {
  std::vector<MusicArchiveEntry> entries;
  for (size_t i = 0; i < cues.size(); ++i) entries.push_back({"GMID", cues[i], FlightCue(60)});
  FileTree tree = Ks94Installation();
  tree.Put("RESOURCE/GMIDI.VRF", Text(MusicArchive(entries)));
  return tree;
}

}  // namespace vantis_test
