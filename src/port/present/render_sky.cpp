/*
 * Fills the sky part of a render snapshot: star field, backdrops and hyperspace streaks.
 * KsRenderSky_Capture writes the per-view values and sets the streak count to 0, so the two
 * Hyperstar calls have to come after it for the same view; they append through AddStreak. Edition
 * code 98 and the other codes take separate paths for stars and streaks. The view holds a counted
 * reference to its star field, which TakeStarField exchanges.
 */
#include "port/present/render_sky.h"

#include <cstring>

#include "port/present/capture_source.h"
#include "port/present/render_assets.h"
#include "port/present/render_capture.h"
#include "port/present/render_snapshot.h"

// The view's star field changes hands: take the new reference first.
static void TakeStarField(KsRenderSnapshot* view, uint64_t handle) {
  // The order matters when both handles are the same: releasing first could drop the last
  // reference to a field still wanted.
  uint64_t old = view->star_field;
  KsRenderAssets_Retain(handle);
  view->star_field = handle;
  KsRenderAssets_Release(old);
}

int KsRenderSky_Capture(KsRenderSnapshot* view) {
  KsRenderSky& sky = view->sky;
  const KsCaptureSource* source = KsCaptureSource_Get();
  KsCaptureDisplay display;
  KsCaptureSource_Display(&display);
  KsCaptureFlightState state;
  KsCaptureSource_FlightState(&state);
  sky.star_density = display.star_density;
  uint32_t total = 0;
  for (int i = 0; i < 6; ++i) {
    // The total stays within the capacity, so the subtraction cannot go below zero.
    if (display.backdrop_counts[i] > KS_RENDER_BACKDROP_CAPACITY - total) {
      KsRenderAssets_Fail("sky", "backdrop count exceeds snapshot capacity");
      return 0;
    }
    total += display.backdrop_counts[i];
    sky.backdrop_counts[i] = display.backdrop_counts[i];
  }
  // Cleared first so that entries past the total, or arrays without a source, do not keep older
  // values.
  std::memset(sky.backdrop_types, 0, sizeof sky.backdrop_types);
  std::memset(sky.backdrop_directions, 0, sizeof sky.backdrop_directions);
  if (display.backdrop_types) std::memcpy(sky.backdrop_types, display.backdrop_types, total);
  if (display.backdrop_directions) std::memcpy(sky.backdrop_directions, display.backdrop_directions, total);
  sky.streak_count = 0;
  sky.hyperspace_elapsed = state.hyperspace_elapsed;
  sky.streak_length = state.streak_length;
  if (view->edition_code == 98) {
    TakeStarField(view, KsRenderAssets_Find(KS_ASSET_STAR_FIELD, "windows-stars"));
    return 1;
  }
  uint8_t table[KS_SKY_DOS_STAR_BYTES] = {};
  // The pairs are split: first bytes fill entries 0 to 255 and second bytes 256 to 511, so pair 3
  // lands in 3 and 259. Without pairs the table stays zero.
  if (display.random_pairs)
    for (int i = 0; i < 256; ++i) {
      table[i] = display.random_pairs[2 * i];
      table[256 + i] = display.random_pairs[2 * i + 1];
    }
  uint64_t stars =
      KsRenderAssets_RegisterBytes(KS_ASSET_STAR_FIELD, 0, "sky/dos-stars", view->edition_code, table, sizeof table);
  TakeStarField(view, stars);
  sky.oscillator = display.oscillator;
  uint16_t low = 0, high = 0;
  // A failure here comes after the star field has changed hands, so the view keeps that reference.
  if (!source->dos_hyperstar_words || !source->dos_hyperstar_words(&low, &high)) return 0;
  sky.dos_hyperstar_words = (uint32_t)high << 16 | low;
  return 1;
}

// Repeating the top bits at the bottom maps full scale to 255: 31 gives 248 | 7 and 63 gives 252 |
// 3.
static uint32_t Widen(uint32_t v, int bits) { return bits == 5 ? (v << 3 | v >> 2) : (v << 2 | v >> 4); }

