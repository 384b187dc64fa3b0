// Fuzzes FILM loading and playback: the input is a FILM resource, stored in a
// library beside a DELT image, an ANIM, a palette and a sound it may name.
// A film that loads is played for a few view frames with its actors drawn on
// a canvas, then freed; the sanitizers see any read outside the resource and
// every handle block must be back.
#include <cstddef>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "varnel/host.h"
#include "varnel/xactanim.h"
#include "varnel/xactcust.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"
#include "varnel/xbitmap.h"
#include "varnel/xcanvas.h"
#include "varnel/xdirty.h"
#include "varnel/xfade.h"
#include "varnel/xfilm.h"
#include "varnel/xmemhdl.h"
#include "varnel/xpal.h"
#include "varnel/xres.h"
#include "varnel/xsound.h"
#include "varnel/xview.h"

namespace {

// The whole library as the host callbacks serve it, rebuilt for each input while no file is open.
std::vector<uint8_t> g_file;
// Only the read position lives here; the address of g_open serves as the file handle and the bytes
// stay in g_file.
struct OpenFile {
  int64_t position;
} g_open;
bool g_is_open;

// Low byte first: 0x1234 is stored as 34 12.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back((uint8_t)v);
  out.push_back((uint8_t)(v >> 8));
}
// Low word first, which with Put16 makes the whole value little-endian: 0x12345678 becomes 78 56
// 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, (uint16_t)v);
  Put16(out, (uint16_t)(v >> 16));
}
// Writes 16 bytes: four of type, eight of name padded with zeros, four of length. The name may
// have at most 8 characters, since the copy goes by its length, and a name of exactly 8 has no
// terminator.
void PutRecord(std::vector<uint8_t>& out, const char* type, const char* name, uint32_t length) {
  out.insert(out.end(), type, type + 4);
  char padded[8] = {};
  std::memcpy(padded, name, std::strlen(name));
  out.insert(out.end(), padded, padded + 8);
  Put32(out, length);
}

// A two-pixel DELT image: bounds, one plain segment, the end word.
std::vector<uint8_t> Image() {
  std::vector<uint8_t> d;
  // The far edge is inclusive, so 0 to 1 is two pixels, matching the segment below. The finished
  // image is 18 bytes: 8 of bounds, 6 of segment words, 2 pixels and the 2-byte end word.
  for (uint16_t v : {0, 0, 1, 0}) Put16(d, v);
  Put16(d, 4);  // plain segment of two pixels: (length << 1)
  Put16(d, 0);
  Put16(d, 0);
  d.push_back(5);
  d.push_back(6);
  Put16(d, 0);
  return d;
}

struct Resource {
  const char* type;
  const char* name;
  std::vector<uint8_t> data;
};

// Only the film's bytes come from the input; the other resources are fixed, under one-letter names
// a film can refer to. The library is an RMAP record, an index of one record per resource, then
// each record again followed by its data. With five resources the index is 80 bytes, so the film's
// own record starts at 96 and its data at 112.
std::vector<uint8_t> Library(const uint8_t* film, size_t size) {
  std::vector<uint8_t> anim;
  Put16(anim, 1);
  std::vector<uint8_t> image = Image();
  // The single image is preceded by its length, 18, so the ANIM comes to 2 + 4 + 18 = 24 bytes.
  Put32(anim, (uint32_t)image.size());
  anim.insert(anim.end(), image.begin(), image.end());
  std::vector<uint8_t> palette = {0, 1, 10, 20, 30, 40, 50, 60, 0};
  std::vector<Resource> resources = {{"FILM", "f", std::vector<uint8_t>(film, film + size)},
                                     {"DELT", "d", image},
                                     {"ANIM", "a", anim},
                                     {"PLTT", "p", palette},
                                     {"VOIC", "v", {1, 2, 3}}};
  std::vector<uint8_t> out;
  PutRecord(out, "RMAP", "", (uint32_t)(16 * resources.size()));
  // Both loops walk the same vector, which keeps the index in step with the records that follow in
  // type, name, length and order.
  for (const Resource& r : resources) PutRecord(out, r.type, r.name, (uint32_t)r.data.size());
  for (const Resource& r : resources) {
    PutRecord(out, r.type, r.name, (uint32_t)r.data.size());
    out.insert(out.end(), r.data.begin(), r.data.end());
  }
  return out;
}

