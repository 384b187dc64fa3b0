/*
 * Manages colour palettes: a linked list of loaded ones and five module palettes of 256 entries.
 * Fades blend the source and destination palettes into the screen palette, which holds the colours
 * meant to be shown. Colour cycling rotates ranges of it in the work palette and leaves the screen
 * palette itself unrotated. Uploads normally go through xpal_Set_Video_Palette, which compares
 * with the video palette, a record of what was last sent, and then books a wait until a simulated
 * retrace. The module must be created before these calls have an effect.
 */
#include "varnel/xpal.h"

#include <cstring>
#include <initializer_list>

#include "varnel/host.h"
#include "varnel/xmemptr.h"
#include "varnel/xview.h"

// Head of the list that cycling walks; palettes join it at the end.
static VarnelPalette* first_palette_gbl;
static VarnelPalette* screen_pal_gbl;
static VarnelPalette* src_pal_gbl;
static VarnelPalette* dst_pal_gbl;
static VarnelPalette* work_pal_gbl;
// Holds the entries last sent, so that unchanged ones need no upload.
static VarnelPalette* video_pal_gbl;
// Host clock times in microseconds: the next retrace an upload may use, and the one the last
// upload waits for.
static uint64_t s_vga_next_retrace_us;
static uint64_t s_vga_wait_until_us;

// ---- Records and the list ----

VarnelHandle xpal_Alloc_RGB(int16_t count) {
  return count > 0 ? xmemhdl_Alloc_Clear_Handle((uint32_t)count * 3, 0) : 0;
}

void xpal_Free_RGB(VarnelHandle handle) { xmemhdl_Free_Handle(handle); }

VarnelPalette* xpal_Alloc_Palette(int16_t first, int16_t count) {
  // Entries lie within 0..255; a palette reaching past them is refused.
  if (count < 0 || first < 0 || first + count > 256) return nullptr;
  // Zeroed memory leaves the name, links, attachments and cycles empty, so the palette can be
  // freed from here on.
  VarnelPalette* palette = static_cast<VarnelPalette*>(xmemptr_Alloc_Clear_System_Pointer(sizeof(VarnelPalette)));
  if (!palette) return nullptr;
  // An empty palette is allowed and has no colour block.
  if (count > 0) {
    palette->colours = xpal_Alloc_RGB(count);
    if (!palette->colours) {
      xmemptr_Free_System_Pointer(palette);
      return nullptr;
    }
  }
  palette->first = first;
  palette->count = count;
  // Inclusive: first 16 and count 32 give 47, and count 0 gives first - 1.
  palette->last = (int16_t)(first + count - 1);
  return palette;
}

void xpal_Set_Palette_Name(VarnelPalette* palette, VarnelResType type, const char* name) {
  if (!palette) return;
  palette->type = type;
  std::memset(palette->name, 0, sizeof palette->name);
  // Keeps at most 8 characters in lower case; the clearing above pads a shorter name with zeros.
  for (int i = 0; name && i < 8 && name[i]; ++i) {
    char c = name[i];
    palette->name[i] = c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
  }
}

void xpal_Free_Palette(VarnelPalette* palette) {
  if (!palette) return;
  // The attachments belong to the palette and go with it. It is not unlinked here, so a listed
  // palette must leave the list first, as xpal_Free_Palettes arranges.
  xmemhdl_Free_Handle(palette->colours);
  xmemptr_Free_System_Pointer(palette->attachment);
  xmemhdl_Free_Handle(palette->attachment_handle);
  xmemptr_Free_System_Pointer(palette);
}

void xpal_Free_Palettes(VarnelPalette* palette) {
  while (palette) {
    // Read before unlinking, which sets palette->next to null.
    VarnelPalette* next = palette->next;
    xpal_Free_Palette_From_System(palette);
    xpal_Free_Palette(palette);
    palette = next;
  }
}

VarnelPalette* xpal_Ask_Palette_List(void) { return first_palette_gbl; }

void xpal_Add_Palette_To_System(VarnelPalette* palette) {
  if (!palette) return;
  // The palette must not be on the list already: clearing its link would cut off the ones behind
  // it.
  palette->next = nullptr;
  VarnelPalette** link = &first_palette_gbl;
  while (*link) link = &(*link)->next;
  *link = palette;
}

