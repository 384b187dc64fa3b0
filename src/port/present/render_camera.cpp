/*
 * Turns the game's view state into the records the modern renderer draws from.
 * KsRenderCamera_Build recomputes the view rotation in doubles and stores a copy of the game's own
 * 16-bit matrix beside it; KsRenderCamera_CopyRows uses the precise rows only while that copy
 * still equals the live matrix. KsRenderCamera_Capture fills a camera through CopyRows, and
 * KsRenderCamera_Appearance gathers light and detail settings separately. Build has to run after
 * the game has stored its matrix, or the copy will not match and the precise rows go unused.
 */
#include "port/present/render_camera.h"

#include <cmath>
#include <cstring>

#include "port/edition/flight_types.h"
#include "port/present/capture_source.h"
#include "port/present/render_objects.h"
#include "port/present/render_snapshot.h"

// game_matrix is the key that tells whether rows still describe the current view. built separates
// a real build from the zeroed start state, whose matrix could otherwise match a view matrix of
// zeros.
struct KsRenderCameraRotation {
  double rows[3][3];
  int16_t game_matrix[9];
  uint8_t built;
};

static KsRenderCameraRotation g_camera;

static double Radians(uint16_t angle) { return (double)angle * (2.0 * M_PI / 65536.0); }

static void GameMatrix(int16_t out[9]) {
  KsCaptureDisplay display;
  KsCaptureSource_Display(&display);
  std::memcpy(out, display.view_matrix, sizeof display.view_matrix);
}

