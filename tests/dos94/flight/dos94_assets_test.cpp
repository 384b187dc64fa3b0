/*
 * Drives the store that holds the DOS model slots, the template table of each edition and the
 * buffers behind them. The store is reached without a handle, so its state outlives a test and the
 * fixture selects an edition on both sides of each one. Allocate and Read fill in a reference made
 * of buffer, generation, offset and size; Data turns it into a pointer, or null once it is stale
 * or out of range. The tests that count buffers expect to start from an empty store.
 */
#include "dos94/flight/dos94_assets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dos94/flight/dos94_models.h"
#include "dos_storage.h"
#include "dos_workspace.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

namespace {

class AssetStore : public ::testing::Test {
 protected:
  void SetUp() override { Dos94Assets_Select(0); }
  void TearDown() override { Dos94Assets_Select(0); }
};

TEST_F(AssetStore, SlotsStopAt119) {
  // 119 is the last valid slot, and 0xFFFFFFFF is what an index of -1 becomes as an unsigned
  // number, so it must be refused too.
  const struct {
    uint32_t slot;
    bool present;
  } cases[] = {{0, true}, {119, true}, {120, false}, {0xFFFFFFFFu, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(Dos94Assets_Model(c.slot) != nullptr, c.present) << c.slot;
    EXPECT_EQ(Dos94Assets_Template(c.slot) != nullptr, c.present) << c.slot;
  }
  // Slots lie side by side in one array, so the pointer difference counts slots.
  EXPECT_EQ(Dos94Assets_Model(1) - Dos94Assets_Model(0), 1);
}

// A release makes every earlier reference stale, even when a new buffer
// takes the same index; a zeroed reference never resolves, and the
// generation skips 0 when it wraps.
TEST_F(AssetStore, ReleasedReferencesNeverResolve) {
  Dos94AssetRef first = {};
  ASSERT_EQ(Dos94Assets_Allocate(32, &first), 1);
  ASSERT_NE(Dos94Assets_Data(first), nullptr);
  Dos94Assets_ReleaseModels();
  EXPECT_EQ(Dos94Assets_Data(first), nullptr);
  Dos94AssetRef second = {};
  ASSERT_EQ(Dos94Assets_Allocate(32, &second), 1);
  // Both references name the same index, so only the generation can tell the stale one from the
  // live one.
  EXPECT_EQ(second.buffer, first.buffer);
  EXPECT_EQ(Dos94Assets_Data(first), nullptr);
  EXPECT_NE(Dos94Assets_Data(second), nullptr);
  EXPECT_EQ(Dos94Assets_Data(Dos94AssetRef{}), nullptr);

  // The step up from -1 would give 0, which is the value a zeroed reference carries, so the
  // release moves on to 1.
  Dos94Assets_SetGeneration(-1);
  Dos94Assets_ReleaseModels();
  EXPECT_EQ(Dos94Assets_Generation(), 1);
  Dos94Assets_SetGeneration(0);
  EXPECT_EQ(Dos94Assets_Generation(), 1) << "0 never names a live generation";
  Dos94AssetRef zero = {};
  zero.generation = 0;
  ASSERT_EQ(Dos94Assets_Allocate(8, &zero), 1);
  // Allocate has filled in the live generation, so it is cleared again here. The rest of the
  // reference stays valid, which leaves the generation as the only reason for the null.
  zero.generation = 0;
  EXPECT_EQ(Dos94Assets_Data(zero), nullptr);
}

TEST_F(AssetStore, TheStoreHoldsAtMost360Buffers) {
  Dos94AssetRef ref = {};
  // Neither refusal may use up a buffer: the loop below still gets all 360, with indices 0 to 359.
  EXPECT_EQ(Dos94Assets_Allocate(0, &ref), 0);
  EXPECT_EQ(Dos94Assets_Allocate(4, nullptr), 0);
  for (int i = 0; i < 360; ++i) ASSERT_EQ(Dos94Assets_Allocate(1, &ref), 1) << i;
  EXPECT_EQ(ref.buffer, 359);
  EXPECT_EQ(Dos94Assets_Allocate(1, &ref), 0) << "the 361st buffer";
  EXPECT_EQ(Dos94Assets_BufferCount(), 360);
  EXPECT_EQ(ref.buffer, 359) << "a refused allocation leaves the reference alone";
}

TEST_F(AssetStore, AShortReadGivesItsBufferBack) {
  vantis_test::DosStorage storage;
  ASSERT_TRUE(storage.ok());
  ASSERT_TRUE(storage.Put(KS_EDITION_94, "TEN.BIN", "0123456789"));
  OstrelVfsFile* file = KsStorage_OpenInstallation(KS_EDITION_94, "TEN.BIN");
  ASSERT_NE(file, nullptr);
  Dos94AssetRef kept = {}, ref = {};
  ASSERT_EQ(Dos94Assets_Allocate(3, &kept), 1);
  // The file has ten bytes, so a read of 11 comes up short. The count then stays at 1, for the
  // buffer of kept alone.
  EXPECT_EQ(Dos94Assets_Read(file, 11, &ref), 0);
  EXPECT_EQ(Dos94Assets_BufferCount(), 1);
  // The short read may have moved the file position, so the next read has to start from the
  // beginning again.
  ASSERT_EQ(KsFile_Seek(file, 0, 0), 0);
  ASSERT_EQ(Dos94Assets_Read(file, 10, &ref), 1);
  // Index 1 follows the 0 of kept, which shows that the failed read did not hold on to an index.
  EXPECT_EQ(ref.buffer, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(Dos94Assets_Data(ref)), 10), "0123456789");
  EXPECT_EQ(Dos94Assets_Read(nullptr, 10, &ref), 0);
  KsFile_Close(file);
}

TEST_F(AssetStore, SubviewsNarrowInsideTheirRange) {
  Dos94AssetRef whole = {};
  ASSERT_EQ(Dos94Assets_Allocate(100, &whole), 1);
  Dos94AssetRef range = whole, out = {};
  // On success the range passed in is narrowed and the same result is written to out. The
  // comparison of the whole struct also covers the buffer and the generation.
  ASSERT_EQ(Dos94Assets_Subview(&range, 10, 50, &out), 1);
  EXPECT_EQ(range.offset, 10u);
  EXPECT_EQ(range.size, 50u);
  EXPECT_EQ(std::memcmp(&range, &out, sizeof out), 0);
  EXPECT_EQ(Dos94Assets_Data(out), Dos94Assets_Data(whole) + 10);

  // Offsets are relative to the range passed in, so they add up: 10 from the first narrowing plus
  // 50 gives 60 in the buffer.
  Dos94AssetRef empty = range;
  ASSERT_EQ(Dos94Assets_Subview(&empty, 50, 0, &out), 1) << "an empty range at the end";
  EXPECT_EQ(out.size, 0u);
  EXPECT_EQ(out.offset, 60u);

  const Dos94AssetRef before = range;
  // Values that no call here would produce, so that a write to out by a refused call shows up.
  Dos94AssetRef marker = {7, 7, 7, 7};
  out = marker;
  // 20 + 31 is 51, past the 50 bytes of the range. A refusal must change neither the range nor the
  // output.
  EXPECT_EQ(Dos94Assets_Subview(&range, 20, 31, &out), 0) << "one byte past the remainder";
  EXPECT_EQ(std::memcmp(&range, &before, sizeof range), 0);
  EXPECT_EQ(std::memcmp(&out, &marker, sizeof out), 0);
  // A start past the end is refused even for zero bytes, while a start of exactly 50 was accepted
  // above.
  EXPECT_EQ(Dos94Assets_Subview(&range, 51, 0, &out), 0);
  // A reference whose range leaves its buffer does not resolve.
  Dos94AssetRef wide = whole;
  // 90 + 11 is 101, one more than the 100 bytes of the buffer.
  wide.offset = 90;
  wide.size = 11;
  EXPECT_EQ(Dos94Assets_Data(wide), nullptr);
  // Offset 90 with one byte would fit the first buffer, so the null comes from index 5, which this
  // test has not allocated.
  wide.buffer = 5;
  wide.size = 1;
  EXPECT_EQ(Dos94Assets_Data(wide), nullptr);
}

TEST_F(AssetStore, AnAliasSharesThePayloadAndKeepsItsTemplate) {
  // A slot cannot be an alias of itself, and both the target and the source must be below 120.
  EXPECT_EQ(Dos94Assets_Alias(5, 5), 0);
  EXPECT_EQ(Dos94Assets_Alias(120, 5), 0);
  EXPECT_EQ(Dos94Assets_Alias(5, 120), 0);
  Dos94ModelSlot* source = Dos94Assets_Model(64);
  ASSERT_EQ(Dos94Assets_Allocate(16, &source->entry), 1);
  // Five bytes for four letters, and nine for eight below, so that the terminating zero is copied
  // too.
  std::memcpy(source->type, "BMAP", 5);
  std::memcpy(source->name, "EXPLODE1", 9);
  // The buffer holds no decoded model; the pointer is only compared here, not read through.
  source->decoded = reinterpret_cast<Dos94DecodedModel*>(Dos94Assets_Data(source->entry));
  ASSERT_EQ(Dos94Assets_Alias(66, 64), 1);
  const Dos94ModelSlot* alias = Dos94Assets_Model(66);
  EXPECT_EQ(std::memcmp(&alias->entry, &source->entry, sizeof alias->entry), 0);
  EXPECT_EQ(alias->decoded, source->decoded);
  EXPECT_STREQ(reinterpret_cast<const char*>(alias->type), "BMAP");
  EXPECT_STREQ(alias->name, "EXPLODE1");
  // These three stay with slot 66, while the entry, type, name and decoded pointer above came from
  // slot 64.
  EXPECT_EQ(alias->alias, 1);
  EXPECT_EQ(alias->flags, 64);
  EXPECT_EQ(alias->size, 3328);
}

TEST_F(AssetStore, SelectingAnEditionPicksItsTemplates) {
  struct Case {
    int32_t edition;
    int32_t version;
    const Dos94ModelTemplate* table;
  };
  // Editions 0 and 1 share one table, though they report different versions.
  const Case cases[] = {{0, 0, Dos94_modelTemplates}, {1, 1, Dos94_modelTemplates}, {2, 2, Dos93_modelTemplates}};
  for (const Case& c : cases) {
    Dos94Assets_Select(c.edition);
    EXPECT_EQ(Dos94Assets_Version(), c.version);
    EXPECT_EQ(Dos94Assets_Template(0), c.table);
    for (uint32_t s = 0; s < DOS94_MODEL_SLOTS; ++s) {
      const Dos94ModelSlot* m = Dos94Assets_Model(s);
      const Dos94ModelTemplate& t = c.table[s];
      // The live slot must start from its template; components and remap are compared as pointers,
      // so both use the same arrays.
      EXPECT_EQ(m->flags, t.flags) << s;
      EXPECT_EQ(m->components, t.components) << s;
      EXPECT_EQ(m->componentStates, t.componentStates) << s;
      EXPECT_EQ(m->remap, t.remap) << s;
    }
  }
  // The 1993 table differs from the 1994 one in the components of some craft only.
  for (uint32_t s = 0; s < DOS94_MODEL_SLOTS; ++s) {
    const Dos94ModelTemplate &a = Dos94_modelTemplates[s], &b = Dos93_modelTemplates[s];
    const bool differs = s == 1 || s == 2 || s == 3 || s == 4 || s == 5 || s == 6 || s == 7 || s == 8 || s == 9 ||
                         s == 12 || s == 15 || s == 17;
    // Checked in both directions: a listed slot must differ and an unlisted one must not.
    EXPECT_EQ(a.components != b.components, differs) << s;
    EXPECT_EQ(a.flags, b.flags) << s;
    EXPECT_EQ(a.size, b.size) << s;
  }
  EXPECT_EQ(Dos93_modelTemplates[9].componentStates, 5);
  EXPECT_EQ(Dos93_modelTemplates[15].damageableComponents, 7);
}

// The table's shape: aliases name their source, component rows match their
// scripts, and the root byte marks exactly the rows with children.
TEST_F(AssetStore, TheTemplateTablesHoldTogether) {
  for (const Dos94ModelTemplate* table : {Dos94_modelTemplates, Dos93_modelTemplates}) {
    EXPECT_EQ(table[66].alias, 1);
    EXPECT_EQ(table[67].flags, 64);
    EXPECT_EQ(table[119].alias, 1);
    EXPECT_EQ(table[119].flags, 16);
    EXPECT_EQ(table[119].components, table[16].components);
    for (uint32_t s = 0; s < DOS94_MODEL_SLOTS; ++s) {
      const Dos94ModelTemplate& t = table[s];
      EXPECT_LE(t.damageableComponents, t.componentStates) << s;
      // A null component pointer goes with a count of 0 and with no other, so the loop below does
      // not read through null.
      EXPECT_EQ(t.components == nullptr, t.componentStates == 0) << s;
      for (int r = 0; r < t.componentStates; ++r) {
        const Dos94ComponentState& row = t.components[r];
        EXPECT_EQ(row.root, row.children ? 1 : 0) << s << " row " << r;
        EXPECT_EQ(row.one, 1);
        // The length counts the closing control code, so the last word is at length - 1 and a row
        // needs at least one word.
        const uint16_t last = row.script[row.length - 1];
        EXPECT_TRUE(last >= 0xFF00) << s << " row " << r << " ends with a control code";
      }
      // A craft's tree: its root, the further components, the hit state.
      if (t.components && t.components[0].root && s < 20) {
        EXPECT_EQ(t.components[0].children + 1, t.componentStates) << s;
      }
    }
  }
  const Dos94ComponentState& hit = Dos94_modelTemplates[1].components[5];
  EXPECT_EQ(hit.length, 25);
  EXPECT_EQ(hit.script[11], 0xC809);
  EXPECT_EQ(hit.script[24], 0xFF0C);
  EXPECT_EQ(Dos94_modelTemplates[64].remap[15], 0xDF);
  EXPECT_EQ(Dos93_modelTemplates[1].components[1].script[2], 5) << "1993 kestra 1: its destroyed shape";
}

TEST_F(AssetStore, ResetClearsTheMissionFlagsAndReleaseKeepsThem) {
  // The flag is set on the live slot and not in the template, so Reset can bring back the plain
  // 0x21.
  Dos94Assets_Model(13)->flags |= DOS94_MODEL_REQUIRED;
  Dos94Assets_ReleaseModels();
  EXPECT_EQ(Dos94Assets_Model(13)->flags, 0x21 | DOS94_MODEL_REQUIRED);
  Dos94Assets_Reset();
  EXPECT_EQ(Dos94Assets_Model(13)->flags, 0x21);
}

// The renderer's cached state points into the store's buffers: a release
// throws it away (the queued sprites, the published picture) and asks for a
// whole redraw.
TEST_F(AssetStore, AReleaseInvalidatesTheRenderersCachedState) {
  vantis_test::DosWorkspace view;
  Dos94DisplayWorkspace& w = view.ws();
  Dos94AssetRef ref = {};
  ASSERT_EQ(Dos94Assets_Allocate(4, &ref), 1);
  // Each field gets a value other than the one expected after the release, so a field the release
  // forgot would fail.
  w.redraw = 0;
  w.publishedGeneration = 7;
  w.bitmaps.count = 3;
  w.eyeRecord.eye[2] = 900;
  Dos94Assets_ReleaseModels();
  EXPECT_EQ(w.redraw, 1);
  EXPECT_EQ(w.publishedGeneration, 0);
  EXPECT_EQ(w.bitmaps.count, 0);
  EXPECT_EQ(w.eyeRecord.eye[2], 0);
  EXPECT_EQ(Dos94Assets_BufferCount(), 0);
}

TEST_F(AssetStore, TheMissionSelectionRule) {
  struct Case {
    uint8_t flags;
    int surface, course;
    int selected;
  };
  // Rows in pairs change one input: 0x89 is selected only with surface set, 0x49 only with course
  // set, 0x31 only with surface clear. 0xA9 is 0x89 with 0x20 added, and that bit turns the answer
  // on a surface from 1 to 0.
  const Case cases[] = {
      {0x01, 0, 0, 0}, {0x11, 0, 0, 1}, {0x0A, 0, 0, 1}, {0x89, 0, 0, 0}, {0x89, 1, 0, 1},
      {0xA9, 1, 0, 0}, {0x31, 1, 0, 0}, {0x31, 0, 0, 1}, {0x49, 0, 0, 0}, {0x49, 0, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Dos94Assets_Selected(c.flags, c.surface, c.course), c.selected)
        << std::hex << (int)c.flags << " " << c.surface << c.course;
}

}  // namespace
