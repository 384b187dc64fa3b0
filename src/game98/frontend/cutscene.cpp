/*
 * Shared helpers for scenes built around a film: frame updates, drawing into a backdrop, film
 * loading, subtitles, music and leaving the scene. For partial redraws a scene calls
 * Cutscene_BeginDirtyFrame, then the accumulate functions for its actors, then a close function,
 * in that order each frame. The close step joins this frame's rectangle with the previous one and
 * makes the result view 0's frame. It also sets the close actor's user1, which the
 * KsCutscene_DrawClose functions read to decide whether to erase the canvas. Scrolling scenes use
 * Cutscene_PanRefresh instead, which chooses between the whole canvas and a given rectangle.
 */
#include "game98/frontend/cutscene.h"

#include "game98/frontend/register.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/sound/soundext.h"
#include "port/config/preferences.h"
#include "varnel/xactcust.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xerror.h"
#include "varnel/xfade.h"
#include "varnel/xfilm.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

// Draws nothing unless user1 is set; Cutscene_CloseDirtyFrame and PanWhole set that flag on frames
// that need the whole canvas.
void KsCutscene_DrawClose(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t, int16_t, int16_t) {
  if (actor && actor->user1) xcanvas_Erase_Canvas();
}

void KsCutscene_DrawCloseOnRefresh(VarnelActor* actor, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                   int16_t refresh) {
  if (refresh && actor && actor->user1) xcanvas_Erase_Canvas();
}

void Cutscene_DrawConditionalErase(VarnelActor* actor, const VarnelRect* view_frame, const VarnelRect* clip,
                                   int16_t x, int16_t y, int16_t refresh) {
  KsCutscene_DrawCloseOnRefresh(actor, view_frame, clip, x, y, refresh);
}

// Needs no flag from an actor: each refresh clears view 0's clip frame, provided the view yields
// one.
void Cutscene_DrawEraseViewClip(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t, int16_t,
                                int16_t refresh) {
  if (!refresh) return;
  VarnelRect clip;
  if (xview_Get_View_Clip_Frame(0, &clip)) xcanvas_Erase_Canvas_Rect(&clip);
}

void Cutscene_IgnoreSoundEvent(VarnelSound*, int32_t) {}

// A missing film counts as ended, so a scene whose film failed to load can still leave instead of
// waiting for a last frame.
int Cutscene_FilmEnded(const VarnelFilm* film) { return !film || film->current_frame == film->length; }

int Cutscene_IntroPlayback(void) { return g_savedShellPreferences.intro_playback_mode != 0; }

// Returns 1 once the scene's exit has been set, 0 while it goes on. With `intro` set and intro
// playback on, the shell's exit check is bypassed: the film must run out and the exit is then
// `next`, never `skip`. Otherwise shellext_Check_Scene_Exit decides and may replace `scene`
// through the pointer.
int Cutscene_ExitRule(const VarnelFilm* film, ShellScene next, ShellScene skip, int intro) {
  const int ended = Cutscene_FilmEnded(film);
  ShellScene scene = next;
  if (intro && Cutscene_IntroPlayback()) {
    if (!ended) return 0;
  } else if (!shellext_Check_Scene_Exit(&scene, next, skip, ended)) {
    return 0;
  }
  xerror_Set_Varnel_Exit(scene);
  return 1;
}

