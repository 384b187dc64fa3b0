/*
 * Keeps the model data of the selected edition: a table of slots filled from one of two
 * compile-time template tables, and a store of heap buffers for loaded assets. Buffers are named
 * by references holding a generation, a buffer index and a range, which Dos94Assets_Data checks
 * before giving a pointer. Releasing the models frees the buffers and steps the generation, so
 * older references stop resolving. Selecting an edition switches the template table first, then
 * releases and refills the slots. The remaining functions choose files by edition, test slot flags
 * against a mission and present the slots to the object-type interface.
 */
#include "dos94/flight/dos94_assets.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "dos94/flight/dos94_models.h"
#include "dos94/flight/dos94_renderer.h"
#include "port/present/render_assets.h"
#include "port/present/render_dos_assets.h"
#include "port/storage/file.h"
#include "port/storage/storage.h"

// --- The editions' component state scripts and tables -----------------------

namespace {

// Shape component n: show it, loop; position 2 is the destroyed state.
#define POLYGON_SCRIPT(n) {n, 0xFF00, 0xFFFE, 0xFF02}
// Indexed by component number through Poly, so the rows must stay in order and reach the highest
// number used, which is 12.
const uint16_t kPolygon[13][4] = {POLYGON_SCRIPT(0), POLYGON_SCRIPT(1), POLYGON_SCRIPT(2),  POLYGON_SCRIPT(3),
                                  POLYGON_SCRIPT(4), POLYGON_SCRIPT(5), POLYGON_SCRIPT(6),  POLYGON_SCRIPT(7),
                                  POLYGON_SCRIPT(8), POLYGON_SCRIPT(9), POLYGON_SCRIPT(10), POLYGON_SCRIPT(11),
                                  POLYGON_SCRIPT(12)};
#undef POLYGON_SCRIPT
#define KESTRA93_SCRIPT(n) {n, 0xFF00, n + 4, 0xFF02, 0xFFFE, 0xFF04}
// Row 0 is empty so that the component numbers 1 to 4 can index the table directly.
const uint16_t kKestra93[5][6] = {{}, KESTRA93_SCRIPT(1), KESTRA93_SCRIPT(2), KESTRA93_SCRIPT(3), KESTRA93_SCRIPT(4)};
#undef KESTRA93_SCRIPT
// The array size is repeated by hand as the length in Hit, and the animation step relies on that
// length to stay inside the script, so both must change together.
const uint16_t kCraftHit[25] = {0xFFFE, 0xFF00, 0xC800, 0xC801, 0xC802, 0xC803, 0xC804, 0xC805, 0xC806,
                                0xC807, 0xC808, 0xC809, 0xC900, 0xC900, 0xC901, 0xC901, 0xC902, 0xC902,
                                0xC903, 0xC903, 0xC904, 0xC904, 0xC905, 0xC905, 0xFF0C};
const uint16_t kExplosion[13] = {0xFFFE, 0xFF00, 0xC000, 0xC001, 0xC002, 0xC003, 0xC004,
                                 0xC005, 0xC006, 0xC006, 0xC007, 0xC008, 0xFFFF};
const uint16_t kSmallExplosion[13] = {0xFFFE, 0xFF00, 0xC100, 0xC101, 0xC102, 0xC103, 0xC104,
                                      0xC105, 0xC106, 0xC107, 0xC108, 0xC109, 0xFFFF};
const uint16_t kSurfaceImpact[7] = {0xFFFE, 0xFF00, 0xC400, 0xC401, 0xC402, 0xC403, 0xFFFF};
const uint16_t kEmber0[2] = {0xC600, 0xFF00};
const uint16_t kEmber1[2] = {0xC700, 0xFF00};
// The argument is a base code from which the following ones count up, so 0xAC00 runs to 0xAC05 in
// this form and 0xAD00 to 0xAD07 in the longer one. That makes scripts of 9 and 11 words, the
// lengths given in the rows that use them.
#define DEBRIS6(h) {0xFFFE, 0xFF00, h, h + 1, h + 2, h + 3, h + 4, h + 5, 0xFF02}
#define DEBRIS8(h) {0xFFFE, 0xFF00, h, h + 1, h + 2, h + 3, h + 4, h + 5, h + 6, h + 7, 0xFF02}
const uint16_t kDebris1[9] = DEBRIS6(0xAC00);
const uint16_t kDebris2[11] = DEBRIS8(0xAD00);
const uint16_t kDebris3[11] = DEBRIS8(0xAE00);
const uint16_t kDebris4[9] = DEBRIS6(0xAF00);
#undef DEBRIS6
#undef DEBRIS8
const uint16_t kDetachedImpact[13] = {0xFFFE, 0xFF00, 0xFFFE, 0xFFFE, 0xFFFE, 0xFFFE, 0xC500,
                                      0xC501, 0xC502, 0xC503, 0xC504, 0xC505, 0xFF06};
const uint16_t kDetachedSelection[18] = {0, 0xFF00, 1, 0xFF02, 2, 0xFF04, 3, 0xFF06, 4,
                                         0xFF08, 5, 0xFF0A, 6, 0xFF0C, 7, 0xFF0E, 8, 0xFF10};

// Builds one row at compile time. The length must be the word count of the script, as a bare
// pointer carries none, and the fourth field becomes 1 for a row with children and 0 for a row
// without.
constexpr Dos94ComponentState Row(const uint16_t* script, uint16_t length, uint8_t children = 0) {
  return {script, length, children, static_cast<uint8_t>(children ? 1 : 0), 0, 1, 0.0f, 0};
}
constexpr Dos94ComponentState Poly(int n, uint8_t children = 0) { return Row(kPolygon[n], 4, children); }
constexpr Dos94ComponentState Kestra93(int n) { return Row(kKestra93[n], 6); }
constexpr Dos94ComponentState Hit() { return Row(kCraftHit, 25); }

}  // namespace

