/*
 * Loads films, which are groups of scripted actors, palettes, sounds and view commands, and plays
 * them frame by frame. Loading reads the object blocks with their scripts and resolves each name
 * to a record; the update pass then runs each object's script from one frame stamp to the next.
 * Actor and sound records act at once, but colour records change the destination palette, and
 * after the objects have run its difference from the source palette decides whether a fade starts.
 * Films are kept in one list ordered by z-plane, highest first. A film with the discard flag owns
 * its object array and the records behind it.
 */
#include "varnel/xfilm.h"

#include <cstring>

#include "varnel/host.h"
#include "varnel/xactanim.h"
#include "varnel/xactcust.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xcanvas.h"
#include "varnel/xfade.h"
#include "varnel/xmemptr.h"
#include "varnel/xpal.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"
#include "varnel/xviewadd.h"

static VarnelFilm* first_film_gbl;
// Set when a film's z-plane changes in place; the list stays in its old order until the next check
// sorts it.
static int16_t film_zplane_gbl;
// The fade asked for by view scripts, held until the end of a film frame. Both values zero means
// none, and a later request in the same frame replaces an earlier one.
static int16_t film_fade_gbl;
static int16_t film_color_fade_gbl;
// The film whose objects are being run (view records need its default palette).
static VarnelFilm* s_running_film;

static const VarnelResType TYPE_VIEW = VarnelResTypeOf("VIEW");
static const VarnelResType TYPE_CUST = VarnelResTypeOf("CUST");

// Joins two bytes, low byte first, into a signed value: FE FF gives -2. Working by bytes lets
// script records start at odd addresses.
static int16_t I16(const uint8_t* p) { return (int16_t)(p[0] | p[1] << 8); }

// These types resolve to a VarnelActor, and the casts below rely on it; a type whose record is
// something else must not be added.
static bool IsActorType(VarnelResType type) {
  return type == VARNEL_RES_DELT || type == VARNEL_RES_ANIM || type == TYPE_CUST;
}

// The record an object resolved to, by the object's type: a kind word that
// disagrees with the type never makes one record be used as another.
static VarnelActor* ActorOf(const VarnelFilmObject* object) {
  return object && IsActorType(object->type) ? static_cast<VarnelActor*>(object->object) : nullptr;
}
static VarnelSound* SoundOf(const VarnelFilmObject* object) {
  return object && object->type == VARNEL_RES_VOIC ? static_cast<VarnelSound*>(object->object) : nullptr;
}
static VarnelPalette* PaletteOf(const VarnelFilmObject* object) {
  return object && object->type == VARNEL_RES_PLTT ? static_cast<VarnelPalette*>(object->object) : nullptr;
}

uint8_t* xfilm_Object_Script(VarnelFilmObject* object) {
  // The script lies directly behind the object header in the same allocation, which is why loading
  // allocates the header size plus the script length.
  return object ? reinterpret_cast<uint8_t*>(object) + sizeof(VarnelFilmObject) : nullptr;
}

// Locks the handle array and checks that it can hold count handles, so callers need to check only
// their index. An empty film gives null.
static VarnelHandle* Array(VarnelFilm* film) {
  if (!film || film->count <= 0) return nullptr;
  VarnelHandle* array = static_cast<VarnelHandle*>(xmemhdl_Lock_Handle(film->array));
  if (!array || xmemhdl_Get_Handle_Size(film->array) < (uint32_t)film->count * sizeof(VarnelHandle)) return nullptr;
  return array;
}

VarnelFilmObject* xfilm_Get_Film_Object(VarnelFilm* film, int16_t index) {
  VarnelHandle* array = Array(film);
  if (!array || index < 0 || index >= film->count) return nullptr;
  return static_cast<VarnelFilmObject*>(xmemhdl_Lock_Handle(array[index]));
}

// ---- The film list ----

VarnelFilm* xfilm_Ask_Film_List(void) { return first_film_gbl; }

void xfilm_Add_Film_To_System(VarnelFilm* film) {
  if (!film) return;
  // Walking the links rather than the films makes an insert at the head the same as any other. A
  // new film goes in front of films on its own plane: adding plane 3 to 5, 3, 1 puts it right
  // after 5.
  VarnelFilm** link = &first_film_gbl;
  while (*link && (*link)->z_plane > film->z_plane) link = &(*link)->next;
  film->next = *link;
  *link = film;
}

void xfilm_Free_Film_From_System(VarnelFilm* film) {
  for (VarnelFilm** link = &first_film_gbl; *link; link = &(*link)->next) {
    if (*link == film) {
      *link = film->next;
      film->next = nullptr;
      return;
    }
  }
}

void xfilm_Sort_Film_ZPlanes(void) {
  // An insertion sort into a fresh list. Films on equal planes keep their present order, unlike
  // xfilm_Add_Film_To_System, which puts the newcomer first.
  VarnelFilm* rest = first_film_gbl;
  first_film_gbl = nullptr;
  while (rest) {
    VarnelFilm* film = rest;
    // The next film has to be read before film->next is rewritten below.
    rest = rest->next;
    // After every film of an equal or higher z-plane already placed.
    VarnelFilm** link = &first_film_gbl;
    while (*link && (*link)->z_plane >= film->z_plane) link = &(*link)->next;
    film->next = *link;
    *link = film;
  }
  film_zplane_gbl = 0;
}

void xfilm_Check_Film_ZPlanes(void) {
  if (film_zplane_gbl) xfilm_Sort_Film_ZPlanes();
}

void xfilm_ResetSceneState(void) {
  // The films are forgotten, not freed; if they are to be freed through the list, xfilm_Free_Films
  // must run first.
  first_film_gbl = nullptr;
  film_fade_gbl = 0;
  film_color_fade_gbl = 0;
  film_zplane_gbl = 0;
}

// ---- Records ----

VarnelFilm* xfilm_Alloc_Film(uint32_t extra_bytes) {
  VarnelFilm* film = static_cast<VarnelFilm*>(xmemptr_Alloc_Clear_System_Pointer(sizeof(VarnelFilm) + extra_bytes));
  if (!film) return nullptr;
  film->start_time = 0;
  // The update pass compares times for equality, so -1 means no timed stop as long as view times
  // are not negative.
  film->stop_time = -1;
  film->flags = VARNEL_FILM_REFRESH;
  return film;
}

