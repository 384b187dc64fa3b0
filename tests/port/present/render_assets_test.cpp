/*
 * Exercises the registry that holds the art, font, data and animation sources a mission's pictures
 * are built from. Registration turns a kind, a name and bytes into a numeric handle, and a source
 * stays readable while it is live or something still holds a reference to it. Capture then bundles
 * the registered sources and the per-type bindings into a resource set, itself a counted entry,
 * and leaves its handle in a snapshot slot. The registry must be initialised and a mission open
 * before anything can be registered or found, so the fixture does both before each test and shuts
 * the registry down afterwards.
 */
#include "port/present/render_assets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "port/config/profile.h"
#include "port/present/capture_fixture.h"
#include "port/present/capture_source.h"
#include "port/present/render_snapshot.h"
#include "support/flight_types_stand_in.h"
#include "support/ostrel_fixture.h"
#include "support/temp_dir.h"

using vantis_test::MessageBoxRecorder;

namespace {

// An open 1998 mission over a fresh registry; fatal requests are recorded.
class RenderAssets : public ::testing::Test {
 protected:
  // As a member it is constructed before SetUp and destroyed after TearDown, so it is there for
  // each registry call in between.
  vantis_test::QuietFlightTypesBound flight_types_;  // no flight engines: the object types answer as empty
  // The mission is opened last because registration outside a mission returns 0. Its arguments
  // become the registry_edition and classic values of the sources registered later.
  void SetUp() override {
    vantis_test::ResetOstrelState();
    KsRenderAssets_Init();
    KsRenderAssets_BeginMission(98, 0);
  }
  void TearDown() override {
    KsRenderAssets_Shutdown();
    vantis_test::ResetOstrelState();
  }
  // The vector dies when this returns, yet tests read the data afterwards, so the registry has to
  // keep its own copy. The edition passed is 98 even in tests that open a 94 mission.
  static uint64_t Bytes(KsRenderAssetKind kind, uint16_t id, const char* name, std::vector<uint8_t> bytes) {
    return KsRenderAssets_RegisterBytes(kind, id, name, 98, bytes.data(), bytes.size());
  }
  // Gives the text of the first recorded box, or an empty string if none was raised. A test
  // expecting a later failure's text must therefore have had no earlier one.
  std::string FatalText() const { return boxes_.boxes().empty() ? "" : boxes_.boxes()[0].text; }
  MessageBoxRecorder boxes_;
};

// Shared by the tests in this process, so each test that counts sets it to 0 first.
int g_freed = 0;
// The release callback handed over with owned data. It uses std::free, so the data passed with it
// must come from std::malloc.
void CountingFree(void* data) {
  ++g_freed;
  std::free(data);
}

// A name is normalised before it is compared: "Flight\CRAFT01.OPT" is stored as
// "flight/craft01.opt". The second registration thus matches in name and bytes, gets the same
// handle back and leaves the count at 1.
TEST_F(RenderAssets, SameBytesShareAHandleAndAChangedByteTakesTheIdentityOver) {
  uint64_t a = Bytes(KS_ASSET_OPT_MODEL, 0, "Flight\\CRAFT01.OPT", {1, 2, 3});
  ASSERT_NE(a, 0u);
  EXPECT_STREQ(KsRenderAssets_Source(a)->name, "flight/craft01.opt");
  EXPECT_EQ(Bytes(KS_ASSET_OPT_MODEL, 0, "flight/craft01.opt", {1, 2, 3}), a);
  EXPECT_EQ(KsRenderAssets_Count(), 1);

  // A changed byte: a new handle; the old entry lives on while a slot holds it.
  KsRenderAssets_Retain(a);
  // The last byte goes from 3 to 4 under the same name, so the new handle takes over the identity
  // and the old entry loses its live mark. Only the reference taken above keeps its data readable.
  uint64_t b = Bytes(KS_ASSET_OPT_MODEL, 0, "flight/craft01.opt", {1, 2, 4});
  ASSERT_GT(b, a);
  ASSERT_NE(KsRenderAssets_Source(a), nullptr);
  EXPECT_EQ(KsRenderAssets_Source(a)->live, 0);
  EXPECT_EQ(KsRenderAssets_Source(a)->data != nullptr, true);
  KsRenderAssets_Release(a);
  EXPECT_EQ(KsRenderAssets_Source(a), nullptr);
  // What remains is the entry of the changed bytes; the old one went with its last reference.
  EXPECT_EQ(KsRenderAssets_Count(), 1);
}

// Here the names differ and only the id is shared, so id 7 passes from a.opt to b.opt. Sources
// registered with id 0 do not displace each other this way.
TEST_F(RenderAssets, AnIdMovesToTheNewestSourceAndTheOldStaysReadableUntilReleased) {
  uint64_t first = Bytes(KS_ASSET_OPT_MODEL, 7, "a.opt", {1});
  KsRenderAssets_Retain(first);
  uint64_t second = Bytes(KS_ASSET_OPT_MODEL, 7, "b.opt", {2});
  EXPECT_EQ(KsRenderAssets_HandleId(7), second);
  ASSERT_NE(KsRenderAssets_Source(first), nullptr);
  EXPECT_EQ(static_cast<const uint8_t*>(KsRenderAssets_Source(first)->data)[0], 1);
  KsRenderAssets_Release(first);
  EXPECT_EQ(KsRenderAssets_Source(first), nullptr);

  // Freeing the id lets go of the source that held it.
  KsRenderAssets_FreeHandle(7);
  EXPECT_EQ(KsRenderAssets_HandleId(7), 0u);
  EXPECT_EQ(KsRenderAssets_Source(second), nullptr);
}

// The buffer is one byte over the limit. Passing size() - 1 registers exactly the maximum, which
// is accepted; passing size() is refused with 0 and one message naming the resource.
TEST_F(RenderAssets, SizesAreBoundedAt64MiB) {
  std::vector<uint8_t> big(KS_RENDER_ASSET_MAX_SIZE + 1, 9);
  EXPECT_NE(KsRenderAssets_RegisterBytes(KS_ASSET_FLIGHT_DATA, 0, "big.dat", 98, big.data(), big.size() - 1), 0u);
  EXPECT_TRUE(boxes_.boxes().empty());
  EXPECT_EQ(KsRenderAssets_RegisterBytes(KS_ASSET_FLIGHT_DATA, 0, "bigger.dat", 98, big.data(), big.size()), 0u);
  ASSERT_EQ(boxes_.boxes().size(), 1u);
  EXPECT_EQ(boxes_.boxes()[0].title, "Renderer Error");
  EXPECT_EQ(FatalText(), "Cannot capture rendering resource bigger.dat:\n\ninvalid source size");
}

// Ownership passes to the registry even when it refuses: both blocks are freed, so a caller must
// not free them again. The recorded text belongs to the null name, for which the message puts
// "source"; the refusal of "../up" adds no second box.
TEST_F(RenderAssets, RefusedIdentitiesFreeTheDataAndOnlyTheFirstFailureIsReported) {
  g_freed = 0;
  EXPECT_EQ(KsRenderAssets_RegisterOwned(KS_ASSET_STAR_FIELD, nullptr, 98, std::malloc(4), 4, CountingFree), 0u);
  EXPECT_EQ(KsRenderAssets_RegisterOwned(KS_ASSET_STAR_FIELD, "../up", 98, std::malloc(4), 4, CountingFree), 0u);
  EXPECT_EQ(g_freed, 2);
  EXPECT_EQ(FatalText(), "Cannot capture rendering resource source:\n\ninvalid source identity");
  EXPECT_EQ(boxes_.boxes().size(), 1u);
}

TEST_F(RenderAssets, AFullRegistryRefusesAndFreesTheData) {
  // The byte wraps after 255, but each name is different, so every round takes an entry of its own
  // until the registry is full.
  for (uint32_t i = 0; i < KS_RENDER_ASSET_CAPACITY; ++i) {
    std::string name = "data/" + std::to_string(i);
    ASSERT_NE(Bytes(KS_ASSET_FLIGHT_DATA, 0, name.c_str(), {(uint8_t)i}), 0u) << i;
  }
  g_freed = 0;
  EXPECT_EQ(KsRenderAssets_RegisterOwned(KS_ASSET_STAR_FIELD, "stars", 98, std::malloc(4), 4, CountingFree), 0u);
  EXPECT_EQ(g_freed, 1);
  EXPECT_EQ(FatalText(), "Cannot capture rendering resource stars:\n\nsource registry capacity exceeded");
}

// Ending the mission drops the unreferenced model, while the texture stays live and readable
// through its handle. Find still answers 0 for that texture, because lookup by name needs an open
// mission.
TEST_F(RenderAssets, EndOfMissionKeepsOnlyTexturesLiveAndNothingIsFoundWithoutAMission) {
  uint64_t model = Bytes(KS_ASSET_OPT_MODEL, 0, "flight/tie.opt", {1});
  uint64_t texture = Bytes(KS_ASSET_TEXTURE, 0, "flight/hull.tex", {2});
  EXPECT_EQ(KsRenderAssets_Find(KS_ASSET_OPT_MODEL, "TIE.OPT"), model);
  KsRenderAssets_EndMission();
  EXPECT_EQ(KsRenderAssets_Find(KS_ASSET_TEXTURE, "hull.tex"), 0u);
  EXPECT_EQ(KsRenderAssets_Source(model), nullptr);
  ASSERT_NE(KsRenderAssets_Source(texture), nullptr);
  EXPECT_EQ(KsRenderAssets_Source(texture)->live, 1);
  // Without a mission registration is dropped silently.
  EXPECT_EQ(Bytes(KS_ASSET_OPT_MODEL, 0, "flight/tie.opt", {1}), 0u);
  EXPECT_TRUE(boxes_.boxes().empty());
}

// Both names end in font.fnt once case is ignored, so the later registration, with the higher
// handle, wins. The kind has to match as well: the same name asked for as flight data finds
// nothing.
TEST_F(RenderAssets, FindTakesTheNewestOfTheMissionsEditionByLastPathElement) {
  uint64_t old_font = Bytes(KS_ASSET_FLIGHT_FONT, 0, "a/font.fnt", {1});
  uint64_t new_font = Bytes(KS_ASSET_FLIGHT_FONT, 0, "b/FONT.FNT", {2});
  EXPECT_GT(new_font, old_font);
  EXPECT_EQ(KsRenderAssets_Find(KS_ASSET_FLIGHT_FONT, "Font.fnt"), new_font);
  EXPECT_EQ(KsRenderAssets_Find(KS_ASSET_FLIGHT_FONT, "b/font.fnt"), 0u);  // the last element only
  EXPECT_EQ(KsRenderAssets_Find(KS_ASSET_FLIGHT_DATA, "font.fnt"), 0u);
  std::string long_name(KS_RENDER_ASSET_NAME_CAPACITY, 'a');
  EXPECT_EQ(KsRenderAssets_Find(KS_ASSET_FLIGHT_FONT, long_name.c_str()), 0u);
}

TEST_F(RenderAssets, UnchangedViewsShareOneSetAndAChangeBuildsAnother) {
  uint64_t layout = Bytes(KS_ASSET_WORLD_LAYOUT, 0, "world/layout", {1});
  uint64_t damage = Bytes(KS_ASSET_ANIMATION, 0, "animation/damage", {2});
  uint64_t station = Bytes(KS_ASSET_TEXTURE, 0, "flight/GrimholdTexture.tex", {3});
  // Value-initialised so that resource_set starts at 0: a later capture lets go of whatever set
  // the slot already names.
  KsRenderSnapshot* a = new KsRenderSnapshot{};
  KsRenderSnapshot* b = new KsRenderSnapshot{};
  a->view_valid = b->view_valid = 1;
  KsRenderAssets_Capture(a);
  KsRenderAssets_Capture(b);
  ASSERT_NE(a->resource_set, 0u);
  EXPECT_EQ(b->resource_set, a->resource_set);
  const KsRenderResourceSet* set = KsRenderAssets_Set(a->resource_set);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->edition, 98);
  EXPECT_EQ(set->handle_count, 3u);
  EXPECT_EQ(set->world_layout, layout);
  EXPECT_EQ(set->damage_animation, damage);
  EXPECT_EQ(set->station_texture, station);
  EXPECT_EQ(KsRenderAssets_Source(a->resource_set)->references, 3u);  // registry and two slots

