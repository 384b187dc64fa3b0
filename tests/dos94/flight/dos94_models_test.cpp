/*
 * Builds small DOS installations in test storage, loads the flight models from them and reads
 * meshes, nodes, faces and bitmap frames back through the model functions. The fixture selects an
 * edition's templates, writes the species library and the expansion craft for that edition, and
 * turns the loader's result into a string that is empty on success. Tests flag the slots a mission
 * needs between selecting and loading. Other tests skip the archive and hand raw bytes straight to
 * the decoders, to pin down back-references, table ends and bounds.
 */
#include "dos94/flight/dos94_models.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos94/flight/dos94_assets.h"
#include "dos_storage.h"
#include "support/dos_installation.h"
#include "support/dos_shape.h"

namespace {

using vantis_test::DosStorage;

std::string Str(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The slots that own an archive entry under the selected templates, and the
// kind of each entry.
struct Owners {
  // The two vectors run in step: position i is the i-th archive entry, slots[i] its owner and
  // polygon[i] its kind. The damage tests count on this order when they work out which slot a
  // message names.
  std::vector<int> slots;
  std::vector<bool> polygon;
};
Owners EntryOwners() {
  Owners o;
  for (uint32_t s = 0; s < DOS94_MODEL_SLOTS; ++s) {
    const Dos94ModelTemplate* t = Dos94Assets_Template(s);
    // An alias borrows another slot's model and the expansion craft comes from a file of its own,
    // so neither has an entry in the species library. Counting one here would shift each later
    // entry by one place.
    if (t->alias || !t->flags || s == DOS94_EXPANSION_SLOT) continue;
    o.slots.push_back((int)s);
    o.polygon.push_back(t->flags & DOS94_MODEL_POLYGON);
  }
  return o;
}

// A payload of the given bytes in the store.
Dos94AssetRef Payload(const std::vector<uint8_t>& bytes) {
  Dos94AssetRef ref = {};
  EXPECT_EQ(Dos94Assets_Allocate(bytes.size(), &ref), 1);
  // The store gets its own copy, so a test may change its vector and make another payload without
  // disturbing the earlier one.
  std::memcpy(Dos94Assets_Data(ref), bytes.data(), bytes.size());
  return ref;
}

class ShapeCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(storage_.ok());
    Select(0);
  }
  void TearDown() override { Dos94Assets_Select(0); }
  void Select(int32_t edition) {
    Dos94Assets_Select(edition);
    // Kept in step with the selected templates, because the install helpers use it to choose the
    // folder and the payload encoding. Index 2 is the 1993 edition; any other index counts as 1994
    // here.
    edition_ = edition == 2 ? KS_EDITION_93 : KS_EDITION_94;
  }
  // The installation's species library and expansion craft.
  void Install(std::vector<uint8_t> species, std::vector<uint8_t> dorvan) {
    ASSERT_TRUE(storage_.Put(edition_, "RESOURCE/SPECIES.VRF", Str(species)));
    ASSERT_TRUE(storage_.Put(edition_, "RESOURCE/DORVAN.CFT", Str(dorvan)));
  }
  void InstallWhole() {
    // The owners are read from the templates now selected, so Select must come before this call,
    // or the library would be laid out for the wrong edition.
    const Owners o = EntryOwners();
    vantis_test::FileTree tree;
    vantis_test::AddDosFlightFiles(&tree, o.slots, o.polygon, edition_ == KS_EDITION_93);
    ASSERT_TRUE(storage_.Install(edition_, tree));
  }
  std::string Load(int surface = 0, int course = 0) {
    // The loader returns nonzero on success. Turning that into an empty string lets one comparison
    // check both the result and the exact message.
    char message[1024] = "";
    if (Dos94_fediskio_loadspecies(surface, course, message, sizeof message)) return "";
    return message;
  }
  // A message's start: the edition's year and its installation folder.
  std::string At(KsEditionId edition) const {
    return std::string(edition == KS_EDITION_93 ? "Kestra 1993 " : "Kestra 1994 ") + storage_.Folder(edition) + "/";
  }
  DosStorage storage_;
  KsEditionId edition_ = KS_EDITION_94;
};

