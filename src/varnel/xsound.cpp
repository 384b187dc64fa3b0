/*
 * Keeps sound records in one linked list and turns playback requests into calls on an installed
 * action function. The loading and allocation calls push records at the head. They leave through
 * ReallyFree, reached either by the free rule, which respects the keep flags, or by a purge, which
 * overrides them. Several records may share one data handle, with the ownership flag passed on as
 * owners are released. Walks over the list are registered so that callbacks may free records
 * during them. xsound_Open_Sound clears both installed functions, so a host must install them
 * after it.
 */
#include "varnel/xsound.h"

#include <cctype>
#include <cstring>

#include "varnel/host.h"
#include "varnel/xmemptr.h"

static VarnelSound* first_sound_gbl;
// The front end's sound layer installs both functions while it is open and
// removes them when it closes; without them playback requests do nothing.
static VarnelSoundActionFunction sound_func;
static VarnelSoundFreeFunction free_func;

// The result is 0 when no function is installed, so callers can't tell that from a function that
// returned 0. A null sound is passed on as it is, which the pause and resume requests depend on.
static int32_t Act(int32_t code, VarnelSound* sound, int32_t a, int32_t b) {
  return sound_func ? sound_func(code, sound, a, b) : 0;
}

// Requests aimed at one sound are dropped when it is null, so the action function doesn't receive
// a null sound from these calls.
static void ActOnSound(int32_t code, VarnelSound* sound, int16_t a, int16_t b) {
  if (sound) Act(code, sound, a, b);
}

// Goes by the resource type, not by the record's kind, so a purge limited to music passes over a
// music-kind record stored under another type.
static bool IsMusicType(VarnelResType type) {
  return type == VARNEL_RES_GMID || type == VARNEL_RES_ADLB || type == VARNEL_RES_RLND;
}

// A walk over the sound list in progress. The function a walk calls for an
// entry (a sound's user function, the free rule, the host's free function)
// may free sounds of the same list: the entry itself, the next one, or any
// other. Taking the next entry before acting covers only the first, so each
// walk registers the entry it will visit next, and unlinking a sound moves
// every registered walk past it. Walks nest (a user function may free a list
// whose walk frees more), so they form a chain on the walkers' stacks.
struct SoundWalk {
  // The entry to visit after the current one; null ends the walk.
  VarnelSound* next;
  SoundWalk* outer;
};
// The innermost walk in progress, or null. Unlink follows the outer links from here to reach the
// enclosing walks too.
static SoundWalk* walks_gbl;

// Walks are adjusted first, while sound->next still points onward. With a list A, B, C and a walk
// visiting A, next is B; if A's function frees B, next becomes C and the walk never touches the
// freed record.
static void Unlink(VarnelSound* sound) {
  for (SoundWalk* walk = walks_gbl; walk; walk = walk->outer)
    if (walk->next == sound) walk->next = sound->next;
  for (VarnelSound** link = &first_sound_gbl; *link; link = &(*link)->next) {
    if (*link == sound) {
      *link = sound->next;
      sound->next = nullptr;
      return;
    }
  }
}

// Handles of 0 or below count as no data, so records without data are not taken for sharers of one
// block.
static VarnelSound* OtherUserOf(const VarnelSound* sound, VarnelHandle data) {
  if (data <= 0) return nullptr;
  for (VarnelSound* s = first_sound_gbl; s; s = s->next)
    if (s != sound && s->data == data) return s;
  return nullptr;
}

// Gives up the sound's data: another listed sound playing the same handle
// inherits it, otherwise an owned block is freed.
static void ReleaseData(VarnelSound* sound) {
  // Suppose A owns handle 5 and B also plays it: releasing A sets the flag on B and leaves the
  // block alone, and releasing B later frees it. Without the flag the handle is merely forgotten.
  if (sound->flags & VARNEL_SOUND_OWNS_DATA) {
    VarnelSound* heir = OtherUserOf(sound, sound->data);
    if (heir) heir->flags |= VARNEL_SOUND_OWNS_DATA;
    else xmemhdl_Free_Handle(sound->data);
  }
  sound->flags &= (uint16_t)~VARNEL_SOUND_OWNS_DATA;
  sound->data = 0;
  sound->size = 0;
}

// The order matters. The host's free function sees the record while it is still listed and
// complete, the stop request goes out before the data can be freed, and the record's own memory
// goes last because the earlier steps read its fields. The extra pointer and extra handle are
// freed here whatever the ownership flag says.
static void ReallyFree(VarnelSound* sound) {
  if (free_func) free_func(sound);
  Unlink(sound);
  if (sound->kind == VARNEL_SOUND_KIND_MUSIC) varnel_host_music_release(sound);
  Act(VARNEL_SOUND_STOP, sound, 0, 0);
  ReleaseData(sound);
  xmemptr_Free_System_Pointer(sound->extra_pointer);
  xmemhdl_Free_Handle(sound->extra_handle);
  xmemptr_Free_System_Pointer(sound);
}