  // A new source makes the next view's set a new one; the old set is gone
  // once its slots let go, and with it its references on the sources.
  uint64_t old_set = a->resource_set;
  Bytes(KS_ASSET_OPT_MODEL, 0, "flight/new.opt", {4});
  KsRenderAssets_Capture(a);
  EXPECT_NE(a->resource_set, old_set);
  EXPECT_EQ(KsRenderAssets_Set(a->resource_set)->handle_count, 4u);
  // One reference from the old set, which slot b still holds, and one from the new set.
  EXPECT_EQ(KsRenderAssets_Source(layout)->references, 2u);
  // Moves slot b on to the current set. That gives up the last reference to the old set, which
  // disappears and takes its reference on the layout with it, leaving 1.
  KsRenderAssets_ExportResident(b);
  EXPECT_EQ(b->resource_set, a->resource_set);
  EXPECT_EQ(KsRenderAssets_Source(old_set), nullptr);
  EXPECT_EQ(KsRenderAssets_Source(layout)->references, 1u);

  // Bindings that differ from the set's also make a new one.
  uint64_t shared = a->resource_set;
  // No source is added here, so the set's handles stay the same and the binding of type 3 alone
  // forces a new set.
  KsRenderAssets_BindDos(3, layout, 0, 0, 0, 0);
  KsRenderAssets_Capture(a);
  EXPECT_NE(a->resource_set, shared);
  EXPECT_EQ(KsRenderAssets_Set(a->resource_set)->bindings[3].model, layout);
  KsRenderAssets_BindDos(211, layout, 0, 0, 0, 0);  // beyond the types: ignored