VarnelPalette* xpal_Free_Palette_From_System(VarnelPalette* palette) {
  // Walking the links rather than the palettes lets the head be removed like any other. The result
  // is the successor, null for the last palette and for one that is not listed.
  for (VarnelPalette** link = &first_palette_gbl; *link; link = &(*link)->next) {
    if (*link == palette) {
      VarnelPalette* next = palette->next;
      *link = next;
      palette->next = nullptr;
      return next;
    }
  }
  return nullptr;
}

static VarnelPalette* MakeModulePalette(uint8_t fill) {
  VarnelPalette* palette = xpal_Alloc_Palette(0, 256);
  if (palette) xmemhdl_Handle_Set(palette->colours, fill);
  return palette;
}

void xpal_Create_Palette_Module(void) {
  s_vga_wait_until_us = 0;
  // The first retrace is set one period after creation.
  s_vga_next_retrace_us = varnel_host_now_us() + VARNEL_RETRACE_PERIOD_US;
  screen_pal_gbl = MakeModulePalette(0);
  src_pal_gbl = MakeModulePalette(0);
  dst_pal_gbl = MakeModulePalette(0);
  work_pal_gbl = MakeModulePalette(0);
  // White, so the first upload sends every entry that is not white.
  video_pal_gbl = MakeModulePalette(63);
}

void xpal_Destroy_Palette_Module(void) {
  xpal_Reset_Retrace();
  // The loop goes over the addresses of the pointers so that each can be nulled after its palette
  // is freed. Listed palettes are not touched.
  for (VarnelPalette** p : {&screen_pal_gbl, &src_pal_gbl, &dst_pal_gbl, &work_pal_gbl, &video_pal_gbl}) {
    xpal_Free_Palette(*p);
    *p = nullptr;
  }
}

void xpal_ResetScenePointers(void) {
  // Forgets the palettes without releasing them, unlike xpal_Destroy_Palette_Module.
  first_palette_gbl = nullptr;
  screen_pal_gbl = src_pal_gbl = dst_pal_gbl = work_pal_gbl = video_pal_gbl = nullptr;
}

// ---- PLTT resources ----

VarnelPalette* xpal_Res_Palette(VarnelResFile* library, const char* name) {
  int32_t position = 0, length = 0;
  if (!xres_Get_Resource_Offset(library, VARNEL_RES_PLTT, name, &position, &length)) return nullptr;
  VarnelHandle data = xres_Load_Resource_Data(library, position, length, 0);
  // An empty handle locks to null and has size 0, so the test below also covers data that did not
  // load.
  const uint8_t* bytes = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(data));
  uint32_t size = xmemhdl_Get_Handle_Size(data);
  VarnelPalette* palette = nullptr;
  if (bytes && size >= 2) {
    // The data starts with the first and last index, both inclusive: 16 and 47 make 32 colours.
    int16_t first = bytes[0];
    int16_t count = (int16_t)(bytes[1] + 1 - first);
    // The colours, the cycle count and the cycle records must all lie in the data.
    uint32_t cycles_at = 2 + 3 * (uint32_t)(count > 0 ? count : 0);
    uint32_t cycle_count = cycles_at < size ? bytes[cycles_at] : 0;
    // Records past the fourth are ignored, and the size test counts only those kept.
    if (cycle_count > 4) cycle_count = 4;
    // With 32 colours the cycle count sits at byte 98, and two cycles need 98 + 1 + 8 = 107 bytes.
    if (count >= 0 && cycles_at < size && cycles_at + 1 + 4 * cycle_count <= size &&
        (palette = xpal_Alloc_Palette(first, count)) != nullptr) {
      uint8_t* colours = static_cast<uint8_t*>(xmemhdl_Lock_Handle(palette->colours));
      // Dropping two bits turns 8-bit levels into the 6-bit levels of the VGA: 255 becomes 63.
      for (int i = 0; i < 3 * count; ++i) colours[i] = (uint8_t)(bytes[2 + i] >> 2);
      palette->cycle_count = (uint8_t)cycle_count;
      for (uint32_t c = 0; c < cycle_count; ++c) {
        const uint8_t* record = bytes + cycles_at + 1 + 4 * c;
        // The rate is stored low byte first.
        int16_t rate = (int16_t)(record[0] | record[1] << 8);
        uint8_t a = record[2], b = record[3];
        VarnelPaletteCycle& slot = palette->cycles[c];
        // The step divides the view time in xpal_Cycle_Screen: rate 1000 gives 4, and a rate above
        // 4915 gives 0, which also never advances.
        slot.step = rate ? (int16_t)(4915 / rate) : 0;  // rate 0: never advances
        // The order of the two indexes carries the direction: 10 then 14 runs upward, 14 then 10
        // downward. The slot keeps them sorted either way.
        if (b > a) {
          slot.low = a;
          slot.high = b;
          slot.direction = 1;
        } else {
          slot.low = b;
          slot.high = a;
          slot.direction = -1;
        }
        // The cycle rests until xpal_Start_Cycle turns it on.
        slot.active = 0;
      }
      xpal_Set_Palette_Name(palette, VARNEL_RES_PLTT, name);
      xpal_Add_Palette_To_System(palette);
    } else if (count >= 0) {
      varnel_host_log(VARNEL_LOG_WARNING, "palette %.8s is shorter than its colours and cycles\n", name ? name : "");
    }
  }
  // The palette has its own copy of the colours by now, so the raw data can go.
  xmemhdl_Free_Handle(data);
  return palette;
}

