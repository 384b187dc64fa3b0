// Fuzzes the DOS shape catalogue: the input is read both as a whole species
// archive (and as the expansion craft's file) by the loader, and as one
// archive payload decoded by the model decoder; every model that decodes is
// then read whole through the readers (LOD sets, meshes, vertices with their
// back-references, faces, component nodes and bitmap frames), each of which
// must stay inside its payload. The first byte: bit 0 the 1993 edition,
// bit 1 a battle-station surface mission, bit 2 a course mission, bit 3 every
// model required; bits 4 and 5 the payload's type (CPLX, CRFT, BMAP, BTMP).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dos94/flight/dos94_assets.h"
#include "dos94/flight/dos94_models.h"
#include "dos_fuzz_links.h"
#include "fuzz/fuzz_check.h"

namespace {

bool Inside(Dos94AssetRef inner, Dos94AssetRef outer) {
  return inner.buffer == outer.buffer && inner.offset >= outer.offset &&
         inner.offset + inner.size <= outer.offset + outer.size;
}

void ReadShape(const Dos94Shape& shape) {
  for (uint32_t v = 0; v <= shape.vertexCount; ++v) {
    int16_t xyz[3];
    Dos94Models_Vertex(&shape, v, xyz);
  }
  for (uint32_t f = 0; f <= shape.faceCount; ++f) {
    Dos94ShapeFace face;
    if (!Dos94Models_Face(&shape, f, &face)) continue;
    FUZZ_CHECK(f < shape.faceCount);
    FUZZ_CHECK(Inside(face.list, shape.payload));
    const uint8_t* list = Dos94Assets_Data(face.list);
    FUZZ_CHECK(list != nullptr);
    FUZZ_CHECK(face.list.size == 2u * face.vertexCount + 4);
  }
}

void ReadModel(uint32_t slot) {
  const Dos94ModelSlot* m = Dos94Assets_Model(slot);
  if (!m->decoded) return;
  for (uint32_t c = 0; c <= m->decoded->lodSets + 1u; ++c) {
    uint16_t count = 0;
    const Dos94LodRecord* lods = Dos94Models_ComponentLods(slot, c, &count);
    for (uint32_t i = 0; lods && i < count; ++i) ReadShape(lods[i].shape);
  }
  for (uint32_t n = 0; n <= m->decoded->nodes; ++n) {
    Dos94ComponentNode node;
    Dos94Models_ComponentNode(slot, n, &node);
  }
  for (uint32_t f = 0; f <= m->decoded->bitmaps; ++f) {
    Dos94AssetRef frame;
    // A frame may be shorter than its 5-byte header when another frame starts
    // inside it; its readers check the extent they are given.
    if (Dos94Models_Bitmap(slot, f, &frame)) FUZZ_CHECK(Inside(frame, m->entry));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const uint8_t* body = data + 1;
  const size_t length = size - 1;
  Dos94Assets_Select(flags & 1 ? 2 : 0);
  DosFuzz_ClearFiles();
  DosFuzz_SetFile("Kestra Data/RESOURCE/SPECIES.VRF", body, length);
  DosFuzz_SetFile("Kestra Data/RESOURCE/DORVAN.CFT", body, length);
  if (flags & 8)
    for (uint32_t s = 0; s < DOS94_MODEL_SLOTS; ++s) Dos94Assets_Model(s)->flags |= DOS94_MODEL_REQUIRED;
  char message[1024];
  if (Dos94_fediskio_loadspecies(flags & 2, flags & 4, message, sizeof message)) {
    for (uint32_t s = 0; s < DOS94_MODEL_SLOTS; ++s) ReadModel(s);
    for (uint32_t s = 18; s <= 25; ++s) {
      uint16_t count = 0;
      const Dos94LodRecord* lods = Dos94Models_ProjectileLods(s, &count);
      FUZZ_CHECK(lods != nullptr);
      for (uint32_t i = 0; i < count; ++i) ReadShape(lods[i].shape);
    }
  } else {
    FUZZ_CHECK(std::strncmp(message, "Kestra 199", 10) == 0);
    FUZZ_CHECK(Dos94Assets_BufferCount() == 0);
  }

  // The input as one payload of slot 1.
  Dos94Assets_ReleaseModels();
  if (length == 0) return 0;
  static const char* const kTypes[4] = {"CPLX", "CRFT", "BMAP", "BTMP"};
  Dos94ModelSlot* slot = Dos94Assets_Model(1);
  if (!Dos94Assets_Allocate(length, &slot->entry)) return 0;
  std::memcpy(Dos94Assets_Data(slot->entry), body, length);
  std::memcpy(slot->type, kTypes[(flags >> 4) & 3], 5);
  if (Dos94Models_Decode(1)) ReadModel(1);
  // And each offset as a mesh of every encoding.
  for (uint32_t encoding = 0; encoding < 3; ++encoding)
    for (uint64_t at = 0; at < length && at < 64; ++at) {
      Dos94Shape shape;
      if (Dos94Models_DecodeMesh(slot->entry, at, encoding, &shape)) ReadShape(shape);
    }
  Dos94Assets_ReleaseModels();
  return 0;
}
