#include "dos94/flight/dos94_spans.h"

#include <cstring>

#include "dos94/flight/dos94_display.h"
#include "dos94/flight/dos94_raster.h"
#include "game98/render/render_scene.h"

namespace {

uint16_t Next(uint16_t index) { return index + 1u >= DOS94_SPAN_RUNS ? 0 : static_cast<uint16_t>(index + 1); }

uint8_t* FramePixel(uint16_t row, uint16_t x) {
  const int64_t at = int64_t{row} * 320 + g_flightVpBaseOffset + x;
  return at >= 0 && at < DOS94_FRAME_BYTES ? Dos94_display->frame + at : nullptr;
}

// Writes n pixels of a flat colour, or of the background buffer (colour 0).
void Fill(uint16_t row, uint16_t x, uint32_t n, uint8_t colour) {
  uint8_t* out = FramePixel(row, x);
  if (!out || (out - Dos94_display->frame) + n > DOS94_FRAME_BYTES) return;
  if (colour) {
    std::memset(out, colour, n);
    return;
  }
  const Dos94DisplayWorkspace* w = Dos94_display;
  const uint32_t at = uint32_t{row} * w->evenWidth + x;
  if (at + n <= DOS94_BACKGROUND_BYTES) std::memcpy(out, w->background + at, n);
}

// The previous frame's run under the next pixels, or null when none can be
// trusted (all read, or the ring overran this frame).
Dos94SpanRun* PreviousRun(Dos94RasterRegions* r) {
  if (r->ringOverrun || r->ringUnread == 0) return nullptr;
  return &r->ring[r->ringRead];
}

// Walks the previous runs under `length` pixels from x. A flat colour k (not
// 0) is written only where the previous run's colour differs; colour 0 and
// `force` write every pixel.
void Consume(Dos94RasterRegions* r, uint16_t row, uint16_t x, uint32_t length, uint8_t k, bool write, bool force) {
  uint32_t remaining = length;
  while (remaining) {
    Dos94SpanRun* run = PreviousRun(r);
    uint32_t n = remaining;
    bool same = false;
    if (run) {
      const uint32_t run_length = uint32_t{run->lengthMinus1} + 1;
      n = run_length < remaining ? run_length : remaining;
      same = !force && k != 0 && run->colour == k;
      if (remaining >= run_length) {
        r->ringRead = Next(r->ringRead);
        --r->ringUnread;
      } else {
        run->lengthMinus1 = static_cast<uint8_t>(run->lengthMinus1 - remaining);
      }
    }
    if (write && !same) Fill(row, x, n, k);
    remaining -= n;
    x = static_cast<uint16_t>(x + n);
  }
}

// The ring holds the previous frame's unread runs and this frame's; when one
// more run would overwrite an unread one, those runs can no longer be
// trusted. The rest of the frame is then written without comparing, the
// display is marked for redraw, and the frame's end clears the ring so that
// the next frame compares against nothing stale.
void Append(Dos94RasterRegions* r, uint8_t length_minus_1, uint8_t colour) {
  if (!r->ringOverrun && uint32_t{r->ringUnread} + r->ringWritten + 1 > DOS94_SPAN_RUNS) {
    r->ringOverrun = 1;
    r->ringUnread = 0;
    Dos94_display->redraw = 1;
  }
  r->ring[r->ringWrite] = {length_minus_1, colour};
  r->ringWrite = Next(r->ringWrite);
  if (r->ringWritten < DOS94_SPAN_RUNS) ++r->ringWritten;
}

void CachedSpan(Dos94RasterRegions* r, uint16_t row, uint16_t x, uint32_t length, uint8_t colour) {
  Consume(r, row, x, length, colour, true, false);
  Append(r, static_cast<uint8_t>(length - 1), colour);
}

}  // namespace