// ---- One palette ----

uint8_t* xpal_Palette_Entry(const VarnelPalette* palette, int16_t index) {
  // Null for an index outside the palette; the range loops below use this to skip entries instead
  // of checking bounds themselves.
  if (!palette || index < palette->first || index >= palette->first + palette->count) return nullptr;
  uint8_t* colours = static_cast<uint8_t*>(xmemhdl_Lock_Handle(palette->colours));
  // Indexes are display indexes, not offsets: in a palette starting at 16, index 18 lies at byte
  // 6.
  uint32_t offset = 3 * (uint32_t)(index - palette->first);
  if (!colours || offset + 3 > xmemhdl_Get_Handle_Size(palette->colours)) return nullptr;
  return colours + offset;
}

void xpal_Clear_Palette(VarnelPalette* palette) {
  if (palette) xpal_Set_Palette_RGB(palette, 0, 0, 0, palette->first, palette->count);
}

void xpal_Copy_Palette(VarnelPalette* destination, const VarnelPalette* source, int16_t source_first, int16_t count,
                       int16_t destination_first) {
  if (!destination || !source || count <= 0) return;
  auto copy = [&](int i) {
    const uint8_t* from = xpal_Palette_Entry(source, (int16_t)(source_first + i));
    uint8_t* to = xpal_Palette_Entry(destination, (int16_t)(destination_first + i));
    // An entry missing on either side is skipped, and the others still keep their places.
    if (from && to) std::memmove(to, from, 3);
  };
  // Source and destination may be the same palette. Moving entries 0 to 9 up by one must start
  // from the end, or entry 0 would be copied over all of them.
  if (source_first < destination_first) {
    for (int i = count - 1; i >= 0; --i) copy(i);
  } else {
    for (int i = 0; i < count; ++i) copy(i);
  }
}

void xpal_Set_Palette_RGB(VarnelPalette* palette, uint8_t red, uint8_t green, uint8_t blue, int16_t first,
                          int16_t count) {
  for (int i = 0; i < count; ++i) {
    uint8_t* entry = xpal_Palette_Entry(palette, (int16_t)(first + i));
    if (!entry) continue;
    entry[0] = red;
    entry[1] = green;
    entry[2] = blue;
  }
}

void xpal_Set_Palette_Index_RGB(VarnelPalette* palette, uint8_t red, uint8_t green, uint8_t blue, int16_t index) {
  xpal_Set_Palette_RGB(palette, red, green, blue, index, 1);
}

int16_t xpal_Get_Palette_Index_RGB(const VarnelPalette* palette, uint8_t* red, uint8_t* green, uint8_t* blue,
                                   int16_t index) {
  const uint8_t* entry = xpal_Palette_Entry(palette, index);
  // The outputs are set to 0 when the entry does not exist, and the result tells that from real
  // black.
  if (red) *red = entry ? entry[0] : 0;
  if (green) *green = entry ? entry[1] : 0;
  if (blue) *blue = entry ? entry[2] : 0;
  return entry != nullptr;
}

