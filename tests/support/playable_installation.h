// The synthetic installations as the synthetic_installation tool writes them
// for a person to play (tools/run.sh --demo): the fixtures' trees with their
// screens repainted in the space-and-metal palette of label_art.h, every
// door, button and hot spot of a screen named on a plate drawn where the
// screen's code places it, and the framework's and the cockpit's fonts
// drawn from DejaVu Sans so that typed names and messages can be read. The
// fixtures' own trees stay as they are: the tests that pin their colours
// and glyph blocks read those.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/installations.h"

namespace vantis_test {

// Repaints `tree`, a synthetic installation of `edition` (1998, 1994 or
// 1993), in place, and adds songs of our own as its music (the 1998
// edition's CD soundtrack encoded by the ffmpeg command-line tool); the
// 1998 edition's also gets films, film recordings, speech and radio voices
// of our own and a livery for each craft type. False with a message when
// the font cannot be read or ffmpeg cannot encode.
bool MakePlayable(int edition, FileTree* tree, std::string* error);

// A VRF library with the resource `type`/`name` replaced by `data` (added
// when the library has none of that name).
std::string ReplaceVrfResource(const std::string& library, const char* type, const std::string& name,
                               const std::vector<uint8_t>& data);

// The hot spots of the 1998 concourse and of pilot registration, as their
// screens place them on the 640 x 480 picture, with the names the plates
// show.
// The name is written on the spot's plate, or in `label` when that is
// given (a spot too narrow for its name, or one whose inside the screen
// writes on); an empty name is a bare plate the screen prints its name on,
// a null one a dark screen the screen writes on.
struct SpotRect {
  int left, top, right, bottom;
};
struct NamedSpot {
  SpotRect spot;
  const char* name;
  SpotRect label;
};
extern const NamedSpot kConcourseSpots[7];
extern const NamedSpot kRegistrationSpots[9];
// The same for the DOS front end's concourse and registration (320 x 200).
extern const NamedSpot kDosConcourseSpots[7];
extern const NamedSpot kDosRegistrationSpots[7];
// The DOS combat room's doors (to the concourse, to the briefing), the
// rows of its choice panel and its text screen; the DOS briefing's doors (to the combat room,
// the launch) and the DOS debriefing's (leave, fly again).
extern const NamedSpot kDosCombatRoomSpots[5];
extern const NamedSpot kDosBriefingSpots[2];
extern const NamedSpot kDosDebriefingSpots[2];
// The DOS debriefing's title plate, below its doors (its statistics page
// covers the top).
constexpr SpotRect kDosDebriefingTitle = {176, 168, 316, 184};
// The DOS pilot selection's doors: back to the briefing, the pilot log, the
// medal case and the launch.
extern const NamedSpot kDosPilotSelectionSpots[4];
// The DOS tech room's, proving ground's, film room's and medal case's: the
// named spots first (then the panels the rooms draw on).
extern const NamedSpot kDosTechRoomSpots[4];
extern const NamedSpot kDosTrainingRoomSpots[4];
extern const NamedSpot kDosFilmRoomSpots[1];
extern const NamedSpot kDosMedalCaseSpots[1];
// The DOS cockpit's gauges below its 320 x 132 forward view: the fore
// radar scope, the laser bank, the target display, the shield bank and the
// aft radar scope, each face with the place of its name above it.
extern const NamedSpot kDosCockpitGauges[5];
// The DOS cockpit's side views (keypad 1 and keypad 7 choose them): the view
// file, the name on its sill, the window the flight shows through and the
// sill's plate the name stands on.
struct DosSideView {
  const char* file;
  const char* name;
  SpotRect window, label;
};
extern const DosSideView kDosSideViews[2];
// The pixels of a gauge's name as the cockpit prints it (-1 without the
// font).
int DosCockpitLabelInk(const NamedSpot& gauge);
// The title plates of the 1998 briefing room and film room, which name the
// room in amber where the room's own page or dialog leaves them in sight
// (across the top they lay under it).
constexpr SpotRect kBriefingTitle98 = {8, 440, 216, 474};
constexpr SpotRect kFilmRoomTitle98 = {170, 420, 470, 454};
// The 1998 cockpit's panel: the faces of its fore and aft radar scopes
// (discs inscribed in these squares) and the target display's face, the
// box the cockpit clears and writes the target on (132 x 106 from the
// display's corner, as the cockpit's layout record has it), inside a frame
// two pixels wide.
constexpr SpotRect kCockpitScopes98[2] = {{40, 310, 180, 446}, {460, 310, 600, 446}};
constexpr SpotRect kCockpitTargetDisplay98 = {254, 304, 386, 410};
// The pixels of character `c` in the DOS flight's large font (the message
// band's), 4 columns a character (-1 outside the font).
int DosFlightGlyphInk(char c);
// The same in its small font (the target display's, 5 rows), 4 columns a
// character.
int DosFlightSmallGlyphInk(char c);
// A glyph of the DOS front end's font of `height` rows (8 for font 0, 6
// for font 1): its pixels (-1 outside the font) and the columns the
// framework advances past it (its width and the blank column after it).
struct DosShellGlyphInk {
  int ink, advance;
};
DosShellGlyphInk DosShellFontGlyph(int height, char c);
// The DOS missions' raiders are of this craft type (the Vorr interceptor),
// and their first wave is to be destroyed half: the debriefing of a flight
// that left them all writes this goal line (the group's name in capitals,
// as the debriefing writes names), as long as its panel holds.
constexpr uint16_t kDosRaiderCraft = 5;
constexpr char kDosRaiderGoalLine[] = "Vorr Interceptor Group RAIDERS 50% was not Destroyed.";
// The replay screen's keys on its panels, each on a plate that names the key
// and what it does, where the screen draws the key's button (`sprite`, the
// released one of the pair; -1 a plate of the picture only): the camera
// panel (the recorder's view of a live flight, V) and the film panel (a
// film played from the film room), on the 1998 cockpit's 640 x 480 picture
// and on the DOS cockpit's 320 x 200 one.
struct ReplayKeyPlate {
  SpotRect plate;
  const char* name;
  int sprite;
};
constexpr int kReplayCameraKeys = 9, kReplayFilmKeys = 10;
extern const ReplayKeyPlate kReplayCameraKeys98[kReplayCameraKeys];
extern const ReplayKeyPlate kReplayFilmKeys98[kReplayFilmKeys];
extern const ReplayKeyPlate kReplayCameraKeysDos[kReplayCameraKeys];
extern const ReplayKeyPlate kReplayFilmKeysDos[kReplayFilmKeys];
// The white pixels of a key's name on its plate (-1 without the font).
int ReplayKeyInk(bool dos, const ReplayKeyPlate& key);
// The DOS tour desk's doorway to the tours (320 x 200): its door, marked
// "Tours", fills it while shut and slides away to the right under the
// pointer, leaving the dark passage.
constexpr SpotRect kDosTourDoorway = {270, 20, 310, 188};
// The length of the DOS proving ground's film: the monitor's presentation
// starts 16 frames before its end, after the monitor has slid into place.
constexpr int kDosTrainingFilmFrames = 52;
// The medal case's 36 hot spots (x, y), where the tool paints the
// decorations its film codes name.
struct DosPoint {
  int16_t x, y;
};
extern const DosPoint kDosMedalCaseSlots[36];
// The award box's 15 hot spots (x, y), where the tool paints its
// decorations.
extern const DosPoint kDosAwardBoxSlots[15];

// The DOS front end's films the tool writes: per library (in "RESOURCE/")
// the caption on its deck and the films' names.
struct DosFilmLibrary {
  const char* library;
  const char* caption;
  const char* films[24];
};
extern const DosFilmLibrary kDosFilmLibraries[];
extern const size_t kDosFilmLibraryCount;

// The 1998 films of our own run this many frames.
constexpr int kFilm98Frames = 45;
// The flight's radio voices are the blast archive's entries from this one
// to its 72nd (sound slots 42 to 75).
constexpr int kFirstRadioVoiceEntry = 38;
// The installation's size in bytes (every file added up).
size_t TreeBytes(const FileTree& tree);
// A VRF library's resources in their order (names of at most 8 characters).
struct VrfEntry {
  std::string type, name, data;
};
std::vector<VrfEntry> VrfEntries(const std::string& library);

// The 1998 combat room's doors and choice buttons and the briefing room's
// doors and buttons on the 640 x 480 picture.
constexpr int kCombatRoomSpotCount = 6, kBriefingRoomSpotCount = 9;
extern const NamedSpot kCombatRoomSpots[kCombatRoomSpotCount];
extern const NamedSpot kBriefingRoomSpots[kBriefingRoomSpotCount];
// The 1998 debriefing's doors (leave, fly again) and page buttons.
extern const NamedSpot kDebriefingSpots[4];
// The 1998 tech room's doors (to the concourse, to the film room) and its
// craft and page buttons.
extern const NamedSpot kTechRoomSpots[6];
// The 1998 tour desk's sides (to the concourse, into the tour) and its
// arrow buttons (the previous and the next entry).
extern const NamedSpot kTourDeskSpots[4];
// The three tours every playable installation holds, by name, and the
// first line of each tour's opening crawl.
extern const char* const kPlayableTours[3];
extern const char* const kTourCrawlTitles[3];
// The 1998 films that speak from a speech library of their own: the
// scene, its film, the library (in "Kestra Data/RESOURCE/"), the cue of
// the film's first line and its lines in order.
struct SpeakingFilm98 {
  int scene;
  const char* film;
  const char* library;
  int16_t first_cue;
  std::vector<const char*> lines;
};
extern const std::vector<SpeakingFilm98> kSpeakingFilms98;

// The pixels of `spot`'s name as its screen's picture carries them (the
// white ink in its label's rectangle); -1 when the font cannot be read.
int NamedSpotInk(bool dos, const NamedSpot& spot);

}  // namespace vantis_test