void Dos94_xtrans2_clearruntable(void) {
  Dos94RasterRegions* r = Dos94Raster_Regions();
  if (!r) return;
  const uint32_t width = g_flightVpWidth;
  uint32_t n = 0;
  for (uint32_t row = 0; row < g_flightVpHeight && row < DOS94_RASTER_ROWS; ++row) {
    if (width <= 256) {
      r->ring[n++] = {static_cast<uint8_t>(width - 1), 255};
    } else {
      r->ring[n++] = {255, 255};
      r->ring[n++] = {static_cast<uint8_t>((width - 1) & 0xFF), 255};
    }
  }
  r->ringWrite = static_cast<uint16_t>(n);
  r->ringRead = 0;
  r->ringSaved = 0;
  r->ringUnread = static_cast<uint16_t>(n);
  r->ringWritten = 0;
  r->ringOverrun = 0;
}

void Dos94_XTRANS2_beginoutput(void) {
  Dos94RasterRegions* r = Dos94Raster_Regions();
  if (!r) return;
  r->ringSaved = r->ringWrite;
  r->ringWritten = 0;
  r->ringOverrun = 0;
}

void Dos94_XTRANS2_endoutput(void) {
  Dos94RasterRegions* r = Dos94Raster_Regions();
  if (!r) return;
  if (r->ringOverrun) {
    Dos94_xtrans2_clearruntable();
    return;
  }
  r->ringRead = r->ringSaved;
  r->ringUnread = r->ringWritten;
  r->ringWritten = 0;
}

void Dos94_XTRANS2_outputCachedSpan(uint16_t row, uint16_t x0, uint16_t x1, uint8_t colour) {
  Dos94RasterRegions* r = Dos94Raster_Regions();
  if (!r || row >= g_flightVpHeight || x1 > g_flightVpWidth || x0 >= x1) return;
  const uint32_t length = x1 - x0;
  if (length > 255) {
    CachedSpan(r, row, x0, length - 255, colour);
    CachedSpan(r, row, static_cast<uint16_t>(x1 - 255), 255, colour);
  } else {
    CachedSpan(r, row, x0, length, colour);
  }
}

void Dos94_XTRANS2_outputGouraudSpan(uint16_t row, uint16_t x0, uint16_t x1, uint8_t material, uint16_t left_x,
                                     uint8_t left_shade, uint16_t right_x, uint8_t right_shade) {
  Dos94RasterRegions* r = Dos94Raster_Regions();
  if (!r || row >= g_flightVpHeight || x1 > g_flightVpWidth || material < 1 || material > DOS94_MATERIALS ||
      x0 >= x1)
    return;
  const uint8_t* ramp = r->ramps[material - 1];
  const int32_t L = 63 - (left_shade & 63), R = 63 - (right_shade & 63);
  uint8_t* out = FramePixel(row, x0);
  const uint32_t length = x1 - x0;
  if (out && (out - Dos94_display->frame) + length <= DOS94_FRAME_BYTES) {
    if (L == R) {
      const int32_t i = L / 4;
      const uint32_t t = i == 15 ? 0 : static_cast<uint32_t>(L & 3) * 64;
      uint32_t acc = (row & 1) ? 128 : 0;
      for (uint32_t p = 0; p < length; ++p) {
        acc += t;
        out[p] = ramp[i + (acc >> 8)];
        acc &= 0xFF;
      }
    } else {
      const int32_t difference = (R - L) * 512;
      const uint32_t magnitude = static_cast<uint32_t>(difference < 0 ? -difference : difference);
      const uint16_t span = static_cast<uint16_t>(right_x - left_x);
      int32_t slope = span == 0 ? difference : static_cast<int32_t>(static_cast<uint16_t>(magnitude / span));
      if (span != 0 && difference < 0) slope = -slope;
      int32_t value = L * 512 + (int32_t{x0} - left_x) * slope;
      uint32_t acc = (row & 1) ? 1024 : 0;
      for (uint32_t p = 0; p < length; ++p) {
        acc = (acc + static_cast<uint32_t>(value)) & 0xFFFF;
        const uint32_t index = acc >> 11;
        out[p] = ramp[index > 15 ? 15 : index];
        acc &= 0x7FF;
        value += slope;
      }
    }
  }
  Consume(r, row, x0, length, 0, false, true);
  if (length <= 256) {
    Append(r, static_cast<uint8_t>(length - 1), 0);
  } else {
    Append(r, static_cast<uint8_t>((length - 1) & 0xFF), 0);
    Append(r, 255, 0);
  }
}
