// The render snapshot: three slots of one record through which the game
// engines feed the modern flight renderer. Once per game tick the port opens
// a tick (the writer slot starts as a copy of the current one), the capture
// hooks fill the writer, and the commit makes it current. The writer is never
// the current or the previous slot, so a reader may keep the current slot for
// the rest of its frame. Main thread only, no locks.
#pragma once
#include <cstdint>

enum : uint32_t {
  KS_RENDER_OBJECT_CAPACITY = 180,
  KS_RENDER_POSE_CAPACITY = 28,
  KS_RENDER_STREAK_CAPACITY = 192,
  KS_RENDER_BACKDROP_CAPACITY = 64,
  KS_RENDER_SURFACE_CELLS = 64,
};

// Capture owner of a slot.
enum : uint8_t {
  KS_CAPTURE_NONE = 0,
  KS_CAPTURE_FRONTEND = 1,
  KS_CAPTURE_PRESENTED = 2,
  KS_CAPTURE_AWAITED = 3,
  KS_CAPTURE_AWAITED_REBUILDING = 4,
};

struct KsRenderCamera {
  int32_t eye_x, eye_y, eye_z;
  float rotation[9];
  int32_t viewport_x, viewport_y, viewport_width, viewport_height;
  int32_t centre_x, centre_y;
  int32_t projection_offset_y;
  int32_t projection_scale;
  uint16_t aspect;
  uint16_t screen_width, screen_height;
  uint64_t player_id;
  uint64_t target_id;
  uint16_t panel_view;
  uint16_t replay_view_mode;
  uint8_t chase_view;
  uint8_t render_path;  // 0 DOS engine, 1 software renderer, 2 Direct3D path
};

struct KsRenderAppearance {
  int32_t light_x, light_y, light_z;
  int32_t brightness_scale;
  int32_t local_lights_level;
  uint16_t ship_detail, ship_detail_polygons, starship_detail, station_detail;
  uint16_t surface_detail_limit, trench_detail_limit, target_highlight;
  uint8_t detail_preset, directional_lighting, gouraud, markings, engine_glow, debris, backdrops;
};

struct KsRenderHyperstar {
  int32_t x, y, z;
  int16_t heading;
  uint8_t star_index;
  uint8_t repeat;
  uint8_t colour_index;
  uint8_t spare[3];
};

struct KsRenderSky {
  int16_t star_density;
  uint16_t oscillator;
  uint16_t backdrop_counts[6];
  uint8_t backdrop_types[KS_RENDER_BACKDROP_CAPACITY];
  uint8_t backdrop_directions[KS_RENDER_BACKDROP_CAPACITY];
  uint8_t hyperspace_state;
  uint16_t hyperspace_elapsed;
  uint32_t streak_length;
  uint32_t dos_hyperstar_words;
  uint32_t streak_count;
  KsRenderHyperstar streaks[KS_RENDER_STREAK_CAPACITY];
};

struct KsRenderTarget {
  uint64_t id;
  int32_t x, y, z;
  int32_t extent;
  int16_t component;
  uint8_t colour;
  uint8_t present;
  uint8_t corners_only;
};

struct KsRenderSpecialWorld {
  uint8_t surface_mode;
  uint8_t mission_running;
  uint8_t surface_cells[KS_RENDER_SURFACE_CELLS][16];
  KsRenderTarget target;
};

struct KsRenderObject {
  uint64_t id;
  int32_t x, y, z;
  int32_t previous_x, previous_y, previous_z;
  uint16_t heading, pitch, roll;
  int16_t orientation[9];
  int16_t pose_index;
  uint16_t owner;
  uint16_t speed;
  uint8_t type, genus, kind;
  uint8_t creation_type, iff, group, header_byte, spare;
  uint8_t extra;
  uint16_t mission_word;
  uint8_t checkpoint_lights;
  uint8_t matrix_stale;
  uint8_t object_class;
};

struct KsRenderComponentPose {
  uint8_t component_count;
  uint8_t states[50];
  uint8_t third[50];
  uint8_t second[50];
  int16_t damage_frame;
  uint8_t damage_present;
  uint8_t craft_bytes[2];
  uint8_t system_flags;
  uint8_t hardpoint_count;
  uint8_t more_craft_bytes[2];
  uint8_t zero;
  uint16_t hardpoints[4];
};

enum : uint32_t {
  KS_HUD_WIDGETS = 75,
  KS_HUD_BLIPS = 48,
  KS_HUD_PANES = 16,
  KS_HUD_GLYPH_CAPACITY = 4096,
  KS_HUD_PAINT_CAPACITY = 256,
  KS_HUD_SPRITE_CAPACITY = 256,
};

// One gauge state, in the order the cockpit gives it.
struct KsHudWidget {
  int16_t values[6];
  uint8_t byte_value;
  uint8_t set;  // 1 once recorded
};
static_assert(sizeof(KsHudWidget) == 14, "widget is 14 bytes");

struct KsHudBlip {
  uint32_t position;  // the radar entry's first four bytes
  uint8_t colour;     // its fifth byte
  uint8_t colour_class;
};

// Where one pane's records start in the exported arrays.
struct KsHudPane {
  int32_t x, y, width, height;
  uint32_t first_glyph, glyph_count;
  uint32_t first_paint, paint_count;
  uint32_t first_sprite, sprite_count;
  uint8_t non_empty;
};

struct KsHudGlyph {
  uint64_t font;       // asset handle; the record holds a reference
  int32_t clip[4];     // x, y, width, height: the part still visible
  uint16_t x, y;       // text cursor
  uint16_t character;
  uint16_t width, height;
  uint8_t spare[2];
  uint32_t sequence;
  uint16_t text_colour, background_colour, shadow_colour;
  uint8_t kind;  // 1
  uint8_t shadow;
};
static_assert(sizeof(KsHudGlyph) == 48, "glyph is 48 bytes");

