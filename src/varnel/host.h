// The framework's host callback table: the only road from the framework to
// the rest of the program (files, directories, keys, mouse, joysticks,
// palette, video surface, music loading, clock and log). One forwarder per
// slot hides whether a host is installed and whether an optional slot is
// filled; in both cases it does nothing and gives a fixed neutral result.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct VarnelResFile;
struct VarnelSound;

// One entry that dir_next fills.
struct VarnelDirEntry {
  char name[256];  // NUL-terminated
  int32_t is_directory;
  uint64_t size;  // bytes
};
static_assert(offsetof(VarnelDirEntry, is_directory) == 256);
static_assert(offsetof(VarnelDirEntry, size) == 264);

// Log levels of the log slot (3 is an error).
enum : int { VARNEL_LOG_DEBUG = 0, VARNEL_LOG_INFO = 1, VARNEL_LOG_WARNING = 2, VARNEL_LOG_ERROR = 3 };

// The key contract. key_pending gives the code of the waiting key without
// taking it, 0 when none waits. key_read takes the next key: a character
// whole (its low byte is the character), or an extended key in two reads,
// first 0 and then its scan code; with no key waiting it returns
// VARNEL_HOST_KEY_NONE. No key code is 0xFFFF (a character is read by its
// low byte and an extended key's second read is a bare scan code), and the
// forwarder's -1 without a host is the same 16 bits, so both mean "no key".
// Every key read of the framework tests the result with
// varnel_host_key_is_none and nothing else.
enum : int { VARNEL_HOST_KEY_NONE = 0xFFFF };
// 1 when a key_read result means that no key was waiting.
int varnel_host_key_is_none(int code);

// 34 pointer-sized slots in this fixed order; every callback receives the
// context (slot 0) as its first argument.
struct VarnelHost {
  void* context;
  void (*log)(void* context, int level, const char* format, va_list args);
  void* (*file_open)(void* context, unsigned int area, const char* path, const char* mode);
  size_t (*file_read)(void* context, void* buffer, size_t size, size_t count, void* file);
  size_t (*file_write)(void* context, const void* buffer, size_t size, size_t count, void* file);
  int (*file_seek)(void* context, void* file, int32_t offset, int origin);
  int32_t (*file_tell)(void* context, void* file);
  int (*file_close)(void* context, void* file);
  void* (*dir_open)(void* context, unsigned int area, const char* path);
  int (*dir_next)(void* context, void* directory, VarnelDirEntry* entry);
  void (*dir_close)(void* context, void* directory);
  int (*path_is_dir)(void* context, unsigned int area, const char* path);
  int (*key_pending)(void* context);
  int (*key_read)(void* context);  // VARNEL_HOST_KEY_NONE when no key waits
  uint16_t (*modifier_keys)(void* context);
  void (*mouse_position)(void* context, uint16_t* buttons, int16_t* x, int16_t* y);
  void (*mouse_movement)(void* context, int16_t* dx, int16_t* dy);
  void (*mouse_set_position)(void* context, int16_t x, int16_t y);
  void (*mouse_show)(void* context, uint8_t show);
  int (*joystick_count)(void* context);
  void (*joystick_read)(void* context, int joystick, int16_t* axes, int axis_count, uint16_t* buttons);
  void* (*joystick_read_ks)(void* context, int32_t* x, int32_t* y, int32_t* z, int16_t joystick);
  void (*palette_set)(void* context, const uint8_t* colours, int first, int count);
  void (*frontend_audio_pump)(void* context);
  uint32_t (*music_type)(void* context);
  VarnelSound* (*music_load)(void* context, VarnelResFile* library, const char* name);
  void (*music_release)(void* context, void* data);
  void (*video_set_mode)(void* context, uint16_t mode);
  void (*video_lock)(void* context);
  void (*video_unlock)(void* context);
  void (*video_copy_to_present_surface)(void* context);
  void (*video_present)(void* context);
  void (*video_logical_size_changed)(void* context, int width, int height);
  uint64_t (*now_us)(void* context);
};
static_assert(sizeof(VarnelHost) == 34 * sizeof(void*));
static_assert(offsetof(VarnelHost, palette_set) == 22 * sizeof(void*));
static_assert(offsetof(VarnelHost, now_us) == 33 * sizeof(void*));

// Installs a copy of the table; 0 (nothing changed) for a null table or a
// table missing a required slot (2 to 20, 22 and 33).
int varnel_set_host(const VarnelHost* host);
// Frees all handle memory and removes the host. Returns 0.
int varnel_clear_host(void);
int varnel_host_installed(void);

void varnel_host_log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void varnel_host_logv(int level, const char* format, va_list args);
void* varnel_host_file_open(unsigned int area, const char* path, const char* mode);
size_t varnel_host_file_read(void* buffer, size_t size, size_t count, void* file);
size_t varnel_host_file_write(const void* buffer, size_t size, size_t count, void* file);
int varnel_host_file_seek(void* file, int32_t offset, int origin);
int32_t varnel_host_file_tell(void* file);
int varnel_host_file_close(void* file);
void* varnel_host_dir_open(unsigned int area, const char* path);
int varnel_host_dir_next(void* directory, VarnelDirEntry* entry);
void varnel_host_dir_close(void* directory);
int varnel_host_path_is_dir(unsigned int area, const char* path);
int varnel_host_key_pending(void);
int varnel_host_key_read(void);
uint16_t varnel_host_modifier_keys(void);
void varnel_host_mouse_position(uint16_t* buttons, int16_t* x, int16_t* y);
void varnel_host_mouse_movement(int16_t* dx, int16_t* dy);
void varnel_host_mouse_set_position(int16_t x, int16_t y);
void varnel_host_mouse_show(uint8_t show);
int varnel_host_joystick_count(void);
void varnel_host_joystick_read(int joystick, int16_t* axes, int axis_count, uint16_t* buttons);
void* varnel_host_joystick_read_ks(int32_t* x, int32_t* y, int32_t* z, int16_t joystick);
void varnel_host_palette_set(const uint8_t* colours, int first, int count);
void varnel_host_frontend_audio_pump(void);
uint32_t varnel_host_music_type(void);
VarnelSound* varnel_host_music_load(VarnelResFile* library, const char* name);
void varnel_host_music_release(void* data);
void varnel_host_video_set_mode(uint16_t mode);
void varnel_host_video_lock(void);
void varnel_host_video_unlock(void);
void varnel_host_video_copy_to_present_surface(void);
void varnel_host_video_present(void);
void varnel_host_video_logical_size_changed(int width, int height);
uint64_t varnel_host_now_us(void);

int varnel_host_has_platform_video(void);
int varnel_host_has_music_loader(void);