TEST_F(ShapeCatalogue, AWholeLibraryLoadsTheMissionsModels) {
  for (int32_t edition : {0, 2}) {
    Select(edition);
    InstallWhole();
    // The two flagged slots cover both sources: 118 is read from the expansion file and 16 from an
    // entry of the species library. Slot 1 stays unflagged, to show that a craft nobody asked for
    // is left undecoded.
    Dos94Assets_Model(118)->flags |= DOS94_MODEL_REQUIRED;
    Dos94Assets_Model(16)->flags |= DOS94_MODEL_REQUIRED;
    ASSERT_EQ(Load(), "") << edition;
    // Always-needed bitmap models are there; craft only when the mission asks.
    EXPECT_NE(Dos94Assets_Model(64)->decoded, nullptr);
    EXPECT_EQ(Dos94Assets_Model(1)->decoded, nullptr);
    EXPECT_NE(Dos94Assets_Model(16)->decoded, nullptr);
    EXPECT_STREQ(Dos94Assets_Model(16)->name, "M016");
    EXPECT_STREQ(reinterpret_cast<const char*>(Dos94Assets_Model(16)->type), edition == 2 ? "CRFT" : "CPLX");
    // Aliases share their source: 66 and 67 share 64, 119 shares 16.
    for (uint32_t alias : {66u, 67u}) EXPECT_EQ(Dos94Assets_Model(alias)->decoded, Dos94Assets_Model(64)->decoded);
    EXPECT_EQ(Dos94Assets_Model(119)->decoded, Dos94Assets_Model(16)->decoded);
    // The expansion craft from its own file.
    EXPECT_STREQ(Dos94Assets_Model(118)->name, "DORVAN");
    uint16_t count = 0;
    // The component's table has two levels: the first with distance 4096 and the cube's 8 vertices
    // and 6 faces, the second with the closing distance and a mesh of type 0xFF.
    const Dos94LodRecord* lods = Dos94Models_ComponentLods(118, 0, &count);
    ASSERT_NE(lods, nullptr);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(lods[0].distance, 4096);
    EXPECT_EQ(lods[1].distance, DOS94_LOD_LAST);
    EXPECT_EQ(lods[0].shape.vertexCount, 8);
    EXPECT_EQ(lods[0].shape.faceCount, 6);
    EXPECT_EQ(lods[0].shape.normals != 0, edition == 0) << "vertex normals only in the 1994 encoding";
    EXPECT_EQ(lods[1].shape.type, 0xFF);
    // Past the last set: the 1993 encoding gives its last set, the 1994 one nothing.
    lods = Dos94Models_ComponentLods(16, 2, &count);
    EXPECT_EQ(lods != nullptr, edition == 2);
    if (lods) {
      EXPECT_EQ(lods[0].shape.vertexCount, 8);
      EXPECT_EQ(lods[0].shape.bounds[3], 20);
    }
    // The resident meshes.
    for (uint32_t slot = 18; slot <= 25; ++slot) {
      ASSERT_NE(Dos94Models_ProjectileLods(slot, &count), nullptr) << slot;
      EXPECT_EQ(count, 3) << slot;
    }
    // Slot 17 lies just below the resident range of 18 to 25, so it must give nothing.
    EXPECT_EQ(Dos94Models_ProjectileLods(17, &count), nullptr);
    EXPECT_EQ(Dos94Models_ProjectileLods(18, &count)[0].shape.vertexCount, 10);
    EXPECT_EQ(Dos94Models_ProjectileLods(18, &count)[0].shape.edgeOrSegments, 5);
    Dos94Shape star = {};
    ASSERT_EQ(Dos94Models_Hyperstar(&star), 1);
    int16_t v[3];
    ASSERT_EQ(Dos94Models_Vertex(&star, 1, v), 1);
    EXPECT_EQ(v[1], 0x0E00);
    Dos94Assets_Reset();
  }
}