  // Each slot's reference is given back by hand before the snapshot is deleted.
  KsRenderAssets_Release(a->resource_set);
  KsRenderAssets_Release(b->resource_set);
  delete a;
  delete b;
}

// Follows a type row into its binding: the row's art handle is looked up as a registry id, and the
// kind of the source found decides whether it fills the model or the image field.
TEST_F(RenderAssets, TheSetCarriesTheProfilesTypesWithTheirRowsAndArtSources) {
  auto flight = std::make_unique<vantis_test::CaptureFlightFake>();
  flight->Bind();
  KsModelTypeInfo* rows = flight->types.model_types;
  // Types 3, 4 and 5 name art handles 41, 42 and 43: an OPT model, an image
  // set and a font, which is neither.
  for (uint16_t type = 3; type <= 5; ++type) {
    // The art handle is stored as two bytes, low byte first. For type 3 this is 38 + 3 = 41, the
    // id the OPT model is registered under.
    rows[type].model[0] = (uint8_t)(38 + type);
    rows[type].model[1] = 0;
  }
  rows[3].size = 300;
  rows[3].extent = 150;
  rows[3].marks = 0x21;
  rows[3].class_pair[0] = 7;
  rows[3].class_pair[1] = 1;
  uint64_t model = Bytes(KS_ASSET_OPT_MODEL, 41, "flight/CRAFT01.OPT", {1});
  uint64_t image = Bytes(KS_ASSET_IMAGE, 42, "flight/shapes", {2});
  Bytes(KS_ASSET_FLIGHT_FONT, 43, "flight/tiny.fnt", {3});

  KsRenderSnapshot* slot = new KsRenderSnapshot{};
  KsRenderAssets_Capture(slot);
  const KsRenderResourceSet* set = KsRenderAssets_Set(slot->resource_set);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->type_count, KsProfile_ActiveFlight()->object_type_count);
  const KsRenderTypeBinding* b = set->bindings;
  EXPECT_EQ(b[3].model, model);
  EXPECT_EQ(b[3].image, 0u);
  // Size goes in the low 16 bits and extent in the high 16: 300 + 150 * 65536 = 9830700.
  EXPECT_EQ(b[3].size_words, 300u | 150u << 16);
  EXPECT_EQ(b[3].markings, 0x21);
  // The first byte of the pair is the low one, so 7 and 1 give 0x0107.
  EXPECT_EQ(b[3].row_word, 0x0107);
  EXPECT_EQ(b[3].model_flags, rows[3].flags);
  EXPECT_EQ(b[4].model, 0u);
  EXPECT_EQ(b[4].image, image);
  // Or-ing the two handles checks in one step that both are 0.
  EXPECT_EQ(b[5].model | b[5].image, 0u);

  // A DOS flight keeps the sources its model loader bound; the rows still
  // come from the type table.
  KsRenderAssets_BeginMission(94, 1);
  uint64_t geometry = KsRenderAssets_RegisterBytes(KS_ASSET_DOS_MODEL, 0, "dos/model3", 94, "g", 1);
  // Row 3 still names art handle 41, but in this mission the model bound here is the one the set
  // must carry.
  KsRenderAssets_BindDos(3, geometry, 0, 0, 0, 0);
  KsRenderAssets_Capture(slot);
  set = KsRenderAssets_Set(slot->resource_set);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->bindings[3].model, geometry);
  EXPECT_EQ(set->bindings[3].size_words, 300u | 150u << 16);
  KsRenderAssets_Release(slot->resource_set);
  delete slot;
}

