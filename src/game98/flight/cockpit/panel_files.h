// The formats of the cockpit's panel files, read from bytes the caller
// supplies: the view definition file (.INT), the resources at the start of a
// panel file (.VRF) and the view masks in them. Nothing here opens a file or
// touches the flight's state; every length and name is checked before use.
#pragma once
#include <cstddef>
#include <cstdint>

enum : uint32_t {
  PANEL_VIEWS = 20,
  PANEL_ELEMENTS = 75,
  PANEL_VIEW_RECORD_BYTES = 30,
  PANEL_LAYOUT_BYTES = 6,
  PANEL_SET_RECORD_BYTES = 11,
  PANEL_INT_BYTES = 1061,      // 20 views, 75 layouts, the set record
  PANEL_SHARED_SPRITES = 111,  // records 0..110: the shared set
  PANEL_CRAFT_SPRITES = 63,    // records 111..173: the craft's set
  PANEL_VRF_HEADER_BYTES = 16,
  PANEL_NAME_BYTES = 9,
  PANEL_LABEL_BYTES = 12,
  PANEL_PALETTE_BYTES = 192,  // 64 colours of 6-bit red, green, blue
  PANEL_MAX_WIDTH = 640,
  PANEL_MAX_HEIGHT = 480,
};

// One pilot view of the view definition file. kind 0: no such view; 1: its
// panel is preloaded; 2..127: its panel is read each time it is shown;
// 128 + k: shows view k; 192 + k: shows view k mirrored left to right.
struct KsCockpitViewDef {
  uint8_t kind;
  char name[PANEL_NAME_BYTES];        // panel file base name, zero-terminated
  int16_t left, top, width, height;  // the 3D window
  char label[PANEL_LABEL_BYTES];     // shown in the label box of view 17
};
static_assert(sizeof(KsCockpitViewDef) == PANEL_VIEW_RECORD_BYTES, "view record is 30 bytes");
static_assert(offsetof(KsCockpitViewDef, left) == 10, "view record layout");
static_assert(offsetof(KsCockpitViewDef, label) == 18, "view record layout");

// Where an instrument sits: its screen position, its first sprite record
// and an extra byte (the pilot view of a status lamp or damage mark, the
// transparent colour of other sprite instruments).
struct KsCockpitElementLayout {
  int16_t x, y;
  uint8_t sprite;
  uint8_t extra;
};
static_assert(sizeof(KsCockpitElementLayout) == PANEL_LAYOUT_BYTES, "element layout is 6 bytes");

// The craft's panel sprite set: its file is folder + name + ".PNL" and holds
// (countA + countB) & 0x1FF records.
struct KsPanelSpriteSet {
  char name[PANEL_NAME_BYTES];
  uint8_t countA, countB;
};
static_assert(sizeof(KsPanelSpriteSet) == PANEL_SET_RECORD_BYTES, "sprite set record is 11 bytes");

struct PanelViewFile {
  KsCockpitViewDef views[PANEL_VIEWS];
  KsCockpitElementLayout layouts[PANEL_ELEMENTS];
  KsPanelSpriteSet set;
};

// A name from a cockpit file that can become part of a path: it ends within
// `capacity` bytes, is not empty, and names no other folder ('/', '\', ':'
// and ".." are refused).
int PanelFiles_SafeName(const char* name, size_t capacity);

// Reads a view definition file. The 3D windows are kept inside 640 x 480 and
// the labels end within their field. 1, or 0 with the reason when the file
// is short, a panel or set name is not a file name, or a view shows a view
// that is not one of the 20 or has no panel of its own.
int PanelFiles_ParseViews(const uint8_t* bytes, size_t size, PanelViewFile* out, const char** reason);

// Reads the first `count` resources of a panel file through `read` (which
// answers 1 when it filled all `bytes`) into `space` bytes at `buffer`: each
// resource's data, a "PLTT" resource shifted to 6-bit components with its
// address past its first two bytes. Addresses and lengths go to `out` and
// `sizes`. The bytes used, or -1 with the reason when the file ends early or
// a length is negative or does not fit.
struct PanelFileReader {
  int (*read)(void* context, void* destination, size_t bytes);
  void* context;
};
int64_t PanelFiles_ReadResources(const PanelFileReader& reader, uint8_t* buffer, size_t space, int count,
                                 const uint8_t** out, uint32_t* sizes, const char** reason);

// Converts a view mask of the panel file (`size` bytes) into the scene
// renderer's form in `out` (`capacity` bytes) for a window `width` x `rows`,
// mirrored when asked; `wide_picture` selects the 640-wide escapes. The file
// bytes consumed, or -1 when the mask ends early or does not fit. A row
// whose runs pass the width is cut at it.
int32_t PanelFiles_ConvertMask(const uint8_t* mask, size_t size, uint8_t* out, size_t capacity, int width, int rows,
                               int mirror, int wide_picture);
// An all-open mask for a window `width` x `rows`; the bytes written, or -1
// when they do not fit.
int32_t PanelFiles_OpenMask(uint8_t* out, size_t capacity, int width, int rows);