void xfilm_Init_Film(VarnelFilm* film, VarnelHandle array, const VarnelRect* frame, int16_t x, int16_t y,
                     int16_t z_plane) {
  if (!film) return;
  film->array = array;
  if (frame) film->frame = *frame;
  film->x = x;
  film->y = y;
  film->z_plane = z_plane;
  film->update_function = &xfilm_fupdate_Film;
  film->draw_function = nullptr;
  // From here on the film owns the array, and xfilm_Free_Film frees it together with its objects.
  film->flags |= VARNEL_FILM_DISCARD;
  xfilm_Add_Film_To_System(film);
}

void xfilm_Set_Film_Name(VarnelFilm* film, VarnelResType type, const char* name) {
  if (!film) return;
  film->type = type;
  std::memset(film->name, 0, sizeof film->name);
  // A name of eight characters fills the copied bytes and brings no terminator, which is why the
  // log calls print it with %.8s.
  if (name) std::memcpy(film->name, name, strnlen(name, 8));
}

// Before an actor that owns its image is freed, an actor cloned from it
// (sharing the same image) takes the image over, so that the clone never
// draws from freed memory.
static void HandOverImage(VarnelActor* actor) {
  // There is nothing to hand over when this actor does not own its image or has none.
  if (!(actor->flags & VARNEL_ACTOR_DISCARD) || (actor->data <= 0 && actor->array <= 0)) return;
  for (VarnelActor* other = xactor_Ask_Actor_List(); other; other = other->next) {
    if (other == actor || other->data != actor->data || other->array != actor->array) continue;
    other->flags |= VARNEL_ACTOR_DISCARD;
    other->frame_count = actor->frame_count;
    // Ownership moves rather than being shared: the heir has the discard flag now and this actor
    // loses it, so just one of the two will free the image.
    actor->flags &= (uint16_t)~VARNEL_ACTOR_DISCARD;
    return;
  }
}

// Frees the record a film object resolved to, by the object's type.
static void FreeRecord(VarnelResType type, void* record) {
  if (!record) return;
  if (type == VARNEL_RES_PLTT) {
    VarnelPalette* palette = static_cast<VarnelPalette*>(record);
    // Unlinked before it is freed, so the palette list never points at released memory.
    xpal_Free_Palette_From_System(palette);
    xpal_Free_Palette(palette);
  } else if (type == VARNEL_RES_VOIC) {
    xsound_Free_Sound(static_cast<VarnelSound*>(record));
  } else if (IsActorType(type)) {
    VarnelActor* actor = static_cast<VarnelActor*>(record);
    // The heir must be found before the actor is freed, since freeing an actor that still has the
    // discard flag would take the shared image with it.
    HandOverImage(actor);
    xactor_Free_Actor_From_System(actor);
    xactor_Free_Actor(actor);
  }
}

void xfilm_Free_Film_Data_Object(VarnelFilm* film, int16_t index) {
  VarnelHandle* array = Array(film);
  if (!array || index < 0 || index >= film->count || array[index] <= 0) return;
  VarnelFilmObject* object = static_cast<VarnelFilmObject*>(xmemhdl_Lock_Handle(array[index]));
  // The record goes first, because its type and address are stored in the object block freed next.
  if (object) FreeRecord(object->type, object->object);
  xmemhdl_Free_Handle(array[index]);
  // The zero marks the slot as dropped, so a second call for the same index returns early and the
  // other objects keep their indices.
  array[index] = 0;
}

void xfilm_Forget_Film_Sounds(VarnelFilm* first) {
  for (VarnelFilm* film = first; film; film = film->next) {
    for (int16_t i = 0; i < film->count; ++i) {
      VarnelFilmObject* object = xfilm_Get_Film_Object(film, i);
      // Only the pointer is cleared. When the film is freed later, FreeRecord gets null for this
      // object and leaves the sound alone, so sounds released elsewhere are not freed twice.
      if (SoundOf(object)) object->object = nullptr;
    }
  }
}

void xfilm_Free_Film_Data(VarnelFilm* film) {
  if (!film) return;
  // The objects go before the array, which holds the only handles to them.
  for (int16_t i = 0; i < film->count; ++i) xfilm_Free_Film_Data_Object(film, i);
  xmemhdl_Free_Handle(film->array);
  film->array = 0;
}

void xfilm_Free_Film(VarnelFilm* film) {
  if (!film) return;
  // The film is not unlinked here. A film still in the list must first go through
  // xfilm_Free_Film_From_System, as xfilm_Free_Films does.
  xmemptr_Free_System_Pointer(film->extra_pointer);
  xmemhdl_Free_Handle(film->extra_handle);
  if (film->flags & VARNEL_FILM_DISCARD) xfilm_Free_Film_Data(film);
  xmemptr_Free_System_Pointer(film);
}

void xfilm_Free_Films(VarnelFilm* first) {
  while (first) {
    // Saved first, because unlinking sets film->next to null.
    VarnelFilm* next = first->next;
    xfilm_Free_Film_From_System(first);
    xfilm_Free_Film(first);
    first = next;
  }
}

// ---- Loading ----

static void NameOf(const char raw[8], char out[9]) {
  // The raw name may use all eight bytes with no terminator, so a ninth is added.
  std::memcpy(out, raw, 8);
  out[8] = '\0';
}

VarnelActor* xfilm_Clone_Film_Actor(VarnelResType type, const char* name) {
  // Looks for an actor already holding this resource. The clone is built on the same image handle,
  // so the image is not loaded again; HandOverImage settles who frees it. Null sends the caller to
  // the library.
  VarnelActor* source = xactor_Find_Actor(type, name);
  if (!source) return nullptr;
  VarnelRect clip;
  xcanvas_Get_Drawing_Canvas_Clip(&clip);
  VarnelActor* actor = nullptr;
  if (type == VARNEL_RES_DELT) actor = xactdelt_Alloc_Delta_Actor(source->data, &clip, 0, 0, 0);
  else if (type == VARNEL_RES_ANIM) actor = xactanim_Alloc_Anim_Actor(source->array, &clip, 0, 0, 0);
  // No other kind (a "RAW " actor among them) can be cloned here.
  if (actor) xactor_Copy_Actor_Data(actor, source);
  return actor;
}