// The free rule: kept sounds survive (once, or always when keepable).
static void FreeByRule(VarnelSound* sound) {
  // With KEEP alone the first call clears the bit and the second frees the record; KEEPABLE is not
  // cleared here. A survivor loses its user function unless USER_KEEP is set, so it stops getting
  // per-frame calls.
  if (sound->flags & (VARNEL_SOUND_KEEP | VARNEL_SOUND_KEEPABLE)) {
    sound->flags &= (uint16_t)~VARNEL_SOUND_KEEP;
    if (!(sound->flags & VARNEL_SOUND_USER_KEEP)) sound->user_function = nullptr;
    return;
  }
  ReallyFree(sound);
}

// Calls visit for each sound from first on, surviving the frees that visit
// (or anything it calls) makes; sounds added during the walk are not visited.
template <typename Visit>
static void WalkSounds(VarnelSound* first, Visit visit) {
  // The walk lives on this stack frame, so it must be taken off the chain again before returning.
  SoundWalk walk{first, walks_gbl};
  walks_gbl = &walk;
  while (VarnelSound* s = walk.next) {
    // Taken before the visit, since the visit may free s. New records go in at the head, behind
    // the walk, which is why they are missed.
    walk.next = s->next;
    visit(s);
  }
  walks_gbl = walk.outer;
}

static void PurgeWhere(bool music_only) {
  WalkSounds(first_sound_gbl, [music_only](VarnelSound* s) {
    if (!music_only || IsMusicType(s->type)) {
      // ReallyFree doesn't look at the keep bits; clearing them first means the host's free
      // function sees a record with neither set.
      s->flags &= (uint16_t)~(VARNEL_SOUND_KEEP | VARNEL_SOUND_KEEPABLE);
      ReallyFree(s);
    }
  });
}

// Forgets any existing list without freeing its records.
void xsound_Open_Sound(void) {
  sound_func = nullptr;
  free_func = nullptr;
  first_sound_gbl = nullptr;
}

// The installed functions are left in place, so the free function and the stop request still run
// for each record.
void xsound_Close_Sound(void) { PurgeWhere(false); }
void xsound_Purge_All_Sounds(void) { PurgeWhere(false); }
void xsound_PurgeGmidSounds(void) { PurgeWhere(true); }
void xsound_Set_Sound_Action_Function(VarnelSoundActionFunction function) { sound_func = function; }
void xsound_Set_Sound_Free_Function(VarnelSoundFreeFunction function) { free_func = function; }

// A name of eight or more characters fills the array with no terminating NUL, so readers must stop
// at eight. A null name stores all zeros.
static void StoreName(char out[8], const char* name) {
  std::memset(out, 0, 8);
  for (int i = 0; name && i < 8 && name[i]; ++i) out[i] = (char)std::tolower((unsigned char)name[i]);
}

// The extra bytes follow the record in the same allocation and are released with it. Fields not
// set here rely on the clearing allocation. The record is listed at once, before the caller has
// filled it in.
static VarnelSound* NewRecord(uint32_t extra) {
  VarnelSound* sound = static_cast<VarnelSound*>(xmemptr_Alloc_Clear_System_Pointer(
      (uint32_t)sizeof(VarnelSound) + extra));
  if (!sound) return nullptr;
  sound->unused = 128;
  sound->next = first_sound_gbl;
  first_sound_gbl = sound;
  return sound;
}

VarnelSound* xsound_Res_Sound_Data(VarnelResFile* library, VarnelResType type, const char* name, int32_t kind) {
  if (!library || !name) return nullptr;
  int32_t position = 0, length = 0;
  if (!xres_Get_Resource_Offset(library, type, name, &position, &length)) return nullptr;
  VarnelHandle data = xres_Load_Resource_Data(library, position, length, 0);
  if (data <= 0) return nullptr;
  VarnelSound* sound = NewRecord(0);
  // The data was loaded before the record existed, so nothing else would free it on this path.
  if (!sound) {
    xmemhdl_Free_Handle(data);
    return nullptr;
  }
  sound->type = type;
  StoreName(sound->name, name);
  sound->kind = kind;
  sound->flags = VARNEL_SOUND_OWNS_DATA;
  sound->data = data;
  sound->size = (uint32_t)length;
  return sound;
}

// A host with its own music loader takes over entirely; otherwise the host still chooses which
// resource type is loaded.
VarnelSound* xsound_Res_Music(VarnelResFile* library, const char* name) {
  if (varnel_host_has_music_loader()) return varnel_host_music_load(library, name);
  return xsound_Res_Sound_Data(library, varnel_host_music_type(), name, VARNEL_SOUND_KIND_MUSIC);
}