int16_t xpal_Compare_Palette(const VarnelPalette* a, const VarnelPalette* b, int16_t b_first, int16_t count,
                             int16_t a_first) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* eb = xpal_Palette_Entry(b, (int16_t)(b_first + i));
    const uint8_t* ea = xpal_Palette_Entry(a, (int16_t)(a_first + i));
    // Only entries present in both palettes are compared, so ranges that do not meet count as
    // equal.
    if (ea && eb && std::memcmp(ea, eb, 3) != 0) return 0;
  }
  return 1;
}

int16_t xpal_Compare_Palette_RGB(const VarnelPalette* palette, uint8_t red, uint8_t green, uint8_t blue,
                                 int16_t first, int16_t count) {
  for (int i = 0; i < count; ++i) {
    const uint8_t* e = xpal_Palette_Entry(palette, (int16_t)(first + i));
    // Entries outside the palette do not count as a difference.
    if (e && (e[0] != red || e[1] != green || e[2] != blue)) return 0;
  }
  return 1;
}

// ---- The module's palettes ----

VarnelPalette* xpal_Get_Screen_Palette(void) { return screen_pal_gbl; }
VarnelPalette* xpal_Get_Source_Palette(void) { return src_pal_gbl; }
VarnelPalette* xpal_Get_Dest_Palette(void) { return dst_pal_gbl; }
VarnelPalette* xpal_Get_Work_Palette(void) { return work_pal_gbl; }
VarnelPalette* xpal_Get_Video_Palette(void) { return video_pal_gbl; }

void xpal_Set_Screen_Palette(const VarnelPalette* palette) {
  if (!palette) return;
  xpal_Set_Video_Palette(palette, palette->first, palette->count, palette->first);
  // The screen palette takes the same colours, so that later restores and cycles start from what
  // was sent.
  xpal_Copy_Palette(screen_pal_gbl, palette, palette->first, palette->count, palette->first);
}

void xpal_Put_Screen_Palette(void) { xpal_Set_Video_Palette(screen_pal_gbl, 0, 256, 0); }

void xpal_Put_Screen_Pal_Range(int16_t first, int16_t count) {
  xpal_Set_Video_Palette(screen_pal_gbl, first, count, first);
}

void xpal_Restore_Screen_Palette(int16_t first, int16_t last) {
  // last is inclusive: 16 to 47 makes 32 entries.
  xpal_Set_Video_Palette(screen_pal_gbl, first, (int16_t)(last - first + 1), first);
}

void xpal_Set_Screen_RGB(int16_t first, int16_t last, uint8_t red, uint8_t green, uint8_t blue) {
  xpal_Set_Palette_RGB(screen_pal_gbl, red, green, blue, first, (int16_t)(last - first + 1));
  xpal_Restore_Screen_Palette(first, last);
}

void xpal_Set_Source_Palette(const VarnelPalette* palette) {
  if (palette) xpal_Copy_Palette(src_pal_gbl, palette, palette->first, palette->count, palette->first);
}

void xpal_Set_Dest_Palette(const VarnelPalette* palette) {
  if (palette) xpal_Copy_Palette(dst_pal_gbl, palette, palette->first, palette->count, palette->first);
}

void xpal_Set_Src_Pal_Color(int16_t first, int16_t last, uint8_t red, uint8_t green, uint8_t blue) {
  xpal_Set_Palette_RGB(src_pal_gbl, red, green, blue, first, (int16_t)(last - first + 1));
}

void xpal_Set_Dest_Pal_Color(int16_t first, int16_t last, uint8_t red, uint8_t green, uint8_t blue) {
  xpal_Set_Palette_RGB(dst_pal_gbl, red, green, blue, first, (int16_t)(last - first + 1));
}

static int16_t CompareWith(const VarnelPalette* module, const VarnelPalette* palette) {
  // A missing palette counts as different; otherwise only the range that the given palette covers
  // is compared.
  if (!module || !palette) return 0;
  return xpal_Compare_Palette(module, palette, palette->first, palette->count, palette->first);
}

int16_t xpal_Compare_Screen_Palette(const VarnelPalette* palette) { return CompareWith(screen_pal_gbl, palette); }
int16_t xpal_Compare_Source_Palette(const VarnelPalette* palette) { return CompareWith(src_pal_gbl, palette); }
int16_t xpal_Compare_Dest_Palette(const VarnelPalette* palette) { return CompareWith(dst_pal_gbl, palette); }

