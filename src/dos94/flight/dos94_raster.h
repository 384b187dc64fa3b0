// The DOS engine's sweep rasteriser, its stream and materials: the regions of
// the display workspace it owns (the edge event pool with its per-row lists,
// the control block, the object, line and marking records, the shade ramps
// and the span run ring), their set-up when the display is made, the reset at
// the start of every frame and the three ways an edge event enters the
// stream under its byte budget. The emitters fill the stream, the sweep
// (dos94_sweep) turns it into pixels through the span output (dos94_spans).
// Main thread only.
#pragma once
#include <cstdint>

struct Dos94DisplayWorkspace;

enum : uint32_t {
  DOS94_EVENT_POOL = 10752,
  DOS94_RASTER_ROWS = 200,
  DOS94_RASTER_IDS = 128,       // object ids 0..127 (0 unused, 127 only as a second id)
  DOS94_LINE_RECORDS = 128,     // line numbers 0..127 (0 unused)
  DOS94_MARKING_RECORDS = 127,  // marking numbers 1..126
  DOS94_MARKING_LEVELS = 16,
  DOS94_MATERIALS = 39,
  DOS94_SPAN_RUNS = 6000,
  DOS94_NO_EVENT = 0xFFFF,
};

enum : uint32_t { DOS94_EVENT_CROSSING = 0, DOS94_EVENT_RUN = 1, DOS94_EVENT_CLIPPED = 2 };

// The continuation of a clipped edge over later rows.
struct Dos94ClipData {
  uint32_t mode;      // 1: x in 1/128 pixel, 3: x in pixels, 0 or 2: Bresenham stepping
  uint8_t side;       // 0: left of the view, otherwise right of it
  uint8_t direction;  // non-zero: the accumulator grows by row
  uint16_t step;
  uint16_t error;
  uint16_t rowsLeft;  // low byte used
  uint32_t x;         // 24 bits; on the left side the distance left of x = 0
};
static_assert(sizeof(Dos94ClipData) == 16, "clip data layout");

struct Dos94EdgeEvent {
  uint16_t next;
  uint16_t x;      // 9 bits
  uint16_t shade;  // see Dos94_TRACE2_enter*
  uint16_t rows;   // vertical runs: 1..256
  uint8_t id;
  uint8_t slot;
  uint8_t fraction;
  uint32_t kind;
  Dos94ClipData clip;
};

struct Dos94SweepControl {
  uint16_t eventsUsed;
  uint16_t blocksUsed;
  uint16_t blockLimit;
  uint16_t blockSize;
  uint16_t objectCostLimit;
  uint16_t lineIdLimit;
  uint16_t firstMarkingId;
  uint8_t mode1993;
  uint8_t overflow;
  uint16_t objectCostUsed;
  uint16_t drawTag;
  uint16_t nextObjectId;
  uint16_t edgeCounter;
  uint16_t nextLine;
  uint16_t markingsUsed;
};

// The faces that border one traced edge, and the edge's shade step per row
// (high byte integer, low byte fraction).
struct Dos94EdgeSlot {
  uint8_t face1;
  uint8_t face2;
  int16_t shadeStep;
};

struct Dos94RasterObject {
  int16_t box[6];  // view-space min x, y, z, max x, y, z in units of 32
  uint16_t drawTag;
  int16_t solidIndex;
  uint16_t faceCount;
  uint8_t inFront[5];  // ids this object is known to hide this frame
  uint8_t colour[256];   // per face slot
  uint8_t gouraud[256];  // per face slot: colour is a material to shade
  uint8_t modelFace[256];
  Dos94EdgeSlot edges[256];
};

struct Dos94RasterLine {
  int16_t x, y, z;  // view-space point in units of 32; z -32767/-32768: behind every object
  uint16_t drawTag;
  uint16_t owner;  // object id of the drawer
  uint8_t colour;
};

struct Dos94MarkingRecord {
  uint8_t object;    // object id
  uint8_t faceSlot;
  uint8_t levelCount;
  uint8_t levels[DOS94_MARKING_LEVELS];  // active levels, descending
  uint8_t altColour[DOS94_MARKING_LEVELS + 1];  // per level 1..16
  uint8_t altGouraud[DOS94_MARKING_LEVELS + 1];
};