VarnelSound* xfilm_Clone_Film_Sound(VarnelResType type, const char* name) {
  if (type != VARNEL_RES_VOIC) return nullptr;
  // Null when no sound of this name is held; the caller then loads it from the library.
  VarnelSound* source = xsound_Find_Sound_Type(name, type);
  if (!source) return nullptr;
  VarnelSound* sound = xsound_Alloc_Sound(0, 0, 0);
  if (!sound) return nullptr;
  xsound_Copy_Sound_Data(sound, source);
  xsound_Set_Sound_Name(sound, type, name);
  return sound;
}

// Film actors are shown and hidden only by their scripts.
static VarnelActor* FilmActor(VarnelActor* actor) {
  // A null actor passes straight through, so the caller can test the result once for both steps.
  if (actor) xactor_Set_Actor_Time(actor, -1, -1);
  return actor;
}

int16_t xfilm_Res_Film_Object(VarnelResType type, const char* name, void** object) {
  // Cleared first, so a failed call leaves the caller with null rather than an old pointer.
  if (object) *object = nullptr;
  // View objects act on the palette and the fade alone, so they succeed without a record.
  if (type == TYPE_VIEW) return 1;
  VarnelRect bounds;
  xcanvas_Get_Drawing_Canvas_Bounds(&bounds);
  void* resolved = nullptr;
  if (type == TYPE_CUST) {
    VarnelActor* actor = FilmActor(xactcust_Alloc_Custom_Actor(0, &bounds, 0, 0, 0));
    if (!actor) return 0;
    // With no draw function of its own, a custom actor can be given one by the load callback,
    // which runs after the object is resolved.
    actor->draw_function = nullptr;
    resolved = actor;
  } else {
    // The resource must be found in a library even when a clone will be used; otherwise the object
    // counts as missing.
    VarnelResFile* library = xres_Find_File_With_Resource(type, name);
    if (!library) return 0;
    if (type == VARNEL_RES_DELT || type == VARNEL_RES_ANIM) {
      VarnelActor* actor = xfilm_Clone_Film_Actor(type, name);
      if (!actor && type == VARNEL_RES_DELT) actor = xactdelt_Res_Delta_Actor(library, name, &bounds, 0, 0, 0);
      if (!actor && type == VARNEL_RES_ANIM) actor = xactanim_Res_Anim_Actor(library, name, &bounds, 0, 0, 0);
      if (!FilmActor(actor)) return 0;
      resolved = actor;
    } else if (type == VARNEL_RES_PLTT) {
      resolved = xpal_Res_Palette(library, name);
      if (!resolved) return 0;
    } else if (type == VARNEL_RES_VOIC) {
      VarnelSound* sound = xfilm_Clone_Film_Sound(type, name);
      if (!sound) sound = xsound_Res_Digital_Sound(library, name);
      if (!sound) return 0;
      resolved = sound;
    }
    // Any other type (a "RAW " picture, say) is found but gets no object.
  }
  // Without an out pointer the call only tests whether the object can be resolved, and the record
  // is released again at once.
  if (object) *object = resolved;
  else FreeRecord(type, resolved);
  return 1;
}

int16_t xfilm_Res_Film_Objects(VarnelFilm* film, VarnelFilmCallback callback) {
  if (!film) return 0;
  for (int16_t i = 0; i < film->count; ++i) {
    VarnelFilmObject* object = xfilm_Get_Film_Object(film, i);
    if (!object) continue;
    char object_name[9];
    NameOf(object->name, object_name);
    void* resolved = nullptr;
    // Stops at the first object that cannot be resolved. The ones already resolved stay attached
    // to the film, and FailLoad frees them.
    if (!xfilm_Res_Film_Object(object->type, object_name, &resolved)) {
      char type[5];
      xres_Res_Type_To_String(object->type, type);
      varnel_host_log(VARNEL_LOG_WARNING, "film %.8s not loaded: no %s resource %s\n", film->name, type,
                      object_name);
      return 0;
    }
    object->object = resolved;
    object->cursor = 0;
    // The kind comes from the file and might not agree with the type, so both are checked before
    // the record is written to as an actor.
    if (object->kind == VARNEL_FILM_KIND_ACTOR && IsActorType(object->type) && resolved)
      static_cast<VarnelActor*>(resolved)->film_index = i;
    // A non-zero answer from the callback drops the object. The film's count stays the same, so
    // later objects keep their indices.
    if (callback && callback(film, object)) xfilm_Free_Film_Data_Object(film, i);
  }
  return 1;
}

// Undoes a partial load and returns null, so a caller can return its result directly. The library
// is passed only while its resource data is open, and a null reason logs nothing. The film has not
// been listed yet, so it needs no unlinking.
static VarnelFilm* FailLoad(VarnelFilm* film, VarnelResFile* library, const char* name, const char* why) {
  if (library) xres_Close_Resource_Data(library);
  if (why) varnel_host_log(VARNEL_LOG_WARNING, "film %.8s not loaded: %s\n", name ? name : "", why);
  if (film) {
    xfilm_Free_Film_Data(film);
    xmemptr_Free_System_Pointer(film);
  }
  return nullptr;
}