int16_t xpal_Compare_Screen_RGB(int16_t first, int16_t last, uint8_t red, uint8_t green, uint8_t blue) {
  return xpal_Compare_Palette_RGB(screen_pal_gbl, red, green, blue, first, (int16_t)(last - first + 1));
}

int16_t xpal_Compare_Src_Pal_Color(int16_t first, int16_t last, uint8_t red, uint8_t green, uint8_t blue) {
  return xpal_Compare_Palette_RGB(src_pal_gbl, red, green, blue, first, (int16_t)(last - first + 1));
}

int16_t xpal_Compare_Dest_Pal_Color(int16_t first, int16_t last, uint8_t red, uint8_t green, uint8_t blue) {
  return xpal_Compare_Palette_RGB(dst_pal_gbl, red, green, blue, first, (int16_t)(last - first + 1));
}

int16_t xpal_Compare_Src_Dest_Palette(void) { return CompareWith(dst_pal_gbl, src_pal_gbl); }

// The destination comes first in the parameters: (0, 16, 31) copies entries 16 to 31 onto 0 to 15.
#define PALETTE_COPY(name, from, to)                                               \
  void name(int16_t destination_first, int16_t first, int16_t last) {               \
    xpal_Copy_Palette(to, from, first, (int16_t)(last - first + 1), destination_first); \
  }

PALETTE_COPY(xpal_Screen_To_Src_Palette, screen_pal_gbl, src_pal_gbl)
PALETTE_COPY(xpal_Src_To_Screen_Palette, src_pal_gbl, screen_pal_gbl)
PALETTE_COPY(xpal_Screen_To_Dest_Palette, screen_pal_gbl, dst_pal_gbl)
PALETTE_COPY(xpal_Dest_To_Screen_Palette, dst_pal_gbl, screen_pal_gbl)
PALETTE_COPY(xpal_Dest_To_Src_Palette, dst_pal_gbl, src_pal_gbl)
PALETTE_COPY(xpal_Src_To_Dest_Palette, src_pal_gbl, dst_pal_gbl)

// ---- Video and retrace ----

void xpal_Set_Video_Palette(const VarnelPalette* palette, int16_t first, int16_t count, int16_t video_first) {
  if (!palette || !video_pal_gbl || count <= 0) return;
  // One upload covers everything from the first differing entry to the end of the range: if only
  // entries 3 and 7 of 0 to 9 differ, 3 to 9 are sent. A single call thus costs a single retrace
  // wait.
  const uint8_t* run = nullptr;
  int run_start = 0, run_count = 0;
  for (int k = 0; k < count; ++k) {
    const uint8_t* entry = xpal_Palette_Entry(palette, (int16_t)(first + k));
    // Missing entries can lie only at the ends of the range, as a palette is one unbroken block;
    // the run therefore has no gaps and can be sent from one pointer.
    if (!entry) continue;
    int v = video_first + k;
    if (v < 0) continue;
    if (v > 255) break;  // the display has no entries past 255
    uint8_t* shown = xpal_Palette_Entry(video_pal_gbl, (int16_t)v);
    bool differs = std::memcmp(entry, shown, 3) != 0;
    if (!run) {
      if (!differs) continue;
      run = entry;
      run_start = v;
    }
    run_count++;
    // The record is brought up to date during the scan, before the upload itself.
    if (differs) std::memcpy(shown, entry, 3);
  }
  // With nothing to change there is neither an upload nor a wait.
  if (!run) return;
  varnel_host_palette_set(run, run_start, run_count);
  xpal_Advance_Retrace();
}

void xpal_Set_VGA_Palette(const uint8_t* colours, int16_t first, int16_t count) {
  // Sends raw colours past the record: video_pal_gbl keeps its old entries, and
  // xpal_Set_Video_Palette goes on comparing with those.
  varnel_host_palette_set(colours, first, count);
  xpal_Advance_Retrace();
}

int64_t xpal_Next_VGA_Delay_Us(void) {
  uint64_t now = varnel_host_now_us();
  if (s_vga_wait_until_us > now) return (int64_t)(s_vga_wait_until_us - now);
  // -1 means no wait is left; the function only reports the time and does not sleep.
  return -1;
}

