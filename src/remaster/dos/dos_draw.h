// DOS mesh rendering: the per-frame draw list of every DOS shape of a DOS
// flight (craft, stations, gates, world tiles, hyperspace streaks). Each
// frame the DOS scene begins the list (the frame's palette and colour tables
// go to the GPU), the producers add their items (culled on the CPU and packed
// for the shaders), the list's table is uploaded outside any render pass and
// the draws are recorded inside the scene's main pass in two sweeps: opaque
// items, then bolts and streaks without depth writes. The shading is done by
// "dos_mesh.vert" and "dos_mesh.frag"; the records below are what they get.
// Main thread only.
#pragma once
#include <cstdint>

struct OstrelCommandBuffer;
struct OstrelRenderPass;
struct OstrelTexture;
struct KsRenderSnapshot;
struct KsRenderView;
struct KsDosMesh;

// One request to draw one component of a DOS mesh.
struct KsDosDrawItem {
  uint64_t source;  // the normalised DOS model's asset source
  uint16_t component;
  uint16_t part;    // the articulated part (not read here)
  uint16_t range;   // the model range that chose the component (not read here)
  uint16_t tag;     // the DOS engine's object tag; high byte 0x40: a course gate
  float matrix[16]; // model to origin-relative, rows
  float light[3];
  uint8_t markings;
  uint8_t marking_set;
  uint8_t gate_colour;
  uint8_t bolt;     // 0 opaque sweep, 1 bolt sweep; others are never drawn
  uint8_t streak;   // 1: a hyperspace star streak
  uint8_t spare;
  int16_t streak_values[2];
  uint8_t streak_colour;
  uint8_t spare2;
};
static_assert(sizeof(KsDosDrawItem) == 104, "DOS draw item is 104 bytes");

enum : uint32_t {
  KS_DOS_DRAW_CAPACITY = 46080,
  KS_DOS_MATERIAL_TABLE_BYTES = 780,
  KS_DOS_COLOUR_ROWS = 46,
};

// The frame constants and the shader records, exposed for tests.
struct KsDosDrawViewUniform {
  float view_proj[16];
  float inverse_viewport[2];
  float layout_scale[2];
  float view_position[3];
  float zero;
};
static_assert(sizeof(KsDosDrawViewUniform) == 96, "DOS view uniform is 96 bytes");

struct KsDosDrawUniform {
  uint32_t table;
  float streak[2];
  float streak_colour;  // -1 when not a streak
};
static_assert(sizeof(KsDosDrawUniform) == 16, "DOS draw uniform is 16 bytes");

struct KsDosDrawTable {
  float rows[3][4];
  float light[3];
  float gouraud;
};
static_assert(sizeof(KsDosDrawTable) == 64, "DOS draw table record is 64 bytes");

struct KsDosDrawFragment {
  float rows[3][4];     // rows 0, 1 and 3 of view-projection x item matrix
  float markings, marking_set, material_count, is_1993;
  float layout_scale[2], viewport[2];
  float target, gate_offset, marking_offset, zero;
};
static_assert(sizeof(KsDosDrawFragment) == 96, "DOS fragment uniform is 96 bytes");

struct KsDosDrawEntry {
  const KsDosMesh* mesh;
  uint16_t component;
  uint8_t bolt;
  KsDosDrawUniform draw;
  KsDosDrawFragment fragment;
};

bool KsDosDraw_PrepareResources(int32_t sample_count);
// Starts a frame: false without the DOS colour data or GPU resources, or when
// an upload fails (the list is empty either way).
bool KsDosDraw_Begin(OstrelCommandBuffer* cb, const KsRenderSnapshot* snapshot, const KsRenderView* view,
                     int32_t sample_count);
// True when the item is listed or culled; false for a missing mesh, a
// component outside it, a full list or a failed allocation.
bool KsDosDraw_AddMesh(const KsDosDrawItem* item, const KsDosMesh* mesh);
// AddMesh with the asset cache's mesh of the item's source.
bool KsDosDraw_Add(const KsDosDrawItem* item);
bool KsDosDraw_Upload(OstrelCommandBuffer* cb);
// A scene pass hook: records the two sweeps into the render pass.
void KsDosDraw_Pass(OstrelCommandBuffer* cb, OstrelRenderPass* pass, int32_t width, int32_t height, void* user);
OstrelTexture* KsDosDraw_Palette(void);
void KsDosDraw_Shutdown(void);

// For tests: the listed draws of this frame and the colour table built by the
// last Begin (46 rows of 16).
uint32_t KsDosDraw_Count(void);
const KsDosDrawEntry* KsDosDraw_Entries(void);
const uint8_t* KsDosDraw_ColourTable(void);