VarnelFilm* xfilm_Res_Callback_Film(VarnelResFile* library, const char* name, const VarnelRect* frame, int16_t x,
                                    int16_t y, int16_t z_plane, VarnelFilmCallback callback) {
  VarnelFilm* film = xfilm_Alloc_Film(0);
  if (!film) return nullptr;
  int32_t position = 0, length = 0;
  if (!xres_Get_Resource_Offset(library, VARNEL_RES_FILM, name, &position, &length))
    return FailLoad(film, nullptr, name, nullptr);
  if (!xres_Open_Resource_Data(library, position)) return FailLoad(film, nullptr, name, "the library did not open");
  // Counts down the bytes left in the resource; each read is checked against it, so damaged
  // lengths cannot lead into the next resource.
  uint32_t remaining = (uint32_t)length;
  uint8_t header[22];
  if (remaining < 6 || !xres_Resource_Data_To_Buffer(library->stream, header, 6))
    return FailLoad(film, library, name, "its header is cut short");
  remaining -= 6;
  // The casts make the words unsigned: FF FF is 65535, not -1.
  uint16_t version = (uint16_t)I16(header), frames = (uint16_t)I16(header + 2), count = (uint16_t)I16(header + 4);
  if (version != 4) return FailLoad(film, library, name, "unknown version");
  // The count is stored in a signed 16-bit field, where 0x8000 would turn negative.
  if (count >= 0x8000) return FailLoad(film, library, name, "too many objects");
  // Every object needs at least its 22-byte block header.
  if ((uint32_t)count * 22 > remaining) return FailLoad(film, library, name, "more objects than data");
  film->array = xmemhdl_Alloc_Clear_Handle((uint32_t)count * sizeof(VarnelHandle), 0);
  if (!film->array) return FailLoad(film, library, name, "out of handle memory");
  // Set before the objects are read, so that FailLoad can free those already stored. Slots not
  // reached yet hold zero and are skipped.
  film->count = (int16_t)count;
  film->length = frames;
  film->current_frame = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (remaining < 22 || !xres_Resource_Data_To_Buffer(library->stream, header, 22))
      return FailLoad(film, library, name, "an object block is cut short");
    remaining -= 22;
    // Of the 22 bytes, 0 to 3 hold the type, 4 to 11 the name, 16 and 17 the kind, and 20 and 21
    // the script length. The others are not used here.
    uint16_t script_length = (uint16_t)I16(header + 20);
    if (script_length > remaining) return FailLoad(film, library, name, "a script runs past the resource");
    VarnelHandle handle = xmemhdl_Alloc_Clear_Handle(sizeof(VarnelFilmObject) + script_length, 0);
    VarnelFilmObject* object = static_cast<VarnelFilmObject*>(xmemhdl_Lock_Handle(handle));
    if (!object) return FailLoad(film, library, name, "out of handle memory");
    // Stored before the script is read, so a failure below frees this block along with the film.
    static_cast<VarnelHandle*>(xmemhdl_Lock_Handle(film->array))[i] = handle;
    // The first character goes into the top byte, so the type is read in the opposite order to the
    // number fields: D, E, L, T gives 0x44454C54.
    object->type = (uint32_t)header[0] << 24 | (uint32_t)header[1] << 16 | (uint32_t)header[2] << 8 | header[3];
    std::memcpy(object->name, header + 4, 8);
    object->kind = I16(header + 16);
    object->script_length = script_length;
    if (script_length && !xres_Resource_Data_To_Buffer(library->stream, xfilm_Object_Script(object), script_length))
      return FailLoad(film, library, name, "a script is cut short");
    remaining -= script_length;
  }
  // Closed before the objects are resolved, as that reads further resources. From here on FailLoad
  // gets no library, so the data is not closed a second time.
  xres_Close_Resource_Data(library);

  // Objects log under the film's name while they are resolved.
  xfilm_Set_Film_Name(film, VARNEL_RES_FILM, name);
  if (!xfilm_Res_Film_Objects(film, callback)) return FailLoad(film, nullptr, name, nullptr);

  if (frame) film->frame = *frame;
  film->x = x;
  film->y = y;
  film->z_plane = z_plane;
  film->update_function = &xfilm_fupdate_Film;
  film->draw_function = nullptr;
  film->flags |= VARNEL_FILM_DISCARD;
  xfilm_Set_Film_Name(film, VARNEL_RES_FILM, name);
  // Listed last, so the update and draw passes never meet a film that is only partly loaded.
  xfilm_Add_Film_To_System(film);
  return film;
}

VarnelFilm* xfilm_Res_Film(VarnelResFile* library, const char* name, const VarnelRect* frame, int16_t x, int16_t y,
                           int16_t z_plane) {
  return xfilm_Res_Callback_Film(library, name, frame, x, y, z_plane, nullptr);
}

// ---- Accessors ----

void xfilm_Set_Film_Def_Palette(VarnelFilm* film, VarnelPalette* palette) {
  // The film only borrows this palette; xfilm_Free_Film does not free it through this field. It
  // must stay valid for as long as the film may run.
  if (film) film->def_palette = palette;
}
VarnelPalette* xfilm_Get_Film_Def_Palette(VarnelFilm* film) { return film ? film->def_palette : nullptr; }

void xfilm_Set_Film_Frame(VarnelFilm* film, const VarnelRect* frame) {
  if (film && frame) film->frame = *frame;
}

void xfilm_Get_Film_Frame(VarnelFilm* film, VarnelRect* out) {
  if (film && out) *out = film->frame;
}

void xfilm_Set_Film_Pos(VarnelFilm* film, int16_t x, int16_t y) {
  if (!film) return;
  film->x = x;
  film->y = y;
}

void xfilm_Get_Film_Pos(VarnelFilm* film, int16_t* x, int16_t* y) {
  if (!film) return;
  if (x) *x = film->x;
  if (y) *y = film->y;
}

void xfilm_Set_Film_ZPlane(VarnelFilm* film, int16_t z_plane) {
  if (!film) return;
  film->z_plane = z_plane;
  // The list is not reordered here. xfilm_Check_Film_ZPlanes does that, so a walk in progress
  // keeps its order.
  film_zplane_gbl = 1;
}

int16_t xfilm_Get_Film_ZPlane(VarnelFilm* film) { return film ? film->z_plane : 0; }

void xfilm_Set_Film_Time(VarnelFilm* film, int32_t start, int32_t stop) {
  if (!film) return;
  // xfilm_Update_Films tests both times for equality, so a start time that has already passed does
  // not start the film.
  film->start_time = start;
  film->stop_time = stop;
}

void xfilm_Get_Film_Time(VarnelFilm* film, int32_t* start, int32_t* stop) {
  if (!film) return;
  if (start) *start = film->start_time;
  if (stop) *stop = film->stop_time;
}

void xfilm_Set_Film_Array(VarnelFilm* film, VarnelHandle array) {
  // The previous array is replaced without being freed, and film->count is left as it is, so it
  // must fit the new array.
  if (film) film->array = array;
}
VarnelHandle xfilm_Get_Film_Array(VarnelFilm* film) { return film ? film->array : 0; }

