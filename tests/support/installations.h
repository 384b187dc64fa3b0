// Minimal but complete installations of the three editions, written into a
// folder or into an ISO 9660 image, for every subsystem's tests. Each
// builder returns a FileTree that tests may change before writing it (drop a
// file, replace its bytes) to make a damaged installation.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/vrf_writer.h"

namespace vantis_test {

class FileTree {
 public:
  // Adds or replaces a file (forward slashes; parent folders are implied).
  FileTree& Put(const std::string& path, const std::string& bytes);
  // Adds an empty folder.
  FileTree& Dir(const std::string& path);
  // Removes a file, or a folder with everything below it.
  FileTree& Remove(const std::string& path);
  bool Has(const std::string& path) const { return files_.count(path) != 0; }
  const std::string& Get(const std::string& path) const { return files_.at(path); }
  bool WriteTo(const std::string& folder) const;
  const std::map<std::string, std::string>& files() const { return files_; }

 private:
  std::map<std::string, std::string> files_;
  std::set<std::string> dirs_;
};

// A VRF library holding one placeholder resource (a valid resource map).
std::string PlaceholderVrf(const char* type = "TEXT");

// The front end's shell library (kestra.vrf): the palette "standard", the
// ANIM actors "icons" and "cursors" and the fonts "font8", "font6",
// "font12" and "font18" (each font is `height` rows tall: 8, 6, 12, 18;
// only "A" and "B" have glyphs) and the TEXT "tours" (one paragraph, the
// tours' names "AA", "AB", "BA", "BB", "AAA", "ABA", "BAB", "BBB"), without
// the resources named in `omit`; the writer, for an installation to add to.
VrfWriter ShellLibraryWriter(const std::vector<std::string>& omit = {});
// A shell font of the characters 32 to 126, each `width` pixels wide with a
// block of ink one column narrower and one row shorter (the space without
// ink), so that every letter of a text shows where it is drawn.
std::vector<uint8_t> LetteredFont(int height, int width);
std::string ShellLibraryVrf(const std::vector<std::string>& omit = {});

// The registration library (regis640.vrf): the film "regis4" with its view,
// the background DELT "regis" (a block of colour 5 at the top left) and the
// ANIMs "door2mm", "robot42" and "solder28", the DELTs "rh-desk" and
// "lh-desk", and the two-frame button ANIMs "lh_btn", "rh_btn", "button1",
// "button2" and "button3" (a 4x2 block, colour 11 up and 12 pressed).
std::string RegistrationLibraryVrf();

// The concourse library (mm640.vrf): the film "mm-640" with its view, the
// background DELT "mainmen1" (a block of colour 15 at the top left), the six door ANIMs (two frames each) and the
// DELT "mm-stars", the title DELT "mm-ttlol" and the ambient ANIM "wave"
// (two frames at (600, 10)).
std::string ConcourseLibraryVrf();
// The medal case's library (unfrm640.vrf, film "unifr640") and the award
// box's (box640.vrf, film "box_640"): one ANIM actor per decoration code,
// named "code<N>" and marked with its code (first user word), placed at
// (20 + 30 N, 300), plus an unmarked background DELT "back" of colour 3.
// Frame k of a decoration with n frames is a 2x2 block of colour 16 + k
// at x offset 3k, so every frame drawn shows at its own place.
std::string MedalCaseLibraryVrf();
std::string AwardBoxLibraryVrf();
// A music library: one piece of the host's music type (`music_type`, as
// varnel_host_music_type() gives it) per name.
std::vector<uint8_t> MusicLibraryVrf(uint32_t music_type, const std::vector<std::string>& pieces);
// A film library: one film of `frames` frames showing a 40x40 square of
// colour 13 at (300, 220) from its first frame.
std::string FilmLibraryVrf(const std::string& film, uint16_t frames);
// The same with several films, each showing the square at (x, y).
std::string FilmLibraryVrf(const std::vector<std::string>& films, uint16_t frames, int16_t x, int16_t y);

// The title library (title.vrf): the crawl texts of the title and of the
// first two tours (18 lines of "AB"), the crawl font "helv-20" (two 6x16
// blocks), the caption picture "prelude" (colour 7: a 2x2 block at the top
// left, or a `prelude` x `prelude` block at (`prelude`, `prelude`)), the
// logo "farlight" (colour 8) and the palette "title".
VrfWriter TitleLibraryWriter(int16_t prelude = 2);
std::string TitleLibraryVrf(int16_t prelude = 2);

// The 1993 ship library: a resource map followed by the given chunk types
// ("CRFT", "BTMP", ...), each with a few bytes of data.
std::string Ks93SpeciesVrf(const std::vector<std::string>& types = {"CRFT", "CRFT", "BTMP"});

// A 1,061-byte cockpit definition: flagged records naming VRF libraries,
// and the panel name at byte 1,050.
std::string Ks93CockpitInt(const std::vector<std::string>& libraries, const std::string& panel);

FileTree Ks93Installation();  // the extracted floppy edition with its Dorvan expansion
// The CD-ROM edition. Its opening films, at 320x200: the company logo
// (logo.vrf, "logo_f" and "logo_s", 12 frames, the square at (20, 20)), the
// title (title.vrf, the prelude a 40x40 block at (40, 40)) and the first two
// intro films (intro.vrf, "intro1_f"/"intro1_s" and "intro2_f"/"intro2_s",
// 12 frames, the square at (200, 120)).
FileTree Ks94Installation();
FileTree Ks98Installation();  // the Windows edition (without its soundtrack)

// The first ship model of the 1998 craft list, and the list naming it.
extern const char kKs98FirstModel[];

// Adds Ogg soundtrack files MUSIC/Track%02d.ogg (made with ffmpeg) to a folder.
bool AddSoundtrack(const std::string& folder, const std::vector<int>& tracks);

// Writes a tree into `scratch` and builds an ISO 9660 image of it.
bool WriteInstallationImage(const FileTree& tree, const std::string& scratch, const std::string& image_path);

// A disc installation as a player keeps one: `folder` holds the image
// "game.gog" with the descriptors "game.ins" and "game.cue" beside it
// (one MODE1/2048 track). The installation checks mount "game.ins".
bool WriteInstallationDisc(const FileTree& tree, const std::string& scratch, const std::string& folder);

// The forms in which a player may give an installation: its folder, an
// ISO 9660 image of it, or raw 2,352-byte sectors behind a cue sheet (the
// track starting after a two-second pregap, as discs are copied).
enum class InstallationForm { kFolder, kIsoImage, kRawDisc };
// Writes `tree` in `form` at `base` (the folder; the image "<base>.iso";
// the folder `base` holding "game.bin" and "game.cue") and gives the path
// the player names: the folder, the image or the cue sheet.
bool WriteInstallationAs(const FileTree& tree, InstallationForm form, const std::string& base, std::string* path);

}  // namespace vantis_test
