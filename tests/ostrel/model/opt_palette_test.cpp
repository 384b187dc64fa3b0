/*
 * Checks how 16-bit palette entries unpack to 8-bit colours, which indices count as self-lit, and
 * which names type numbers map to. One palette, indexed by level * 256 + index, is filled in
 * steps, so the later checks rely on the writes before them.
 */
#include "ostrel/model/opt_palette.h"

#include <gtest/gtest.h>

#include "ostrel/model/opt_reader.h"

namespace {

TEST(OptPalette, ColoursAndSelfLitEntries) {
  uint16_t palette[OSTREL_OPT_PALETTE_ENTRIES] = {};
  uint8_t r, g, b;
  // Packs 16, 32, 16 in 5-6-5 bits; repeating each field's top bits below it gives 16 * 8 + 4 =
  // 132 and 32 * 4 + 2 = 130.
  palette[0] = 0x8410;
  opt_palette_rgb(palette, 0, 0, &r, &g, &b);
  EXPECT_EQ(r, 132);
  EXPECT_EQ(g, 130);
  EXPECT_EQ(b, 132);
  palette[1] = 0xFFFF;
  opt_palette_rgb(palette, 0, 1, &r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 255);
  EXPECT_EQ(b, 255);

  OstrelOptModel v2{}, v5{};
  v2.version = 2;
  v5.version = 5;
  // Level 8 holds a texture's own colour in every version, as the 1998
  // flight draws its models.
  EXPECT_EQ(opt_palette_base_shade(nullptr), 8);
  EXPECT_EQ(opt_palette_base_shade(&v2), 8);
  EXPECT_EQ(opt_palette_base_shade(&v5), 8);

  // Index 2 keeps a bright colour on every level; index 3 is dark; index 4
  // fades with the shade level.
  for (int level = 0; level < 16; ++level) {
    palette[level * 256 + 2] = (uint16_t)((20 << 11) | (40 << 5) | 20);
    palette[level * 256 + 3] = (uint16_t)((2 << 11) | (2 << 5) | 2);
    // Level 15 gives 30, 60, 30, which still fits the three fields.
    palette[level * 256 + 4] = (uint16_t)(((level * 2) << 11) | ((level * 4) << 5) | (level * 2));
  }
  EXPECT_TRUE(opt_palette_classic_lit(palette, 2));
  EXPECT_FALSE(opt_palette_classic_lit(palette, 3));
  EXPECT_FALSE(opt_palette_classic_lit(palette, 4));
  EXPECT_TRUE(opt_palette_index_emissive(&v2, palette, 2, 1));
  EXPECT_FALSE(opt_palette_index_emissive(&v2, palette, 3, 1));
  EXPECT_FALSE(opt_palette_index_emissive(&v2, palette, 4, 1));
  EXPECT_FALSE(opt_palette_index_emissive(&v5, palette, 4, 1));
  // Only the last argument differs from the check above, and it alone turns the answer.
  EXPECT_TRUE(opt_palette_index_emissive(&v5, palette, 4, 20));
}

TEST(OptPalette, NameTables) {
  EXPECT_STREQ(opt_node_type_name(-1), "Null");
  EXPECT_STREQ(opt_node_type_name(28), "EngineGlow");
  // Node numbers have gaps: 2 lies between two named values.
  EXPECT_STREQ(opt_node_type_name(2), "?");
  EXPECT_STREQ(opt_mesh_type_name(0), "Default");
  EXPECT_STREQ(opt_mesh_type_name(31), "Reactor");
  EXPECT_STREQ(opt_mesh_type_name(32), "?");
  EXPECT_STREQ(opt_hardpoint_type_name(15), "FireRocket");
  EXPECT_STREQ(opt_hardpoint_type_name(-1), "?");
  for (int32_t type = -1; type < 30; ++type) {
    EXPECT_EQ(opt_mesh_type_is_rotary(type), type == 4 || (type >= 20 && type <= 25)) << type;
  }
}

}  // namespace