TEST_F(ShapeCatalogue, ComponentsNodesFacesAndBitmapsRead) {
  InstallWhole();
  Dos94Assets_Model(1)->flags |= DOS94_MODEL_REQUIRED;
  ASSERT_EQ(Load(), "");
  Dos94ComponentNode node = {};
  // The model has three nodes, 0 to 2. Reading index 3 must return 0 rather than run on into the
  // data that follows.
  ASSERT_EQ(Dos94Models_ComponentNode(1, 0, &node), 1);
  EXPECT_EQ(node.normal[2], 32767);
  EXPECT_EQ(node.front, 16);
  EXPECT_EQ(node.back, 32);
  ASSERT_EQ(Dos94Models_ComponentNode(1, 2, &node), 1);
  EXPECT_EQ(node.back, 1);
  EXPECT_EQ(Dos94Models_ComponentNode(1, 3, &node), 0);

  uint16_t count = 0;
  const Dos94LodRecord* lods = Dos94Models_ComponentLods(1, 0, &count);
  ASSERT_NE(lods, nullptr);
  Dos94ShapeFace face = {};
  // Face 3 has four corners in a list of 12 bytes, with the first corner's index in byte 1. The
  // cube's faces are 0 to 5 and its vertices 0 to 7, so face 6 and vertex 8 are the first indices
  // refused.
  ASSERT_EQ(Dos94Models_Face(&lods[0].shape, 3, &face), 1);
  EXPECT_EQ(face.normal[0], 32767);
  EXPECT_EQ(face.vertexCount, 4);
  EXPECT_EQ(face.colour, 3);
  EXPECT_EQ(face.list.size, 12u);
  EXPECT_EQ(Dos94Assets_Data(face.list)[1], 1) << "the face's first corner";
  EXPECT_EQ(Dos94Models_Face(&lods[0].shape, 6, &face), 0);
  int16_t v[3];
  ASSERT_EQ(Dos94Models_Vertex(&lods[0].shape, 6, v), 1);
  EXPECT_EQ(v[0], 40);
  EXPECT_EQ(v[2], 40);
  EXPECT_EQ(Dos94Models_Vertex(&lods[0].shape, 8, v), 0);

  Dos94AssetRef frame = {};
  // The small bitmap set holds two frames, of 9 and 7 bytes. The sizes differ so that a frame
  // returned for the wrong index would show.
  ASSERT_EQ(Dos94Models_Bitmap(64, 0, &frame), 1);
  EXPECT_EQ(frame.size, 9u);
  ASSERT_EQ(Dos94Models_Bitmap(64, 1, &frame), 1);
  EXPECT_EQ(frame.size, 7u);
  EXPECT_EQ(Dos94Models_Bitmap(64, 2, &frame), 0);
  // After a release every read fails.
  const Dos94Shape kept = lods[0].shape;
  Dos94Assets_ReleaseModels();
  EXPECT_EQ(Dos94Models_ComponentLods(1, 0, &count), nullptr);
  EXPECT_EQ(Dos94Models_Bitmap(64, 0, &frame), 0);
  EXPECT_EQ(Dos94Models_Vertex(&kept, 0, v), 0) << "a shape taken before the release";
}

TEST_F(ShapeCatalogue, BackReferencesReadEarlierWords) {
  // A 0xFF mesh takes its words as they stand; other meshes follow 0x7Fkk
  // back 3k bytes.
  std::vector<uint8_t> bytes(24, 0);
  // Each vertex takes six bytes, so vertex 0 starts at 4 and vertex 1 at 10. Words are stored low
  // byte first: 0x34, 0x12 at position 4 is 0x1234.
  bytes[0] = 0x41, bytes[2] = 2;  // line mesh, two vertices at 4..15
  bytes[4] = 0x34, bytes[5] = 0x12;
  bytes[10] = 0x04, bytes[11] = 0x7F;  // vertex 1 x: back 12 bytes, to position 0? no: 10 - 12 < 0
  Dos94AssetRef ref = Payload(bytes);
  Dos94Shape shape = {};
  // Decoding accepts the mesh even with a bad back-reference, since references are followed when a
  // vertex is read. Callers therefore have to check the result of each vertex read as well.
  ASSERT_EQ(Dos94Models_DecodeMesh(ref, 0, DOS94_ENCODING_FLAT, &shape), 1);
  int16_t v[3];
  EXPECT_EQ(Dos94Models_Vertex(&shape, 1, v), 0) << "reaches before the payload";
  // With k = 2 the word at 10 points to 10 - 6 = 4, where vertex 0's x holds 0x1234.
  bytes[10] = 0x02;  // back 6 bytes: vertex 0's x
  ref = Payload(bytes);
  ASSERT_EQ(Dos94Models_DecodeMesh(ref, 0, DOS94_ENCODING_FLAT, &shape), 1);
  ASSERT_EQ(Dos94Models_Vertex(&shape, 1, v), 1);
  EXPECT_EQ(v[0], 0x1234);
  // With k = 0 the word at 10 points to 10 - 0 = 10, its own place, so the reader has to refuse it
  // instead of following it again.
  bytes[10] = 0x00;  // a reference to itself would never end
  ref = Payload(bytes);
  ASSERT_EQ(Dos94Models_DecodeMesh(ref, 0, DOS94_ENCODING_FLAT, &shape), 1);
  EXPECT_EQ(Dos94Models_Vertex(&shape, 1, v), 0);

  // The positions of the edge case: 0x7F03 at 9 reads position 0; at 8 fails.
  for (uint64_t at : {8u, 9u}) {
    std::vector<uint8_t> raw(40, 0);
    raw[0] = 0x55, raw[1] = 0x66;
    raw[at] = 0x03, raw[at + 1] = 0x7F;
    Dos94AssetRef r = Payload(raw);
    // The shape is filled in by hand so that its vertex list can start at any byte, even an odd
    // one. From 9, k = 3 goes back nine bytes to 0 and reads 0x55, 0x66 as 0x6655; from 8 it would
    // reach -1. The type must not be 0xFF, or the word would be taken as it stands.
    Dos94Shape s = {};
    s.payload = r;
    s.type = 0x41;
    s.vertices = static_cast<uint16_t>(at);
    s.vertexCount = 1;
    const int read = Dos94Models_Vertex(&s, 0, v);
    EXPECT_EQ(read, at == 9 ? 1 : 0) << at;
    if (read) {
      EXPECT_EQ(v[0], 0x6655);
    }
  }
}