// Craft tables: shape component 0 with its children, the further
// components, then the hit state.
static const Dos94ComponentState Dos94_kestraComponents[] = {Poly(0, 5), Poly(1), Poly(2), Poly(3), Poly(4), Hit()};
// In a table that ends in Hit() the child count of row 0 is the number of rows after it: here 4,
// three more shapes and the hit state. Adding a shape means raising that count and the damageable
// count in the template too.
static const Dos94ComponentState Dos94_paliskTransportComponents[] = {Poly(0, 4), Poly(1), Poly(2), Poly(3), Hit()};
static const Dos94ComponentState Dos94_teslinComponents[] = {Poly(0, 2), Poly(1), Hit()};
static const Dos94ComponentState Dos94_vorrInterceptorComponents[] = {Poly(0, 3), Poly(1), Poly(2), Hit()};
static const Dos94ComponentState Dos94_sharedThreePartCraftComponents[] = {Poly(0, 3), Poly(1), Poly(2), Hit()};
static const Dos94ComponentState Dos94_assaultLancerComponents[] = {Poly(0, 8), Poly(1), Poly(2), Poly(3), Poly(4),
                                                                    Poly(5),    Poly(6), Poly(7), Hit()};
static const Dos94ComponentState Dos94_shuttleComponents[] = {Poly(0, 7), Poly(1), Poly(2), Poly(3),
                                                              Poly(4),    Poly(5), Poly(6), Hit()};
static const Dos94ComponentState Dos94_tugContainerComponents[] = {Poly(0, 1), Hit()};
static const Dos94ComponentState Dos94_sharedSingleComponentComponents[] = {Poly(0, 1)};
// Large ships: one row per component, no tree.
static const Dos94ComponentState Dos94_marovianCruiserComponents[] = {Poly(0), Poly(1)};
static const Dos94ComponentState Dos94_quellanFrigateComponents[] = {Poly(0), Poly(1), Poly(2), Poly(3)};
static const Dos94ComponentState Dos94_corvetteComponents[] = {Poly(0), Poly(1), Poly(2), Poly(3),
                                                               Poly(4), Poly(5), Poly(6), Poly(7)};
// The 1993 draw order for type 16 names components 0 to 12, one for each of these rows.
static const Dos94ComponentState Dos94_gravemastComponents[] = {Poly(0), Poly(1), Poly(2),  Poly(3),  Poly(4),
                                                                Poly(5), Poly(6), Poly(7),  Poly(8),  Poly(9),
                                                                Poly(10), Poly(11), Poly(12)};
static const Dos94ComponentState Dos94_dorvanComponents[] = {Poly(0, 6), Poly(1), Poly(2), Poly(3),
                                                             Poly(4),    Poly(5), Hit()};
static const Dos94ComponentState Dos94_detachedComponentComponents[] = {Row(kDetachedSelection, 18, 1),
                                                                        Row(kDetachedImpact, 13)};
static const Dos94ComponentState Dos94_debris1Components[] = {Row(kDebris1, 9)};
static const Dos94ComponentState Dos94_debris2Components[] = {Row(kDebris2, 11)};
static const Dos94ComponentState Dos94_debris3Components[] = {Row(kDebris3, 11)};
static const Dos94ComponentState Dos94_debris4Components[] = {Row(kDebris4, 9)};
static const Dos94ComponentState Dos94_explosionComponents[] = {Row(kExplosion, 13)};
static const Dos94ComponentState Dos94_smallExplosionComponents[] = {Row(kSmallExplosion, 13)};
static const Dos94ComponentState Dos94_surfaceImpactComponents[] = {Row(kSurfaceImpact, 7)};
static const Dos94ComponentState Dos94_emberVariant0Components[] = {Row(kEmber0, 2)};
static const Dos94ComponentState Dos94_emberVariant1Components[] = {Row(kEmber1, 2)};
// Keeps the six rows and five children of the 1994 table, which is why Build swaps the pointer
// alone for slot 1.
static const Dos94ComponentState Dos93_kestraComponents[] = {Poly(0, 5),  Kestra93(1), Kestra93(2),
                                                             Kestra93(3), Kestra93(4), Hit()};