// The 1998 animation codes: each type with a script is bound to the whole
// of it, the damage and fragment codes are the set's own two tables, and an
// unchanged script keeps its source (and the set) from view to view.
const uint16_t kScript[] = {0xFFFE, 0xC280, 0xC281, 0xFF02};
const uint16_t kFragments[] = {0xFFFE, 0xFFFE, 0xC580};
// Supplies a script for type 133 alone. For other types it returns null and also sets the count to
// 0, so the caller's variable is always written.
const uint16_t* ScriptOf(uint16_t type, uint32_t* count) {
  *count = type == 133 ? 4 : 0;
  return type == 133 ? kScript : nullptr;
}

TEST_F(RenderAssets, TheSetBindsEachTypeToItsAnimationScript) {
  auto flight = std::make_unique<vantis_test::CaptureFlightFake>();
  flight->Bind();
  // Starts from a copy of the source bound at this point and replaces just the script and fragment
  // members, so the rest still answers as the flight fake set it up.
  KsCaptureSource source = *KsCaptureSource_Get();
  source.animation_script = ScriptOf;
  source.fragment_frames = kFragments;
  source.fragment_frame_count = 3;
  KsCaptureSource_Bind(&source);
  auto slot = std::make_unique<KsRenderSnapshot>();
  KsRenderAssets_Capture(slot.get());
  const KsRenderResourceSet* set = KsRenderAssets_Set(slot->resource_set);
  ASSERT_NE(set, nullptr);
  const KsRenderTypeBinding& b = set->bindings[133];
  const KsRenderAssetSource* table = KsRenderAssets_Source(b.animation);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->kind, (uint32_t)KS_ASSET_ANIMATION);
  EXPECT_STREQ(table->name, "animation/type133");
  ASSERT_EQ(table->size, sizeof kScript);
  EXPECT_EQ(std::memcmp(table->data, kScript, sizeof kScript), 0);
  // Start and length count 16-bit codes, not bytes: the table is 8 bytes long but the length is 4.
  EXPECT_EQ(b.sequence_start, 0u);
  EXPECT_EQ(b.sequence_length, 4u);
  EXPECT_EQ(set->bindings[134].animation, 0u);
  EXPECT_EQ(set->bindings[134].sequence_length, 0u);
  const KsRenderAssetSource* fragments = KsRenderAssets_Source(set->fragment_animation);
  ASSERT_NE(fragments, nullptr);
  EXPECT_EQ(fragments->size, sizeof kFragments);
  const KsRenderAssetSource* damage = KsRenderAssets_Source(set->damage_animation);
  ASSERT_NE(damage, nullptr);
  // Two bytes for each damage frame.
  EXPECT_EQ(damage->size, 2u * KS_CAPTURE_DAMAGE_FRAMES);

  const uint64_t first = slot->resource_set;
  // The script is asked for again, and its equal bytes lead back to the same source, so the set
  // can be kept.
  KsRenderAssets_Capture(slot.get());
  EXPECT_EQ(slot->resource_set, first) << "nothing changed";
  KsRenderAssets_Release(slot->resource_set);
  // Unbinds while the local source and the flight fake are still in scope.
  KsCaptureSource_Bind(nullptr);
}