TEST_F(ShapeCatalogue, MeshesAndLodTablesAreValidatedWhole) {
  using vantis_test::DosLodTable;
  using vantis_test::DosMeshBytes;
  const std::vector<uint8_t> cube = DosMeshBytes(vantis_test::DosCubeMesh(10));
  Dos94Shape shape = {};
  Dos94AssetRef ref = Payload(cube);
  EXPECT_EQ(Dos94Models_DecodeMesh(ref, 0, DOS94_ENCODING_1994, &shape), 1);
  EXPECT_EQ(Dos94Models_DecodeMesh(ref, 0, DOS94_ENCODING_FLAT, &shape), 0) << "a polygon mesh in flat data";
  // The end is the position just past the mesh, here the whole payload. It is checked after the
  // refused flat decode, so that call must not have left a different end behind.
  EXPECT_EQ(shape.end, cube.size());
  // Shortens the mesh by 1, 8, 15 and more bytes, so that the missing part falls in different
  // places. Each cut must be found while decoding, not later when a face or vertex is read.
  for (size_t cut = 1; cut < cube.size(); cut += 7) {
    Dos94AssetRef r = Payload(std::vector<uint8_t>(cube.begin(), cube.end() - (long)cut));
    EXPECT_EQ(Dos94Models_DecodeMesh(r, 0, DOS94_ENCODING_1994, &shape), 0) << cut;
  }
  std::vector<uint8_t> odd = cube;
  // The first byte is the mesh's type; everything else in the cube stays valid, so the type alone
  // causes the refusal.
  odd[0] = 0x20;
  EXPECT_EQ(Dos94Models_DecodeMesh(Payload(odd), 0, DOS94_ENCODING_1994, &shape), 0) << "unknown mesh type";

  Dos94LodRecord* records = nullptr;
  uint16_t count = 0;
  const std::vector<uint8_t> table = DosLodTable({{100, cube}, {vantis_test::DOS_LOD_LAST, cube}});
  ASSERT_EQ(Dos94Models_DecodeLods(Payload(table), 0, DOS94_ENCODING_1994, &records, &count), 1);
  EXPECT_EQ(count, 2);
  // Positions count bytes from the start of the payload: the first entry takes bytes 0 to 5, so
  // the second stands at 6.
  EXPECT_EQ(records[1].position, 6);
  // Same layout as the table before, but the second distance is 200 instead of the closing value.
  // The decoder finds the table's end by that value and has no count to fall back on.
  const std::vector<uint8_t> open = DosLodTable({{100, cube}, {200, cube}});
  EXPECT_EQ(Dos94Models_DecodeLods(Payload(open), 0, DOS94_ENCODING_1994, &records, &count), 0)
      << "no last entry before the payload's end";
}

