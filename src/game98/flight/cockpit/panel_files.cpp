/*
 * Turns panel file bytes into checked records, resource data and window masks, using nothing but
 * its arguments. PanelFiles_ParseViews reads the fixed-size table of views, element layouts and
 * sprite set, and PanelFiles_ReadResources takes resources one after another from the caller's
 * reader. PanelFiles_ConvertMask and PanelFiles_OpenMask both write the same row format, a start
 * byte followed by runs that cover the window's width. Bad input ends in 0 or -1; the mask
 * functions give no reason text.
 */
#include "game98/flight/cockpit/panel_files.h"

#include <cstring>

namespace {

// Joins the bytes low one first, so neither the alignment of the data nor the host's byte order
// matters; FF FF reads as -1.
int16_t ReadI16(const uint8_t* at) { return (int16_t)(at[0] | at[1] << 8); }
int32_t ReadI32(const uint8_t* at) {
  return (int32_t)((uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24);
}

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// Returns 0 so a parser can return it directly; functions that report failure as -1 subtract one
// from it.
int Fail(const char** reason, const char* text) {
  if (reason) *reason = text;
  return 0;
}

// Buffer form of a run length: n; 0, n - 255; 0, 0, n - 511.
int EncodeRun(uint32_t length, uint8_t out[3]) {
  // The zero bytes announce the longer forms: 200 is written as 200, 300 as 0, 45 and 600 as 0, 0,
  // 89.
  if (length <= 255) {
    out[0] = (uint8_t)length;
    return 1;
  }
  if (length <= 510) {
    out[0] = 0, out[1] = (uint8_t)(length - 255);
    return 2;
  }
  out[0] = 0, out[1] = 0, out[2] = (uint8_t)(length - 511);
  return 3;
}

// File form of a run length at mask[*at]; 0 when the mask ends first.
uint32_t DecodeFileRun(const uint8_t* mask, size_t size, size_t* at, int wide) {
  // The file's offsets differ from the buffer's by one, so runs must be decoded and encoded again,
  // not copied: 300 is 0, 44 here but 0, 45 in the buffer. No valid run is zero, which leaves 0
  // free to mean a mask that ended early.
  if (*at >= size) return 0;
  const uint8_t first = mask[(*at)++];
  if (first) return first;
  if (*at >= size) return 0;
  const uint8_t second = mask[(*at)++];
  // Narrow pictures have no third form, so 0, 0 is a run of 256 there, while on a wide picture it
  // announces another byte.
  if (!wide) return 256u + second;
  if (second == 255) return 511;
  if (second) return 256u + second;
  if (*at >= size) return 0;
  return 512u + mask[(*at)++];
}

}  // namespace

int PanelFiles_SafeName(const char* name, size_t capacity) {
  // The terminator must be found within the field before the string searches below, which would
  // otherwise run past its end.
  if (!name || !std::memchr(name, 0, capacity) || name[0] == 0) return 0;
  if (std::strpbrk(name, "/\\:")) return 0;
  return std::strstr(name, "..") == nullptr;
}

int PanelFiles_ParseViews(const uint8_t* bytes, size_t size, PanelViewFile* out, const char** reason) {
  if (!bytes || !out || size < PANEL_INT_BYTES) return Fail(reason, "it is shorter than 1,061 bytes");
  // Filled locally and copied out at the very end, so a failed parse leaves the caller's record
  // unchanged.
  PanelViewFile file = {};
  for (uint32_t j = 0; j < PANEL_VIEWS; ++j) {
    const uint8_t* at = bytes + j * PANEL_VIEW_RECORD_BYTES;
    KsCockpitViewDef& v = file.views[j];
    v.kind = at[0];
    std::memcpy(v.name, at + 1, PANEL_NAME_BYTES);
    // The 3D window is kept inside the largest picture: the viewport and
    // the mask buffer are sized for it.
    v.left = (int16_t)Clamp(ReadI16(at + 10), 0, PANEL_MAX_WIDTH);
    v.top = (int16_t)Clamp(ReadI16(at + 12), 0, PANEL_MAX_HEIGHT);
    // Depends on `left` being clamped already: the width is cut to what remains to its right, and
    // the height likewise below `top`.
    v.width = (int16_t)Clamp(ReadI16(at + 14), 0, PANEL_MAX_WIDTH - v.left);
    v.height = (int16_t)Clamp(ReadI16(at + 16), 0, PANEL_MAX_HEIGHT - v.top);
    std::memcpy(v.label, at + 18, PANEL_LABEL_BYTES);
    v.label[PANEL_LABEL_BYTES - 1] = 0;  // the label is only shown
  }
  // A second pass, because a view may refer to one that stands later in the table.
  for (uint32_t j = 0; j < PANEL_VIEWS; ++j) {
    const uint8_t kind = file.views[j].kind;
    if (kind == 0) continue;
    if (kind < 128) {
      if (!PanelFiles_SafeName(file.views[j].name, PANEL_NAME_BYTES))
        return Fail(reason, "a view's panel name is not a file name");
      continue;
    }
    // A view that shows another names one of the 20 views, and that view
    // has a panel of its own.
    const uint32_t shown = kind & 63u;
    if (shown >= PANEL_VIEWS || file.views[shown].kind == 0 || file.views[shown].kind >= 128)
      return Fail(reason, "a view shows a view that has no panel");
  }
  for (uint32_t e = 0; e < PANEL_ELEMENTS; ++e) {
    const uint8_t* at = bytes + PANEL_VIEWS * PANEL_VIEW_RECORD_BYTES + e * PANEL_LAYOUT_BYTES;
    file.layouts[e] = {ReadI16(at), ReadI16(at + 2), at[4], at[5]};
  }
  const uint8_t* set = bytes + PANEL_VIEWS * PANEL_VIEW_RECORD_BYTES + PANEL_ELEMENTS * PANEL_LAYOUT_BYTES;
  std::memcpy(file.set.name, set, PANEL_NAME_BYTES);
  file.set.countA = set[9];
  file.set.countB = set[10];
  if (!PanelFiles_SafeName(file.set.name, PANEL_NAME_BYTES))
    return Fail(reason, "the sprite set's name is not a file name");
  *out = file;
  return 1;
}

// Packs the resources end to end in `buffer` and returns the bytes used, or -1. The pointers in
// `out` lead into that buffer and last no longer than it does.
int64_t PanelFiles_ReadResources(const PanelFileReader& reader, uint8_t* buffer, size_t space, int count,
                                 const uint8_t** out, uint32_t* sizes, const char** reason) {
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    uint8_t header[PANEL_VRF_HEADER_BYTES];
    if (!reader.read || !reader.read(reader.context, header, sizeof header))
      return Fail(reason, "it ends inside a resource header") - 1;
    const int32_t length = ReadI32(header + 12);
    const bool palette = std::memcmp(header, "PLTT", 4) == 0;
    // The sign is tested before the cast, and `used` never exceeds `space`, so the subtraction
    // cannot wrap.
    if (length < 0 || !buffer || (uint64_t)length > space - used)
      return Fail(reason, "a resource length is negative or larger than its buffer") - 1;
    if (palette && length < 2) return Fail(reason, "its palette is empty") - 1;
    uint8_t* data = buffer + used;
    if (length && !reader.read(reader.context, data, (size_t)length))
      return Fail(reason, "it ends inside a resource") - 1;
    // Brings palette components from 8 bits down to 6, so 255 becomes 63.
    if (palette)
      for (int32_t k = 0; k < length; ++k) data[k] >>= 2;
    // A palette is handed out without its first two bytes, though `used` still counts them.
    if (out) out[i] = palette ? data + 2 : data;
    if (sizes) sizes[i] = palette ? (uint32_t)length - 2 : (uint32_t)length;
    used += (size_t)length;
  }
  return (int64_t)used;
}