// Replaces each row v by R v, R the right-handed rotation by `angle` about
// the unit `axis`.
static void RotateRows(double rows[3][3], const double axis_in[3], uint16_t angle) {
  // Copied first, so that the axis may be one of the rows being rotated.
  double axis[3] = {axis_in[0], axis_in[1], axis_in[2]};
  double c = std::cos(Radians(angle)), s = std::sin(Radians(angle)), t = 1.0 - c;
  double x = axis[0], y = axis[1], z = axis[2];
  double m[3][3] = {{c + x * x * t, x * y * t - z * s, x * z * t + y * s},
                    {y * x * t + z * s, c + y * y * t, y * z * t - x * s},
                    {z * x * t - y * s, z * y * t + x * s, c + z * z * t}};
  for (int r = 0; r < 3; ++r) {
    // The old row is kept because each new component needs all three old ones.
    double v[3] = {rows[r][0], rows[r][1], rows[r][2]};
    for (int i = 0; i < 3; ++i) rows[r][i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  }
}

void KsRenderCamera_Build(uint16_t roll, uint16_t heading, uint16_t pitch, uint16_t turn1, uint16_t turn2,
                          uint16_t turn3) {
  // The casts wrap negative angles into the 16-bit circle. With all angles 0, a is 49,152 units
  // (270 degrees) and b is 0, giving rows (1,0,0), (0,-1,0), (0,0,-1); the sign change further
  // down makes that the identity.
  double a = Radians((uint16_t)(-(int)heading - 16384)), b = Radians((uint16_t)(-(int)pitch));
  double (&rows)[3][3] = g_camera.rows;
  rows[0][0] = std::cos(b), rows[0][1] = std::sin(b), rows[0][2] = 0.0;
  rows[1][0] = -std::sin(a) * std::sin(b), rows[1][1] = std::sin(a) * std::cos(b), rows[1][2] = -std::cos(a);
  rows[2][0] = -std::cos(a) * std::sin(b), rows[2][1] = std::cos(a) * std::cos(b), rows[2][2] = std::sin(a);
  // Each turn goes about an axis left by the turns before it, so the order of these steps matters.
  if (turn1) {
    double axis[3] = {rows[1][0], rows[1][1], rows[1][2]};
    RotateRows(rows, axis, turn1);
  }
  if (roll) {
    double axis[3] = {rows[2][0], rows[2][1], rows[2][2]};
    RotateRows(rows, axis, roll);
  }
  for (int r = 1; r < 3; ++r)
    for (double& v : rows[r]) v = -v;
  // turn3 goes about row 1 as it stands before turn2, which would move it, so it is saved here.
  double row1[3] = {rows[1][0], rows[1][1], rows[1][2]};
  if (turn2) {
    double axis[3] = {rows[0][0], rows[0][1], rows[0][2]};
    RotateRows(rows, axis, turn2);
  }
  if (turn3) RotateRows(rows, row1, turn3);
  g_camera.built = 1;
  GameMatrix(g_camera.game_matrix);
}

void KsRenderCamera_Reset(void) { std::memset(&g_camera, 0, sizeof g_camera); }

void KsRenderCamera_CopyRows(float out[9]) {
  int16_t matrix[9];
  GameMatrix(matrix);
  if (g_camera.built && std::memcmp(matrix, g_camera.game_matrix, sizeof matrix) == 0) {
    for (int i = 0; i < 9; ++i) out[i] = (float)g_camera.rows[i / 3][i % 3];
    return;
  }
  // Here 32,768 stands for one: 16,384 gives 0.5 and -32,768 gives -1.0.
  for (int i = 0; i < 9; ++i) out[i] = (float)matrix[i] * (1.0f / 32768.0f);
}

int KsRenderCamera_Capture(KsRenderCamera* camera) {
  std::memset(camera, 0, sizeof *camera);
  KsCaptureFlightState state;
  KsCaptureSource_FlightState(&state);
  KsCaptureDisplay display;
  KsCaptureSource_Display(&display);
  bool dos = KsFlightTypes_Dos() != 0;
  camera->eye_x = state.eye[0];
  camera->eye_y = state.eye[1];
  camera->eye_z = state.eye[2];
  camera->viewport_x = display.viewport_x;
  camera->viewport_y = display.viewport_y;
  camera->viewport_width = display.viewport_width;
  camera->viewport_height = display.viewport_height;
  camera->centre_x = display.centre_x;
  camera->centre_y = display.centre_y;
  camera->projection_offset_y = display.projection_offset_y;
  camera->projection_scale = dos ? 256 : display.projection_scale;
  camera->aspect = dos ? 0xE8BA : display.aspect;
  camera->screen_width = display.screen_width;
  camera->screen_height = display.screen_height;
  // 0xFFFF means no object; the id then stays 0 from the memset.
  if (state.player_slot != 0xFFFF) camera->player_id = KsRenderObjects_Id(state.player_slot);
  if (state.camera_target != 0xFFFF) camera->target_id = KsRenderObjects_Id(state.camera_target);
  camera->panel_view = state.panel_view;
  camera->replay_view_mode = state.replay_view_mode;
  camera->chase_view = state.chase ? 1 : 0;
  camera->render_path = dos ? 0 : display.hardware_3d ? 2 : 1;
  KsRenderCamera_CopyRows(camera->rotation);
  // The record is filled either way; an empty viewport or a zero screen size only makes the result
  // 0.
  return camera->viewport_width > 0 && camera->viewport_height > 0 && camera->screen_width != 0 &&
         camera->screen_height != 0;
}

void KsRenderCamera_Appearance(KsRenderAppearance* out) {
  std::memset(out, 0, sizeof *out);
  const KsCaptureSource* source = KsCaptureSource_Get();
  KsCaptureDisplay display;
  KsCaptureSource_Display(&display);
  KsCaptureLook look = {};
  // The look hook is optional. Without it the zeroed look leaves its settings at 0, while the
  // brightness still comes from the display.
  if (source->look) source->look(&look);
  out->light_x = look.light[0];
  out->light_y = look.light[1];
  out->light_z = look.light[2];
  out->brightness_scale = display.brightness_q8;
  out->local_lights_level = look.local_lights_level;
  out->ship_detail = look.ship_detail;
  out->ship_detail_polygons = look.ship_detail_polygons;
  out->starship_detail = look.starship_detail;
  out->station_detail = look.station_detail;
  out->surface_detail_limit = look.surface_detail_limit;
  out->trench_detail_limit = look.trench_detail_limit;
  out->target_highlight = look.target_highlight;
  out->detail_preset = look.detail_preset;
  out->directional_lighting = (KsFlightTypes_Dos() ? look.light_to_object_space : look.directional_lighting) ? 1 : 0;
  out->gouraud = (look.gouraud_mask & 0x40) ? 1 : 0;
  out->markings = look.markings ? 1 : 0;
  out->engine_glow = look.engine_glow ? 1 : 0;
  out->debris = look.debris ? 1 : 0;
  out->backdrops = look.backdrops ? 1 : 0;
}