TEST_F(ShapeCatalogue, BitmapFramesEndAtTheNextHigherOffset) {
  Dos94ModelSlot* slot = Dos94Assets_Model(64);
  // The frames' data lie in a different order from their numbers, so the offset of frame n + 1
  // can't serve as the end of frame n. Each frame is filled with its own number plus one, which
  // lets the first byte prove that the right data came back.
  slot->entry = Payload(vantis_test::DosBitmapSet({std::vector<uint8_t>(5, 1), std::vector<uint8_t>(8, 2),
                                                   std::vector<uint8_t>(6, 3)},
                                                  {2, 0, 1}));
  // Decoding works from the slot's entry and type, so setting both by hand is enough and no
  // archive has to be opened. The five bytes include the terminating zero.
  std::memcpy(slot->type, "BMAP", 5);
  ASSERT_EQ(Dos94Models_Decode(64), 1);
  const size_t sizes[3] = {5, 8, 6};
  for (uint32_t f = 0; f < 3; ++f) {
    Dos94AssetRef frame = {};
    ASSERT_EQ(Dos94Models_Bitmap(64, f, &frame), 1) << f;
    EXPECT_EQ(frame.size, sizes[f]) << f;
    EXPECT_EQ(Dos94Assets_Data(frame)[0], f + 1) << f;
  }
}

