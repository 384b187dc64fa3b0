// Sound objects: the music and sounds that screens and films hold, in one
// process-wide list (newest first). The framework loads their bytes from VRF
// libraries, names them, keeps or frees them across screens by keep flags and
// calls their per-frame user functions; it never plays anything itself. Every
// playback request goes through the action function the host's sound layer
// installs.
#pragma once
#include <cstdint>

#include "varnel/xmemhdl.h"
#include "varnel/xres.h"

struct VarnelSound;

typedef void (*VarnelSoundUserFunction)(VarnelSound* sound, int32_t view_time);
// Receives (code, sound, a, b); the result is passed back by the calls that return one.
typedef int32_t (*VarnelSoundActionFunction)(int32_t code, VarnelSound* sound, int32_t a, int32_t b);
// Receives each sound record just before the framework frees it.
typedef void (*VarnelSoundFreeFunction)(VarnelSound* sound);

enum : int32_t { VARNEL_SOUND_KIND_NONE = 0, VARNEL_SOUND_KIND_MUSIC = 1, VARNEL_SOUND_KIND_DIGITAL = 2 };

enum : uint16_t {
  VARNEL_SOUND_FREE_FROM_USER = 0x0001,
  VARNEL_SOUND_OWNS_DATA = 0x0002,
  VARNEL_SOUND_USER_KEEP = 0x0004,
  VARNEL_SOUND_KEEP = 0x1000,
  VARNEL_SOUND_KEEPABLE = 0x2000,
  VARNEL_SOUND_FLAG1 = 0x4000,
  VARNEL_SOUND_FLAG2 = 0x8000,
};

typedef int32_t VarnelSoundAction;
enum : int32_t {
  VARNEL_SOUND_PAUSE = 1,
  VARNEL_SOUND_RESUME = 2,
  VARNEL_SOUND_START_MUSIC = 3,
  VARNEL_SOUND_START_SFX = 4,
  VARNEL_SOUND_START_SPEECH = 5,
  VARNEL_SOUND_STOP = 6,
  VARNEL_SOUND_VOLUME = 7,
  VARNEL_SOUND_FADE = 8,
  VARNEL_SOUND_PAN = 9,
  VARNEL_SOUND_PAN_FADE = 10,
};

struct VarnelSound {
  VarnelResType type;
  char name[8];  // lower case, NUL-padded
  VarnelSound* next;
  int32_t kind;
  VarnelSound* music_link;
  uint16_t flags;
  int16_t unused;  // 128 at creation
  int16_t keep_mode;
  int16_t play_mode;  // 1 speech, otherwise a sound effect
  void* extra_pointer;
  VarnelHandle extra_handle;
  VarnelSoundUserFunction user_function;
  VarnelHandle data;
  uint32_t size;
};

void xsound_Open_Sound(void);
void xsound_Close_Sound(void);
void xsound_Purge_All_Sounds(void);
void xsound_PurgeGmidSounds(void);
void xsound_Set_Sound_Action_Function(VarnelSoundActionFunction function);
// Installs the function told of every record the framework frees (null
// removes it), so that a host cache of sound pointers can forget them
// instead of guessing from keep flags which teardown frees what.
void xsound_Set_Sound_Free_Function(VarnelSoundFreeFunction function);

VarnelSound* xsound_Res_Sound_Data(VarnelResFile* library, VarnelResType type, const char* name, int32_t kind);
VarnelSound* xsound_Res_Music(VarnelResFile* library, const char* name);
VarnelSound* xsound_Res_Digital_Sound(VarnelResFile* library, const char* name);
VarnelSound* xsound_Res_Digital_Voice(const char* name);
VarnelSound* xsound_Alloc_Sound(VarnelHandle data, uint32_t extra, uint32_t size);
void xsound_Init_Sound(VarnelSound* sound);

VarnelSound* xsound_Find_Gmid(const char* name);
VarnelSound* xsound_Find_Sound_Type(const char* name, VarnelResType type);
VarnelSound* xsound_Ask_Sound_List(void);
void xsound_Set_Sound_Name(VarnelSound* sound, VarnelResType type, const char* name);
void xsound_Copy_Sound_Data(VarnelSound* destination, const VarnelSound* source);

void xsound_Free_Sound(VarnelSound* sound);
void xsound_Free_Playing_Sound(VarnelSound* sound, int16_t stop);
void xsound_Free_Sounds(VarnelSound* first);
void xsound_Free_Sound_From_User(VarnelSound* sound);
void xsound_Free_User_Sounds(VarnelSound* first);

// Playback requests.
void xsound_Pause_Sounds(void);
int32_t xsound_Resume_Sounds(void);
int32_t xsound_Start_Music(VarnelSound* sound);
void xsound_Start_SFX(VarnelSound* sound);
void xsound_Start_Speech(VarnelSound* sound);
void xsound_Stop_Sound(VarnelSound* sound);
void xsound_Set_Sound_Volume(VarnelSound* sound, int16_t volume);
void xsound_Set_Sound_Fade(VarnelSound* sound, int16_t a, int16_t b);
void xsound_Set_Sound_Pan(VarnelSound* sound, int16_t pan);
void xsound_Set_Sound_Pan_Fade(VarnelSound* sound, int16_t a, int16_t b);

// Flags.
void xsound_Discard_Sound_Data(VarnelSound* sound);
void xsound_Non_Discard_Sound_Data(VarnelSound* sound);
int16_t xsound_Is_Discard_Sound_Data(const VarnelSound* sound);
void xsound_Set_Sound_User_Keep(VarnelSound* sound);
void xsound_Clear_Sound_User_Keep(VarnelSound* sound);
int16_t xsound_Is_Sound_User_Keep(const VarnelSound* sound);
void xsound_Set_Sound_Keep(VarnelSound* sound);
void xsound_Clear_Sound_Keep(VarnelSound* sound);
int16_t xsound_Is_Sound_Keep(const VarnelSound* sound);
void xsound_Set_Sound_Keepable(VarnelSound* sound);
void xsound_Clear_Sound_Keepable(VarnelSound* sound);
int16_t xsound_Is_Sound_Keepable(const VarnelSound* sound);
void xsound_Set_Sound_Flag1(VarnelSound* sound);
void xsound_Clear_Sound_Flag1(VarnelSound* sound);
int16_t xsound_Is_Sound_Flag1(const VarnelSound* sound);
void xsound_Set_Sound_Flag2(VarnelSound* sound);
void xsound_Clear_Sound_Flag2(VarnelSound* sound);
int16_t xsound_Is_Sound_Flag2(const VarnelSound* sound);

void xsound_Set_Sound_User_Function(VarnelSound* sound, VarnelSoundUserFunction function);
VarnelSoundUserFunction xsound_Get_Sound_User_Function(const VarnelSound* sound);
void xsound_User_Sounds(int32_t view_time);
void xsound_Stop_Varnel_Sound(void);
// Forgets the list without freeing anything.
void xsound_ResetSceneList(void);