void KsRenderSky_Stars(const uint8_t* directions, const uint16_t* colours) {
  if (!directions || !colours) return;
  static uint8_t image[KS_SKY_STAR_IMAGE_BYTES];
  KsCaptureDisplay display;
  KsCaptureSource_Display(&display);
  // All direction bytes come first, then four colour bytes for each star.
  std::memcpy(image, directions, KS_SKY_STARS);
  for (uint32_t i = 0; i < KS_SKY_STARS; ++i) {
    uint32_t c = colours[i], r, g, b;
    if (display.bytes_per_pixel == 2) {
      if (display.format_555) r = Widen(c >> 10 & 31, 5), g = Widen(c >> 5 & 31, 5), b = Widen(c & 31, 5);
      else r = Widen(c >> 11 & 31, 5), g = Widen(c >> 5 & 63, 6), b = Widen(c & 31, 5);
    } else {
      // An index into the software palette of 6-bit triples.
      const uint8_t* p = display.software_palette ? display.software_palette + 3 * (c & 0xFF) : nullptr;
      // Shifting 6-bit values by two makes 63 into 252. Without a palette the star is opaque
      // black.
      r = p ? (uint32_t)p[0] << 2 : 0, g = p ? (uint32_t)p[1] << 2 : 0, b = p ? (uint32_t)p[2] << 2 : 0;
    }
    uint32_t argb = 0xFF000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
    std::memcpy(image + KS_SKY_STARS + 4 * i, &argb, 4);
  }
  uint64_t handle = KsRenderAssets_RegisterBytes(KS_ASSET_STAR_FIELD, 0, "sky/windows-stars", 98, image, sizeof image);
  if (KsRenderSnapshot* view = KsRenderCapture_Pending()) TakeStarField(view, handle);
}

static void AddStreak(KsRenderSnapshot* view, uint32_t star_index, int32_t x, int32_t y, int32_t z, int16_t heading,
                      uint8_t colour, const char* context) {
  KsRenderSky& sky = view->sky;
  // An overrun marks the whole view invalid besides leaving the streak out.
  if (star_index >= KS_SKY_STAR_INDICES || sky.streak_count >= KS_RENDER_STREAK_CAPACITY) {
    KsRenderAssets_Fail(context, "instance count exceeds snapshot capacity");
    view->view_valid = 0;
    return;
  }
  uint8_t repeat = 0;
  // Counts the streaks already stored for this star, so the third one for star 7 gets 2.
  for (uint32_t i = 0; i < sky.streak_count; ++i) repeat += sky.streaks[i].star_index == star_index;
  KsRenderHyperstar& streak = sky.streaks[sky.streak_count++];
  std::memset(&streak, 0, sizeof streak);
  streak.x = x, streak.y = y, streak.z = z;
  streak.heading = heading;
  streak.star_index = (uint8_t)star_index;
  streak.repeat = repeat;
  streak.colour_index = colour;
}

void KsRenderSky_Hyperstar(uint32_t star_index, int32_t x, int32_t y, int32_t z, int16_t heading) {
  KsRenderSnapshot* view = KsRenderCapture_Pending();
  if (!view || view->edition_code != 98) return;
  AddStreak(view, star_index, x, y, z, heading, 0, "hyperspace");
}

void KsRenderSky_DosHyperstar(uint32_t star_index, int32_t x, int32_t y, int32_t z) {
  KsRenderSnapshot* view = KsRenderCapture_Pending();
  if (!view || view->edition_code == 98) return;
  // The engine's world coordinates are 32-bit and its sums wrap; so does
  // this one, without overflowing.
  auto world = [](int32_t offset, int32_t eye) { return (int32_t)((uint32_t)offset + (uint32_t)eye); };
  // The eye position has to be in the view already, as the offsets are relative to it. Colours
  // cycle through 252 to 255, so star 6 gets 254.
  AddStreak(view, star_index, world(x, view->camera.eye_x), world(y, view->camera.eye_y),
            world(z, view->camera.eye_z), 0, (uint8_t)(252 + star_index % 4), "DOS hyperspace");
}