void xfilm_Set_Film_Draw_Function(VarnelFilm* film, VarnelFilmDrawFunction function) {
  if (film) film->draw_function = function;
}
VarnelFilmDrawFunction xfilm_Get_Film_Draw_Function(VarnelFilm* film) {
  return film ? film->draw_function : nullptr;
}
void xfilm_Set_Film_Update_Function(VarnelFilm* film, VarnelFilmUpdateFunction function) {
  if (film) film->update_function = function;
}
VarnelFilmUpdateFunction xfilm_Get_Film_Update_Function(VarnelFilm* film) {
  return film ? film->update_function : nullptr;
}
void xfilm_Set_Film_User_Function(VarnelFilm* film, VarnelFilmUserFunction function) {
  if (film) film->user_function = function;
}
VarnelFilmUserFunction xfilm_Get_Film_User_Function(VarnelFilm* film) {
  return film ? film->user_function : nullptr;
}

void xfilm_Get_Film_Relative_XY(VarnelFilm* film, int16_t px, int16_t py, int16_t* x, int16_t* y) {
  if (!film) return;
  // Moves a point from the frame's origin to the film's position: with frame.left 10 and film->x
  // 30, px 15 gives 35.
  if (x) *x = (int16_t)(px + film->x - film->frame.left);
  if (y) *y = (int16_t)(py + film->y - film->frame.top);
}

// Each use defines three functions for one flag bit: set, clear and test. The test returns 1 or 0,
// not the bit itself; a null film is ignored and tests as 0.
#define FILM_FLAG_OPS(set, clear, is, bit)                                    \
  void set(VarnelFilm* film) {                                                \
    if (film) film->flags |= (bit);                                           \
  }                                                                           \
  void clear(VarnelFilm* film) {                                              \
    if (film) film->flags &= (uint16_t)~(bit);                                \
  }                                                                           \
  int16_t is(VarnelFilm* film) { return film && (film->flags & (bit)) != 0; }

FILM_FLAG_OPS(xfilm_Show_Film, xfilm_Hide_Film, xfilm_Is_Film_Visible, VARNEL_FILM_VISIBLE)
FILM_FLAG_OPS(xfilm_Activate_Film, xfilm_Deactivate_Film, xfilm_Is_Film_Active, VARNEL_FILM_ACTIVE)
FILM_FLAG_OPS(xfilm_Discard_Film_Data, xfilm_Non_Discard_Film_Data, xfilm_Is_Discard_Film_Data, VARNEL_FILM_DISCARD)
FILM_FLAG_OPS(xfilm_Refreshable_Film, xfilm_Non_Refreshable_Film, xfilm_Is_Film_Refreshable, VARNEL_FILM_REFRESHABLE)
FILM_FLAG_OPS(xfilm_Refresh_Film, xfilm_Non_Refresh_Film, xfilm_Is_Film_Refresh, VARNEL_FILM_REFRESH)
FILM_FLAG_OPS(xfilm_Repeat_Film, xfilm_Non_Repeat_Film, xfilm_Is_Repeat_Film, VARNEL_FILM_REPEAT)
FILM_FLAG_OPS(xfilm_Set_Film_Flag1, xfilm_Clear_Film_Flag1, xfilm_Is_Film_Flag1, VARNEL_FILM_FLAG1)
FILM_FLAG_OPS(xfilm_Set_Film_Flag2, xfilm_Clear_Film_Flag2, xfilm_Is_Film_Flag2, VARNEL_FILM_FLAG2)

void xfilm_Stop_Film(VarnelFilm* film) {
  // The film stays listed with its frame and cursors unchanged, so activating it again goes on
  // from there, while xfilm_Start_Film begins anew.
  if (film) film->flags &= (uint16_t)~(VARNEL_FILM_VISIBLE | VARNEL_FILM_ACTIVE);
}

// ---- Per view frame ----

void xfilm_User_Films(int32_t view_time) {
  for (VarnelFilm* film = first_film_gbl; film;) {
    // Read before the call, so a user function may unlink or free its own film, though not the one
    // after it.
    VarnelFilm* next = film->next;
    if (film->user_function) film->user_function(film, view_time);
    film = next;
  }
}

void xfilm_Draw_Films(VarnelFilm* first, int16_t refresh) {
  // A film is drawn once for each of the four views that it shows in, clipped anew every time.
  for (int16_t i = 0; i < 4; ++i) {
    VarnelRect view_frame;
    xview_Get_View_Frame(i, &view_frame);
    if (xrect_Empty_Rect(&view_frame)) continue;
    for (VarnelFilm* film = first; film; film = film->next) {
      if (!film->draw_function || !(film->flags & VARNEL_FILM_VISIBLE)) continue;
      VarnelRect placed, clipped;
      if (!xviewadd_Clip_Object_To_View(i, film->z_plane, &film->frame, &placed, &clipped)) continue;
      xcanvas_Set_Drawing_Canvas_Clip(&clipped);
      // Keeps the film's offset from its frame: with frame.left 10, film->x 15 and placed.left
      // 100, x becomes 105.
      int16_t x = (int16_t)(placed.left + film->x - film->frame.left);
      int16_t y = (int16_t)(placed.top + film->y - film->frame.top);
      // The refreshable flag asks for a redraw on every pass, the refresh flag for one pass only.
      int16_t again = refresh || (film->flags & (VARNEL_FILM_REFRESHABLE | VARNEL_FILM_REFRESH));
      film->draw_function(film, &placed, &clipped, x, y, again);
    }
  }
  // Cleared after the last view, so that each view sees the request. This walks the whole system
  // list, whatever film the drawing began with, and covers hidden films too.
  for (VarnelFilm* film = first_film_gbl; film; film = film->next) film->flags &= (uint16_t)~VARNEL_FILM_REFRESH;
}

void xfilm_Draw_System_Films(void) {
  VarnelView* view = xview_Get_Current_View();
  xfilm_Draw_Films(first_film_gbl, view ? view->refresh_films : 0);
  if (view) view->refresh_films = 0;
}

// ---- The interpreter ----

// Bytes a record of an opcode needs (header included).
static uint16_t RecordNeeds(int16_t op) {
  // The four header bytes plus the arguments read for that opcode: four words make 4 + 8 = 12.
  // Opcode 18 needs 7 because its last argument is byte 6. An unlisted opcode passes with a bare
  // header and is stepped over, so a new one that reads arguments must be added here.
  switch (op) {
    case 3: case 6: case 9: case 10: case 13: case 21: case 23: case 24: return 6;
    case 7: case 8: case 14: case 22: return 8;
    case 18: return 7;
    case 16: return 9;
    case 4: case 5: case 11: case 12: case 25: return 12;
    case 28: return 18;
    default: return 4;
  }
}