void xpal_Advance_Retrace(void) {
  uint64_t now = varnel_host_now_us();
  uint64_t r = s_vga_next_retrace_us;
  // Picks the first retrace strictly after now. With a period of 10 and the next retrace at 100,
  // time 95 waits for 100, time 100 for 110 and time 123 for 130.
  uint64_t wait = now < r ? r : r + ((now - r) / VARNEL_RETRACE_PERIOD_US + 1) * VARNEL_RETRACE_PERIOD_US;
  s_vga_wait_until_us = wait;
  // The following upload gets a later retrace, so uploads made in quick succession queue up one
  // period apart.
  s_vga_next_retrace_us = wait + VARNEL_RETRACE_PERIOD_US;
}

void xpal_Reset_Retrace(void) {
  s_vga_next_retrace_us = 0;
  s_vga_wait_until_us = 0;
}

// ---- Cycles ----

void xpal_Start_Cycle(VarnelPalette* palette) {
  // A palette that is already cycling keeps its positions.
  if (!palette || palette->cycling) return;
  palette->cycling = 1;
  for (int c = 0; c < palette->cycle_count && c < 4; ++c) {
    palette->cycles[c].active = 1;
    // Position low is the unrotated state.
    palette->cycles[c].position = palette->cycles[c].low;
  }
}

void xpal_Set_Cycle_Range(uint8_t low, uint8_t high, uint8_t position) {
  if (low > high || position < low || position > high) return;
  // Screen colour low shows at index position, and so on around the range.
  xpal_Copy_Palette(work_pal_gbl, screen_pal_gbl, low, (int16_t)(high - position + 1), position);
  // The colours pushed off the top come round to the bottom. For range 10 to 14 at position 12,
  // the copy above puts screen colours 10 to 12 at 12 to 14, and this one puts 13 and 14 at 10 and
  // 11. At position low the first copy has done it all.
  if (position != low)
    xpal_Copy_Palette(work_pal_gbl, screen_pal_gbl, (int16_t)(low + high + 1 - position), (int16_t)(position - low),
                      low);
}

void xpal_Cycle_Screen(void) {
  bool any = false;
  for (VarnelPalette* p = first_palette_gbl; p; p = p->next) any = any || p->cycling;
  if (!any) return;
  int32_t t = xview_Get_View_Time();
  // Each pass starts from the unrotated screen colours, so rotations do not build up in the work
  // palette.
  xpal_Copy_Palette(work_pal_gbl, screen_pal_gbl, 0, 256, 0);
  // Start values of an empty span, which stays empty when no slot is active.
  int lowest = 256, highest = -1;
  for (VarnelPalette* p = first_palette_gbl; p; p = p->next) {
    if (!p->cycling) continue;
    for (int c = 0; c < p->cycle_count && c < 4; ++c) {
      VarnelPaletteCycle& slot = p->cycles[c];
      if (!slot.active || slot.step == 0) continue;
      // Advances when the view time is a multiple of the step. This suits one call per time value:
      // a second call at the same time would advance again, and a skipped multiple loses its step.
      if (t % slot.step == 0) {
        if (slot.direction >= 0) {
          // In range 10 to 14, position 14 goes back to 10; the downward branch mirrors this.
          slot.position = slot.position >= slot.high ? slot.low : (uint8_t)(slot.position + 1);
        } else {
          slot.position = slot.position <= slot.low ? slot.high : (uint8_t)(slot.position - 1);
        }
      }
      // Needed even without an advance, because the work palette was just refilled with unrotated
      // colours.
      xpal_Set_Cycle_Range(slot.low, slot.high, slot.position);
      if (slot.low < lowest) lowest = slot.low;
      if (slot.high > highest) highest = slot.high;
    }
  }
  // All ranges go out as one span to share one upload. The test fails for an empty span and for a
  // single entry, which has nothing to rotate.
  if (lowest < highest) xpal_Set_Video_Palette(work_pal_gbl, (int16_t)lowest, (int16_t)(highest - lowest + 1), (int16_t)lowest);
}