static const Dos94ComponentState Dos93_sharedThreePartCraftComponents[] = {Poly(0, 3), Kestra93(1), Kestra93(2),
                                                                           Hit()};
static const Dos94ComponentState Dos93_shuttleComponents[] = {Poly(0, 4), Kestra93(1), Kestra93(2), Kestra93(3),
                                                              Hit()};
static const Dos94ComponentState Dos93_corvetteComponents[] = {Poly(0), Poly(1), Poly(2), Poly(3),
                                                               Poly(4), Poly(5), Poly(6)};

// Colour remap tables, 16 palette indices each.
static const uint8_t Dos94_emberPalette[16] = {0x00, 0xD3, 0xD5, 0xD7, 0xD9, 0xDB, 0xDE, 0xD0,
                                               0xD1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Differs from the ember table in entries 1 to 6 alone.
static const uint8_t Dos94_sparkPalette[16] = {0x00, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
                                               0xD1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Entry i is 0xD0 + i, so unlike in the other tables here entry 0 is not 0.
static const uint8_t Dos94_explosionPalette[16] = {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7,
                                                   0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF};
static const uint8_t Dos94_grimholdPalette[16] = {0x00, 0xF2, 0x4F, 0x4C, 0xFC, 0xF1, 0xEF, 0x46,
                                                  0xFA, 0x4D, 0xB3, 0x44, 0xFD, 0x48, 0xB7, 0xFB};
static const uint8_t Dos94_star2Palette[16] = {0x00, 0xF3, 0xF1, 0xA2, 0x9A, 0x9D, 0xA8, 0x00,
                                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
static const uint8_t Dos94_star1Palette[16] = {0x00, 0xED, 0xEC, 0xE7, 0x9D, 0x9B, 0x41, 0xA3,
                                               0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
static const uint8_t Dos94_cluster3Palette[16] = {0x00, 0xF3, 0xA2, 0xF2, 0x9A, 0xF1, 0x9D, 0x98,
                                                  0x9B, 0xA3, 0x9F, 0x00, 0x00, 0x00, 0x00, 0x00};
static const uint8_t Dos94_cluster2Palette[16] = {0x00, 0xF3, 0xF2, 0xA3, 0xED, 0xA2, 0xEC, 0xE7,
                                                  0x9D, 0xF1, 0x9B, 0x63, 0x9A, 0x98, 0x9F, 0x00};
static const uint8_t Dos94_cluster1Palette[16] = {0x00, 0xF2, 0xF3, 0xED, 0xEC, 0xA3, 0x9F, 0x9B,
                                                  0x63, 0xA2, 0x98, 0xF1, 0xF0, 0xE7, 0x9D, 0x9A};
static const uint8_t Dos94_galaxyPalette[16] = {0x00, 0xF1, 0xF3, 0x4E, 0xF2, 0x4D, 0x9C, 0xBE,
                                                0x4C, 0xBC, 0x4A, 0x4B, 0x49, 0x48, 0x46, 0x45};
// The planet tables are declared from 8 down to 1, but Build lists them from 1 up, so slot 49 gets
// the first and slot 56 the eighth.
static const uint8_t Dos94_planet8Palette[16] = {0x00, 0xEE, 0xEB, 0x97, 0x94, 0x93, 0x95, 0xDC,
                                                 0x96, 0xDB, 0xE6, 0xF3, 0x00, 0x00, 0x00, 0x00};
static const uint8_t Dos94_planet7Palette[16] = {0x00, 0xF2, 0x4E, 0x4B, 0x4C, 0xEE, 0xF1, 0x5F,
                                                 0x5A, 0x58, 0x53, 0x55, 0x5C, 0x4A, 0x4D, 0x4F};
static const uint8_t Dos94_planet6Palette[16] = {0x00, 0xF1, 0x4F, 0x7A, 0x76, 0x74, 0x72, 0x73,
                                                 0x75, 0x79, 0x7B, 0x78, 0x55, 0x77, 0x7F, 0x4D};
static const uint8_t Dos94_planet5Palette[16] = {0x00, 0x7B, 0x4A, 0x49, 0x48, 0x47, 0x7A, 0x7E,
                                                 0x46, 0x4C, 0x4D, 0x7D, 0x45, 0xAD, 0xAC, 0x5D};
static const uint8_t Dos94_planet4Palette[16] = {0x00, 0xED, 0xEB, 0xE8, 0xEA, 0xDE, 0xE4, 0xE3,
                                                 0xE1, 0xE0, 0xEC, 0xE7, 0xAE, 0x4C, 0x4E, 0x4D};
static const uint8_t Dos94_planet3Palette[16] = {0x00, 0x7E, 0x7F, 0x7D, 0x7C, 0xAC, 0x7A, 0x7B,
                                                 0xF2, 0x79, 0x4E, 0xAD, 0x78, 0x77, 0x58, 0x00};
static const uint8_t Dos94_planet2Palette[16] = {0x00, 0xEE, 0xAE, 0x7E, 0x4C, 0x7B, 0x4B, 0x7A,
                                                 0x7C, 0x5F, 0x47, 0x46, 0x45, 0x49, 0x48, 0x55};
static const uint8_t Dos94_planet1Palette[16] = {0x00, 0x4B, 0x4D, 0x4F, 0xF1, 0xEE, 0xF2, 0x4E,
                                                 0x4C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
static const uint8_t Dos94_debris4Palette[16] = {0x00, 0x5E, 0x6F, 0x58, 0xB5, 0x47, 0x48, 0x4E,
                                                 0xBD, 0x7A, 0x4B, 0xAF, 0xA1, 0xF7, 0xF7, 0xF7};
static const uint8_t Dos94_debris3Palette[16] = {0x00, 0x5C, 0x9E, 0x59, 0x7E, 0x6D, 0x6A, 0xAF,
                                                 0xB5, 0x64, 0x4C, 0x56, 0xA1, 0xF7, 0x54, 0xF7};
static const uint8_t Dos94_debris2Palette[16] = {0x00, 0x5C, 0x7A, 0xBC, 0x79, 0x5E, 0xB5, 0xFC,
                                                 0x4B, 0x78, 0xF7, 0xB7, 0xF7, 0xAF, 0xF7, 0xF7};
static const uint8_t Dos94_debris1Palette[16] = {0x00, 0x47, 0x4A, 0x45, 0xBF, 0xBD, 0x5D, 0x5E,
                                                 0xAF, 0x5F, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7, 0xF7};

// --- The template tables ---------------------------------------------------------

namespace {

// Expands to two arguments, the array and its row count, so it fills the components and rows
// parameters of T together. It needs a true array: with a pointer the sizeof division would give a
// wrong count. The cast holds counts up to 255.
#define TABLE(t) t, static_cast<uint8_t>(sizeof t / sizeof t[0])
// The leading 0 is the alias mark, which leaves flags with their plain meaning. In these tables
// the largest size is 64000, already close to the 16-bit limit of 65535.
constexpr Dos94ModelTemplate T(uint8_t flags, uint8_t category, uint8_t klass, uint16_t size,
                               const Dos94ComponentState* components = nullptr, uint8_t rows = 0,
                               uint8_t damageable = 0, const uint8_t* remap = nullptr, uint8_t targetable = 0) {
  return {0, flags, category, klass, size, components, rows, damageable, remap, targetable};
}
// In an aliased row flags holds the number of the slot it copies, not flag bits, so alias has to
// be looked at first. Slot 119 carries 16, and slots 66 and 67 carry 64.
constexpr Dos94ModelTemplate AliasOf(Dos94ModelTemplate shared, uint8_t slot) {
  shared.alias = 1;
  shared.flags = slot;
  return shared;
}

struct Templates {
  Dos94ModelTemplate rows[DOS94_MODEL_SLOTS];
};

// The 1994 table; the 1993 table differs only in some craft's components.
constexpr Templates Build(bool edition93) {
  Templates t = {};
  Dos94ModelTemplate* r = t.rows;
  r[0] = T(0, 0, 0, 0);
  // For craft the damageable count leaves out the hit row: TABLE gives 6 rows here and 5 are
  // damageable. The large ships in slots 13 to 16 have no hit row, so their two counts agree.
  r[1] = T(0x01, 0, 0, 508, TABLE(Dos94_kestraComponents), 5, nullptr, 1);
  r[2] = T(0x01, 0, 0, 651, TABLE(Dos94_paliskTransportComponents), 4, nullptr, 1);
  r[3] = T(0x01, 0, 0, 391, TABLE(Dos94_teslinComponents), 2, nullptr, 1);
  r[4] = T(0x01, 0, 0, 325, TABLE(Dos94_sharedThreePartCraftComponents), 3, nullptr, 1);
  r[5] = T(0x01, 0, 0, 391, TABLE(Dos94_vorrInterceptorComponents), 3, nullptr, 1);
  r[6] = T(0x01, 0, 0, 356, TABLE(Dos94_sharedThreePartCraftComponents), 3, nullptr, 1);
  r[7] = T(0x21, 0, 0, 620, TABLE(Dos94_assaultLancerComponents), 8, nullptr, 1);
  r[8] = T(0x21, 0, 1, 600, TABLE(Dos94_paliskTransportComponents), 4, nullptr, 1);
  r[9] = T(0x21, 0, 1, 930, TABLE(Dos94_shuttleComponents), 7, nullptr, 1);
  r[10] = T(0x21, 0, 2, 186, TABLE(Dos94_tugContainerComponents), 1, nullptr, 1);
  // From here to slot 16 the sizes are above 2800, the limit over which the animation step,
  // outside surface mode, breaks a dying ship up in partial explosions instead of shedding
  // components.
  r[11] = T(0x01, 0, 3, 3100, TABLE(Dos94_tugContainerComponents), 1, nullptr, 1);
  r[12] = T(0x21, 0, 3, 4960, TABLE(Dos94_sharedThreePartCraftComponents), 3, nullptr, 1);
  r[13] = T(0x21, 0, 4, 58000, TABLE(Dos94_marovianCruiserComponents), 2, nullptr, 1);
  r[14] = T(0x21, 0, 4, 15000, TABLE(Dos94_quellanFrigateComponents), 4, nullptr, 1);
  r[15] = T(0x21, 0, 3, 6200, TABLE(Dos94_corvetteComponents), 8, nullptr, 1);
  r[16] = T(0x21, 0, 4, 64000, TABLE(Dos94_gravemastComponents), 13, nullptr, 1);
  r[17] = T(0x01, 0, 0, 356, TABLE(Dos94_sharedThreePartCraftComponents), 3, nullptr, 1);
  for (int s = 18; s <= 25; ++s) r[s] = T(0, 1, 6, 2048, nullptr, 0, 0, nullptr, s >= 24 ? 1 : 0);
  for (int s : {26, 28}) r[s] = T(0x21, 1, 7, 500, TABLE(Dos94_sharedSingleComponentComponents), 1, nullptr, 1);
  for (int s : {27, 29}) r[s] = T(0, 1, 7, 500, nullptr, 0, 0, nullptr, 1);
  r[30] = T(0x21, 2, 8, 300, TABLE(Dos94_sharedSingleComponentComponents), 1, nullptr, 1);
  r[31] = T(0x01, 2, 8, 250, TABLE(Dos94_sharedSingleComponentComponents), 1, nullptr, 1);
  r[32] = T(0x21, 2, 8, 200, TABLE(Dos94_sharedSingleComponentComponents), 1, nullptr, 1);
  for (int s = 33; s <= 38; ++s) r[s] = T(0x21, 3, 9, 6000, TABLE(Dos94_sharedSingleComponentComponents), 1);
  for (int s = 39; s <= 42; ++s) r[s] = T(0, 3, 9, 480);
  r[43] = T(0, 3, 10, 480, TABLE(Dos94_detachedComponentComponents), 0);
  r[44] = T(0x0A, 3, 10, 512, TABLE(Dos94_debris1Components), 0, Dos94_debris1Palette);
  r[45] = T(0x0A, 3, 10, 512, TABLE(Dos94_debris2Components), 0, Dos94_debris2Palette);
  r[46] = T(0x0A, 3, 10, 512, TABLE(Dos94_debris3Components), 0, Dos94_debris3Palette);
  r[47] = T(0x0A, 3, 10, 512, TABLE(Dos94_debris4Components), 0, Dos94_debris4Palette);
  r[48] = T(0, 3, 10, 480);
  const uint8_t* planets[8] = {Dos94_planet1Palette, Dos94_planet2Palette, Dos94_planet3Palette,
                               Dos94_planet4Palette, Dos94_planet5Palette, Dos94_planet6Palette,
                               Dos94_planet7Palette, Dos94_planet8Palette};
  for (int i = 0; i < 8; ++i) r[49 + i] = T(0x02, 4, 11, 480, nullptr, 0, 0, planets[i]);
  const uint8_t* skies[6] = {Dos94_galaxyPalette,   Dos94_cluster1Palette, Dos94_cluster2Palette,
                             Dos94_cluster3Palette, Dos94_star1Palette,    Dos94_star2Palette};
  for (int i = 0; i < 6; ++i) r[57 + i] = T(0x0A, 4, 12, 480, nullptr, 0, 0, skies[i]);
  r[63] = T(0x02, 4, 11, 480, nullptr, 0, 0, Dos94_grimholdPalette);
  r[64] = T(0x0A, 5, 13, 3328, TABLE(Dos94_explosionComponents), 0, Dos94_explosionPalette);
  r[65] = T(0x0A, 5, 13, 3328, TABLE(Dos94_smallExplosionComponents), 0, Dos94_explosionPalette);
  // The copy is taken at this point, so slot 64 has to be filled first, and a later change to it
  // would not reach 66 and 67.
  r[66] = r[67] = AliasOf(r[64], 64);
  r[68] = T(0x0A, 5, 13, 1664, TABLE(Dos94_surfaceImpactComponents), 0, Dos94_explosionPalette);
  r[69] = T(0x0A, 5, 13, 1664, TABLE(Dos94_surfaceImpactComponents), 0, Dos94_sparkPalette);
  r[70] = T(0x0A, 5, 13, 1280, TABLE(Dos94_emberVariant0Components), 0, Dos94_sparkPalette);
  r[71] = T(0x0A, 5, 13, 1280, TABLE(Dos94_emberVariant1Components), 0, Dos94_emberPalette);
  r[72] = T(0x0A, 5, 13, 1664, nullptr, 0, 0, Dos94_explosionPalette);
  r[73] = T(0x0A, 5, 13, 1664, nullptr, 0, 0, Dos94_sparkPalette);
  for (int s = 74; s <= 76; ++s) r[s] = T(0x89, 6, 14, 2000);
  for (int s = 77; s <= 79; ++s) r[s] = T(0x89, 6, 14, 4000);
  r[80] = T(0x89, 6, 14, 8000);
  for (int s : {81, 83, 85, 87}) r[s] = T(0x89, 6, 14, 10000);
  r[82] = T(0x89, 6, 14, 4500);
  for (int s : {84, 86}) r[s] = T(0x89, 6, 14, 12000);
  r[88] = T(0, 6, 14, 15000);
  r[89] = T(0x89, 6, 14, 64000);
  for (int s = 90; s <= 102; ++s) r[s] = T(0x89, 6, 14, 4096);
  for (int s = 103; s <= 108; ++s) r[s] = T(0x89, 6, 14, 8192);
  r[109] = T(0x49, 6, 14, 5000, TABLE(Dos94_sharedSingleComponentComponents), 1);
  for (int s = 110; s <= 117; ++s) r[s] = T(0x49, 6, 14, 16000, TABLE(Dos94_sharedSingleComponentComponents), 1);
  r[118] = T(0x01, 0, 0, 680, TABLE(Dos94_dorvanComponents), 6, nullptr, 1);
  // Copied before the 1993 changes below, which works while they leave slot 16 alone; a change to
  // slot 16 there would have to be repeated for this slot.
  r[119] = AliasOf(r[16], 16);
  // These changes replace components and counts but leave flags, sizes and palettes as they are.
  // Where the row count differs it is set by hand, since assigning the pointer does not carry it
  // along: slots 3 and 8 get 2 rows, one of them damageable.
  if (edition93) {
    r[1].components = Dos93_kestraComponents;
    for (int s : {2, 4, 5, 6, 7, 12, 17}) {
      r[s].components = Dos93_sharedThreePartCraftComponents;
      r[s].componentStates = 4, r[s].damageableComponents = 3;
    }
    for (int s : {3, 8}) {
      r[s].components = Dos94_tugContainerComponents;
      r[s].componentStates = 2, r[s].damageableComponents = 1;
    }
    r[9].components = Dos93_shuttleComponents;
    r[9].componentStates = 5, r[9].damageableComponents = 4;
    r[15].components = Dos93_corvetteComponents;
    r[15].componentStates = 7, r[15].damageableComponents = 7;
  }
  return t;
}
#undef TABLE

constexpr Templates kTemplates94 = Build(false);
constexpr Templates kTemplates93 = Build(true);

}  // namespace

const Dos94ModelTemplate* const Dos94_modelTemplates = kTemplates94.rows;
const Dos94ModelTemplate* const Dos93_modelTemplates = kTemplates93.rows;

// --- The store ------------------------------------------------------------------

namespace {

struct Allocation {
  uint8_t* data;
  uint64_t size;
};

// Live buffers fill entries 0 to allocationCount - 1 without gaps. Nothing is freed from the
// middle, which keeps the indices held in references valid.
Allocation allocations[DOS94_ASSET_BUFFERS];
uint16_t allocationCount;
int32_t generation = 1;
// Zero until an edition is selected; a value other than 2 counts as 1994.
int32_t selectedVersion;
const Dos94ModelTemplate* modelTemplates = kTemplates94.rows;
Dos94ModelSlot models[DOS94_MODEL_SLOTS];

// Leaves entry, alternate, decoded, type and name untouched, as those belong to what has been
// loaded into the slot.
void CopyTemplate(Dos94ModelSlot* slot, const Dos94ModelTemplate& row) {
  slot->alias = row.alias;
  slot->flags = row.flags;
  slot->category = row.category;
  slot->klass = row.klass;
  slot->size = row.size;
  slot->components = row.components;
  slot->componentStates = row.componentStates;
  slot->damageableComponents = row.damageableComponents;
  slot->remap = row.remap;
  slot->targetable = row.targetable;
}

void CopyTemplates(void) {
  for (uint32_t i = 0; i < DOS94_MODEL_SLOTS; ++i) CopyTemplate(&models[i], modelTemplates[i]);
}

}  // namespace

// Fails on a size of 0, a full table or lack of memory, and then leaves out as it was. The new
// memory is not cleared. The reference covers the whole buffer from offset 0, and the store keeps
// ownership, so a caller must not free the pointer it later gets from Dos94Assets_Data.
int Dos94Assets_Allocate(uint64_t size, Dos94AssetRef* out) {
  if (!out || size == 0 || allocationCount >= DOS94_ASSET_BUFFERS) return 0;
  // Matters where size_t is narrower than 64 bits, since the cast below would cut the size short.
  if (size > SIZE_MAX) return 0;
  uint8_t* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
  if (!data) return 0;
  allocations[allocationCount] = {data, size};
  *out = {generation, allocationCount, 0, size};
  ++allocationCount;
  return 1;
}

int Dos94Assets_Read(OstrelVfsFile* stream, uint64_t size, Dos94AssetRef* out) {
  if (!stream || !out) return 0;
  // Filled locally first so that out changes only after a complete read.
  Dos94AssetRef made = {};
  if (!Dos94Assets_Allocate(size, &made)) return 0;
  if (KsFile_Read(allocations[made.buffer].data, 1, static_cast<size_t>(size), stream) != size) {
    // A short read gives its buffer back at once: it was the last one made.
    std::free(allocations[made.buffer].data);
    allocations[made.buffer] = {};
    --allocationCount;
    return 0;
  }
  *out = made;
  return 1;
}

// Returns null for a reference from another generation, an unknown buffer or a range that leaves
// the buffer. The pointer stays good while further buffers are added, as each has its own heap
// block, and ends with Dos94Assets_ReleaseModels.
uint8_t* Dos94Assets_Data(Dos94AssetRef ref) {
  if (ref.generation != generation || ref.buffer >= allocationCount) return nullptr;
  const Allocation& a = allocations[ref.buffer];
  // Comparing with what is left after the offset avoids a sum that could wrap: in a 100-byte
  // buffer, offset 90 leaves 10, so a size of 20 is refused.
  if (ref.offset > a.size || ref.size > a.size - ref.offset) return nullptr;
  return a.data + ref.offset;
}

// Narrows the caller's reference as well as filling out, with offset counted from the current
// view. A view at 100 of 50 bytes, asked for offset 10 and size 20, becomes 110 and 20 in both. To
// cut several pieces from one view, pass a copy each time.
int Dos94Assets_Subview(Dos94AssetRef* ref, uint64_t offset, uint64_t size, Dos94AssetRef* out) {
  if (!ref || !out || !Dos94Assets_Data(*ref)) return 0;
  if (offset > ref->size || size > ref->size - offset) return 0;
  ref->offset += offset;
  ref->size = size;
  *out = *ref;
  return 1;
}

uint16_t Dos94Assets_BufferCount(void) { return allocationCount; }
int32_t Dos94Assets_Generation(void) { return generation; }

// Refuses 0, the value a zeroed reference holds. A different value makes existing references
// stale, while their buffers stay allocated until the next release.
void Dos94Assets_SetGeneration(int32_t value) {
  if (value != 0) generation = value;
}

// --- Slots and editions -----------------------------------------------------------

int32_t Dos94Assets_Version(void) { return selectedVersion; }

int Dos94Assets_Year(void) { return Dos94Assets_Version() == 2 ? 1993 : 1994; }

// Gives the constant row of the selected edition, whereas Dos94Assets_Model gives the working
// slot, whose flags may have been changed.
const Dos94ModelTemplate* Dos94Assets_Template(uint32_t index) {
  return index < DOS94_MODEL_SLOTS ? &modelTemplates[index] : nullptr;
}

Dos94ModelSlot* Dos94Assets_Model(uint32_t slot) { return slot < DOS94_MODEL_SLOTS ? &models[slot] : nullptr; }

// The pointer must be switched before CopyTemplates, which reads it. Choosing the edition already
// in use still drops the loaded models and buffers.
void Dos94Assets_Select(int32_t edition) {
  selectedVersion = edition;
  modelTemplates = edition == 2 ? kTemplates93.rows : kTemplates94.rows;
  Dos94Assets_ReleaseModels();
  CopyTemplates();
}

// Keeps the edition but discards loaded data and flags written since the last copy.
void Dos94Assets_Reset(void) {
  Dos94Assets_ReleaseModels();
  CopyTemplates();
}

// Clears what refers to the buffers before the buffers themselves are freed. Template fields such
// as flags and components are kept, so a caller who wants them fresh uses Dos94Assets_Reset.
void Dos94Assets_ReleaseModels(void) {
  KsRenderAssets_ClearDosModels();
  // The renderer's cached state goes first, while the buffers it points into
  // still exist.
  Dos94Renderer_InvalidateAssets();
  Dos94Models_CloseCatalog();
  for (Dos94ModelSlot& m : models) {
    m.entry = {};
    m.alternate = {};
    m.decoded = nullptr;
    std::memset(m.type, 0, sizeof m.type);
    std::memset(m.name, 0, sizeof m.name);
  }
  for (uint16_t i = 0; i < allocationCount; ++i) std::free(allocations[i].data);
  std::memset(allocations, 0, sizeof allocations);
  allocationCount = 0;
  // 0 never names a live generation, so a zeroed reference never resolves.
  generation = generation == -1 ? 1 : generation + 1;
}

// Copies what the source holds at this moment, so the source has to be loaded first and a later
// load is not passed on. The alternate entry and the template fields stay the target's own. The
// decoded pointer is shared, not duplicated, so both slots refer to one object.
int Dos94Assets_Alias(uint32_t slot, uint32_t source) {
  if (slot >= DOS94_MODEL_SLOTS || source >= DOS94_MODEL_SLOTS || slot == source) return 0;
  Dos94ModelSlot& to = models[slot];
  const Dos94ModelSlot& from = models[source];
  to.entry = from.entry;
  to.decoded = from.decoded;
  std::memcpy(to.type, from.type, sizeof to.type);
  std::memcpy(to.name, from.name, sizeof to.name);
  KsRenderDosAssets_Alias(slot, source);
  return 1;
}

static KsEditionId Edition(void) { return Dos94Assets_Version() == 2 ? KS_EDITION_93 : KS_EDITION_94; }

OstrelVfsFile* Dos94Assets_OpenSpecies(void) {
  return KsStorage_OpenInstallation(Edition(), "Kestra Data/RESOURCE/SPECIES.VRF");
}

// Returns out so that the call can stand inside another one; the outcome of the path lookup itself
// is not reported.
const char* Dos94Assets_FilePath(const char* name, char* out, size_t capacity) {
  KsStorage_InstallationPath(Edition(), name, out, capacity);
  return out;
}

// A slot needs ALWAYS or REQUIRED to count; the other flags tested here can then only rule it out.
// SURFACE_ONLY together with NOT_SURFACE excludes a slot on both kinds of mission. The argument
// must be real flag bits, not the slot number that an aliased row keeps in its flags.
int Dos94Assets_Selected(uint8_t flags, int surface_mission, int course_mission) {
  if (!(flags & (DOS94_MODEL_ALWAYS | DOS94_MODEL_REQUIRED))) return 0;
  if (flags & DOS94_MODEL_SURFACE_ONLY) {
    if (!surface_mission || (flags & DOS94_MODEL_NOT_SURFACE)) return 0;
  } else if ((flags & DOS94_MODEL_NOT_SURFACE) && surface_mission) {
    return 0;
  }
  if ((flags & DOS94_MODEL_COURSE_ONLY) && !course_mission) return 0;
  return 1;
}

// --- The object-type interface's view ---------------------------------------------

// clang-format off
const uint8_t Dos94_missionModelTypes[KS_FLIGHT_TYPES_MISSION_DOS] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 26, 26, 28, 28, 30, 31, 32, 48,
    33, 34, 35, 36, 37, 38, 38, 38, 49, 50, 51, 52, 53, 54, 55,
    56, 56, 56, 56, 56, 56, 56, 56, 63, 57, 58, 59, 60, 60, 60, 60, 60,
    109, 110, 111, 111, 112, 113, 113, 114, 115, 115, 116, 117, 117, 116, 117, 117, 116, 117, 117,
    109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110,
    109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110, 109, 110,
};

const uint8_t Dos94_scoreWeights[KS_FLIGHT_TYPES_CATEGORIES] = {
    15, 10, 20, 10, 15, 15, 20, 15, 20, 5, 20, 30, 150, 100, 40, 200, 45, 20, 0, 0, 96, 82, 82, 82,
};
// clang-format on

static int ReadSlot(uint16_t slot, KsFlightTypesDosSlot* out) {
  const Dos94ModelSlot* model = Dos94Assets_Model(slot);
  if (!model || !out) return 0;
  out->alias = model->alias;
  out->flags = model->flags;
  out->class_pair[0] = model->category;
  out->class_pair[1] = model->klass;
  out->size = model->size;
  // Takes the damageable count and not the row count, so the Kestra reports 5 components although
  // its table has 6 rows.
  out->component_count = model->damageableComponents;
  out->targetable = model->targetable;
  return 1;
}

// Changes the working slot and not the template, so the new flags last until the next
// Dos94Assets_Select or Dos94Assets_Reset. A slot number out of range is ignored.
static void WriteSlotFlags(uint16_t slot, uint8_t flags) {
  if (Dos94ModelSlot* model = Dos94Assets_Model(slot)) model->flags = flags;
}

// The slot functions handed out read and write the live slots, so a copy of this table stays
// usable after the edition changes.
KsFlightTypesDos Dos94Assets_FlightTypes(void) {
  KsFlightTypesDos dos = {};
  dos.select_assets = [](KsEditionId edition) { Dos94Assets_Select(edition); };
  dos.read_slot = ReadSlot;
  dos.write_slot_flags = WriteSlotFlags;
  dos.score_weights = Dos94_scoreWeights;
  dos.mission_model_types = Dos94_missionModelTypes;
  return dos;
}