// The record at the cursor, or null when the script has no whole record
// there: a record shorter than its header, one that passes the end of the
// script or one whose arguments exceed it counts as the end of the script.
static const uint8_t* RecordAt(const VarnelFilmObject* object, const uint8_t* script, uint16_t cursor,
                               int16_t* length, int16_t* op) {
  if (!object || !script || (uint32_t)cursor + 4 > object->script_length) return nullptr;
  const uint8_t* record = script + cursor;
  int16_t len = I16(record), code = I16(record + 2);
  // The lower bound turns away zero and negative lengths. That keeps the cast below it correct and
  // makes the cursor move forward with each record, so a script walk always ends.
  if (len < 4 || (uint32_t)cursor + (uint32_t)len > object->script_length || RecordNeeds(code) > len) return nullptr;
  if (length) *length = len;
  if (op) *op = code;
  return record;
}

static bool IsStampFor(const VarnelFilmObject* object, const uint8_t* script, uint16_t frame) {
  int16_t op = 0;
  const uint8_t* record = RecordAt(object, script, object ? object->cursor : 0, nullptr, &op);
  // An object waits until the film reaches exactly this frame; a stamp for a frame already passed
  // will not match before a rewind. The unsigned cast keeps frames above 32767 comparable.
  return record && op == 3 && (uint16_t)I16(record + 4) == frame;
}

static void ApplyActor(VarnelActor* actor, const uint8_t* r, int16_t op) {
  // Arguments start at byte 4, after the length and opcode words. Their presence is not checked
  // here, since RecordAt has already compared the record's length with RecordNeeds. Opcodes meant
  // for other kinds are ignored.
  switch (op) {
    case 4: xactor_Set_Actor_Pos(actor, I16(r + 4), I16(r + 6), I16(r + 8), I16(r + 10)); break;
    case 5: xactor_Set_Actor_Speed(actor, I16(r + 4), I16(r + 6), I16(r + 8), I16(r + 10)); break;
    case 6: xactor_Set_Actor_ZPlane(actor, I16(r + 4)); break;
    case 7: xactor_Set_Actor_State(actor, I16(r + 4), I16(r + 6)); break;
    case 8: xactor_Set_Actor_State_Speed(actor, I16(r + 4), I16(r + 6)); break;
    case 9: actor->user1 = I16(r + 4); break;
    case 10: actor->user2 = I16(r + 4); break;
    case 11: xrect_Set_Rect(&actor->frame, I16(r + 4), I16(r + 6), I16(r + 8), I16(r + 10)); break;
    case 12: xactor_Set_Actor_Frame_Speed(actor, I16(r + 4), I16(r + 6), I16(r + 8), I16(r + 10)); break;
    case 13:
      if (I16(r + 4)) xactor_Show_Actor(actor);
      else xactor_Hide_Actor(actor);
      break;
    case 14: xactor_Set_Actor_Flip(actor, I16(r + 4), I16(r + 6)); break;
    default: break;
  }
}

static void StartSound(VarnelSound* sound) {
  // The mode can be set by opcode 24, so in a script that record must come before the one that
  // starts the sound.
  if (sound->play_mode == 1) xsound_Start_Speech(sound);
  else xsound_Start_SFX(sound);
}

static void ApplySound(VarnelSound* sound, const uint8_t* r, int16_t op) {
  switch (op) {
    case 19: StartSound(sound); break;
    case 20: xsound_Stop_Sound(sound); break;
    case 21: xsound_Set_Sound_Volume(sound, I16(r + 4)); break;
    case 22: xsound_Set_Sound_Fade(sound, I16(r + 4), I16(r + 6)); break;
    case 23:
      sound->keep_mode = I16(r + 4);
      if (sound->keep_mode == 1) xsound_Set_Sound_Keep(sound);
      break;
    case 24: sound->play_mode = I16(r + 4); break;
    // These combine several settings in one record, and a zero argument leaves its setting alone.
    // A volume of 0 therefore needs opcode 21. Opcode 28 carries the pan settings as well.
    case 25:
    case 28:
      if (I16(r + 4)) StartSound(sound);
      if (I16(r + 6)) xsound_Set_Sound_Volume(sound, I16(r + 6));
      if (I16(r + 8) || I16(r + 10)) xsound_Set_Sound_Fade(sound, I16(r + 8), I16(r + 10));
      if (op == 28) {
        if (I16(r + 12)) xsound_Set_Sound_Pan(sound, I16(r + 12));
        if (I16(r + 14) || I16(r + 16)) xsound_Set_Sound_Pan_Fade(sound, I16(r + 14), I16(r + 16));
      }
      break;
    default: break;
  }
}

static void Apply(VarnelFilm* film, VarnelFilmObject* object, const uint8_t* record, int16_t op) {
  // The object's kind picks the set of opcodes; the record is then fetched by the object's type,
  // so a mismatch between the two does nothing.
  switch (object->kind) {
    case VARNEL_FILM_KIND_VIEW:
      if (op == 16) {
        xpal_Set_Dest_Pal_Color(record[4], record[5], record[6], record[7], record[8]);
      } else if (op == 17) {
        // The plain colour goes in before the default palette; in the other order it would
        // overwrite what the palette had set.
        xpal_Set_Dest_Pal_Color(0, 255, 0, 0, 0);
        if (film && film->def_palette) xpal_Set_Dest_Palette(film->def_palette);
      } else if (op == 18) {
        // Only noted here. The fade starts in DecideFade, after the film's other objects have made
        // their palette changes for the frame.
        xfilm_Set_Film_Fade(record[4], record[6]);
      }
      break;
    case VARNEL_FILM_KIND_ACTOR:
      if (VarnelActor* actor = ActorOf(object)) ApplyActor(actor, record, op);
      break;
    case VARNEL_FILM_KIND_PALETTE:
      if (op == 15 && PaletteOf(object)) xpal_Set_Dest_Palette(PaletteOf(object));
      break;
    case VARNEL_FILM_KIND_SOUND:
      if (VarnelSound* sound = SoundOf(object)) ApplySound(sound, record, op);
      break;
    default:
      break;
  }
}