int32_t PanelFiles_ConvertMask(const uint8_t* mask, size_t size, uint8_t* out, size_t capacity, int width, int rows,
                               int mirror, int wide_picture) {
  if (!mask || !out || width < 0 || width > (int)PANEL_MAX_WIDTH || rows < 0) return -1;
  size_t in = 0, written = 0;
  for (int row = 0; row < rows; ++row) {
    if (in >= size || written >= capacity) return -1;
    const uint8_t start = mask[in++];
    // The row's runs in the buffer's form: at most one a pixel.
    uint8_t encoded[3 * PANEL_MAX_WIDTH];
    // The encoded size of each run, needed to find where runs begin when a mirrored row is written
    // backwards.
    uint8_t lengths[PANEL_MAX_WIDTH];
    int runs = 0;
    size_t bytes = 0;
    int covered = 0;
    while (covered < width) {
      uint32_t run = DecodeFileRun(mask, size, &in, wide_picture);
      if (run == 0) return -1;
      // A run that passes the window's edge ends there: the renderer reads
      // exactly the window's width from every row.
      if (run > (uint32_t)(width - covered)) run = (uint32_t)(width - covered);
      covered += (int)run;
      lengths[runs] = (uint8_t)EncodeRun(run, encoded + bytes);
      bytes += lengths[runs++];
    }
    if (capacity - written < 1 + bytes) return -1;
    // Runs alternate between two states told apart by the sign of the start byte. Reversing an
    // even number of runs puts the opposite state first, so 1 becomes 255, the byte for -1; with
    // an odd number it stays.
    out[written++] = mirror && runs % 2 == 0 ? (uint8_t)(0u - start) : start;
    if (!mirror) {
      std::memcpy(out + written, encoded, bytes);
      written += bytes;
      continue;
    }
    // Reverses the order of the runs but not the bytes within one: runs 10 and 300, stored as 10,
    // 0, 45, become 0, 45, 10.
    size_t end = bytes;
    for (int r = runs - 1; r >= 0; --r) {
      end -= lengths[r];
      std::memcpy(out + written, encoded + end, lengths[r]);
      written += lengths[r];
    }
  }
  // The count is of mask bytes read, so the caller can find what follows the mask;
  // PanelFiles_OpenMask returns bytes written instead.
  return (int32_t)in;
}

int32_t PanelFiles_OpenMask(uint8_t* out, size_t capacity, int width, int rows) {
  if (!out || width < 0 || width > (int)PANEL_MAX_WIDTH || rows < 0) return -1;
  size_t written = 0;
  for (int row = 0; row < rows; ++row) {
    uint8_t run[3];
    const int n = EncodeRun((uint32_t)width, run);
    if (capacity - written < (size_t)(1 + n)) return -1;
    // Each row is a single run over the full width with start byte 1, so nothing of the window is
    // covered.
    out[written++] = 1;
    std::memcpy(out + written, run, (size_t)n);
    written += (size_t)n;
  }
  return (int32_t)written;
}