// Carried from one traced edge to the next within a mesh.
struct Dos94TracerScratch {
  int16_t steps[3];  // shade steps: per row (as the slot keeps it), per column, per row of the trace
  int16_t endShade[2];
  uint16_t firstClippedSlot;
  uint8_t lineColour;
};

struct Dos94SpanRun {
  uint8_t lengthMinus1;
  uint8_t colour;  // 0: copied or shaded (never unchanged), 255: cleared
};

struct Dos94RunEntry {
  uint16_t event;
  uint16_t rowsLeft;
  uint8_t fraction;
  uint8_t spare;
};
struct Dos94ClipEntry {
  uint16_t event;
  int32_t x;
};
struct Dos94SortEntry {
  uint16_t position;
  uint16_t event;
};

// The sweep's lists, each with room for the whole pool.
struct Dos94SweepLists {
  Dos94RunEntry runs[DOS94_EVENT_POOL];
  Dos94RunEntry newRuns[DOS94_EVENT_POOL];
  Dos94ClipEntry left[DOS94_EVENT_POOL];
  Dos94ClipEntry right[DOS94_EVENT_POOL];
  Dos94ClipEntry newLeft[DOS94_EVENT_POOL];
  Dos94ClipEntry newRight[DOS94_EVENT_POOL];
  Dos94SortEntry sorted[DOS94_EVENT_POOL];
  uint16_t crossings[DOS94_EVENT_POOL];
  uint32_t runCount, newRunCount, leftCount, rightCount, newLeftCount, newRightCount, sortedCount, crossingCount;
  uint8_t overflow;
};

// The rasteriser's regions of the display workspace.
struct Dos94RasterRegions {
  Dos94EdgeEvent events[DOS94_EVENT_POOL];
  uint16_t rowHead[DOS94_RASTER_ROWS];
  uint16_t rowTail[DOS94_RASTER_ROWS];
  uint16_t rowFill[DOS94_RASTER_ROWS];
  Dos94SweepControl control;
  Dos94RasterObject objects[DOS94_RASTER_IDS - 1];
  Dos94RasterObject* objectTable[DOS94_RASTER_IDS];
  Dos94RasterLine lines[DOS94_LINE_RECORDS];
  Dos94MarkingRecord markings[DOS94_MARKING_RECORDS];
  uint8_t backgroundColour;
  Dos94TracerScratch tracer;
  uint16_t ringRead, ringWrite, ringSaved;
  uint8_t ramps[DOS94_MATERIALS][16];
  uint8_t colourOffsets[64];
  // Indexed by material 1..39 (entry 0 unused), the shape the lighting reads.
  uint8_t highlight[DOS94_MATERIALS + 1];
  uint8_t faceFlags[256];
  uint8_t faceMarking[256];
  uint16_t markingPositions[DOS94_MARKING_RECORDS];
  uint8_t nearFlag;
  uint16_t highlightWord;  // draw tag of the highlighted object
  Dos94SweepLists lists;
  Dos94SpanRun ring[DOS94_SPAN_RUNS];
  // Ours: the ring's bookkeeping that lets the span output see an overrun.
  uint16_t ringUnread;   // previous frame's runs not read yet
  uint16_t ringWritten;  // runs written this frame (saturating)
  uint8_t ringOverrun;   // this frame overwrote unread runs
  uint8_t overflowLogged;
  uint8_t droppedId;  // the owner whose events overflowed the stream (0: none)
};

// The workspace's regions, or null while no DOS display exists.
Dos94RasterRegions* Dos94Raster_Regions(void);

void Dos94Raster_Init(Dos94DisplayWorkspace* workspace);
void Dos94_XTRANS2_initxtrans(void);
void Dos94_DRAWPOL_setmarkingcolors(uint32_t set);

void Dos94_TRACE2_enterevent(uint16_t row, uint16_t key, uint16_t x, uint8_t shade);
void Dos94_TRACE2_entervertedge(uint16_t row, uint16_t rows, uint16_t x, uint16_t shade, uint16_t key);
void Dos94_TRACE2_enterclipped(uint16_t row, uint16_t key, uint16_t shade, const Dos94ClipData* clip);

Dos94EdgeEvent* Dos94Sweep_Event(uint16_t index);
uint16_t Dos94Sweep_EventKey(uint16_t index);

// The 780-byte material table handed to the capture at every Init.
void Dos94Raster_MaterialTable(uint8_t out[780]);
extern const uint8_t Dos94_builtinRamps[DOS94_MATERIALS][16];