// Serves one name, for reading, and one opening at a time, because there is a single shared
// position.
void* FileOpen(void*, unsigned, const char* path, const char* mode) {
  if (g_is_open || std::strcmp(path, "F.VRF") != 0 || mode[0] != 'r') return nullptr;
  g_is_open = true;
  g_open.position = 0;
  return &g_open;
}
// Returns whole items only: with 10 bytes left and a size of 4, at most 2. FileSeek may leave the
// position past the end; `left` is then negative and is tested before the cast, which would
// otherwise turn it into a huge count.
size_t FileRead(void*, void* buffer, size_t size, size_t count, void*) {
  if (size == 0) return 0;
  int64_t left = (int64_t)g_file.size() - g_open.position;
  size_t whole = left > 0 ? (size_t)left / size : 0;
  if (whole > count) whole = count;
  std::memcpy(buffer, g_file.data() + g_open.position, whole * size);
  g_open.position += (int64_t)(whole * size);
  return whole;
}
size_t FileWrite(void*, const void*, size_t, size_t, void*) { return 0; }
int FileSeek(void*, void*, int32_t offset, int origin) {
  int64_t base = origin == 0 ? 0 : origin == 1 ? g_open.position : (int64_t)g_file.size();
  if (base + offset < 0) return -1;
  g_open.position = base + offset;
  return 0;
}
int32_t FileTell(void*, void*) { return (int32_t)g_open.position; }
int FileClose(void*, void*) {
  g_is_open = false;
  return 0;
}
void Log(void*, int, const char* format, va_list args) { if (std::getenv("FILM_FUZZ_LOG")) std::vfprintf(stderr, format, args); }
void* DirOpen(void*, unsigned, const char*) { return nullptr; }
int DirNext(void*, void*, VarnelDirEntry*) { return 0; }
void DirClose(void*, void*) {}
int PathIsDir(void*, unsigned, const char*) { return 0; }
int KeyPending(void*) { return 0; }
int KeyRead(void*) { return VARNEL_HOST_KEY_NONE; }
uint16_t Modifiers(void*) { return 0; }
void MousePosition(void*, uint16_t* b, int16_t* x, int16_t* y) { *b = 0, *x = 0, *y = 0; }
void MouseMovement(void*, int16_t* dx, int16_t* dy) { *dx = 0, *dy = 0; }
void MouseSetPosition(void*, int16_t, int16_t) {}
void MouseShow(void*, uint8_t) {}
int JoystickCount(void*) { return 0; }
void JoystickRead(void*, int, int16_t*, int, uint16_t*) {}
void PaletteSet(void*, const uint8_t*, int, int) {}
// The clock stands still, so a run repeats exactly; the play loop passes its own times instead.
uint64_t NowUs(void*) { return 0; }

// Runs once per process. The host is static, so the pointer given to varnel_set_host stays valid
// after this returns, and its callbacks are all filled in before it is handed over.
void Start() {
  static VarnelHost host{};
  host.log = Log;
  host.file_open = FileOpen;
  host.file_read = FileRead;
  host.file_write = FileWrite;
  host.file_seek = FileSeek;
  host.file_tell = FileTell;
  host.file_close = FileClose;
  host.dir_open = DirOpen;
  host.dir_next = DirNext;
  host.dir_close = DirClose;
  host.path_is_dir = PathIsDir;
  host.key_pending = KeyPending;
  host.key_read = KeyRead;
  host.modifier_keys = Modifiers;
  host.mouse_position = MousePosition;
  host.mouse_movement = MouseMovement;
  host.mouse_set_position = MouseSetPosition;
  host.mouse_show = MouseShow;
  host.joystick_count = JoystickCount;
  host.joystick_read = JoystickRead;
  host.palette_set = PaletteSet;
  host.now_us = NowUs;
  FUZZ_CHECK(varnel_set_host(&host) == 1);
  xres_SetResourcePath("", 1);
  xbitmap_Reset_Logical_Screen();
  FUZZ_CHECK(xcanvas_Create_Canvas_Module() == 1);
  FUZZ_CHECK(xdirty_Create_Dirty_List_Module(32) == 1);
  xfade_Create_Fade_Module();
  xview_Create_View_Module();
  xpal_Create_Palette_Module();
  xactor_Create_Actor_Module();
  xactanim_Create_Anim_Actor_Module();
  xactdelt_Create_Delta_Actor_Module();
  xactcust_Create_Custom_Actor_Module();
  xsound_Open_Sound();
}

}  // namespace

// The modules are started once and then shared by every input, so each run has to leave them as it
// found them; the checks at the end enforce that.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;  // a library refuses a resource without data
  static bool started = false;
  if (!started) {
    Start();
    started = true;
  }
  g_file = Library(data, size);
  // Counted after Start and before the library opens, so handles the modules keep are in the
  // baseline, while those taken by the library, film and actors must be gone at the end.
  const int32_t handles = xmemhdl_Count_Handles();
  VarnelResFile* library = xres_Open_Resource("F.VRF");
  FUZZ_CHECK(library != nullptr);
  VarnelRect frame = {0, 0, 480, 640};
  // A null film is an ordinary result for malformed input: playback is skipped, but the clean-up
  // and its checks still run.
  if (VarnelFilm* film = xfilm_Res_Film(library, "f", &frame, 0, 0, 0)) {
    xfilm_Repeat_Film(film);
    for (int32_t t = 0; t < 8; ++t) {
      xfilm_Update_Films(t);
      xactor_Update_Actors(t);
      xfilm_Check_Film_ZPlanes();
      xactor_Check_Actor_ZPlanes();
      xactor_Draw_System_Actors();
      xcanvas_Max_Drawing_Canvas_Clip();
      xfade_Fade_To_Video_Palette(t, t);
    }
  }
  // Frees through the view rather than the film pointer, so anything a refused film left in the
  // view goes too.
  xview_Free_All_From_View(xview_Get_Current_View());
  xsound_Purge_All_Sounds();
  // Must come before the handle count below, because the baseline was taken with the library
  // closed.
  xres_Close_Resource(library);
  FUZZ_CHECK(xactor_Ask_Actor_List() == nullptr);
  FUZZ_CHECK(xfilm_Ask_Film_List() == nullptr);
  FUZZ_CHECK(xmemhdl_Count_Handles() == handles);
  // A file left open would make FileOpen refuse the next input's library.
  FUZZ_CHECK(!g_is_open);
  return 0;
}
