/*
 * Expands a compact list of model type runs into the global table, one row per listed type.
 * ModelTypes_Reset clears all three tables and then writes the rows. A static object calls it once
 * at program start, so the table is already filled before main, and later calls bring back the
 * same state. Loaded-model entries and craft bounds are only zeroed here.
 */
#include "game98/flight/model_types.h"

#include <cstring>

KsModelTypeInfo g_modelTypeTable[MODEL_TYPES_COUNT];
uint16_t g_loadedModels[MODEL_TYPES_COUNT] = {};
KsCraftModelBounds g_craftModelBounds[MODEL_TYPES_BOUNDS] = {};

namespace {

// Runs of listed types: types first..last carry the model flags and name
// list lines from `line` on (each the next line, or all the same one when
// `same_line` is set), with bounds slots from `bounds` on (255: none).
struct Listing {
  uint8_t first, last, flags, list, line, same_line, bounds;
};

constexpr uint8_t S = MODEL_TYPES_LIST_SPEC, S2 = MODEL_TYPES_LIST_SPEC2, S3 = MODEL_TYPES_LIST_SPEC3,
                  G = MODEL_TYPES_LIST_GRIMH, NB = MODEL_TYPES_NO_BOUNDS;

// clang-format off
constexpr Listing kListings[] = {
    {1, 9, 0x01, S, 0, 0, 0},        {12, 12, 0x01, S2, 15, 0, 11},  {13, 13, 0x01, S2, 9, 0, 12},
    {14, 14, 0x01, S, 9, 0, 13},     {15, 15, 0x01, S2, 10, 0, 14},  {16, 19, 0x21, S, 10, 0, 15},
    {20, 20, 0x21, S2, 13, 0, 19},   {21, 22, 0x21, S, 14, 0, 20},   {23, 23, 0x21, S2, 7, 0, 22},
    {24, 24, 0x21, S, 16, 0, 23},    {25, 25, 0x21, S2, 14, 0, 24},  {26, 30, 0x01, S, 17, 0, 25},
    {32, 34, 0x21, S, 22, 0, 31},    {35, 35, 0x21, S, 74, 0, 34},   {37, 37, 0x21, S2, 11, 0, 36},
    {38, 38, 0x21, S, 25, 0, 37},    {40, 42, 0x21, S, 26, 0, 39},   {43, 43, 0x21, S, 73, 0, 42},
    {44, 44, 0x21, S2, 12, 0, 43},   {45, 46, 0x21, S2, 4, 0, 44},   {47, 47, 0x21, S, 29, 0, 46},
    {48, 48, 0x21, S2, 6, 0, 47},    {49, 50, 0x21, S, 71, 0, 48},   {51, 51, 0x21, S, 30, 0, 50},
    {52, 52, 0x21, S, 70, 0, 51},    {53, 53, 0x21, S, 69, 0, 52},   {55, 55, 0x01, S, 75, 0, 54},
    {56, 59, 0x01, S2, 0, 0, 55},    {60, 60, 0x21, S, 77, 0, 59},   {61, 61, 0x21, S, 31, 0, 60},
    {62, 62, 0x21, S, 78, 0, 61},    {63, 65, 0x21, S, 81, 0, 62},   {66, 68, 0x21, S3, 0, 0, 65},
    {69, 69, 0x21, S2, 8, 0, 68},    {70, 71, 0x21, S, 32, 1, NB},   {75, 76, 0x21, S, 33, 0, NB},
    {77, 77, 0x21, S, 76, 0, NB},    {80, 81, 0x21, S, 35, 0, NB},   {83, 84, 0x01, S, 36, 1, NB},
    {98, 99, 0x49, S, 79, 0, NB},    {100, 105, 0x21, S, 37, 0, NB}, {110, 121, 0x0a, S, 43, 0, NB},
    {122, 122, 0x0a, G, 0, 0, NB},   {123, 126, 0x0a, S, 55, 0, NB}, {127, 132, 0x0a, S, 55, 0, NB},
    {133, 134, 0x0a, S, 62, 0, NB},  {135, 135, 0x0a, S, 61, 0, NB}, {136, 136, 0x0a, S, 85, 0, NB},
    {137, 138, 0x0a, S, 64, 0, NB},  {139, 139, 0x0a, S, 86, 0, NB}, {140, 142, 0x0a, S, 66, 0, NB},
    {143, 143, 0x09, S3, 3, 0, NB},  {144, 144, 0x09, S3, 6, 0, NB}, {145, 145, 0x09, S3, 4, 0, NB},
    {146, 146, 0x09, S3, 7, 0, NB},  {147, 147, 0x09, S3, 5, 0, NB}, {148, 148, 0x09, S3, 8, 0, NB},
    {149, 149, 0x09, S3, 10, 0, NB}, {150, 150, 0x09, S3, 9, 0, NB}, {151, 153, 0x09, S3, 6, 0, NB},
    {154, 154, 0x09, S3, 10, 0, NB}, {155, 155, 0x09, S3, 9, 0, NB}, {156, 156, 0x29, S, 84, 0, NB},
    {157, 158, 0x09, S3, 11, 0, NB}, {159, 160, 0x09, S3, 12, 1, NB}, {167, 180, 0x81, G, 1, 0, NB},
    {182, 201, 0x81, G, 15, 0, NB},  {202, 210, 0x41, G, 35, 0, NB},
};
// clang-format on

struct StartTables {
  // Runs during static initialisation. The tables above are plain globals and kListings is
  // constexpr, so both are ready by then.
  StartTables() { ModelTypes_Reset(); }
} s_start;

}  // namespace

void ModelTypes_Reset(void) {
  std::memset(g_modelTypeTable, 0, sizeof g_modelTypeTable);
  std::memset(g_loadedModels, 0, sizeof g_loadedModels);
  std::memset(g_craftModelBounds, 0, sizeof g_craftModelBounds);
  // After the memset a definition of 0 would mean bounds slot 0, so every row is first marked as
  // having none. Types in no run, such as 10, keep this mark and a zero kind.
  for (KsModelTypeInfo& row : g_modelTypeTable) row.definition = NB;
  for (const Listing& l : kListings) {
    // The counter is an int, wider than the uint8_t bounds, so the increment past `last` cannot
    // wrap.
    for (int type = l.first; type <= l.last; ++type) {
      const int k = type - l.first;
      KsModelTypeInfo& row = g_modelTypeTable[type];
      row.kind = MODEL_TYPES_LISTED;
      row.flags = l.flags;
      row.tail[0] = l.list;
      row.tail[1] = (uint8_t)(l.same_line ? l.line : l.line + k);
      // The no-bounds value is tested before k is added. Otherwise the second type of such a run
      // would wrap from 255 to 0 and claim a real slot.
      row.definition = l.bounds == NB ? NB : (uint8_t)(l.bounds + k);
    }
  }
}