static void RunFrame(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script) {
  // An object whose cursor is not on a stamp for this frame has nothing to do.
  if (!film || !object || !IsStampFor(object, script, film->current_frame)) return;
  // Saved and put back at the end, so that a nested run of another film does not leave the wrong
  // film behind.
  VarnelFilm* outer = s_running_film;
  s_running_film = film;
  int16_t length = 0, op = 0;
  RecordAt(object, script, object->cursor, &length, &op);
  // Steps over the stamp. RecordAt has checked that the record ends within the script, whose
  // length fits 16 bits, so the sum cannot wrap.
  object->cursor = (uint16_t)(object->cursor + length);
  while (const uint8_t* record = RecordAt(object, script, object->cursor, &length, &op)) {
    // The cursor stays on the record that ends the frame. With stamps for frames 0 and 5, frame 0
    // leaves it on the second stamp and frames 1 to 4 do nothing. Opcode 2 is not a stamp, so an
    // object that reaches it rests until it is rewound.
    if (op == 2 || op == 3) break;
    Apply(film, object, record, op);
    object->cursor = (uint16_t)(object->cursor + length);
  }
  s_running_film = outer;
}

static void RewindObject(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script) {
  if (!object) return;
  // Runs the film's current frame from the start of the script; xfilm_Rewind_Film_Objects sets
  // that frame to 0 beforehand.
  object->cursor = 0;
  RunFrame(film, object, script);
}

void xfilm_Step_View_Film(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script) {
  RunFrame(film, object, script);
}

void xfilm_Step_Actor_Film(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script) {
  VarnelActor* actor = ActorOf(object);
  // The actor updates on every step, even when the script has nothing for this frame. It comes
  // before the script, so positions and states set by the script have the last word.
  if (actor && actor->update_function) actor->update_function(actor);
  RunFrame(film, object, script);
}

void xfilm_Step_Palette_Film(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script) {
  RunFrame(film, object, script);
}

void xfilm_Step_Sound_Film(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script) {
  RunFrame(film, object, script);
}

void xfilm_Rewind_View_Film(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script) {
  RewindObject(film, object, script);
}

void xfilm_Rewind_Palette_Film(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script) {
  RewindObject(film, object, script);
}

void xfilm_Rewind_Sound_Film(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script) {
  if (!object) return;
  object->cursor = 0;
  xsound_Stop_Varnel_Sound();
  // Cleared so that a keep mode set in the last run does not carry over; the script can set it
  // again with opcode 23.
  if (VarnelSound* sound = SoundOf(object)) sound->keep_mode = 0;
  RunFrame(film, object, script);
}

void xfilm_Rewind_Actor_Film(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script) {
  if (!object) return;
  VarnelActor* actor = ActorOf(object);
  if (actor) {
    // Puts back starting values so that nothing from an earlier run remains. The actor is hidden
    // too, so it stays out of sight until something such as opcode 13 shows it.
    xcanvas_Get_Drawing_Canvas_Clip(&actor->frame);
    xactor_Set_Actor_Pos(actor, 0, 0, 0, 0);
    xactor_Set_Actor_Speed(actor, 0, 0, 0, 0);
    xactor_Set_Actor_State(actor, 0, 0);
    xactor_Set_Actor_State_Speed(actor, 0, 0);
    xactor_Set_Actor_ZPlane(actor, 0);
    xactor_Set_Actor_Flip(actor, 0, 0);
    if (xactor_Is_Actor_Visible(actor)) xactor_Hide_Actor(actor);
    actor->user1 = 0;
    actor->user2 = 0;
  }
  object->cursor = 0;
  // With no stamp for this frame, the actor's update function is not called either.
  if (!film || !IsStampFor(object, script, film->current_frame)) return;
  if (actor && actor->update_function) {
    actor->update_function(actor);
    // The update function may have moved on along the script itself.
    if (!IsStampFor(object, script, film->current_frame)) return;
  }
  RunFrame(film, object, script);
}

static void SetToFilm(VarnelFilmObject* object, uint8_t* script) {
  int16_t op = 0;
  const uint8_t* record = RecordAt(object, script, object ? object->cursor : 0, nullptr, &op);
  // Applies the one record under the cursor without moving on. With xfilm_Step_Film_Frame and
  // xfilm_Is_Film_Next_Frame an update function can walk the script itself. When no film is being
  // run the film is null, and the default palette is skipped.
  if (record) Apply(s_running_film, object, record, op);
}

void xfilm_Set_View_To_Film(VarnelFilmObject* object, uint8_t* script) { SetToFilm(object, script); }
void xfilm_Set_Actor_To_Film(VarnelFilmObject* object, uint8_t* script) { SetToFilm(object, script); }
void xfilm_Set_Palette_To_Film(VarnelFilmObject* object, uint8_t* script) { SetToFilm(object, script); }
void xfilm_Set_Sound_To_Film(VarnelFilmObject* object, uint8_t* script) { SetToFilm(object, script); }

uint8_t* xfilm_Step_Film_Frame(VarnelFilmObject* object, uint8_t* script) {
  int16_t length = 0;
  if (!RecordAt(object, script, object ? object->cursor : 0, &length, nullptr)) return nullptr;
  // The cursor moves on even if no whole record follows; null then tells the caller that the
  // script has ended.
  object->cursor = (uint16_t)(object->cursor + length);
  return RecordAt(object, script, object->cursor, nullptr, nullptr) ? script + object->cursor : nullptr;
}

int16_t xfilm_Is_Film_Time_Stamp(VarnelFilm* film, VarnelFilmObject* object, uint8_t* script) {
  return film && IsStampFor(object, script, film->current_frame);
}

int16_t xfilm_Is_Film_Next_Frame(VarnelFilmObject* object, uint8_t* script) {
  int16_t op = 0;
  // The end of the script counts as the end of the frame, so a loop that steps until this returns
  // non-zero will finish.
  if (!RecordAt(object, script, object ? object->cursor : 0, nullptr, &op)) return 1;
  return op == 2 || op == 3;
}

void xfilm_Set_Film_Fade(int16_t fade_type, int16_t colour_fade_kind) {
  film_fade_gbl = (int16_t)(fade_type & 0xff);
  film_color_fade_gbl = (int16_t)(colour_fade_kind & 0xff);
}

void xfilm_Clear_Film_Fade(void) {
  film_fade_gbl = 0;
  film_color_fade_gbl = 0;
}