// Shutdown frees the data exactly once although a reference and id 12 still hold it. The handle
// counter carries on across Shutdown and Init, so a stale handle cannot come to name a new source.
TEST_F(RenderAssets, HandlesAreNeverReusedAndShutdownFreesEverything) {
  g_freed = 0;
  uint64_t a = KsRenderAssets_RegisterOwned(KS_ASSET_STAR_FIELD, "stars", 98, std::malloc(4), 4, CountingFree);
  KsRenderAssets_Retain(a);
  KsRenderAssets_AttachHandle(12, a);
  KsRenderAssets_Shutdown();
  EXPECT_EQ(g_freed, 1);
  EXPECT_EQ(KsRenderAssets_Count(), 0);
  KsRenderAssets_Init();
  KsRenderAssets_BeginMission(94, 1);
  uint64_t b = Bytes(KS_ASSET_OPT_MODEL, 0, "x.opt", {1});
  EXPECT_GT(b, a);
  // Bytes passed 98, so this 94 comes from the open mission.
  EXPECT_EQ(KsRenderAssets_Source(b)->registry_edition, 94);
  EXPECT_EQ(KsRenderAssets_Source(b)->classic, 1);
}

TEST_F(RenderAssets, AStreamIsCopiedWholeAndKeepsItsPosition) {
  vantis_test::TempDir dir;
  ASSERT_TRUE(vantis_test::WriteHostFile(dir.Path("ks98/SPECIES.LST"), "abcdef"));
  std::string root = dir.Path("ks98");
  // The descriptor points into root, which therefore has to stay alive and unchanged while it is
  // used.
  OstrelVfsDesc desc = {"Fernhollow", "VantisTests", root.c_str(), nullptr, nullptr, nullptr};
  OstrelVfs* vfs = OstrelVfs_Create(&desc);
  OstrelVfsFile* file = nullptr;
  ASSERT_TRUE(OstrelVfs_Open(vfs, OSTREL_VFS_ROOT_ASSET, "SPECIES.LST", OSTREL_VFS_READ, &file));
  // Leaves the position at 4 of 6 bytes. The registry must still copy from the start, giving
  // "abcdef" rather than "ef", and then put the position back.
  ASSERT_TRUE(OstrelVfs_Seek(file, 4, 0));
  uint64_t handle = KsRenderAssets_RegisterStream(KS_ASSET_FLIGHT_DATA, 0, file, "SPECIES.LST");
  ASSERT_NE(handle, 0u);
  EXPECT_EQ(OstrelVfs_Tell(file), 4);
  const KsRenderAssetSource* source = KsRenderAssets_Source(handle);
  EXPECT_EQ(std::string(static_cast<const char*>(source->data), source->size), "abcdef");
  EXPECT_EQ(source->name, std::string("species.lst"));
  OstrelVfs_Close(file);
  OstrelVfs_Destroy(vfs);
  // A null file is refused with 0 and a message. As FatalText reads the first box, this also shows
  // that the successful copy raised none.
  EXPECT_EQ(KsRenderAssets_RegisterStream(KS_ASSET_FLIGHT_DATA, 0, nullptr, "gone"), 0u);
  EXPECT_EQ(FatalText(), "Cannot capture rendering resource gone:\n\ninvalid file size");
}

