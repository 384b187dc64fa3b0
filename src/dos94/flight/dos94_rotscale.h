// The DOS engine's sprites: the frame's queue of bitmap requests (filled
// while objects are drawn, drained from the farthest to the nearest after
// every mesh) and the rotate-and-scale drawer that paints one bitmap image,
// turned and scaled, into the view's background buffer. The painted pixels
// become palette colours and are handed to the sweep as one line object, so
// that the sweep decides per pixel whether the sprite or a mesh is in front.
// Main thread only.
#pragma once
#include <cstdint>

enum : uint32_t {
  DOS94_BITMAP_REQUESTS = 32,
  DOS94_ROT_BLOCKS = 3,
};

struct Dos94BitmapRequest {
  uint16_t drawTag;
  uint16_t bitmap;  // bits 8-14 the bitmap model type, bits 0-7 the frame
  uint16_t scale;   // 256: the image's own size at the reference depth
  int16_t x;
  int16_t y;  // mirrored: 2 x the view's centre y minus the screen y
  int32_t depth;
  uint16_t angle;
};

struct Dos94BitmapQueue {
  Dos94BitmapRequest requests[DOS94_BITMAP_REQUESTS];
  int16_t count;
  uint8_t resort;
};

// The object being drawn: its offset from the camera in world axes and its
// eye-space position (z is its depth).
struct Dos94EyeRecord {
  int32_t offset[3];
  int32_t eye[3];
};

// One cached turn of the drawer.
struct Dos94RotBlock {
  uint8_t valid;
  uint8_t steep;   // the folded angle is 0x2200 or more: the walk runs along the height
  uint8_t caseNumber;  // 4 x steep + 2 x (bit 15 ^ bit 14) + bit 15
  uint16_t angle;
  int32_t sine;    // signed, 65536 = 1
  int32_t cosine;
};

// The drawer's state in the workspace.
struct Dos94RotScale {
  Dos94RotBlock blocks[DOS94_ROT_BLOCKS];
  uint8_t current;
  uint8_t prepared;
  uint8_t colours[16];
  int16_t mirror;  // negative: draw mirrored left to right
};

// --- The queue --------------------------------------------------------------
void Dos94BitmapQueue_Begin(Dos94BitmapQueue* queue);
// Appends a copy while there is room; later requests are dropped.
void Dos94_ANIM_add_bitmap_draw(Dos94BitmapQueue* queue, const Dos94BitmapRequest* request);
// 1 with the farthest remaining request, 0 once the queue is empty.
int Dos94BitmapQueue_Next(Dos94BitmapQueue* queue, Dos94BitmapRequest* out);
// Drains the workspace's queue and draws every request.
void Dos94_ANIM_sort_and_draw_bitmaps(void);
// The workspace's queue and eye record, or null while no DOS display exists.
Dos94BitmapQueue* Dos94BitmapQueue_Workspace(void);
Dos94EyeRecord* Dos94_EyeRecord(void);

// --- The drawer ---------------------------------------------------------------
uint16_t Dos94_ROTSCALE_calcscale(int32_t depth, uint16_t base_size, uint16_t scale);
void Dos94_ROTSCALE_preparefastdraw(uint16_t angle, uint32_t mode);
void Dos94_ROTSCALE_preparecolor(const uint8_t colours[16]);
void Dos94_ROTSCALE_setmirror(int16_t mirror);
// 1 when drawn (or wholly off the view), 0 when the image is invalid.
int Dos94_ROTSCALE_rotatescaleimage(int32_t x, int32_t y, uint16_t scale, const uint8_t* image, uint32_t size);
// The screen offset (x right, y up) of image point (dx, dy) (y down) under
// the current block at `scale`.
void Dos94_ROTSCALE_adjustedcorner(const Dos94RotBlock* block, uint16_t scale, int32_t dx, int32_t dy,
                                   int32_t* out_x, int32_t* out_y);
// The current block, or null while no DOS display exists.
const Dos94RotBlock* Dos94_ROTSCALE_currentblock(void);