// Draws an actor once into an off-screen buffer of `width` by `height` pixels by making that
// buffer the drawing canvas for a moment. Returns 1 when the actor has a draw function, even if
// its frame lies wholly outside the buffer and nothing was drawn.
int16_t Cutscene_ActorToBackground(VarnelActor* actor, VarnelHandle backdrop, int16_t width, int16_t height) {
  if (!actor || backdrop <= 0) return 0;
  uint8_t* pixels = static_cast<uint8_t*>(xmemhdl_Lock_Handle(backdrop));
  if (!pixels) return 0;
  VarnelRect bounds;
  // Taken before the push, so the draw function receives the screen canvas's bounds as its view
  // frame, while the clip below is cut to the backdrop.
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  uint8_t* old_pixels = nullptr;
  VarnelRect old_clip;
  int16_t old_width = 0, old_height = 0;
  xcanvas_Push_Canvas(&old_pixels, pixels, &old_clip, &old_width, &old_height, width, height, 0);
  int16_t drawn = 0;
  if (actor->draw_function) {
    VarnelRect canvas, clip = actor->frame;
    xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
    if (xrect_Clip_Rect(&clip, &canvas)) {
      xcanvas_Set_Drawing_Canvas_Clip(&clip);
      actor->draw_function(actor, &bounds, &clip, actor->x, actor->y, 1);
    }
    xcanvas_Max_Drawing_Canvas_Clip();
    drawn = 1;
  }
  // The old canvas must be back before the handle is unlocked, since until then the drawing canvas
  // points into the locked memory.
  xcanvas_Pop_Canvas(old_pixels, &old_clip, old_width, old_height);
  xmemhdl_Unlock_Handle(backdrop);
  return drawn;
}

// Moves the last frame's rectangle to `previous` before clearing `current`; the other order would
// lose the area that has to be repainted where actors have moved away. At view time 0 there is no
// earlier frame, so `previous` is the whole canvas and the first update covers everything.
void Cutscene_BeginDirtyFrame(const CutsceneDirty& dirty, int32_t view_time) {
  if (view_time == 0)
    xcanvas_Get_Drawing_Canvas_Bounds(dirty.previous);
  else
    *dirty.previous = *dirty.current;
  xrect_Clear_Rect(dirty.current);
}

namespace {
// Adds a rectangle clipped to the canvas (and to `frame` when given) to a
// union that may be empty.
void EncloseClipped(VarnelRect* dirty, VarnelRect rect, const VarnelRect* frame) {
  VarnelRect canvas;
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  if (!xrect_Clip_Rect(&rect, &canvas) || (frame && !xrect_Clip_Rect(&rect, frame))) return;
  // The first rectangle replaces the empty union, so the empty rectangle's own coordinates never
  // take part in it.
  if (xrect_Empty_Rect(dirty))
    *dirty = rect;
  else
    xrect_Enclose_Rect(dirty, &rect);
}
}  // namespace

// Adds the actor's drawn rectangle, cut to both the canvas and the actor's own frame. Hidden
// actors add nothing; the place they held last frame is still covered by `previous`.
void Cutscene_AccumulateDirty(const CutsceneDirty& dirty, VarnelActor* actor) {
  if (!actor || !(actor->flags & VARNEL_ACTOR_VISIBLE)) return;
  VarnelRect rect;
  xactor_Get_Actor_Rect(actor, &rect);
  EncloseClipped(dirty.current, rect, &actor->frame);
}

// Like Cutscene_AccumulateDirty but without the cut to the actor's frame, and into a union the
// caller supplies.
void Cutscene_AccumulateCanvasDirty(VarnelRect* dirty, VarnelActor* actor) {
  if (!actor || !(actor->flags & VARNEL_ACTOR_VISIBLE)) return;
  VarnelRect rect;
  xactor_Get_Actor_Rect(actor, &rect);
  EncloseClipped(dirty, rect, nullptr);
}

// Adds the actor's whole frame rather than its drawn rectangle, for actors that may change
// anywhere inside it.
void Cutscene_AccumulateFrameDirty(const CutsceneDirty& dirty, const VarnelActor* actor) {
  if (actor && (actor->flags & VARNEL_ACTOR_VISIBLE)) EncloseClipped(dirty.current, actor->frame, nullptr);
}