VarnelSound* xsound_Res_Digital_Sound(VarnelResFile* library, const char* name) {
  return xsound_Res_Sound_Data(library, VARNEL_RES_VOIC, name, VARNEL_SOUND_KIND_DIGITAL);
}

// A null library from the lookup ends as a null result, through the check in
// xsound_Res_Sound_Data.
VarnelSound* xsound_Res_Digital_Voice(const char* name) {
  return xsound_Res_Digital_Sound(xres_Find_File_With_Resource(VARNEL_RES_VOIC, name), name);
}

// The ownership flag is not set, so freeing the record leaves the data block alone unless
// xsound_Discard_Sound_Data was called or ownership was inherited from another record.
VarnelSound* xsound_Alloc_Sound(VarnelHandle data, uint32_t extra, uint32_t size) {
  VarnelSound* sound = NewRecord(extra);
  if (!sound) return nullptr;
  sound->data = data;
  sound->size = size;
  return sound;
}

// For a record that is not listed and holds nothing to release: fields are overwritten without
// freeing, and next is cleared without unlinking. The type and name are left as they were.
void xsound_Init_Sound(VarnelSound* sound) {
  if (!sound) return;
  sound->kind = VARNEL_SOUND_KIND_NONE;
  sound->music_link = nullptr;
  sound->flags = 0;
  sound->extra_pointer = nullptr;
  sound->extra_handle = 0;
  sound->user_function = nullptr;
  sound->data = 0;
  sound->size = 0;
  sound->next = nullptr;
}

// Case is ignored. A shorter name ends the loop at its NUL, so nothing is read past it. After
// eight equal characters the name must end too: "abcdefghi" doesn't match a stored "abcdefgh".
static bool NameEquals(const char stored[8], const char* name) {
  for (int i = 0; i < 8; ++i) {
    char a = stored[i];
    char b = name[i];
    if (std::tolower((unsigned char)a) != std::tolower((unsigned char)b)) return false;
    if (a == '\0') return true;
  }
  return name[8] == '\0';
}

VarnelSound* xsound_Find_Sound_Type(const char* name, VarnelResType type) {
  if (!name) return nullptr;
  // The newest of several records with the same type and name wins.
  for (VarnelSound* s = first_sound_gbl; s; s = s->next)
    if (s->type == type && NameEquals(s->name, name)) return s;
  return nullptr;
}

VarnelSound* xsound_Find_Gmid(const char* name) { return xsound_Find_Sound_Type(name, varnel_host_music_type()); }
VarnelSound* xsound_Ask_Sound_List(void) { return first_sound_gbl; }

void xsound_Set_Sound_Name(VarnelSound* sound, VarnelResType type, const char* name) {
  if (!sound) return;
  sound->type = type;
  StoreName(sound->name, name);
}

void xsound_Copy_Sound_Data(VarnelSound* destination, const VarnelSound* source) {
  if (!destination || !source || destination == source) return;
  if (destination->kind == VARNEL_SOUND_KIND_MUSIC) varnel_host_music_release(destination);
  // If both records already share a block that the destination owns, a listed source inherits it
  // here, so the data survives the copy. Afterwards the destination plays the handle without
  // owning it, and inherits it if a listed destination outlives an owning source.
  ReleaseData(destination);
  destination->type = source->type;
  StoreName(destination->name, nullptr);
  for (int i = 0; i < 8 && source->name[i]; ++i)
    destination->name[i] = (char)std::tolower((unsigned char)source->name[i]);
  destination->kind = source->kind;
  destination->data = source->data;
  destination->size = source->size;
  // A music copy links to itself, not to the source's link.
  destination->music_link = source->kind == VARNEL_SOUND_KIND_MUSIC ? destination : source->music_link;
}

void xsound_Free_Sound(VarnelSound* sound) {
  if (sound) FreeByRule(sound);
}

void xsound_Free_Playing_Sound(VarnelSound* sound, int16_t stop) {
  if (!sound) return;
  // Read beforehand, because the record may no longer exist after FreeByRule. A record that was
  // freed has already had its stop request from ReallyFree.
  bool survives = sound->flags & (VARNEL_SOUND_KEEP | VARNEL_SOUND_KEEPABLE);
  FreeByRule(sound);
  if (survives && stop) xsound_Stop_Sound(sound);
}

// Starts at the given record, so newer ones ahead of it are untouched.
void xsound_Free_Sounds(VarnelSound* first) { WalkSounds(first, FreeByRule); }

void xsound_Free_Sound_From_User(VarnelSound* sound) {
  if (sound) sound->flags |= VARNEL_SOUND_FREE_FROM_USER;
}

