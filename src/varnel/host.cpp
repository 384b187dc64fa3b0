/*
 * Routes the library's file, directory, input, palette, sound, video and clock requests to
 * callbacks supplied by the embedding program. Installation copies the caller's table into one
 * static record, and each forwarding wrapper passes the stored context as the callback's first
 * argument. Before installation and after clearing, the wrappers do nothing or return a fixed
 * fallback, so calls at those times never reach a null pointer. Slots checked at installation are
 * guarded by the installed flag alone, the rest by a null test on every call.
 */
#include "varnel/host.h"

#include <cstring>

#include "varnel/xmemhdl.h"
#include "varnel/xsurface.h"
#include "varnel/xtimer.h"

static VarnelHost s_host;
static int s_host_installed;

// A slot called under REQUIRED must be listed here, because that guard never looks at the pointer
// itself. Slots left out, such as log or music_load, may be null and need OPTIONAL.
static int RequiredSlotsFilled(const VarnelHost* h) {
  return h->file_open && h->file_read && h->file_write && h->file_seek && h->file_tell && h->file_close &&
         h->dir_open && h->dir_next && h->dir_close && h->path_is_dir && h->key_pending && h->key_read &&
         h->modifier_keys && h->mouse_position && h->mouse_movement && h->mouse_set_position && h->mouse_show &&
         h->joystick_count && h->joystick_read && h->palette_set && h->now_us;
}

// Returns 0 on a null or incomplete table and leaves the host already installed, if there is one,
// in force. The struct is copied, so the caller's table may go away afterwards, but whatever
// context points to must outlive the installation.
int varnel_set_host(const VarnelHost* host) {
  if (!host || !RequiredSlotsFilled(host)) return 0;
  // Replacing one host directly with another skips these resets, so handles and the effective
  // palette carry over. After varnel_clear_host the next installation counts as a first one again.
  if (!s_host_installed) {
    xmemhdl_ResetHandleTables();
    xsurface_Reset_Effective_Palette();
  }
  std::memcpy(&s_host, host, sizeof s_host);
  s_host_installed = 1;
  xtimer_Reset_Elapsed_Sample();
  return 1;
}

int varnel_clear_host(void) {
  // Comes before the flag drops, so any wrapper called during the closing still reaches the host.
  xmem_Close_Memory();
  s_host_installed = 0;
  xsurface_Reset_Effective_Palette();
  std::memset(&s_host, 0, sizeof s_host);
  xtimer_Reset_Elapsed_Sample();
  return 0;
}

int varnel_host_installed(void) { return s_host_installed; }

// Required slots were checked at installation; optional ones on every call.
#define HOST (s_host)
#define REQUIRED (s_host_installed)
// The argument is pasted as a member name of s_host, so it must be a bare slot name. The result is
// 0 or 1, not the pointer.
#define OPTIONAL(slot) (s_host_installed && s_host.slot)

void varnel_host_logv(int level, const char* format, va_list args) {
  if (OPTIONAL(log)) HOST.log(HOST.context, level, format, args);
}

void varnel_host_log(int level, const char* format, ...) {
  // Returning before va_start means this path owes no va_end.
  if (!OPTIONAL(log)) return;
  va_list args;
  va_start(args, format);
  HOST.log(HOST.context, level, format, args);
  va_end(args);
}

void* varnel_host_file_open(unsigned int area, const char* path, const char* mode) {
  return REQUIRED ? HOST.file_open(HOST.context, area, path, mode) : nullptr;
}

size_t varnel_host_file_read(void* buffer, size_t size, size_t count, void* file) {
  return REQUIRED ? HOST.file_read(HOST.context, buffer, size, count, file) : 0;
}

size_t varnel_host_file_write(const void* buffer, size_t size, size_t count, void* file) {
  return REQUIRED ? HOST.file_write(HOST.context, buffer, size, count, file) : 0;
}

int varnel_host_file_seek(void* file, int32_t offset, int origin) {
  return REQUIRED ? HOST.file_seek(HOST.context, file, offset, origin) : -1;
}

int32_t varnel_host_file_tell(void* file) { return REQUIRED ? HOST.file_tell(HOST.context, file) : -1; }

int varnel_host_file_close(void* file) { return REQUIRED ? HOST.file_close(HOST.context, file) : -1; }

void* varnel_host_dir_open(unsigned int area, const char* path) {
  return REQUIRED ? HOST.dir_open(HOST.context, area, path) : nullptr;
}

// With no host the result is 0 and entry is left unwritten.
int varnel_host_dir_next(void* directory, VarnelDirEntry* entry) {
  return REQUIRED ? HOST.dir_next(HOST.context, directory, entry) : 0;
}

void varnel_host_dir_close(void* directory) {
  if (REQUIRED) HOST.dir_close(HOST.context, directory);
}

