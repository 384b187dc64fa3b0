#include "game98/world/model_types.h"

#include <cstring>

KsModelTypeInfo g_modelTypeTable[MODEL_TYPES_COUNT];
uint16_t g_loadedModels[MODEL_TYPES_COUNT] = {};
KsCraftModelBounds g_craftModelBounds[MODEL_TYPES_BOUNDS] = {};

namespace {

// Runs of listed types: types first..last carry the model flags and name
// list lines from `line` on (each the next line, or all the same one when
// `same_line` is set), with bounds slots from `bounds` on (255: none), and
// the kind and genus a new object of the type gets.
struct Listing {
  uint8_t first, last, flags, list, line, same_line, bounds, kind, genus;
};

constexpr uint8_t S = MODEL_TYPES_LIST_SPEC, S2 = MODEL_TYPES_LIST_SPEC2, S3 = MODEL_TYPES_LIST_SPEC3,
                  G = MODEL_TYPES_LIST_GRIMH, NB = MODEL_TYPES_NO_BOUNDS;

// Kinds and genera of new objects.
enum : uint8_t { kCraft = 0, kProjectile = 1, kPiece = 3, kEffect = 5 };
enum : uint8_t {
  kFighter = 0,
  kShip = 2,
  kShot = 6,
  kMine = 7,
  kBackdrop = 8,
  kAsteroid = 9,
  kComponent = 10,
  kStatic = 11,
  kPlatform = 12,
  kEmber = 13,
  kCourse = 14,
  kSurface = 15,
};

// clang-format off
constexpr Listing kListings[] = {
    {1, 9, 0x01, S, 0, 0, 0, kCraft, kFighter},          {12, 12, 0x01, S2, 15, 0, 11, kCraft, kFighter},
    {13, 13, 0x01, S2, 9, 0, 12, kCraft, kFighter},      {14, 14, 0x01, S, 9, 0, 13, kCraft, kFighter},
    {15, 15, 0x01, S2, 10, 0, 14, kCraft, kFighter},     {16, 19, 0x21, S, 10, 0, 15, kCraft, kShip},
    {20, 20, 0x21, S2, 13, 0, 19, kCraft, kShip},        {21, 22, 0x21, S, 14, 0, 20, kCraft, kShip},
    {23, 23, 0x21, S2, 7, 0, 22, kCraft, kShip},         {24, 24, 0x21, S, 16, 0, 23, kCraft, kShip},
    {25, 25, 0x21, S2, 14, 0, 24, kCraft, kShip},        {26, 30, 0x01, S, 17, 0, 25, kCraft, kFighter},
    {32, 34, 0x21, S, 22, 0, 31, kCraft, kShip},         {35, 35, 0x21, S, 74, 0, 34, kCraft, kShip},
    {37, 37, 0x21, S2, 11, 0, 36, kCraft, kShip},        {38, 38, 0x21, S, 25, 0, 37, kCraft, kShip},
    {40, 42, 0x21, S, 26, 0, 39, kCraft, kShip},         {43, 43, 0x21, S, 73, 0, 42, kCraft, kShip},
    {44, 44, 0x21, S2, 12, 0, 43, kCraft, kShip},        {45, 46, 0x21, S2, 4, 0, 44, kCraft, kShip},
    {47, 47, 0x21, S, 29, 0, 46, kCraft, kShip},         {48, 48, 0x21, S2, 6, 0, 47, kCraft, kShip},
    {49, 50, 0x21, S, 71, 0, 48, kCraft, kShip},         {51, 51, 0x21, S, 30, 0, 50, kCraft, kShip},
    {52, 52, 0x21, S, 70, 0, 51, kCraft, kShip},         {53, 53, 0x21, S, 69, 0, 52, kCraft, kShip},
    {55, 55, 0x01, S, 75, 0, 54, kCraft, kFighter},      {56, 59, 0x01, S2, 0, 0, 55, kCraft, kFighter},
    {60, 60, 0x21, S, 77, 0, 59, kCraft, kShip},         {61, 61, 0x21, S, 31, 0, 60, kCraft, kShip},
    {62, 62, 0x21, S, 78, 0, 61, kCraft, kShip},         {63, 65, 0x21, S, 81, 0, 62, kCraft, kShip},
    {66, 68, 0x21, S3, 0, 0, 65, kCraft, kShip},         {69, 69, 0x21, S2, 8, 0, 68, kCraft, kShip},
    {70, 71, 0x21, S, 32, 1, NB, kPiece, kPlatform},     {75, 76, 0x21, S, 33, 0, NB, kPiece, kMine},
    {77, 77, 0x21, S, 76, 0, NB, kPiece, kMine},         {80, 81, 0x21, S, 35, 0, NB, kPiece, kPlatform},
    {83, 84, 0x01, S, 36, 1, NB, kPiece, kStatic},       {98, 99, 0x49, S, 79, 0, NB, kPiece, kCourse},
    {100, 105, 0x21, S, 37, 0, NB, kPiece, kAsteroid},   {110, 113, 0x0a, S, 43, 0, NB, kPiece, kComponent},
    {114, 121, 0x0a, S, 47, 0, NB, kPiece, kBackdrop},   {122, 122, 0x0a, G, 0, 0, NB, kPiece, kBackdrop},
    {123, 126, 0x0a, S, 55, 0, NB, kPiece, kBackdrop},   {127, 132, 0x0a, S, 55, 0, NB, kPiece, kBackdrop},
    {133, 134, 0x0a, S, 62, 0, NB, kEffect, kEmber},     {135, 135, 0x0a, S, 61, 0, NB, kEffect, kEmber},
    {136, 136, 0x0a, S, 85, 0, NB, kEffect, kEmber},     {137, 138, 0x0a, S, 64, 0, NB, kEffect, kEmber},
    {139, 139, 0x0a, S, 86, 0, NB, kEffect, kEmber},     {140, 142, 0x0a, S, 66, 0, NB, kEffect, kEmber},
    {143, 143, 0x09, S3, 3, 0, NB, kProjectile, kShot},  {144, 144, 0x09, S3, 6, 0, NB, kProjectile, kShot},
    {145, 145, 0x09, S3, 4, 0, NB, kProjectile, kShot},  {146, 146, 0x09, S3, 7, 0, NB, kProjectile, kShot},
    {147, 147, 0x09, S3, 5, 0, NB, kProjectile, kShot},  {148, 148, 0x09, S3, 8, 0, NB, kProjectile, kShot},
    {149, 149, 0x09, S3, 10, 0, NB, kProjectile, kShot}, {150, 150, 0x09, S3, 9, 0, NB, kProjectile, kShot},
    {151, 153, 0x09, S3, 6, 0, NB, kProjectile, kShot},  {154, 154, 0x09, S3, 10, 0, NB, kProjectile, kShot},
    {155, 155, 0x09, S3, 9, 0, NB, kProjectile, kShot},  {156, 156, 0x29, S, 84, 0, NB, kProjectile, kShot},
    {157, 158, 0x09, S3, 11, 0, NB, kProjectile, kShot}, {159, 160, 0x09, S3, 12, 1, NB, kProjectile, kShot},
    {167, 180, 0x81, G, 1, 0, NB, kPiece, kSurface},     {182, 201, 0x81, G, 15, 0, NB, kPiece, kSurface},
    {202, 210, 0x41, G, 35, 0, NB, kPiece, kCourse},
};
// clang-format on

// The loose starship component, which no species list names.
constexpr uint8_t kComponentType = 89;

// The sizes of the image-set types, ours: the loader measures only models,
// and a bitmap's scale on screen is its type's size over its depth
// (rotscale_calcscale), so a set without a size is drawn at scale 0 and
// never seen. The values are those the sister edition's type table gives its
// matching image types: debris 512, backdrops 480, explosions 3,328, impacts
// and the damage smoke 1,664, embers 1,280.
struct SpriteSize {
  uint8_t first, last;
  uint16_t size;
};
constexpr SpriteSize kSpriteSizes[] = {
    {110, 113, 512},   // debris
    {114, 132, 480},   // backdrops, and the image types a mission may place as objects
    {133, 136, 3328},  // explosions
    {137, 138, 1664},  // impacts
    {139, 140, 1280},  // embers
    {141, 142, 1664},  // the smoke of damaged components
};

// Types whose objects may be targeted and shown on the radar.
bool Targetable(int type) {
  return (type >= 1 && type <= 71) || (type >= 75 && type <= 77) || type == 80 || type == 81 || type == 83 ||
         type == 85 || type == 149 || type == 150;
}

struct StartTables {
  StartTables() { ModelTypes_Reset(); }
} s_start;

}  // namespace

