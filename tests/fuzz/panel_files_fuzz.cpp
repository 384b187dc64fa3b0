// Fuzzes the cockpit's panel file readers: the view definition file, the
// resources at the start of a panel file read from the input, and the view
// mask conversion. The first byte picks the resource count (low two bits),
// the mirror and wide-picture switches (bits 2 and 3) and the buffer's size
// (the rest, in 64-byte steps); the next two bytes the mask window's width
// and rows (as fractions of 640 and 480); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "game98/flight/cockpit/panel_files.h"

namespace {

struct Cursor {
  const uint8_t* data;
  size_t size, at;
};

int ReadFromInput(void* context, void* destination, size_t bytes) {
  Cursor* c = static_cast<Cursor*>(context);
  if (bytes > c->size - c->at) return 0;
  std::memcpy(destination, c->data + c->at, bytes);
  c->at += bytes;
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int count = data[0] & 3;
  const int mirror = (data[0] >> 2) & 1;
  const int wide = (data[0] >> 3) & 1;
  const size_t space = (size_t)(data[0] >> 4) * 64;
  const int width = data[1] * (int)PANEL_MAX_WIDTH / 255;
  const int rows = data[2] * (int)PANEL_MAX_HEIGHT / 255 / 8;
  const uint8_t* file = data + 3;
  const size_t file_size = size - 3;

  PanelViewFile views;
  const char* reason = nullptr;
  if (PanelFiles_ParseViews(file, file_size, &views, &reason)) {
    for (const KsCockpitViewDef& v : views.views) {
      FUZZ_CHECK(v.left >= 0 && v.top >= 0 && v.width >= 0 && v.height >= 0);
      FUZZ_CHECK(v.left + v.width <= (int)PANEL_MAX_WIDTH && v.top + v.height <= (int)PANEL_MAX_HEIGHT);
      FUZZ_CHECK(v.label[PANEL_LABEL_BYTES - 1] == 0);
      if (v.kind >= 1 && v.kind < 128) FUZZ_CHECK(PanelFiles_SafeName(v.name, PANEL_NAME_BYTES));
      if (v.kind >= 128) FUZZ_CHECK((v.kind & 63) < (int)PANEL_VIEWS);
    }
    FUZZ_CHECK(PanelFiles_SafeName(views.set.name, PANEL_NAME_BYTES));
  } else {
    FUZZ_CHECK(reason && reason[0]);
  }

  // The buffer is exactly `space` bytes, so the sanitizer sees any write past it.
  std::vector<uint8_t> buffer(space);
  Cursor cursor = {file, file_size, 0};
  const PanelFileReader reader = {ReadFromInput, &cursor};
  const uint8_t* out[3] = {};
  uint32_t sizes[3] = {};
  reason = nullptr;
  const int64_t used = PanelFiles_ReadResources(reader, buffer.data(), buffer.size(), count, out, sizes, &reason);
  if (used >= 0) {
    FUZZ_CHECK((size_t)used <= space);
    for (int i = 0; i < count; ++i)
      FUZZ_CHECK(out[i] >= buffer.data() && out[i] + sizes[i] <= buffer.data() + (size_t)used);
  } else {
    FUZZ_CHECK(used == -1 && reason && reason[0]);
  }

  std::vector<uint8_t> mask(4 * PANEL_MAX_WIDTH + (size_t)rows * 8);
  const int32_t consumed = PanelFiles_ConvertMask(file, file_size, mask.data(), mask.size(), width, rows, mirror, wide);
  FUZZ_CHECK(consumed >= -1 && consumed <= (int32_t)file_size);
  const int32_t open = PanelFiles_OpenMask(mask.data(), mask.size(), width, rows);
  FUZZ_CHECK(open >= -1 && open <= (int32_t)mask.size());
  return 0;
}
