// The medal case (scenes 125, 126, 130) and the award box (135, 136, 137):
// a pilot's decorations as the pilot file holds them, with a tooltip naming
// the decoration under the pointer and a keyboard focus over them. Both
// screens only look; they write nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/legacy/pilot_record.h"
#include "varnel/task.h"
#include "varnel/xrect.h"

enum : int { UNIFORM_HOTSPOT_COUNT = 36, AWARD_BOX_HOTSPOT_COUNT = 15, UNIFORM_TOOLTIP_LINES = 3 };

struct UniformHotspot {
  int16_t x, y;
};
extern const UniformHotspot g_uniformHotspots[UNIFORM_HOTSPOT_COUNT];
extern const UniformHotspot g_awardBoxHotspots[AWARD_BOX_HOTSPOT_COUNT];

// The two screens.
enum UniformScreen : int { UNIFORM_MEDAL_CASE, UNIFORM_AWARD_BOX };

// A decoration by its actor code: whether it shows and its frame (-1 the film's own).
struct UniformDecoration {
  int shown;
  int16_t frame;
};
UniformDecoration Uniform_Decoration(UniformScreen screen, const KsPilotRecord* record, int code);
// The hotspots a record makes available (UNIFORM_HOTSPOT_COUNT or
// AWARD_BOX_HOTSPOT_COUNT entries).
void Uniform_Availability(UniformScreen screen, const KsPilotRecord* record, uint8_t* available);
// The patch frames a patch actor draws, one per completed mission (at most 6): the count.
int Uniform_PatchFrames(UniformScreen screen, const KsPilotRecord* record, int code, int16_t frames[12]);

// The available hotspot nearest a point (max + min / 2 below 40; the lower
// index on a tie), or -1.
int Uniform_NearestHotspot(UniformScreen screen, const uint8_t* available, int16_t x, int16_t y);
// The tooltip lines of a hotspot: the count (0 for nothing to show).
int Uniform_TooltipLines(UniformScreen screen, const KsPilotRecord* record, int hotspot,
                         char lines[UNIFORM_TOOLTIP_LINES][48]);
// The tooltip's box for text `width` pixels wide and `count` lines at the
// pointer, kept within 4..632 x 4..460.
VarnelRect Uniform_TooltipBox(int16_t x, int16_t y, int16_t width, int count);
// The focus after an arrow key (+1 right or down, -1 left or up): steps over
// the passed-over indices once more without trying them; stays when the
// search comes back.
int Uniform_MoveFocus(UniformScreen screen, const uint8_t* available, int focus, int direction);
// Draws a patch or ribbon actor once per frame that the record earns it
// (Uniform_PatchFrames), then leaves it on its own frame.
struct VarnelActor;
void Uniform_DrawPatchActor(UniformScreen screen, const KsPilotRecord* record, VarnelActor* actor,
                            const VarnelRect* view_frame, const VarnelRect* clip, int16_t x, int16_t y,
                            int16_t refresh);
// The finish of both screens' continuations: the music closed, the effects
// preference read again, the pointer hidden, keys no longer buttons, the
// view's update function cleared and its erasing on.
struct KsViewContinuation;
VarnelTaskStepResult KsUniform_FinishView(KsViewContinuation* state);
// Paints a tooltip for lines placed in the text rectangle `text`: a box
// grown from it by 4 and 2 pixels (and 10 rows lower per further line),
// framed in colour 16 over the darkened screen, and the lines centred 10
// rows apart in font 0 with its shadow, colour 15.
void Uniform_PaintTooltip(const VarnelRect* text, const char* const* lines, int count);
// The scene an exit action (1 exit, 2 switch) leads to from a scene, or -1.
int16_t Uniform_ExitScene(int scene, int action);

// ---------------------------------------------------------------------------
// The scenes

struct ShellContext;
struct VarnelActor;
struct VarnelFilm;
struct VarnelFilmObject;
struct VarnelInput;
struct VarnelResFile;
struct VarnelSound;

// Each screen's copy of the current pilot's record, read on entry.
extern KsPilotRecord g_uniformPilot;
extern KsPilotRecord g_awardBoxPilot;
// The hotspot of the keyboard focus of each screen, kept between visits.
extern int16_t g_uniformFocus;
extern int16_t g_awardBoxFocus;

// The open screen's hovered hotspot (-1 none), its availability table and
// the frame an actor code takes at view time 0 (-1 the film's own).
int16_t Uniform_HoveredHotspot(void);
const uint8_t* Uniform_SceneAvailability(void);
int16_t Uniform_SceneFrame(int code);

// The scene entries: the medal case (125, 126, 130), the award box (135,
// 136, 137).
void Uniform_Uniform(ShellContext* shell);
void AwardBox_AwardBox(ShellContext* shell);
// Push the screen's continuation (closing the library at its end) and the view task.
int16_t KsUniform_RunView(VarnelResFile* library);
int16_t KsAwardBox_RunView(VarnelResFile* library);

// Read a pilot's file of the user's storage into the screen's record: 1, or
// 0 when it cannot be read (a new pilot's record then).
int Uniform_ReadPilot(const char* pilot_name);
int AwardBox_ReadPilot(const char* pilot_name);

// The music "uniform": found and faded in, or loaded and started; kept
// across scenes. The medal case frees it when it closes; the award box
// only fades it out.
void Uniform_OpenMusic(VarnelResFile* unused, VarnelFilm* film);
void AwardBox_OpenMusic(VarnelResFile* unused, VarnelFilm* film);
void Uniform_CloseMusic(void);
void AwardBox_CloseMusic(void);

// Framework callbacks.
int16_t Uniform_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
int16_t AwardBox_film_Callback(VarnelFilm* film, VarnelFilmObject* object);
void Uniform_user_Award(VarnelActor* actor, int32_t view_time);
void AwardBox_user_AwardState(VarnelActor* actor, int32_t view_time);
void Uniform_draw_CombatPatches(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip, int16_t x,
                                int16_t y, int16_t refresh);
int16_t Uniform_iupdate_Awards(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip, uint16_t key,
                               int16_t left, int16_t right, int16_t x, int16_t y);
void Uniform_iuser_Awards(VarnelInput* input, int32_t view_time);
void Uniform_idraw_Awards(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clipped, int16_t refresh);
int16_t Uniform_iupdate_Button(VarnelInput* input, const VarnelRect* aligned, const VarnelRect* clip, uint16_t key,
                               int16_t left, int16_t right, int16_t x, int16_t y);
void Uniform_iuser_Button(VarnelInput* input, int32_t view_time);
void Uniform_end_View(int32_t view_time);
void AwardBox_end_View(int32_t view_time);

// The text buttons of the award screens and the pilot log: the framework's
// bevelled border in the pressed state, the label centred in font 2, colour
// 38 while pressed and 26 otherwise.
void AwardsUI_DrawTextButton(VarnelInput* button, const VarnelRect* aligned, const VarnelRect* clipped,
                             int16_t refresh);