// Every message of the loader, each from a damaged installation.
TEST_F(ShapeCatalogue, EachDamageGivesItsMessage) {
  const Owners o = EntryOwners();
  const auto whole = [&] { return vantis_test::SpeciesLibrary(o.slots, o.polygon, false); };
  const std::vector<uint8_t> dorvan = vantis_test::DorvanFile(vantis_test::DosSmallPolygonModel(false));
  struct Owned {
    std::string what;
    std::vector<uint8_t> species, dorvan;
    // Zero means that no further slot is flagged, for damage that the loader meets without being
    // asked for a craft.
    uint32_t required;  // a further slot the mission needs
    std::string message;
  };
  // Directory faults are reported against model 0 with an empty name, as no entry has been matched
  // to a slot yet.
  const std::string directory = At(KS_EDITION_94) + "RESOURCE/SPECIES.VRF, model 0 (): invalid archive directory";
  std::vector<Owned> all;
  {
    std::vector<uint8_t> s = whole();
    // The directory's size field starts at byte 12. The next case keeps this changed size but cuts
    // the file to 15 bytes, so the header itself is incomplete.
    s[12] = 17;
    all.push_back({"directory size", s, dorvan, 0, directory});
    all.push_back({"short header", std::vector<uint8_t>(s.begin(), s.begin() + 15), dorvan, 0, directory});
    s = whole();
    s[0] = 'X';
    all.push_back({"type", s, dorvan, 0, directory});
    // Only the first three entries: the fourth owner finds no header.
    all.push_back({"missing entry",
                   vantis_test::SpeciesLibrary({o.slots[0], o.slots[1], o.slots[2]},
                                               {o.polygon[0], o.polygon[1], o.polygon[2]}, false),
                   dorvan, 0,
                   At(KS_EDITION_94) + "RESOURCE/SPECIES.VRF, model " + std::to_string(o.slots[3]) +
                       " (): missing archive entry"});
  }
  {
    // The last entry's size runs past the file.
    std::vector<uint8_t> s = whole();
    // One byte less is enough: the last entry then claims more than the file holds. No slot is
    // flagged for this case, so the bounds of entries are checked whether or not the mission needs
    // them.
    s.pop_back();
    all.push_back({"payload past the end", s, dorvan, 0,
                   At(KS_EDITION_94) + "RESOURCE/SPECIES.VRF, model " + std::to_string(o.slots.back()) +
                       " (): invalid archive entry"});
    // An entry missing from the middle shifts the later ones: the first slot
    // whose kind then differs fails.
    std::vector<int> slots = o.slots;
    std::vector<bool> kinds = o.polygon;
    slots.erase(slots.begin() + 1);
    kinds.erase(kinds.begin() + 1);
    // Entries are matched to slots by their order, and a shifted entry of the same kind goes
    // unnoticed. The search starts at 1 because entry 0 has not moved. If the kinds began polygon,
    // polygon, polygon, bitmap, removing the second would leave polygon, polygon, bitmap, and
    // position 2 would be the first to differ.
    size_t first = 1;
    while (first < kinds.size() && kinds[first] == o.polygon[first]) ++first;
    all.push_back({"entry missing in the middle", vantis_test::SpeciesLibrary(slots, kinds, false), dorvan, 0,
                   At(KS_EDITION_94) + "RESOURCE/SPECIES.VRF, model " + std::to_string(o.slots[first]) +
                       " (): invalid archive entry"});
  }
  {
    // A needed polygon model with no LOD sets, and one whose entry is shorter
    // than its two leading bytes or has nothing after them.
    auto with = [&](int slot, std::vector<uint8_t> payload) {
      // Rebuilds the whole library with one slot's payload replaced. The other entries stay valid
      // and in order, so the message can come only from the chosen slot.
      std::vector<vantis_test::SpeciesEntry> e;
      for (size_t i = 0; i < o.slots.size(); ++i) {
        char name[9];
        std::snprintf(name, sizeof name, "M%03d", o.slots[i]);
        std::vector<uint8_t> p = o.polygon[i] ? vantis_test::SpeciesPolygonPayload(vantis_test::DosSmallPolygonModel(false))
                                              : vantis_test::DosSmallBitmapSet();
        if (o.slots[i] == slot) p = payload;
        e.push_back({o.polygon[i] ? "CPLX" : "BMAP", name, p});
      }
      return vantis_test::SpeciesArchive(e);
    };
    // These messages carry the entry's name, unlike the ones above: the directory has been read
    // and only the model's own data is at fault.
    all.push_back({"no LOD sets", with(13, {1, 2, 0, 0, 0, 0}), dorvan, 13,
                   At(KS_EDITION_94) + "RESOURCE/SPECIES.VRF, model 13 (M013): invalid component, LOD or bitmap data"});
    all.push_back({"entry shorter than its prefix", with(13, {1}), dorvan, 13,
                   At(KS_EDITION_94) + "RESOURCE/SPECIES.VRF, model 13 (M013): cannot read model entry"});
    all.push_back({"nothing after the prefix", with(13, {1, 2}), dorvan, 13,
                   At(KS_EDITION_94) + "RESOURCE/SPECIES.VRF, model 13 (M013): cannot allocate/read bounded model payload"});
    // Slot 64 needs no flag, because this bitmap model is loaded for a mission without being asked
    // for.
    all.push_back({"a bitmap set cut short", with(64, {9, 0, 2, 0}), dorvan, 0,
                   At(KS_EDITION_94) + "RESOURCE/SPECIES.VRF, model 64 (M064): invalid component, LOD or bitmap data"});
  }
  // The expansion file starts with a two-byte size, low byte first. One byte can't hold it; 9, 0
  // promises nine bytes where two follow; 0, 0 promises none. The name is still empty in the first
  // two messages and is set by the time the payload is read.
  all.push_back({"expansion size prefix", whole(), {7}, 118,
                 At(KS_EDITION_94) + "RESOURCE/DORVAN.CFT, model 118 (): invalid size prefix"});
  all.push_back({"expansion truncated", whole(), {9, 0, 1, 2}, 118,
                 At(KS_EDITION_94) + "RESOURCE/DORVAN.CFT, model 118 (): truncated model"});
  all.push_back({"expansion empty", whole(), {0, 0, 1, 2}, 118,
                 At(KS_EDITION_94) + "RESOURCE/DORVAN.CFT, model 118 (DORVAN): cannot allocate/read bounded model payload"});
  all.push_back({"expansion broken", whole(), vantis_test::DorvanFile({1, 0, 0, 0}), 118,
                 At(KS_EDITION_94) + "RESOURCE/DORVAN.CFT, model 118 (DORVAN): invalid component, LOD or bitmap data"});

  for (const Owned& c : all) {
    Dos94Assets_Select(0);
    Install(c.species, c.dorvan);
    if (c.required) Dos94Assets_Model(c.required)->flags |= DOS94_MODEL_REQUIRED;
    EXPECT_EQ(Load(), c.message) << c.what;
    EXPECT_EQ(Dos94Assets_BufferCount(), 0) << c.what << ": everything is released";
    EXPECT_EQ(Dos94Models_CatalogOpen(), 0) << c.what;
  }

  // Files that are not there.
  Dos94Assets_Select(0);
  Install(whole(), dorvan);
  ASSERT_TRUE(storage_.Remove(KS_EDITION_94, "RESOURCE/DORVAN.CFT"));
  Dos94Assets_Model(118)->flags |= DOS94_MODEL_REQUIRED;
  EXPECT_EQ(Load(), At(KS_EDITION_94) + "RESOURCE/DORVAN.CFT, model 118 (): cannot open required file");
  ASSERT_TRUE(storage_.Remove(KS_EDITION_94, "RESOURCE/SPECIES.VRF"));
  // Both files are now gone and slot 118 is still flagged, yet the message names the species
  // library, so that archive is opened before the expansion craft.
  EXPECT_EQ(Load(), At(KS_EDITION_94) + "RESOURCE/SPECIES.VRF, model 0 (): cannot open species archive or its documented fallback");
  Select(2);
  // Nothing has been installed in the 1993 folder. Its message differs because only the 1994
  // edition has a fallback for the archive.
  EXPECT_EQ(Load(), At(KS_EDITION_93) + "RESOURCE/SPECIES.VRF, model 0 (): cannot open required 1993 species archive");
}