// Covers both where things were and where they are now: with columns 10-20 in `previous` and 30-40
// in `current`, the view spans 10-40. `current` is left untouched, because the next
// Cutscene_BeginDirtyFrame needs it as the previous rectangle.
void Cutscene_CloseDirtyFrame(const CutsceneDirty& dirty, VarnelActor* close_actor, int whole) {
  VarnelRect rect;
  if (whole) {
    xcanvas_Get_Drawing_Canvas_Bounds(&rect);
  } else if (xrect_Empty_Rect(dirty.previous)) {
    rect = *dirty.current;
  } else {
    rect = *dirty.previous;
    if (!xrect_Empty_Rect(dirty.current)) xrect_Enclose_Rect(&rect, dirty.current);
  }
  if (close_actor) close_actor->user1 = whole ? 1 : 0;
  Cutscene_SetViewFrame(&rect);
}

// The view's position is set to the frame's own corner, so picture and screen coordinates stay
// equal however small the frame is. An empty rectangle is ignored and the earlier view frame stays
// in force.
void Cutscene_SetViewFrame(const VarnelRect* rect) {
  if (!rect || xrect_Empty_Rect(rect)) return;
  xview_Set_View_Frame(0, rect);
  xview_Set_View_Pos(0, rect->left, rect->top);
}

namespace {
// Tells whether this frame needs the whole canvas. While the scroll actor moves, `countdown` is
// held at 1; on the first frame after it stops, that 1 drops to 0 and still gives one more whole
// frame. A nonzero user2 on the scroll actor keeps whole frames coming for as long as it is set.
int PanWhole(const VarnelFilm* film, VarnelActor* close_actor, const VarnelActor* scroll, int16_t* countdown) {
  const int ended = Cutscene_FilmEnded(film);
  if (close_actor) close_actor->user1 = ended ? 1 : 0;
  if (ended) return 1;
  if (!scroll) return 0;
  if (scroll->speed_x || scroll->speed_x_fraction) {
    *countdown = 1;
    return 1;
  }
  if (*countdown || scroll->user2) {
    if (*countdown) --*countdown;
    return 1;
  }
  return 0;
}
}  // namespace

// Returns 1 with the whole canvas in `rect`, or 0 with `dirty` cut to the canvas. A rectangle
// entirely off the canvas comes back cleared, so callers must expect an empty one.
int Cutscene_PanRefresh(const VarnelFilm* film, VarnelActor* close_actor, const VarnelActor* scroll,
                        int16_t* countdown, const VarnelRect* dirty, VarnelRect* rect) {
  VarnelRect canvas;
  xcanvas_Get_Drawing_Canvas_Bounds(&canvas);
  if (PanWhole(film, close_actor, scroll, countdown)) {
    *rect = canvas;
    return 1;
  }
  *rect = *dirty;
  if (!xrect_Empty_Rect(rect) && !xrect_Clip_Rect(rect, &canvas)) xrect_Clear_Rect(rect);
  return 0;
}

void Cutscene_ScrollCanvas(const VarnelRect* rect, int16_t dx, int16_t dy, int16_t height) {
  uint8_t* canvas = xcanvas_Get_Draw_Buffer();
  const int16_t rows = height < xcanvas_Get_Draw_Height() ? height : xcanvas_Get_Draw_Height();
  if (canvas && rect) xcanvas_Scroll_Clipped_Buffer(canvas, rect, dx, dy, xcanvas_Get_Draw_Width(), rows);
}

// `pitch` serves as both the row length and the width of the buffer. Clipping comes before the
// offset is added, which keeps source and target in step: a rectangle starting at column -5 with
// dx 10 is cut to column 0 and copied to column 10.
void Cutscene_RestoreBackdrop(VarnelHandle backdrop, int16_t pitch, int16_t height, const VarnelRect* rect,
                              int16_t dx, int16_t dy) {
  if (backdrop <= 0 || !rect) return;
  // Only the part of the rectangle inside the buffer is copied.
  VarnelRect inside = *rect, buffer;
  xrect_Set_Rect(&buffer, 0, 0, pitch, height);
  if (!xrect_Clip_Rect(&inside, &buffer)) return;
  const uint8_t* pixels = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(backdrop));
  if (!pixels) return;
  stub_Copy_From_Clipped_Buffer(pixels, &inside, (int16_t)(inside.left + dx), (int16_t)(inside.top + dy), pitch);
  xmemhdl_Unlock_Handle(backdrop);
}