void xsound_Free_User_Sounds(VarnelSound* first) {
  WalkSounds(first, [](VarnelSound* s) {
    // The mark is not cleared, so a sound that survives through its keep flags is considered again
    // at the next call.
    if (s->flags & VARNEL_SOUND_FREE_FROM_USER) FreeByRule(s);
  });
}

void xsound_Pause_Sounds(void) { Act(VARNEL_SOUND_PAUSE, nullptr, 0, 0); }
int32_t xsound_Resume_Sounds(void) { return Act(VARNEL_SOUND_RESUME, nullptr, 0, 0); }
// Goes through Act so that the result can be returned; a null sound therefore reaches the action
// function.
int32_t xsound_Start_Music(VarnelSound* sound) { return Act(VARNEL_SOUND_START_MUSIC, sound, 0, 0); }
void xsound_Start_SFX(VarnelSound* sound) { ActOnSound(VARNEL_SOUND_START_SFX, sound, 0, 0); }
void xsound_Start_Speech(VarnelSound* sound) { ActOnSound(VARNEL_SOUND_START_SPEECH, sound, 0, 0); }
void xsound_Stop_Sound(VarnelSound* sound) { ActOnSound(VARNEL_SOUND_STOP, sound, 0, 0); }
void xsound_Set_Sound_Volume(VarnelSound* sound, int16_t volume) { ActOnSound(VARNEL_SOUND_VOLUME, sound, volume, 0); }
void xsound_Set_Sound_Fade(VarnelSound* sound, int16_t a, int16_t b) { ActOnSound(VARNEL_SOUND_FADE, sound, a, b); }
void xsound_Set_Sound_Pan(VarnelSound* sound, int16_t pan) { ActOnSound(VARNEL_SOUND_PAN, sound, pan, 0); }
void xsound_Set_Sound_Pan_Fade(VarnelSound* sound, int16_t a, int16_t b) {
  ActOnSound(VARNEL_SOUND_PAN_FADE, sound, a, b);
}

// Generates a set, clear and test function for one flag bit, each accepting null. The comparison
// with 0 makes the test return 1 even for 0x8000, which would not fit as a positive int16_t.
#define SOUND_FLAG_OPS(Set, Clear, Is, bit)                                            \
  void Set(VarnelSound* sound) {                                                       \
    if (sound) sound->flags |= (bit);                                                  \
  }                                                                                    \
  void Clear(VarnelSound* sound) {                                                     \
    if (sound) sound->flags &= (uint16_t)~(bit);                                       \
  }                                                                                    \
  int16_t Is(const VarnelSound* sound) { return sound && (sound->flags & (bit)) != 0; }

// Discarding is the ownership flag itself: setting it makes this record free its data handle, or
// pass it on, when released.
SOUND_FLAG_OPS(xsound_Discard_Sound_Data, xsound_Non_Discard_Sound_Data, xsound_Is_Discard_Sound_Data,
               VARNEL_SOUND_OWNS_DATA)
SOUND_FLAG_OPS(xsound_Set_Sound_User_Keep, xsound_Clear_Sound_User_Keep, xsound_Is_Sound_User_Keep,
               VARNEL_SOUND_USER_KEEP)
SOUND_FLAG_OPS(xsound_Set_Sound_Keep, xsound_Clear_Sound_Keep, xsound_Is_Sound_Keep, VARNEL_SOUND_KEEP)
SOUND_FLAG_OPS(xsound_Set_Sound_Keepable, xsound_Clear_Sound_Keepable, xsound_Is_Sound_Keepable,
               VARNEL_SOUND_KEEPABLE)
SOUND_FLAG_OPS(xsound_Set_Sound_Flag1, xsound_Clear_Sound_Flag1, xsound_Is_Sound_Flag1, VARNEL_SOUND_FLAG1)
SOUND_FLAG_OPS(xsound_Set_Sound_Flag2, xsound_Clear_Sound_Flag2, xsound_Is_Sound_Flag2, VARNEL_SOUND_FLAG2)

void xsound_Set_Sound_User_Function(VarnelSound* sound, VarnelSoundUserFunction function) {
  if (sound) sound->user_function = function;
}

VarnelSoundUserFunction xsound_Get_Sound_User_Function(const VarnelSound* sound) {
  return sound ? sound->user_function : nullptr;
}

// A user function may free its own sound or another (a song handing over to
// the next frees the one before it): the walk survives both.
void xsound_User_Sounds(int32_t view_time) {
  WalkSounds(first_sound_gbl, [view_time](VarnelSound* s) {
    if (s->user_function) s->user_function(s, view_time);
  });
}

void xsound_Stop_Varnel_Sound(void) {}
void xsound_ResetSceneList(void) { first_sound_gbl = nullptr; }
