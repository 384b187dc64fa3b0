// Fuzzes the TEXT paragraph walks: for paragraph and line numbers taken from
// the input, every line handed out must be a terminated string that lies
// inside the resource (or the shared empty text), copies must stay inside
// the caller's capacity, and counts must match what the lines give. The
// resource bytes are a buffer of exactly their size, so the sanitizer sees
// any read past them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "varnel/xfont.h"
#include "varnel/xparagrp.h"

// The fuzzed resource stands in for handle 1; the font and library calls of
// the module are not reached by these walks.
static const uint8_t* g_data;
static uint32_t g_size;
void* xmemhdl_Lock_Handle(VarnelHandle handle) { return handle == 1 ? const_cast<uint8_t*>(g_data) : nullptr; }
uint32_t xmemhdl_Get_Handle_Size(VarnelHandle handle) { return handle == 1 ? g_size : 0; }
void xmemhdl_Free_Handle(VarnelHandle) {}
int16_t xres_Get_Resource_Offset(VarnelResFile*, VarnelResType, const char*, int32_t*, int32_t*) { return 0; }
VarnelHandle xres_Load_Resource_Data(VarnelResFile*, int32_t, int32_t, uint16_t) { return 0; }
int16_t xfont_Get_String_Width_0(int16_t, const char*) { return 0; }
int16_t xfont_Get_FontID_Height(int16_t) { return 8; }
void xfont_Get_FontID_Spacing(int16_t, int16_t* x, int16_t* y) { *x = *y = 0; }
int16_t xfont_Print_Clipped_Text(const char*, int16_t, int16_t, int16_t, uint8_t) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t capacity = data[0];
  std::vector<uint8_t> resource(data + 1, data + size);  // exactly the resource's bytes
  g_data = resource.data();
  g_size = (uint32_t)resource.size();
  const uint8_t* begin = resource.data();
  const uint8_t* end = begin + resource.size();
  const int16_t paragraphs = xparagrp_Count_Paragraphs(1);
  for (int16_t p = -1; p < 6 && p <= paragraphs; ++p) {
    const int16_t lines = xparagrp_Count_Paragraph_Strings(1, p);
    FUZZ_CHECK(lines >= 0);
    for (int16_t n = -1; n <= lines + 1 && n < 64; ++n) {
      const char* line = xparagrp_Find_Paragraph_String(begin, (uint32_t)resource.size(), p, n);
      const uint8_t* at = reinterpret_cast<const uint8_t*>(line);
      if (line[0] != '\0') {
        FUZZ_CHECK(at >= begin && at < end);
        FUZZ_CHECK(std::memchr(at, 0, (size_t)(end - at)) != nullptr);
        FUZZ_CHECK(n >= 0 && n < lines);  // only existing lines have text
      }
      std::vector<char> buffer((size_t)capacity + 1, '#');
      int32_t copied = xparagrp_Get_Paragraph_String(1, buffer.data(), capacity, p, n);
      FUZZ_CHECK(buffer[capacity] == '#');
      if (capacity > 0) {
        FUZZ_CHECK(copied >= 0 && copied < capacity);
        FUZZ_CHECK(buffer[(size_t)copied] == '\0');
        FUZZ_CHECK(std::strncmp(buffer.data(), line, (size_t)copied) == 0);
      }
    }
  }
  return 0;
}