TEST_F(ShapeCatalogue, EnsuringAModelOnDemand) {
  char message[1024] = "";
  // Nothing has been loaded yet, so there is no open catalogue to fetch from and the call has to
  // fail with a message.
  EXPECT_EQ(Dos94Models_Ensure(13, message, sizeof message), 0);
  EXPECT_EQ(message, At(KS_EDITION_94) + "RESOURCE/SPECIES.VRF, model 13 (): model catalogue is not open");
  InstallWhole();
  ASSERT_EQ(Load(), "");
  const uint16_t buffers = Dos94Assets_BufferCount();
  EXPECT_EQ(Dos94Models_Ensure(64, message, sizeof message), 1) << "already decoded";
  // An unchanged count shows that a decoded model is not read a second time.
  EXPECT_EQ(Dos94Assets_BufferCount(), buffers);
  // Flagged only after the load, so the model is fetched now, from the catalogue that a successful
  // load leaves open.
  Dos94Assets_Model(13)->flags |= DOS94_MODEL_REQUIRED;
  ASSERT_EQ(Dos94Models_Ensure(13, message, sizeof message), 1) << message;
  EXPECT_NE(Dos94Assets_Model(13)->decoded, nullptr);

  EXPECT_EQ(Dos94Models_Ensure(109, message, sizeof message), 0);
  EXPECT_EQ(message,
            At(KS_EDITION_94) + "RESOURCE/SPECIES.VRF, model 109 (M109): model is not selected for this mission");
  EXPECT_EQ(Dos94Assets_BufferCount(), 0) << "a failure releases everything";

  // The failure above released everything, so a fresh load must come before the next request. With
  // the course argument set, slot 109 may be fetched without the test flagging it.
  ASSERT_EQ(Load(0, 1), "");
  ASSERT_EQ(Dos94Models_Ensure(109, message, sizeof message), 1) << "a course mission needs it";
  EXPECT_EQ(Dos94Models_Ensure(120, message, sizeof message), 0);
  EXPECT_EQ(message, At(KS_EDITION_94) + "RESOURCE/SPECIES.VRF, model 120 (): invalid model alias");

  // An alias chain that never ends.
  ASSERT_EQ(Load(), "");
  // Links all slots into a ring. In an alias slot the flags field holds the number of the source
  // slot, so 0 leads to 1, 1 to 2, and the last back to 0. Following aliases must stop after a
  // bounded number of steps.
  for (uint32_t s = 0; s < DOS94_MODEL_SLOTS; ++s) {
    Dos94Assets_Model(s)->alias = 1;
    Dos94Assets_Model(s)->flags = static_cast<uint8_t>((s + 1) % DOS94_MODEL_SLOTS);
    Dos94Assets_Model(s)->entry = {};
  }
  EXPECT_EQ(Dos94Models_Ensure(0, message, sizeof message), 0);
  // Only the reason is compared, because the slot named in the message depends on where the walk
  // gives up.
  EXPECT_NE(std::string(message).find("): invalid model alias"), std::string::npos) << message;
}

}  // namespace