struct KsHudPaint {
  int32_t clip[4];
  uint16_t x0, y0, x1, y1;
  uint32_t sequence;
  uint16_t colour;
  uint8_t kind;  // 0
  uint8_t spare;
};
static_assert(sizeof(KsHudPaint) == 32, "paint is 32 bytes");

struct KsHudSprite {
  uint64_t source;  // panel art handle; the record holds a reference
  uint32_t record;  // panel record of that source
  uint32_t sequence;
  int32_t rect[4];  // the whole sprite
  int32_t clip[4];  // the visible part
  uint16_t marker;
  uint8_t right_aligned;
  uint8_t spare[5];
};
static_assert(sizeof(KsHudSprite) == 56, "sprite is 56 bytes");

// The exported part of a display surface's HUD capture: everything the
// classic cockpit drew on it. The three record arrays are bounded by their
// counts; in an exported copy they are grouped pane by pane.
struct KsRenderHud {
  uint64_t cockpit;  // asset handle; the record holds a reference
  uint16_t view_number;
  uint16_t panel_view;
  uint16_t screen_width, screen_height;
  int32_t viewport_x, viewport_y, viewport_width, viewport_height;
  int32_t projection_offset_y;
  uint8_t view_flags;
  uint8_t player_view;
  uint8_t pixel_format;  // 0 8-bit indexed, 1 16-bit 555, 2 16-bit 565
  uint32_t palette[256];  // 0xFF000000 | red << 16 | green << 8 | blue
  KsHudWidget widgets[KS_HUD_WIDGETS];
  uint16_t front_count, rear_count;
  KsHudBlip front[KS_HUD_BLIPS];
  KsHudBlip rear[KS_HUD_BLIPS];
  int16_t bracket_x, bracket_y;
  uint8_t front_present, rear_present;
  uint8_t bracket_colour;
  uint8_t bracket_spare;
  uint16_t crosshair_x, crosshair_y;
  uint8_t crosshair_colour, crosshair_style;
  uint8_t high_resolution_bracket;
  KsHudPane panes[KS_HUD_PANES];
  uint32_t glyph_count, paint_count, sprite_count;
  // Bounded by the counts.
  KsHudGlyph glyphs[KS_HUD_GLYPH_CAPACITY];
  KsHudPaint paints[KS_HUD_PAINT_CAPACITY];
  KsHudSprite sprites[KS_HUD_SPRITE_CAPACITY];
};

struct KsRenderSnapshot {
  // Header: everything up to and including the counts.
  uint64_t commit_serial;
  uint64_t capture_time_us;
  uint64_t presentation_serial;
  uint64_t simulation_ticks;
  uint64_t completed_movement_ticks;
  uint64_t animation_serial;
  uint64_t animation_time;
  uint16_t reference_period;
  uint8_t timing_unlocked;
  uint64_t mission_serial;
  uint64_t world_serial;
  uint64_t view_serial;
  uint64_t hud_revision;
  uint64_t completion_mission_serial;
  uint64_t completion_world_serial;
  uint64_t completion_view_serial;
  uint64_t completion_hud_revision;
  uint64_t completion_serial;
  uint8_t completion_valid;
  uint8_t completion_source;  // 1 software renderer, 2 Direct3D path
  uint64_t resource_set;      // asset handles; the slot holds one reference to each
  uint64_t cockpit;
  uint8_t edition_code;  // 93, 94 or 98 during a mission
  uint8_t classic_content;
  uint8_t capture_owner;
  uint8_t view_valid;
  uint8_t hud_valid;
  uint8_t focused;
  uint8_t paused;
  KsRenderCamera camera;
  uint64_t dos_palette_revision;
  uint32_t dos_palette[256];  // 0xFF000000 | red << 16 | green << 8 | blue
  KsRenderAppearance appearance;
  uint64_t star_field;
  KsRenderSky sky;
  KsRenderSpecialWorld world;
  uint32_t object_count;
  uint32_t pose_count;
  // Bounded by the counts: only the first entries mean anything.
  KsRenderObject objects[KS_RENDER_OBJECT_CAPACITY];
  KsRenderComponentPose poses[KS_RENDER_POSE_CAPACITY];
  KsRenderHud hud;
};

// Lifecycle: the application run loop starts and ends the store; Init also
// starts the asset registry and the capture state.
void KsRenderSnapshot_Init(void);
void KsRenderSnapshot_Shutdown(void);

// Ticks, driven by the port.
void KsRenderSnapshot_BeginTick(void);
void KsRenderSnapshot_Commit(int focused, int paused);
void KsRenderSnapshot_CancelTick(void);

KsRenderSnapshot* KsRenderSnapshot_Current(void);
KsRenderSnapshot* KsRenderSnapshot_Previous(void);
// The slot being captured while a tick is open, else null.
KsRenderSnapshot* KsRenderSnapshot_Writer(void);

// Record operations: handles change hands by taking before releasing.
void KsRenderSnapshot_Clear(KsRenderSnapshot* slot);
void KsRenderSnapshot_Copy(KsRenderSnapshot* destination, const KsRenderSnapshot* source);
// The view part of a copy, keeping the destination's completion fields.
void KsRenderSnapshot_CopyKeepingCompletion(KsRenderSnapshot* destination, const KsRenderSnapshot* source);

// Slot index of a slot of the store, -1 for any other record.
int KsRenderSnapshot_Index(const KsRenderSnapshot* slot);
int KsRenderSnapshot_TickOpen(void);