// Sorts a film's actors by the code in user1 as the film forms them: 20 is handed to `stamp`, 10
// gets the dirty function, 50 the cue function. Returns 1 only for a stamped actor.
int16_t Cutscene_DirtyFormCallback(VarnelFilm* film, VarnelFilmObject* object, int16_t (*stamp)(VarnelActor*),
                                   void (*dirty)(VarnelActor*, int32_t), void (*cue)(VarnelActor*, int32_t)) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  switch (actor->user1) {
    case 20:
      stamp(actor);
      return 1;
    case 10:
      actor->user_function = dirty;
      break;
    case 50:
      actor->user_function = cue;
      break;
    default:
      break;
  }
  return 0;
}

int16_t Cutscene_TiledFormCallback(VarnelFilm* film, VarnelFilmObject* object, int16_t (*stamp)(VarnelActor*),
                                   void (*tiled)(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t,
                                                 int16_t, int16_t),
                                   void (*cue)(VarnelActor*, int32_t)) {
  VarnelActor* actor = Cutscene_RewoundActor(film, object);
  if (!actor) return 0;
  if (actor->user1 == 20) {
    stamp(actor);
    // A stamped actor with user2 at 0 ends here with 1. With 1 it is also kept and drawn by
    // `tiled` from then on; any other value keeps its own draw function.
    if (actor->user2 == 0) return 1;
    if (actor->user2 == 1) actor->draw_function = tiled;
  } else if (actor->user1 == 50) {
    actor->user_function = cue;
  }
  return 0;
}

// The request is raised even by a hidden actor, since the visibility test applies only to its
// rectangle.
void Cutscene_AccumulateDirtyOrRequest(const CutsceneDirty& dirty, VarnelActor* actor, int16_t* request) {
  Cutscene_AccumulateDirty(dirty, actor);
  if (actor && actor->user2) *request = 1;
}

// A request lasts for one frame: it is read into `whole` and then cleared, so later actors must
// ask again.
void Cutscene_CloseDirtyFrameOnRequest(const CutsceneDirty& dirty, VarnelActor* close_actor, const VarnelFilm* film,
                                       int16_t* request) {
  const int whole = Cutscene_FilmEnded(film) || *request;
  *request = 0;
  Cutscene_CloseDirtyFrame(dirty, close_actor, whole);
}

// texts[i] belongs to places[i]; a null or empty text is skipped without shifting the others, so
// both arrays need `count` entries.
void Cutscene_AddSubtitles(const char* const* texts, const CutsceneSubtitle* places, int count) {
  for (int i = 0; i < count; ++i)
    if (texts[i] && *texts[i])
      xfade_AddTimedText(texts[i], places[i].first, places[i].last, places[i].font, places[i].x, places[i].y,
                         places[i].colour);
}

void Cutscene_AddSubtitlesInFont(const char* const* texts, const CutsceneSubtitle* places, int count, int16_t font) {
  for (int i = 0; i < count; ++i)
    if (texts[i] && *texts[i])
      xfade_AddTimedText(texts[i], places[i].first, places[i].last, font, places[i].x, places[i].y,
                         places[i].colour);
}

VarnelActor* Cutscene_AddCustomActor(int16_t z, void (*user)(VarnelActor*, int32_t),
                                     void (*draw)(VarnelActor*, const VarnelRect*, const VarnelRect*, int16_t,
                                                  int16_t, int16_t)) {
  VarnelRect bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  VarnelActor* actor = xactcust_Alloc_Custom_Actor(0, &bounds, 0, 0, z);
  if (actor) {
    actor->user_function = user;
    actor->draw_function = draw;
  }
  return actor;
}