int16_t xfilm_Is_Film_Fade(void) { return film_fade_gbl || film_color_fade_gbl; }

void xfilm_Get_Film_Fade(int16_t* fade_type, int16_t* colour_fade_kind) {
  if (fade_type) *fade_type = film_fade_gbl;
  if (colour_fade_kind) *colour_fade_kind = film_color_fade_gbl;
}

void xfilm_Start_Film_Fade(int16_t destination_set) {
  // Kinds other than 5 run with sync 1. For kind 5 it depends on the fade type: 3 gives 0, 4 gives
  // 1.
  int16_t sync = film_color_fade_gbl != 5 ? 1 : (film_fade_gbl > 3);
  xfade_Start_Full_Fade(film_fade_gbl, film_color_fade_gbl, destination_set, 0, sync);
  // Cleared once used, so one request starts one fade.
  xfilm_Clear_Film_Fade();
}

// At the end of a film frame: show the palette changes the scripts made.
static void DecideFade(bool rewinding) {
  int16_t changed = !xpal_Compare_Src_Dest_Palette();
  if (xfilm_Is_Film_Fade()) {
    // The argument says whether the scripts changed any colours: 1 when source and destination
    // differ, otherwise 0.
    xfilm_Start_Film_Fade(changed);
  } else if (changed) {
    if (rewinding && xfade_Fade_Active()) {
      // A fade is already running during this rewind, so the new colours go straight to the screen
      // instead of starting a second fade.
      xpal_Dest_To_Screen_Palette(0, 0, 255);
      xpal_Put_Screen_Palette();
    } else {
      // A palette fade of length 1 with no delay, so the new colours arrive in a single step.
      xfade_Start_Color_Fade(1, 1, 1, 0, 1);
    }
  }
}

static void RunObjects(VarnelFilm* film, bool rewinding) {
  // Objects run in array order, so when two of them change the same colour in one frame, the later
  // one wins.
  for (int16_t i = 0; i < film->count; ++i) {
    VarnelFilmObject* object = xfilm_Get_Film_Object(film, i);
    if (!object) continue;  // dropped
    uint8_t* script = xfilm_Object_Script(object);
    switch (object->kind) {
      case VARNEL_FILM_KIND_VIEW:
        if (rewinding) xfilm_Rewind_View_Film(film, object, script);
        else xfilm_Step_View_Film(film, object, script);
        break;
      case VARNEL_FILM_KIND_ACTOR:
        if (rewinding) xfilm_Rewind_Actor_Film(film, object, script);
        else xfilm_Step_Actor_Film(film, object, script);
        break;
      case VARNEL_FILM_KIND_PALETTE:
        if (rewinding) xfilm_Rewind_Palette_Film(film, object, script);
        else xfilm_Step_Palette_Film(film, object, script);
        break;
      case VARNEL_FILM_KIND_SOUND:
        if (rewinding) xfilm_Rewind_Sound_Film(film, object, script);
        else xfilm_Step_Sound_Film(film, object, script);
        break;
      default:
        break;
    }
  }
}

void xfilm_Step_Film_Objects(VarnelFilm* film) {
  if (!film) return;
  if (!xfade_Fade_Active()) {
    // Both palettes start out equal to the screen, so any difference found afterwards was made
    // during this frame. While a fade runs they are left alone, because it blends between them.
    xpal_Screen_To_Dest_Palette(0, 0, 255);
    xpal_Screen_To_Src_Palette(0, 0, 255);
  }
  RunObjects(film, false);
  // Asked again, since an update function may have started a fade meanwhile. A fade requested by a
  // script then stays pending for a later frame.
  if (!xfade_Fade_Active()) DecideFade(false);
  film->current_frame++;
}

void xfilm_fupdate_Film(VarnelFilm* film) { xfilm_Step_Film_Objects(film); }

void xfilm_Rewind_Film_Objects(VarnelFilm* film) {
  if (!film) return;
  film->current_frame = 0;
  xpal_Screen_To_Dest_Palette(0, 0, 255);
  xpal_Screen_To_Src_Palette(0, 0, 255);
  // The destination gets a plain colour and then the default palette, so colours from the last run
  // do not linger. Scripts for frame 0 add their changes on top.
  xpal_Set_Dest_Pal_Color(0, 255, 0, 0, 0);
  if (film->def_palette) xpal_Set_Dest_Palette(film->def_palette);
  RunObjects(film, true);
  DecideFade(true);
  // Frame 0 has just been run, so the next step continues with frame 1.
  film->current_frame = 1;
}

void xfilm_Rewind_Film(VarnelFilm* film) { xfilm_Rewind_Film_Objects(film); }

void xfilm_Start_Film(VarnelFilm* film) {
  if (!film) return;
  // Frame 0 runs at once, before the film is marked visible and active, so it can be drawn in the
  // same view frame with its first positions set.
  xfilm_Rewind_Film_Objects(film);
  film->flags |= VARNEL_FILM_VISIBLE | VARNEL_FILM_ACTIVE;
}

void xfilm_Update_Films(int32_t view_time) {
  // The next pointer is read after the film has run, so an update function must not unlink or free
  // its own film.
  for (VarnelFilm* film = first_film_gbl; film; film = film->next) {
    const bool active = (film->flags & VARNEL_FILM_ACTIVE) != 0;
    if (view_time == film->start_time) {
      // No update follows in this view frame, because starting has already run frame 0. If the
      // stop time is the same, the film is stopped again straight away.
      xfilm_Start_Film(film);
      if (view_time == film->stop_time) xfilm_Stop_Film(film);
    } else if (view_time == film->stop_time) {
      xfilm_Stop_Film(film);
    } else if (film->length == 0) {
      // A film of length 0 still gets its frame 0 from the start; the next pass then stops it.
      if (active) xfilm_Stop_Film(film);
    } else if (film->current_frame < film->length) {
      // With length 3, the start runs frame 0 and two updates run frames 1 and 2. The pass after
      // that finds current_frame at 3 and ends the film, or rewinds it, which runs frame 0 without
      // a gap.
      if (active && film->update_function) film->update_function(film);
    } else if (active) {
      // The end: a repeating film starts over, any other stops.
      if (film->flags & VARNEL_FILM_REPEAT) xfilm_Rewind_Film_Objects(film);
      else xfilm_Stop_Film(film);
    }
  }
}