int varnel_host_path_is_dir(unsigned int area, const char* path) {
  return REQUIRED ? HOST.path_is_dir(HOST.context, area, path) : 0;
}

int varnel_host_key_pending(void) { return REQUIRED ? HOST.key_pending(HOST.context) : 0; }

int varnel_host_key_read(void) { return REQUIRED ? HOST.key_read(HOST.context) : -1; }

// Only the low 16 bits count: 0x1FFFF and 0xFFFF compare alike, and the -1 that
// varnel_host_key_read gives without a host is compared as 0xFFFF.
int varnel_host_key_is_none(int code) { return (code & 0xFFFF) == VARNEL_HOST_KEY_NONE; }

uint16_t varnel_host_modifier_keys(void) { return REQUIRED ? HOST.modifier_keys(HOST.context) : 0; }

// Without a host the outputs keep their old values, so callers should initialise them first.
void varnel_host_mouse_position(uint16_t* buttons, int16_t* x, int16_t* y) {
  if (REQUIRED) HOST.mouse_position(HOST.context, buttons, x, y);
}

void varnel_host_mouse_movement(int16_t* dx, int16_t* dy) {
  if (REQUIRED) HOST.mouse_movement(HOST.context, dx, dy);
}

void varnel_host_mouse_set_position(int16_t x, int16_t y) {
  if (REQUIRED) HOST.mouse_set_position(HOST.context, x, y);
}

void varnel_host_mouse_show(uint8_t show) {
  if (REQUIRED) HOST.mouse_show(HOST.context, show);
}

int varnel_host_joystick_count(void) { return REQUIRED ? HOST.joystick_count(HOST.context) : 0; }

void varnel_host_joystick_read(int joystick, int16_t* axes, int axis_count, uint16_t* buttons) {
  if (REQUIRED) HOST.joystick_read(HOST.context, joystick, axes, axis_count, buttons);
}

// Lacking the slot, each non-null output receives 32000 and the result is null.
void* varnel_host_joystick_read_ks(int32_t* x, int32_t* y, int32_t* z, int16_t joystick) {
  if (OPTIONAL(joystick_read_ks)) return HOST.joystick_read_ks(HOST.context, x, y, z, joystick);
  if (x) *x = 32000;
  if (y) *y = 32000;
  if (z) *z = 32000;
  return nullptr;
}

// The effective palette is recorded even with no host, and before the host's callback runs.
void varnel_host_palette_set(const uint8_t* colours, int first, int count) {
  xsurface_Set_Effective_Palette(colours, first, count);
  if (REQUIRED) HOST.palette_set(HOST.context, colours, first, count);
}

void varnel_host_frontend_audio_pump(void) {
  if (OPTIONAL(frontend_audio_pump)) HOST.frontend_audio_pump(HOST.context);
}

uint32_t varnel_host_music_type(void) {
  if (OPTIONAL(music_type)) return HOST.music_type(HOST.context);
  return 0x474D4944u;  // 'GMID'
}

VarnelSound* varnel_host_music_load(VarnelResFile* library, const char* name) {
  return OPTIONAL(music_load) ? HOST.music_load(HOST.context, library, name) : nullptr;
}

// Checked separately from music_load: a host may supply the loader alone, and then this does
// nothing.
void varnel_host_music_release(void* data) {
  if (OPTIONAL(music_release)) HOST.music_release(HOST.context, data);
}

void varnel_host_video_set_mode(uint16_t mode) {
  if (OPTIONAL(video_set_mode)) HOST.video_set_mode(HOST.context, mode);
}

void varnel_host_video_lock(void) {
  if (OPTIONAL(video_lock)) HOST.video_lock(HOST.context);
}

void varnel_host_video_unlock(void) {
  if (OPTIONAL(video_unlock)) HOST.video_unlock(HOST.context);
}

void varnel_host_video_copy_to_present_surface(void) {
  if (OPTIONAL(video_copy_to_present_surface)) HOST.video_copy_to_present_surface(HOST.context);
}

void varnel_host_video_present(void) {
  if (OPTIONAL(video_present)) HOST.video_present(HOST.context);
}

void varnel_host_video_logical_size_changed(int width, int height) {
  if (OPTIONAL(video_logical_size_changed)) HOST.video_logical_size_changed(HOST.context, width, height);
}

uint64_t varnel_host_now_us(void) { return REQUIRED ? HOST.now_us(HOST.context) : 0; }

// Tests only the lock and unlock slots. The other video slots can still be null, in which case
// their wrappers do nothing.
int varnel_host_has_platform_video(void) { return OPTIONAL(video_lock) && OPTIONAL(video_unlock); }

// Lets a caller tell a missing loader from a load that returned null, since varnel_host_music_load
// gives null for both.
int varnel_host_has_music_loader(void) { return OPTIONAL(music_load); }
