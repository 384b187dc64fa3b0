/*
 * Builds game installations from small generated resources. The library builders return file
 * bytes, the edition functions place them in a FileTree under that edition's paths, and the Write
 * functions put the tree on disk as a folder, an image or a disc with its cue sheet. A tree lives
 * in memory until it is written, so a test can replace or drop files in between. AddSoundtrack is
 * separate and writes straight into a folder on disk. The films find their pictures by type and
 * name, so a library and the film inside it have to change together.
 */
#include "support/installations.h"

#include <cstdio>
#include <cstring>

#include "support/audio_files.h"
#include "support/disc_image.h"
#include "support/temp_dir.h"
#include "support/text_resource.h"
#include "support/varnel_images.h"
#include "support/wave_images.h"
#include "support/varnel_resources.h"
#include "support/vrf_writer.h"

namespace vantis_test {

FileTree& FileTree::Put(const std::string& path, const std::string& bytes) {
  files_[path] = bytes;
  return *this;
}

FileTree& FileTree::Dir(const std::string& path) {
  dirs_.insert(path);
  return *this;
}

// The added slash keeps the match to whole folder names: removing "CP" takes "CP/FILM.VRF" but
// leaves "CP640/PARTS.PNL". Paths compare byte for byte, so case counts, and an unknown path
// changes nothing. erase gives the next iterator, which keeps both loops valid while they delete.
FileTree& FileTree::Remove(const std::string& path) {
  std::string below = path + "/";
  for (auto it = files_.begin(); it != files_.end();)
    it = (it->first == path || it->first.compare(0, below.size(), below) == 0) ? files_.erase(it) : std::next(it);
  for (auto it = dirs_.begin(); it != dirs_.end();)
    it = (*it == path || it->compare(0, below.size(), below) == 0) ? dirs_.erase(it) : std::next(it);
  return *this;
}

// Stops at the first failure and leaves what was already written. The folder is not emptied first,
// so files from an earlier tree stay. dirs_ holds just the folders given to Dir, so a file's
// parent folders are left to WriteHostFile.
bool FileTree::WriteTo(const std::string& folder) const {
  if (!MakeHostDirectory(folder)) return false;
  for (const std::string& dir : dirs_)
    if (!MakeHostDirectory(folder + "/" + dir)) return false;
  for (const auto& file : files_)
    if (!WriteHostFile(folder + "/" + file.first, file.second)) return false;
  return true;
}

static std::string Bytes(const std::vector<uint8_t>& data) { return std::string(data.begin(), data.end()); }

std::string PlaceholderVrf(const char* type) {
  VrfWriter writer;
  writer.AddText(type, "DUMMY", "placeholder");
  return Bytes(writer.Build());
}

VrfWriter ShellLibraryWriter(const std::vector<std::string>& omit) {
  // Names match exactly, and an omitted resource is skipped without a placeholder, so a lookup
  // finds nothing under its name.
  auto kept = [&omit](const std::string& name) {
    for (const std::string& o : omit)
      if (o == name) return false;
    return true;
  };
  VrfWriter writer;
  if (kept("standard")) {
    PlttBuilder palette(0, 255);
    // Red equals the index, so no two entries are alike, and blue wraps at 256: entry 100 is (100,
    // 155, 188).
    for (int i = 0; i < 256; ++i) palette.Colour((uint8_t)i, (uint8_t)(255 - i), (uint8_t)(i * 7));
    writer.Add("PLTT", "standard", palette.Build());
  }
  if (kept("icons")) writer.Add("ANIM", "icons", BuildAnim({DeltFromPicture(0, 0, {"12", "34"}), DeltFromPicture(0, 0, {"5"})}));
  if (kept("cursors")) writer.Add("ANIM", "cursors", BuildAnim({DeltFromPicture(0, 0, {"ff.", "f.f", ".ff"})}));
  for (int height : {8, 6, 12, 18}) {
    std::string name = "font" + std::to_string(height);
    if (!kept(name)) continue;
    FontGlyph block;
    block.width = 4;
    block.rows.assign((size_t)height, "####");
    writer.Add("FONT", name, BuildFont('A', 8, (uint16_t)height, {block, block}));
  }
  if (kept("tours")) writer.Add("TEXT", "tours", BuildTextResource({{"AA", "AB", "BA", "BB", "AAA", "ABA", "BAB", "BBB"}}));
  return writer;
}

// Both sizes must be at least 1: the ink is width - 1 columns in unsigned arithmetic, and back()
// needs a row. The width is stored in a byte, so 255 is the limit. At 8 by 8 a letter has seven
// rows of seven inked pixels, then a blank row.
std::vector<uint8_t> LetteredFont(int height, int width) {
  std::vector<FontGlyph> glyphs;
  for (int c = 32; c < 127; ++c) {
    FontGlyph glyph;
    glyph.width = (uint8_t)width;
    glyph.rows.assign((size_t)height, std::string((size_t)width - 1, c == ' ' ? '.' : '#') + ".");
    glyph.rows.back() = std::string((size_t)width, '.');
    glyphs.push_back(glyph);
  }
  return BuildFont(32, 8, (uint16_t)height, glyphs);
}

std::string ShellLibraryVrf(const std::vector<std::string>& omit) { return Bytes(ShellLibraryWriter(omit).Build()); }

std::string RegistrationLibraryVrf() {
  VrfWriter writer;
  FilmScript view, background, door, robot, trooper;
  view.Stamp(0).End();
  background.Stamp(0).Record(4, {0, 0, 0, 0}).Record(13, {1}).End();
  door.Stamp(0).Record(4, {40, 200, 0, 0}).Record(13, {1}).End();
  robot.Stamp(0).Record(4, {300, 100, 0, 0}).Record(13, {1}).End();
  trooper.Stamp(0).Record(4, {120, 200, 0, 0}).Record(13, {1}).End();
  // One hex digit is one pixel: 48 strings of 64 fives make a block 64 wide and 48 high.
  writer.Add("DELT", "regis", DeltFromPicture(0, 0, std::vector<std::string>(48, std::string(64, '5'))));
  writer.Add("ANIM", "door2mm", BuildAnim({DeltFromPicture(0, 0, {"66", "66"}), DeltFromPicture(0, 0, {"67", "76"})}));
  writer.Add("ANIM", "robot42", BuildAnim({DeltFromPicture(0, 0, {"77"}), DeltFromPicture(0, 0, {"78"})}));
  writer.Add("ANIM", "solder28", BuildAnim({DeltFromPicture(0, 0, {"88"}), DeltFromPicture(0, 0, {"89"})}));
  // The desks and the buttons below are in the library but are no objects of the film, so playing
  // the film does not place them.
  writer.Add("DELT", "rh-desk", DeltFromPicture(0, 0, {"99"}));
  writer.Add("DELT", "lh-desk", DeltFromPicture(0, 0, {"aa"}));
  // The page and card buttons: frame 0 up (colour 11), frame 1 pressed (colour 12).
  for (const char* button : {"lh_btn", "rh_btn", "button1", "button2", "button3"})
    writer.Add("ANIM", button,
               BuildAnim({DeltFromPicture(0, 0, {"bbbb", "bbbb"}), DeltFromPicture(0, 0, {"cccc", "cccc"})}));
  writer.Add("FILM", "regis4",
             FilmBuilder(2)
                 .Object("VIEW", "v", 2, view)
                 .Object("DELT", "regis", 3, background)
                 .Object("ANIM", "door2mm", 3, door)
                 .Object("ANIM", "robot42", 3, robot)
                 .Object("ANIM", "solder28", 3, trooper)
                 .Build());
  return Bytes(writer.Build());
}

std::string ConcourseLibraryVrf() {
  VrfWriter writer;
  FilmScript view;
  view.Stamp(0).End();
  FilmBuilder film(2);
  film.Object("VIEW", "v", 2, view);
  // Record 4 carries the position; the registration scripts above spell out the same sequence by
  // hand.
  auto placed = [](int16_t x, int16_t y) {
    FilmScript script;
    script.Stamp(0).Record(4, {x, y, 0, 0}).Record(13, {1}).End();
    return script;
  };
  writer.Add("DELT", "mainmen1", DeltFromPicture(0, 0, std::vector<std::string>(48, std::string(64, 'f'))));
  film.Object("DELT", "mainmen1", 3, placed(0, 0));
  const char* doors[] = {"mm-tpldr", "mm-tpmdr", "mm-tprdr", "mm-btldr", "mm-btrdr", "mm-regdr"};
  const int16_t xs[] = {40, 250, 480, 136, 466, 580}, ys[] = {132, 125, 128, 269, 270, 332};
  // The three arrays run in parallel: door 0, "mm-tpldr", stands at (40, 132) and door 5,
  // "mm-regdr", at (580, 332). A new door needs an entry in each and a higher loop limit.
  for (int d = 0; d < 6; ++d) {
    writer.Add("ANIM", doors[d], BuildAnim({DeltFromPicture(0, 0, {"44", "44"}), DeltFromPicture(0, 0, {"45", "54"})}));
    film.Object("ANIM", doors[d], 3, placed(xs[d], ys[d]));
  }
  writer.Add("DELT", "mm-stars", DeltFromPicture(0, 0, {"f"}));
  film.Object("DELT", "mm-stars", 3, placed(260, 130));
  writer.Add("DELT", "mm-ttlol", DeltFromPicture(0, 0, {"22", "22"}));
  // The 25 December extra, loaded by the concourse itself.
  writer.Add("ANIM", "wave", BuildAnim({DeltFromPicture(600, 10, {"33"}), DeltFromPicture(600, 10, {"34"})}));
  // The film is built last because its objects were gathered along the way; one added after this
  // would be missing from the library.
  writer.Add("FILM", "mm-640", film.Build());
  return Bytes(writer.Build());
}

namespace {

// Decorations by code and frame count.
std::string DecorationLibraryVrf(const char* film_name, const std::vector<std::pair<int16_t, int>>& decorations) {
  VrfWriter writer;
  FilmScript view;
  view.Stamp(0).End();
  FilmBuilder film(2);
  film.Object("VIEW", "v", 2, view);
  writer.Add("DELT", "back", DeltFromPicture(0, 0, std::vector<std::string>(8, std::string(8, '3'))));
  FilmScript back;
  back.Stamp(0).Record(4, {0, 0, 0, 0}).Record(13, {1}).End();
  film.Object("DELT", "back", 3, back);
  // Each decoration adds an ANIM and the film object that shows it, tied by the name: code 2
  // becomes "code2" at x = 20 + 60 = 80.
  for (const auto& [code, count] : decorations) {
    std::vector<std::vector<uint8_t>> frames;
    for (int k = 0; k < count; ++k) {
      std::vector<uint8_t> pixels = {(uint8_t)(16 + k), (uint8_t)(16 + k)};
      // Picture digits stop at 15: the frames write their colours directly.
      DeltWriter w((int16_t)(3 * k), 0, (int16_t)(3 * k + 1), 1);
      // The bounds include their last column and row: frame 2 spans columns 6 to 7 and rows 0 to
      // 1, and each Plain call fills one row with colour 18.
      w.Plain((int16_t)(3 * k), 0, pixels).Plain((int16_t)(3 * k), 1, pixels);
      frames.push_back(w.Build());
    }
    const std::string name = "code" + std::to_string(code);
    writer.Add("ANIM", name, BuildAnim(frames));
    FilmScript script;
    // Record 9 carries the code. The background's script has no such record, which is what leaves
    // it unmarked.
    script.Stamp(0).Record(4, {(int16_t)(20 + 30 * code), 300, 0, 0}).Record(9, {code}).Record(13, {1}).End();
    film.Object("ANIM", name, 3, script);
  }
  writer.Add("FILM", film_name, film.Build());
  return Bytes(writer.Build());
}

}  // namespace

std::vector<uint8_t> MusicLibraryVrf(uint32_t music_type, const std::vector<std::string>& pieces) {
  // Spells the type from its high byte down, whatever the host's byte order: 0x474D4944 becomes
  // "GMID". The closing zero makes it a C string for AddText.
  const char spelled[5] = {(char)(music_type >> 24), (char)(music_type >> 16), (char)(music_type >> 8),
                           (char)music_type, 0};
  VrfWriter writer;
  for (const std::string& piece : pieces) writer.AddText(spelled, piece, "music");
  return writer.Build();
}

std::string MedalCaseLibraryVrf() {
  std::vector<std::pair<int16_t, int>> decorations;
  // Entry 0 is filler so that the code itself is the index: counts[6] gives code 6 its 18 frames.
  // The loop limit has to follow the table's length.
  const int counts[16] = {0, 2, 6, 1, 1, 1, 18, 18, 18, 36, 36, 36, 1, 1, 1, 8};
  for (int16_t code = 1; code <= 15; ++code) decorations.push_back({code, counts[code]});
  return DecorationLibraryVrf("unifr640", decorations);
}

std::string AwardBoxLibraryVrf() {
  std::vector<std::pair<int16_t, int>> decorations;
  // Indexed by code as in the medal case. The longest run, 48 frames, ends at colour 16 + 47 = 63
  // and x offset 141.
  const int counts[9] = {0, 1, 7, 48, 48, 48, 1, 1, 1};
  for (int16_t code = 1; code <= 8; ++code) decorations.push_back({code, counts[code]});
  return DecorationLibraryVrf("box_640", decorations);
}

std::string Ks93SpeciesVrf(const std::vector<std::string>& types) {
  VrfWriter writer;
  int number = 0;
  // The number runs on across the types, so the default list gives SHIP1 and SHIP2 as CRFT and
  // SHIP3 as BTMP, with no name used twice.
  for (const std::string& type : types) writer.AddText(type.c_str(), "SHIP" + std::to_string(++number), "model data");
  return Bytes(writer.Build());
}

std::string Ks93CockpitInt(const std::vector<std::string>& libraries, const std::string& panel) {
  // Starts as zeros, so unused records stay unflagged and short names are zero-padded. Each record
  // takes 30 bytes, a flag and then the name: the second library has its flag at byte 30 and its
  // name from 31. Libraries past the twentieth are ignored, names are cut to eight bytes, and a
  // name of eight has no NUL.
  std::string bytes(1061, '\0');
  for (size_t i = 0; i < libraries.size() && i < 20; ++i) {
    bytes[i * 30] = 1;
    std::memcpy(&bytes[i * 30 + 1], libraries[i].data(), std::min<size_t>(8, libraries[i].size()));
  }
  std::memcpy(&bytes[1050], panel.data(), std::min<size_t>(8, panel.size()));
  return bytes;
}

static const char* const kCraft[] = {"KESTRA", "PALISK", "TESLIN", "DORVAN"};

FileTree Ks93Installation() {
  FileTree tree;
  tree.Put("RESOURCE/SPECIES.VRF", Ks93SpeciesVrf());
  // No file lies below this folder, so it has to be added by itself.
  tree.Dir("MISSION");
  for (const char* vrf : {"CP/CAMERA.VRF", "CP/FILM.VRF", "RESOURCE/DMISSION.VRF"}) tree.Put(vrf, PlaceholderVrf());
  for (const char* file : {"RESOURCE/DORVAN.CFT", "CP/PARTS.PNL", "CP/CAMERAP.PNL", "TINY.FNT", "MICRO.FNT", "VGA.PAC",
                           "SHIP1.KID", "SHIP2.KID", "SHIP3.KID", "SHIP4.KID", "TOUR1.KID", "TOUR2.KID", "TOUR3.KID",
                           "TOUR5.KID"})
    tree.Put(file, std::string("data of ") + file);
  // Each cockpit definition names two libraries and a panel, and the loop writes those same files:
  // KESTRA.INT goes with KESTRA.VRF, KESTRA2.VRF and KESTRAP.PNL. Renaming one alone breaks the
  // reference.
  for (const char* craft : kCraft) {
    std::string panel = std::string(craft) + "P";
    tree.Put(std::string("CP/") + craft + ".INT", Ks93CockpitInt({craft, std::string(craft) + "2"}, panel));
    tree.Put(std::string("CP/") + craft + ".VRF", PlaceholderVrf());
    tree.Put(std::string("CP/") + craft + "2.VRF", PlaceholderVrf());
    tree.Put("CP/" + panel + ".PNL", "panel");
  }
  return tree;
}

FileTree Ks94Installation() {
  FileTree tree;
  for (const char* vrf : {"MAINMENU", "BLAST", "SFX", "SPEECH", "SPECIES", "ADLIB", "ROLAND", "GMIDI", "LGMUSIC",
                          "TLMUSIC", "INMUSIC", "MISSIONS"})
    tree.Put(std::string("RESOURCE/") + vrf + ".VRF", PlaceholderVrf());
  tree.Put("RESOURCE/KESTRA.VRF", ShellLibraryVrf());
  tree.Put("RESOURCE/DORVAN.CFT", "craft table");
  for (const char* craft : kCraft) {
    tree.Put(std::string("CP/") + craft + "P.PNL", "panel");
    tree.Put(std::string("CP/") + craft + ".INT", Ks93CockpitInt({craft}, std::string(craft) + "P"));
  }
  for (const char* file : {"TINY.FNT", "MICRO.FNT", "VGA.PAC", "CP/PARTS.PNL", "CP/CAMERAP.PNL"})
    tree.Put(file, std::string("data of ") + file);
  tree.Put("CP/CAMERA.VRF", PlaceholderVrf());
  tree.Put("CP/FILM.VRF", PlaceholderVrf());
  tree.Put("MISSION/TOUR1.KSI", "mission");
  tree.Put("CLASSIC/HIST1.KSI", "mission");
  tree.Put("RESOURCE/LOGO.VRF", FilmLibraryVrf({"logo_f", "logo_s"}, 12, 20, 20));
  // At 40 the prelude moves off the corner and covers columns and rows 40 to 79.
  tree.Put("RESOURCE/TITLE.VRF", TitleLibraryVrf(40));
  tree.Put("RESOURCE/INTRO.VRF", FilmLibraryVrf({"intro1_f", "intro1_s", "intro2_f", "intro2_s"}, 12, 200, 120));
  return tree;
}

// Has to name the first model in SPEC640.LST and a file of the tree below. The list spells it with
// a backslash and a lower-case folder.
const char kKs98FirstModel[] = "IVFILES/KESTRA.OPT";

std::string FilmLibraryVrf(const std::string& film, uint16_t frames) {
  return FilmLibraryVrf(std::vector<std::string>{film}, frames, 300, 220);
}

std::string FilmLibraryVrf(const std::vector<std::string>& films, uint16_t frames, int16_t x, int16_t y) {
  FilmScript square;
  square.Stamp(0).Record(4, {x, y, 0, 0}).Record(13, {1}).End();
  std::vector<std::string> rows(40, std::string(40, 'd'));
  VrfWriter vrf;
  // The square is stored once and each film refers to it by name, so more films add no pictures.
  vrf.Add("DELT", "square", DeltFromPicture(0, 0, rows));
  for (const std::string& film : films)
    vrf.Add("FILM", film, FilmBuilder(frames).Object("DELT", "square", 3, square).Build());
  std::vector<uint8_t> bytes = vrf.Build();
  return std::string(bytes.begin(), bytes.end());
}

VrfWriter TitleLibraryWriter(int16_t prelude) {
  VrfWriter vrf;
  std::vector<std::string> lines;
  // The lines use just A and B, the two letters the font below has.
  for (int i = 0; i < 18; ++i) lines.push_back("AB");
  vrf.Add("TEXT", "title", BuildTextResource({lines}));
  vrf.Add("TEXT", "todtxt2", BuildTextResource({lines}));
  FontGlyph block;
  block.width = 6;
  block.rows.assign(16, "######");
  vrf.Add("FONT", "helv-20", BuildFont('A', 8, 16, {block, block}));
  // The default 2 stays in the corner, while a larger size is also its own offset. The size must
  // not be negative, since it becomes a string length.
  const int16_t at = prelude > 2 ? prelude : 0;
  vrf.Add("DELT", "prelude", DeltFromPicture(at, at, std::vector<std::string>(prelude, std::string(prelude, '7'))));
  vrf.Add("DELT", "farlight", DeltFromPicture(0, 0, {"88", "88"}));
  vrf.Add("PLTT", "title", PlttBuilder(0, 15).FillRest(10, 20, 30).Build());
  return vrf;
}

std::string TitleLibraryVrf(int16_t prelude) {
  std::vector<uint8_t> bytes = TitleLibraryWriter(prelude).Build();
  return std::string(bytes.begin(), bytes.end());
}

FileTree Ks98Installation() {
  FileTree tree;
  for (const char* vrf : {"MAINMENU", "BLAST"})
    tree.Put(std::string("Kestra Data/RESOURCE/") + vrf + ".VRF", PlaceholderVrf());
  tree.Put("Kestra Data/RESOURCE/KESTRA.VRF", ShellLibraryVrf());
  tree.Put("Kestra Data/RESOURCE/REGIS640.VRF", RegistrationLibraryVrf());
  tree.Put("Kestra Data/RESOURCE/MM640.VRF", ConcourseLibraryVrf());
  tree.Put("Kestra Data/RESOURCE/LOGO640.VRF", FilmLibraryVrf("logo640f", 12));
  tree.Put("Kestra Data/RESOURCE/TITLE.VRF", TitleLibraryVrf());
  tree.Put("Kestra Data/RESOURCE/INTRO1.VRF", FilmLibraryVrf("opening", 12));
  // The installed-content markers of the three craft and tours every copy has.
  for (int n = 1; n <= 3; ++n) {
    tree.Put("Kestra Data/SHIP" + std::to_string(n) + ".KID", "installed");
    tree.Put("Kestra Data/TOUR" + std::to_string(n) + ".KID", "installed");
  }
  for (const char* panel : {"KESTRAP", "PALISKP", "TESLINP", "DORVANP", "PARTS"})
    tree.Put(std::string("Kestra Data/CP640/") + panel + ".PNL", "panel");
  tree.Put("Kestra Data/MISSION/TOUR1.KSI", "mission");
  tree.Put("Kestra Data/CLASSIC/HIST1.KSI", "mission");
  tree.Put("MUSIC/MAINMENU.WAV", "RIFF");
  // 2,205 one-byte samples at 22,050 a second are a tenth of a second of sound. MAINMENU.WAV above
  // is four bytes of text and cannot be played.
  const std::vector<uint8_t> intro = PcmWave(1, 22050, 8, std::vector<uint8_t>(2205, 200));
  tree.Put("MUSIC/KSINTRO.WAV", std::string(intro.begin(), intro.end()));
  tree.Put("TALK/ORUUN/ORUUN.P02", "speech");
  for (const char* list : {"SPEC", "SPEC2", "SPEC3", "GRIMH"})
    for (const char* width : {"320", "640"}) tree.Put(std::string("IVFILES/") + list + width + ".LST", "ivfiles\\SHIP.OPT\r\n");
  // Put replaces the one-line SPEC640.LST from the loop above, so this must come after it. The
  // list has a comment line, two models that exist in the tree, and a closing 0x1A byte.
  tree.Put("IVFILES/SPEC640.LST", "; craft list\r\nivfiles\\KESTRA.OPT\r\nivfiles\\PALISK.OPT\r\n\x1a");
  tree.Put("IVFILES/KESTRA.OPT", "model");
  tree.Put("IVFILES/PALISK.OPT", "model");
  return tree;
}

bool AddSoundtrack(const std::string& folder, const std::vector<int>& tracks) {
  // Track 2 becomes "Track02.ogg", half a second long. The first failure ends the loop and earlier
  // tracks stay on disk.
  for (int track : tracks) {
    char name[32];
    std::snprintf(name, sizeof name, "/MUSIC/Track%02d.ogg", track);
    OggTrackSpec spec;
    spec.seconds = 0.5;
    if (!MakeOggTrack(folder + name, spec)) return false;
  }
  return true;
}

bool WriteInstallationImage(const FileTree& tree, const std::string& scratch, const std::string& image_path) {
  // The image is made from the scratch folder as it lies on disk, so a file left there by another
  // tree would get in too. Use a fresh scratch folder for each tree.
  return tree.WriteTo(scratch) && BuildIsoImage(scratch, image_path, /*keep_names=*/true);
}

bool WriteInstallationDisc(const FileTree& tree, const std::string& scratch, const std::string& folder) {
  // Both sheets name the image without a folder, so the three files have to stay together.
  return WriteInstallationImage(tree, scratch, folder + "/game.gog") &&
         WriteCueSheet(folder + "/game.ins", "game.gog", "MODE1/2048") &&
         WriteCueSheet(folder + "/game.cue", "game.gog", "MODE1/2048");
}

// Use the path after a true result: the folder and raw forms set it before their writing is done,
// and a failed image leaves it untouched. Both image forms leave "<base>.scratch" behind, and the
// raw form also leaves the ISO image it was made from.
bool WriteInstallationAs(const FileTree& tree, InstallationForm form, const std::string& base, std::string* path) {
  if (form == InstallationForm::kFolder) {
    *path = base;
    return tree.WriteTo(base);
  }
  const std::string iso = base + ".iso";
  if (!WriteInstallationImage(tree, base + ".scratch", iso)) return false;
  *path = iso;
  if (form == InstallationForm::kIsoImage) return true;
  // 150 empty sectors before the track: its index 1 at two seconds.
  *path = base + "/game.cue";
  // A disc plays 75 sectors a second, so 150 sectors are the two seconds that INDEX 01 gives. The
  // two numbers must change together, or the sheet points away from the first sector of the image.
  return MakeHostDirectory(base) && WriteRawImage(iso, base + "/game.bin", 150) &&
         WriteCueSheet(*path, "game.bin", "MODE1/2352", "INDEX 00 00:00:00\r\n    INDEX 01 00:02:00");
}

}  // namespace vantis_test