void xpal_Stop_Cycle(VarnelPalette* palette) {
  if (!palette || !palette->cycling) return;
  palette->cycling = 0;
  for (int c = 0; c < palette->cycle_count && c < 4; ++c) {
    VarnelPaletteCycle& slot = palette->cycles[c];
    slot.active = 0;
    slot.position = slot.low;
    // Cycling changed only the work palette and the display, so the screen palette still has the
    // colours to put back.
    xpal_Restore_Screen_Palette(slot.low, slot.high);
  }
}

void xpal_Cycles_To_Start(void) {
  for (VarnelPalette* p = first_palette_gbl; p; p = p->next) {
    if (!p->cycling) continue;
    for (int c = 0; c < p->cycle_count && c < 4; ++c) {
      // The slots stay active, so cycling goes on from the start at the next xpal_Cycle_Screen.
      p->cycles[c].position = p->cycles[c].low;
      xpal_Restore_Screen_Palette(p->cycles[c].low, p->cycles[c].high);
    }
  }
}

void xpal_Stop_All_Cycles(void) {
  for (VarnelPalette* p = first_palette_gbl; p; p = p->next) {
    p->cycling = 0;
    // Positions are left as they are, since xpal_Start_Cycle sets them again.
    for (VarnelPaletteCycle& slot : p->cycles) slot.active = 0;
  }
  // One upload of the whole screen palette undoes every rotation at once.
  xpal_Put_Screen_Palette();
}

// ---- Fade builders ----

static uint8_t Blend(uint8_t start, uint8_t target, int16_t factor) {
  // Factor 0 gives start and 256 gives target.
  int32_t product = ((int32_t)target - (int32_t)start) * (int32_t)factor;
  // Adding 255 makes a negative shift round toward zero like a positive one. At factor 100, 0 to
  // 63 moves up 24, and 63 to 0 moves down 24 to 39.
  int32_t quotient = product < 0 ? (product + 255) >> 8 : product >> 8;
  return (uint8_t)(start + quotient);
}

// Writes screen entries first..last: from[i] towards to[i] (a null side is the colour).
static void Build(int16_t first, int16_t last, int16_t factor, const VarnelPalette* from, const VarnelPalette* to,
                  const uint8_t colour[3]) {
  // Only the screen palette is written; the caller shows the result with a call such as
  // xpal_Put_Screen_Pal_Range.
  if (last < first || !screen_pal_gbl) return;
  for (int i = first; i <= last; ++i) {
    uint8_t* out = xpal_Palette_Entry(screen_pal_gbl, (int16_t)i);
    const uint8_t* s = from ? xpal_Palette_Entry(from, (int16_t)i) : colour;
    const uint8_t* d = to ? xpal_Palette_Entry(to, (int16_t)i) : colour;
    // Entries that one of the palettes lacks keep their present screen colour.
    if (!out || !s || !d) continue;
    for (int k = 0; k < 3; ++k) out[k] = Blend(s[k], d[k], factor);
  }
}

void xpal_Build_Palette_To_Palette(int16_t first, int16_t last, int16_t factor) {
  // Both sides are palettes, so no colour is needed to stand in for one.
  Build(first, last, factor, src_pal_gbl, dst_pal_gbl, nullptr);
}

void xpal_Build_Palette_To_Mono(int16_t first, int16_t last, int16_t factor, uint8_t red, uint8_t green,
                                uint8_t blue) {
  const uint8_t colour[3] = {red, green, blue};
  Build(first, last, factor, src_pal_gbl, nullptr, colour);
}

void xpal_Build_Mono_To_Palette(int16_t first, int16_t last, int16_t factor, uint8_t red, uint8_t green,
                                uint8_t blue) {
  const uint8_t colour[3] = {red, green, blue};
  Build(first, last, factor, nullptr, dst_pal_gbl, colour);
}

void xpal_Build_Fade_Palette(int16_t kind, int16_t first, int16_t last, int16_t factor, uint8_t red, uint8_t green,
                             uint8_t blue) {
  switch (kind) {
    case 0: xpal_Build_Palette_To_Palette(first, last, factor); break;
    case 1: xpal_Build_Mono_To_Palette(first, last, factor, red, green, blue); break;
    case 2: xpal_Build_Palette_To_Mono(first, last, factor, red, green, blue); break;
    // Any other kind leaves the screen palette as it was.
    default: break;
  }
}