// Clearing takes the model and component sources out of the registry but leaves the remap table
// live, although it was bound to the same type. The retained parts stay readable without being
// live until their reference is released.
TEST_F(RenderAssets, DosModelsAreClearedWithTheirBindings) {
  uint64_t model = Bytes(KS_ASSET_DOS_MODEL, 0, "dos/model1", {1});
  uint64_t parts = Bytes(KS_ASSET_DOS_COMPONENTS, 0, "dos/parts1", {2});
  uint64_t remap = Bytes(KS_ASSET_FLIGHT_DATA, 0, "dos/remap", {3});
  KsRenderAssets_BindDos(5, model, 0, 0, remap, parts);
  KsRenderAssets_Retain(parts);
  KsRenderAssets_ClearDosModels();
  EXPECT_EQ(KsRenderAssets_Source(model), nullptr);
  ASSERT_NE(KsRenderAssets_Source(parts), nullptr);  // still referenced
  EXPECT_EQ(KsRenderAssets_Source(parts)->live, 0);
  EXPECT_EQ(KsRenderAssets_Source(remap)->live, 1);
  KsRenderSnapshot* slot = new KsRenderSnapshot{};
  KsRenderAssets_Capture(slot);
  // The binding of type 5 is emptied too, so a new set does not carry the handle of a source that
  // is gone.
  EXPECT_EQ(KsRenderAssets_Set(slot->resource_set)->bindings[5].model, 0u);
  KsRenderAssets_Release(slot->resource_set);
  KsRenderAssets_Release(parts);
  delete slot;
}

}  // namespace