void ModelTypes_Reset(void) {
  std::memset(g_modelTypeTable, 0, sizeof g_modelTypeTable);
  std::memset(g_loadedModels, 0, sizeof g_loadedModels);
  std::memset(g_craftModelBounds, 0, sizeof g_craftModelBounds);
  for (KsModelTypeInfo& row : g_modelTypeTable) row.definition = NB;
  for (const Listing& l : kListings) {
    for (int type = l.first; type <= l.last; ++type) {
      const int k = type - l.first;
      KsModelTypeInfo& row = g_modelTypeTable[type];
      row.kind = MODEL_TYPES_LISTED;
      row.flags = l.flags;
      row.tail[0] = l.list;
      row.tail[1] = (uint8_t)(l.same_line ? l.line : l.line + k);
      row.definition = l.bounds == NB ? NB : (uint8_t)(l.bounds + k);
      row.class_pair[0] = l.kind;
      row.class_pair[1] = l.genus;
    }
  }
  for (const SpriteSize& sprite : kSpriteSizes) {
    for (int type = sprite.first; type <= sprite.last; ++type) {
      g_modelTypeTable[type].size = sprite.size;
      g_modelTypeTable[type].extent = (uint16_t)(sprite.size >> 1);
    }
  }
  g_modelTypeTable[kComponentType].class_pair[0] = kPiece;
  g_modelTypeTable[kComponentType].class_pair[1] = kComponent;
  for (int type = 0; type < (int)MODEL_TYPES_COUNT; ++type)
    g_modelTypeTable[type].marks = Targetable(type) ? MODEL_TYPES_TARGETABLE : 0;
  // The picture tells a flight object's record (32-bit position, markings,
  // component states) from a mission object's (16-bit position in 256ths)
  // by this flag. Without it on the craft types, every craft of the object
  // table was placed by the first half of its x and y words and never came
  // into view.
  for (const Listing& l : kListings)
    if (l.kind == kCraft)
      for (int type = l.first; type <= l.last; ++type) g_modelTypeTable[type].marks |= MODEL_TYPES_FLIGHT_OBJECT;
}