// Returns null for film objects that are not actors. The rewind comes first, so the callers above
// read user1 and user2 only after it.
VarnelActor* Cutscene_RewoundActor(VarnelFilm* film, VarnelFilmObject* object) {
  if (!object || object->kind != VARNEL_FILM_KIND_ACTOR || !object->object) return nullptr;
  xfilm_Rewind_Actor_Film(film, object, xfilm_Object_Script(object));
  return static_cast<VarnelActor*>(object->object);
}

VarnelFilm* Cutscene_LoadFilm(VarnelResFile* library, const char* name, VarnelFilmCallback callback) {
  if (!library) return nullptr;
  VarnelRect bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  VarnelFilm* film = callback ? xfilm_Res_Callback_Film(library, name, &bounds, 0, 0, 0, callback)
                              : xfilm_Res_Film(library, name, &bounds, 0, 0, 0);
  if (film && g_shellContext) xfilm_Set_Film_Def_Palette(film, g_shellContext->palette);
  return film;
}

VarnelSound* Cutscene_LoadMusic(const char* name, const char* library) {
  VarnelResFile* file = xres_Open_Resource(library);
  if (!file) return nullptr;
  VarnelSound* music = xsound_Res_Music(file, name);
  xres_Close_Resource(file);
  return music;
}

// Music already present under this name is reused as it stands, and `position` and `tick` are
// ignored. Only newly started music is moved to `position`, and a negative value leaves it at its
// beginning. The keep mark is set in both cases.
VarnelSound* Cutscene_FindOrStartMusic(const char* name, const char* library, int32_t position, int32_t tick) {
  VarnelSound* music = xsound_Find_Gmid(name);
  if (!music) {
    music = Cutscene_LoadMusic(name, library);
    if (!music) return nullptr;
    soundext_Start_Resource_Sound(music);
    if (position >= 0) soundext_ScanMidi(music, 0, position, tick);
  }
  xsound_Set_Sound_Keep(music);
  return music;
}

// The film is stored even when no music could be loaded, so Cutscene_MusicFrame still reports its
// frame. A null `user` leaves the music's present callback alone.
VarnelSound* Cutscene_OpenFilmMusic(CutsceneMusicState* state, VarnelFilm* film, const char* name,
                                    const char* library, int32_t position, int32_t tick,
                                    void (*user)(VarnelSound*, int32_t)) {
  state->music_film = film;
  state->music = Cutscene_FindOrStartMusic(name, library, position, tick);
  if (state->music && user) xsound_Set_Sound_User_Function(state->music, user);
  return state->music;
}

int Cutscene_MusicFrame(const CutsceneMusicState* state) {
  return state && state->music_film ? state->music_film->current_frame : -1;
}

// Returns the fading music, or null when none by that name is found.
VarnelSound* Cutscene_FadeOutMusic(const char* name, int32_t time) {
  VarnelSound* music = xsound_Find_Gmid(name);
  if (music) {
    soundext_SetPriority(music, 0);
    soundext_FadeVolume(music, 0, time);
  }
  return music;
}

VarnelSound* g_troFightMusic;
VarnelFilm* g_troFightMusicFilm;
const char g_hangarMusicName[] = "hangar";
const char g_troFightMusicName[] = "trofight";
const char g_troFightMusicResourceFilename[] = "bl1music.vrf";

// With music switched off nothing changes, not even the remembered film. Hangar music that is
// still present is marked to be kept alongside the fight music.
void Cutscene_EnsureTroFightMusic(VarnelResFile*, VarnelFilm* film) {
  if (!ShellPreferences_GetMusicEnabled()) return;
  g_troFightMusicFilm = film;
  if (VarnelSound* hangar = xsound_Find_Gmid(g_hangarMusicName)) xsound_Set_Sound_Keep(hangar);
  g_troFightMusic = Cutscene_FindOrStartMusic(g_troFightMusicName, g_troFightMusicResourceFilename, -1, 0);
  if (g_troFightMusic) xsound_Set_Sound_User_Function(g_troFightMusic, Cutscene_IgnoreSoundEvent);
}

int Cutscene_PilotTour(void) { return g_RegisterShellPilot.current_tour; }
