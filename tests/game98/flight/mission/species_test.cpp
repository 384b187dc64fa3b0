#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game98/flight/ai/pai.h"
#include "game98/flight/mission/fediskio_resources.h"
#include "game98/flight/mission/species.h"
#include "game98/flight/picture/anim.h"
#include "game98/flight/storage_folders.h"
#include "game98/opt/model_mesh.h"
#include "game98/opt/opt_model.h"
#include "game98/render/render_scene.h"
#include "game98/render/rtsvga2.h"
#include "game98/world/fediskio.h"
#include "game98/world/flight.h"
#include "game98/world/flight_display.h"
#include "game98/world/model_types.h"
#include "ostrel/platform/log.h"
#include "port/present/display.h"
#include "port/present/render_assets.h"
#include "port/services/legacy_services.h"
#include "port/session/port.h"
#include "port/session/startup.h"
#include "support/byte_builder.h"
#include "support/craft_scene.h"
#include "support/opt_writer.h"
#include "support/ostrel_fixture.h"
#include "support/species_files.h"

using namespace vantis_test;

namespace {

// The model files the tests write are boxes, each as long along x as no
// other one: twice its number, which names its file. What a type received
// is read back from the model the real loader built.
std::map<int32_t, std::string> g_modelNames;

std::vector<uint8_t> BoxModel(OptVec3 half) { return OptWriteOptimized(OptScaledBoxSpec(half)); }

// The name of the file whose model a type holds, "" for none.
std::string ModelFile(int type) {
  if (!g_loadedModels[type]) return "";
  const auto name = g_modelNames.find(ModelMesh_GetModelSizeX(type) / 2);
  return name == g_modelNames.end() ? "?" : name->second;
}

// Line counts of SPEC, SPEC2, SPEC3 and GRIMH that reach every line the
// table names.
const int kLineCounts[4] = {87, 16, 13, 44};
const char* const kLists[4] = {"SPEC", "SPEC2", "SPEC3", "GRIMH"};

std::string LineName(int list, int line) { return std::string(kLists[list]) + "_" + std::to_string(line) + ".DAT"; }

ImageSetSpec SmallSet() {
  ImageSetSpec spec;
  spec.palette = {{255, 0, 0}, {0, 255, 0}};
  ImageSetImage image;
  image.width = 2;
  image.height = 3;
  image.palette = {{0, 0, 255}};
  image.runs = ImageSetFrame(0, 0, {1, 2, 3, 4, 255});
  spec.images = {image, image};
  return spec;
}

std::string Bytes(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The 1998 installation with the four craft lists of the 640 modes, every
// line naming a file "<list>_<line>.DAT"; the lines that the image rows name
// hold an image set, the others a box model. The real model runtime loads
// the models, raising the renderer's pools as the program has it.
class Species : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetOstrelState();
    ASSERT_TRUE(folders_.ok());
    g_installDriveLetter = 'D';
    ModelTypes_Reset();
    KsRenderAssets_Init();
    KsRenderAssets_BeginMission(98, 0);
    BindModelRenderer();
    static const ModelMeshTypes kTypes = {g_loadedModels, g_modelTypeTable};
    ModelMesh_BindTypes(&kTypes);
    ModelMesh_ClearCaches();
    // A flight in space, no course running.
    g_grimholdSurfaceModeActive = 0;
    g_missionRuntimeState.courseActive = 0;
    g_flightResolutionMode = KS_FLIGHT_MODE_640x480;
    g_flightBytesPerPixel = 1;
    for (int list = 0; list < 4; ++list) WriteList(list, "640");
    const std::vector<uint8_t> set = ImageSetFile(SmallSet());
    for (int list = 0; list < 4; ++list)
      for (int line = 0; line < kLineCounts[list]; ++line) {
        const bool image = list == 0 ? (line >= 43 && line <= 68) || line == 85 || line == 86 : list == 3 && line == 0;
        if (image) {
          ASSERT_TRUE(folders_.PutKs98(LineName(list, line), Bytes(set)));
        } else {
          PutModel(LineName(list, line), list * 100 + line + 1);
        }
      }
  }
  // A box model of the given number, or of the given half sizes.
  void PutModel(const std::string& name, int32_t number) {
    static std::map<int32_t, std::vector<uint8_t>> built;
    if (!built.count(number)) built[number] = BoxModel({(float)number, 1, 1});
    g_modelNames[number] = name;
    ASSERT_TRUE(folders_.PutKs98(name, Bytes(built[number])));
  }
  void PutModel(const std::string& name, OptVec3 half) { ASSERT_TRUE(folders_.PutKs98(name, Bytes(BoxModel(half)))); }
  void TearDown() override {
    anim_ClearScripts();
    std::set<uint16_t> handles(std::begin(g_loadedModels), std::end(g_loadedModels));
    for (uint16_t handle : handles) Memory_FreeHandle(handle);
    std::memset(g_loadedModels, 0, sizeof g_loadedModels);
    if (g_stream) fediskio_tryclosefile(0);
    OptModel_ReleaseSource();
    OptModel_BindRenderer(nullptr);
    ModelMesh_ClearCaches();
    ModelMesh_BindTypes(nullptr);
    RenderScene_FreeBuffers();
    g_vertexRemapCapacity = g_sceneEdgeFlagsCapacity = 0;
    KsRenderAssets_Shutdown();
    ModelTypes_Reset();
    g_installDriveLetter = 0;
    g_flightBytesPerPixel = 1;
    g_grimholdSurfaceModeActive = 0;
    g_missionRuntimeState.courseActive = 0;
    g_quitRequested = 0;
    // The models measured here leave their boxes with the mesh queries,
    // which keep a type's last box after its model goes: put back the boxes
    // the test found.
    std::memcpy(g_modelBoundsMin, bounds_min_, sizeof bounds_min_);
    std::memcpy(g_modelBoundsMax, bounds_max_, sizeof bounds_max_);
    ResetOstrelState();
  }
  void WriteList(int list, const char* size) {
    std::vector<std::string> lines;
    for (int line = 0; line < kLineCounts[list]; ++line) lines.push_back(LineName(list, line));
    ASSERT_TRUE(folders_.PutKs98(std::string("ivfiles/") + kLists[list] + size + ".LST", SpeciesList(lines)));
  }
  // The types that received art.
  static std::vector<int> Loaded() {
    std::vector<int> types;
    for (int type = 0; type < (int)MODEL_TYPES_COUNT; ++type) {
      EXPECT_EQ(g_loadedModels[type], ModelTypes_ArtHandle(g_modelTypeTable[type])) << type;
      if (g_loadedModels[type]) types.push_back(type);
    }
    return types;
  }
  static std::vector<int> Range(int first, int last) {
    std::vector<int> types;
    for (int type = first; type <= last; ++type) types.push_back(type);
    return types;
  }
  static void Require(std::initializer_list<int> types) {
    for (int type : types) g_modelTypeTable[type].flags |= MODEL_TYPES_REQUIRED;
  }

  StorageFolders folders_;
  MessageBoxRecorder boxes_;
  // The boxes as the test found them (taken once: the tests call TearDown
  // and SetUp again in the middle).
  Species() {
    std::memcpy(bounds_min_, g_modelBoundsMin, sizeof bounds_min_);
    std::memcpy(bounds_max_, g_modelBoundsMax, sizeof bounds_max_);
  }
  float bounds_min_[MODEL_MESH_TYPES][3], bounds_max_[MODEL_MESH_TYPES][3];
};

// An image set's bytes as the renderer's own conversion leaves them in a
// buffer with the tail the loader must give it (one byte a palette entry
// in the 8-bit modes, two in the 16-bit modes).
std::vector<uint8_t> Converted(const std::vector<uint8_t>& file, int bytes_per_pixel) {
  uint32_t entries = 0;
  std::memcpy(&entries, file.data() + kImageSetEntries, 4);
  std::vector<uint8_t> set = file;
  set.resize(file.size() + (size_t)entries * bytes_per_pixel);
  if (bytes_per_pixel == 2)
    rtsvga2_Convert24BppPalettesTo16Bpp(set.data(), (uint32_t)set.size());
  else
    rtsvga2_Convert24BppPalettesTo8Bpp(set.data(), (uint32_t)set.size());
  return set;
}

// The first bytes of a loaded set, as many as `like` holds.
std::vector<uint8_t> SetBytes(uint16_t handle, const std::vector<uint8_t>& like) {
  const uint8_t* set = static_cast<const uint8_t*>(Memory_LockHandle(handle));
  return set ? std::vector<uint8_t>(set, set + like.size()) : std::vector<uint8_t>();
}

// The distinct art handles of the loaded types whose art is of `kind`
// (MODEL_TYPES_OPT or MODEL_TYPES_IMAGES).
std::set<uint16_t> Handles(uint8_t kind) {
  std::set<uint16_t> handles;
  for (int type = 0; type < (int)MODEL_TYPES_COUNT; ++type)
    if (g_loadedModels[type] && (g_modelTypeTable[type].flags & kind)) handles.insert(g_loadedModels[type]);
  return handles;
}

// The files of the models the loaded types hold.
std::set<std::string> ModelFiles() {
  std::set<std::string> files;
  for (int type = 0; type < (int)MODEL_TYPES_COUNT; ++type)
    if (g_loadedModels[type] && (g_modelTypeTable[type].flags & MODEL_TYPES_OPT)) files.insert(ModelFile(type));
  return files;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const std::vector<int>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace

// In a plain space flight only the resident types load: the image sets of
// types 110 to 142 (type 122 from the GRIMH list) and the models of types
// 143 to 160; every line is read once however many types name it, and the
// pools are sized from zero by the models and allocated after them.
TEST_F(Species, APlainSpaceFlightLoadsTheResidentTypesEachLineOnce) {
  g_vertexRemapCapacity = g_sceneEdgeFlagsCapacity = 100000;  // a flight before
  fediskio_loadspecies();
  ASSERT_EQ(Ostrel_FatalErrorRequested(), 0);
  EXPECT_EQ(Loaded(), Join({Range(110, 160)}));

  // SPEC 43-68 (55-60 once each), 85 and 86 and GRIMH 0 (type 122) are
  // image sets, each read once and its palettes converted for the display.
  const std::set<uint16_t> images = Handles(MODEL_TYPES_IMAGES);
  EXPECT_EQ(images.size(), 26u + 2 + 1);
  const std::vector<uint8_t> file = ImageSetFile(SmallSet()), converted = Converted(file, 1);
  ASSERT_NE(std::vector<uint8_t>(converted.begin(), converted.begin() + (long)file.size()), file)
      << "the conversion changes the set";
  for (uint16_t handle : images) EXPECT_EQ(SetBytes(handle, converted), converted) << handle;
  // SPEC line 84 (type 156) and SPEC3 lines 3 to 12 are models, each read once.
  std::set<std::string> models = {LineName(0, 84)};
  for (int line = 3; line <= 12; ++line) models.insert(LineName(2, line));
  EXPECT_EQ(ModelFiles(), models);
  EXPECT_EQ(Handles(MODEL_TYPES_OPT).size(), models.size());
  EXPECT_EQ(ModelFile(156), LineName(0, 84));
  // The pools: sized by the boxes alone, not by the flight before, and
  // allocated once all were loaded.
  EXPECT_GT(g_vertexRemapCapacity, 0);
  EXPECT_LT(g_vertexRemapCapacity, 100);
  EXPECT_LT(g_sceneEdgeFlagsCapacity, 100);
  EXPECT_EQ(g_projVertMax, 4 * g_vertexRemapCapacity);
  EXPECT_NE(g_meshQueueHandle, 0);

  // Types 127 to 130 share the lines of 123 to 126.
  for (int type = 127; type <= 130; ++type) EXPECT_EQ(g_loadedModels[type], g_loadedModels[type - 4]) << type;
  EXPECT_NE(g_loadedModels[131], g_loadedModels[130]);
  // Projectile types 144 and 151 name SPEC3 line 6.
  EXPECT_EQ(g_loadedModels[144], g_loadedModels[151]);
  // The effect types' scripts step through the two images of their sets;
  // the damage smoke's sets are shown only through the damage script.
  uint32_t count = 0;
  const uint16_t* codes = anim_typescript(133, &count);
  ASSERT_NE(codes, nullptr);
  EXPECT_EQ(codes[2], 0x8000 | 133 << 7) << "the first image, where an explosion starts";
  EXPECT_EQ(codes[count - 2], 0x8000 | 133 << 7 | 1) << "the last image";
  EXPECT_EQ(codes[count - 1], ANIM_CODE_END);
  EXPECT_NE(anim_typescript(110, nullptr), nullptr);
  EXPECT_NE(anim_typescript(139, nullptr), nullptr);
  EXPECT_EQ(anim_typescript(141, nullptr), nullptr);
}

// Which rows a flight selects, by its surface and course modes, with craft
// types 5, 70 and 71 required by the mission.
TEST_F(Species, TheFlightsSurfaceAndCourseModesSelectTheRows) {
  const std::vector<int> resident = Range(110, 160);
  struct Case {
    int surface, course;
    std::vector<int> loaded;
  } cases[] = {
      {0, 0, Join({{5, 70, 71}, resident})},
      {0, 1, Join({{5, 70, 71, 98, 99}, resident, Range(202, 210)})},
      {1, 0, Join({{5, 70, 71}, resident, Range(167, 180), Range(182, 201)})},
      {1, 1, Join({{5, 70, 71, 98, 99}, resident, Range(167, 180), Range(182, 201)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.surface) + " " + std::to_string(c.course));
    TearDown();
    SetUp();
    Require({5, 70, 71});
    g_grimholdSurfaceModeActive = (uint8_t)c.surface;
    g_missionRuntimeState.courseActive = (uint8_t)c.course;
    fediskio_loadspecies();
    ASSERT_EQ(Ostrel_FatalErrorRequested(), 0);
    EXPECT_EQ(Loaded(), c.loaded);
  }
  // Types 70 and 71 name one line: it is read once and both get its art.
  EXPECT_EQ(g_loadedModels[70], g_loadedModels[71]);
  EXPECT_EQ(ModelFile(70), LineName(0, 32));
}

// Blank lines are not counted, a line ends at CR LF or LF, and a line longer
// than 255 characters counts as two.
TEST_F(Species, LinesCountOnlyWhenTheyHoldAName) {
  const std::string long_name(300, 'L');
  ASSERT_TRUE(folders_.PutKs98("ivfiles/SPEC2640.LST",
                               "A.DAT\r\n\r\n\nB.DAT\nC.DAT\r\n" + long_name + "\nD.DAT\n"));
  const std::string names[] = {"A.DAT", "B.DAT", "C.DAT", long_name.substr(0, 255), long_name.substr(255)};
  for (int k = 0; k < 5; ++k) PutModel(names[k], 1000 + k);
  const int types[] = {56, 57, 58, 59, 45};  // SPEC2 lines 0 to 3 and 4
  Require({56, 57, 58, 59, 45});
  fediskio_loadspecies();
  ASSERT_EQ(Ostrel_FatalErrorRequested(), 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(ModelFile(types[k]), names[k]) << types[k];
}

TEST_F(Species, TheListsFollowTheDisplayModeAndAMissingListIsFatal) {
  g_flightResolutionMode = KS_FLIGHT_MODE_320x200;
  for (int list = 0; list < 3; ++list) WriteList(list, "320");
  fediskio_loadspecies();
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
  ASSERT_FALSE(boxes_.boxes().empty());
  EXPECT_NE(boxes_.boxes().back().text.find("GRIMH320.LST"), std::string::npos) << boxes_.boxes().back().text;
  EXPECT_EQ(g_stream, nullptr);
  // The lists before it loaded, to SPEC3's last line; the pools are not
  // allocated.
  std::set<std::string> spec3;
  for (int type = 0; type < (int)MODEL_TYPES_COUNT; ++type)
    if (ModelTypes_List(g_modelTypeTable[type]) == 2 && g_loadedModels[type]) spec3.insert(ModelFile(type));
  EXPECT_EQ(spec3.count(LineName(2, 12)), 1u);
  EXPECT_EQ(g_sceneSpanDataHandle, 0);
}

// A model's size is its largest extent, and its bounds are halved until no
// size is above 640; slot 255 keeps no bounds. The models are boxes of
// the given sizes, loaded by the model runtime.
TEST_F(Species, ModelsAreMeasuredForTheTargetingBox) {
  // Loads a box of the given sizes as the art of `type`.
  auto load_box = [this](int type, float x, float y, float z) {
    PutModel("MEASURED.DAT", OptVec3{x / 2, y / 2, z / 2});
    if (g_loadedModels[type]) Memory_FreeHandle(g_loadedModels[type]);
    g_loadedModels[type] = OptModel_LoadHandle("MEASURED.DAT");
    ModelMesh_ClearCaches();
    ASSERT_NE(g_loadedModels[type], 0);
  };
  struct Case {
    int32_t extent, x, y, z;
    uint16_t shift, bx, by, bz;
  } cases[] = {
      {1500, 1500, 700, 300, 2, 375, 175, 75},
      {640, 640, 640, 640, 0, 640, 640, 640},
      {641, 641, 1, 0, 1, 320, 0, 0},
      {0x12345, 0x12345, 1, 0, 7, 582, 0, 0},  // the size keeps 16 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    load_box(8, (float)c.x, (float)c.y, (float)c.z);
    g_craftModelBounds[7] = {};
    fediskio_fillinspec(7, 8);
    EXPECT_EQ(g_modelTypeTable[8].size, (uint16_t)c.extent);
    EXPECT_EQ(g_modelTypeTable[8].extent, (uint16_t)((uint16_t)c.extent >> 1));
    EXPECT_EQ(g_craftModelBounds[7].shift, c.shift);
    EXPECT_EQ(g_craftModelBounds[7].size_x, c.bx);
    EXPECT_EQ(g_craftModelBounds[7].size_y, c.by);
    EXPECT_EQ(g_craftModelBounds[7].size_z, c.bz);
  }
  const KsCraftModelBounds before[MODEL_TYPES_BOUNDS] = {};
  std::memcpy(g_craftModelBounds, before, sizeof before);
  load_box(70, 0x12345, 1, 1);
  fediskio_fillinspec(MODEL_TYPES_NO_BOUNDS, 70);
  EXPECT_EQ(g_modelTypeTable[70].size, 0x2345);
  EXPECT_EQ(std::memcmp(g_craftModelBounds, before, sizeof before), 0);

  // The loader measures the models it loads, into the rows' slots.
  TearDown();
  SetUp();
  PutModel(LineName(ModelTypes_List(g_modelTypeTable[9]), ModelTypes_Line(g_modelTypeTable[9])), OptVec3{450, 5, 10});
  Require({9});
  fediskio_loadspecies();
  EXPECT_EQ(g_modelTypeTable[9].size, 900);
  EXPECT_EQ(g_craftModelBounds[8].shift, 1);
  EXPECT_EQ(g_craftModelBounds[8].size_x, 450);
}

// An image set is read whole, with a tail behind it for its converted
// palettes: one byte per palette entry in the 8-bit modes, two in the
// 16-bit modes.
TEST_F(Species, ImageSetsGetATailForTheirConvertedPalettes) {
  static std::vector<size_t> sizes;
  static const KsLegacyAllocator kRecording = {
      [](size_t size) {
        sizes.push_back(size);
        return std::malloc(size);
      },
      [](size_t size) { return std::calloc(1, size); }, std::free};
  ImageSetSpec spec = SmallSet();
  spec.palette.assign(300, {1, 2, 3});
  spec.images.resize(1);
  const std::vector<uint8_t> file = ImageSetFile(spec);
  ASSERT_TRUE(folders_.PutKs98(LineName(3, 0), Bytes(file)));
  for (int bytes_per_pixel : {1, 2}) {
    SCOPED_TRACE(bytes_per_pixel);
    TearDown();
    SetUp();
    ASSERT_TRUE(folders_.PutKs98(LineName(3, 0), Bytes(file)));
    g_flightBytesPerPixel = bytes_per_pixel;
    KsLegacyServices_SetAllocator(&kRecording);
    sizes.clear();
    fediskio_loadspecies();
    KsLegacyServices_SetAllocator(nullptr);
    ASSERT_EQ(Ostrel_FatalErrorRequested(), 0);
    EXPECT_EQ(std::count(sizes.begin(), sizes.end(), file.size() + 301u * bytes_per_pixel), 1)
        << "GRIMH's set, with its tail";
    // The set as read and converted in place for the display's depth.
    const std::vector<uint8_t> converted = Converted(file, bytes_per_pixel);
    EXPECT_EQ(SetBytes(g_loadedModels[122], converted), converted);
  }
}

// An image set's header and records place palettes, tables and records by
// offsets and counts of the file's own: each must lie inside the file (and
// the converted palettes inside the tail) or the set is refused as a bad
// file, before the conversion writes anything.
TEST_F(Species, AnImageSetWhoseOffsetsOrCountsLeaveTheFileIsAFatalFileError) {
  const std::vector<uint8_t> good = ImageSetFile(SmallSet());
  const uint32_t record = ImageSetRecord(good, 1);
  const uint32_t size = (uint32_t)good.size();
  uint32_t table = 0;
  std::memcpy(&table, good.data() + kImageSetTable, 4);
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"a total below the header", kImageSetTotal, 51},
      {"a total past the file", kImageSetTotal, size + 1},
      {"a total near 4 GB", kImageSetTotal, 0xFFFFFFF0u},
      {"more entries than bytes", kImageSetEntries, 0x40000000u},
      {"the own palette past the end", kImageSetPalette, size - 4},
      {"the own palette count past the end", kImageSetPaletteCount, 0x40000001u},
      {"the image table past the end", kImageSetTable, size - 4},
      {"more images than the table holds", kImageSetCount, 0x3FFFFFFFu},
      {"a record past the end", table + 4, size - (uint32_t)kImageRecordSize + 1},
      {"a record's palette past the end", record + kImagePalette, size},
      {"a record's runs past the end", record + kImageRuns, size},
      {"a record's frame header past the end", record + kImageRuns, size - record - 15},
      {"palettes beyond the entry total", kImageSetEntries, 2},
      // The last frame's codes end the file: without their end code, or
      // with a last code whose operands would lie past it, every decoder
      // would read past the set.
      {"a frame without its end code", size - 4, 0x01010101u},
      {"a frame ending inside a long run", size - 4, 0xFD010101u},
      {"a frame ending inside a colour base", size - 4, 0x01FB0101u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    std::vector<uint8_t> bad = good;
    PutU32At(bad, c.at, c.value);
    ASSERT_TRUE(folders_.PutKs98(LineName(0, 43), Bytes(bad)));
    fediskio_loadspecies();
    EXPECT_EQ(Ostrel_FatalErrorRequested(), 1);
    ASSERT_FALSE(boxes_.boxes().empty());
    EXPECT_NE(boxes_.boxes().back().text.find("SPEC_43.DAT"), std::string::npos) << boxes_.boxes().back().text;
    EXPECT_EQ(g_sceneSpanDataHandle, 0) << "the loader stopped before the pools";
    EXPECT_EQ(g_loadedModels[110], 0);
    EXPECT_EQ(g_stream, nullptr);
  }
  // The good set itself loads.
  TearDown();
  SetUp();
  fediskio_loadspecies();
  EXPECT_EQ(Ostrel_FatalErrorRequested(), 0);
}

namespace {

// The definition rows of the craft a mission can create: the craft types its
// mission types name, and the two a group's status selects (types 4 and 51).
std::set<int> CreatableRows() {
  ModelTypes_Reset();
  std::set<int> rows;
  auto add = [&](int type) {
    const KsModelTypeInfo& info = g_modelTypeTable[type];
    if (type > 0 && info.class_pair[0] == 0 && ModelTypes_BoundsSlot(info) < SPECIES_CRAFT_DEFS)
      rows.insert(ModelTypes_BoundsSlot(info));
  };
  for (uint32_t k = 1; k < SPECIES_MISSION_TYPES; ++k) add(g_craftTypeToObjectType[k]);
  add(4);
  add(51);
  return rows;
}

// The row of mission craft type `k`.
const KsCraftTypeDef& RowOf(int k) {
  return g_craftTypeDefs[ModelTypes_BoundsSlot(g_modelTypeTable[g_craftTypeToObjectType[k]])];
}

// The guns of a row's systems of `kind` (0 fixed, 2 turrets) and of type
// `type` (0 any).
int Guns(const KsCraftTypeDef& row, uint8_t kind, uint8_t type = 0) {
  int n = 0;
  for (int k = 0; k < 4; ++k)
    if (row.weaponType[k] && row.weaponKind[k] == kind && (!type || row.weaponType[k] == type)) n += row.weaponLinks[k];
  return n;
}
bool Carries(const KsCraftTypeDef& row, uint8_t warhead) {
  return row.launcherType[0] == warhead || row.launcherType[1] == warhead;
}

}  // namespace

// Every craft kind a mission can create has a row of its own (the two
// Gravemast variants share one) whose fields the flight can use as they
// are: a hull and a failure threshold, 1, 2 or 4 engines, the side's laser
// or the ion cannon in gun systems laid out from hardpoint 0 (laser systems
// before turret systems, each system's guns its link count), launchers of
// the two warheads on pairs of hardpoints after the guns with warheads on
// them, turret arcs whose centre pitch a shot can have; movers accelerate and
// turn. No other row holds anything, and none is the old generic row.
TEST(CraftDefinitions, EveryKindAMissionCreatesHasASaneRowOfItsOwn) {
  const std::set<int> rows = CreatableRows();
  EXPECT_EQ(rows.size(), 19u);
  std::set<std::string> names;
  for (int d : rows) {
    const KsCraftTypeDef& row = g_craftTypeDefs[d];
    const std::string name(row.name, strnlen(row.name, sizeof row.name));
    SCOPED_TRACE(std::to_string(d) + " " + name);
    EXPECT_FALSE(name.empty());
    EXPECT_NE(name, "CRAFT");
    if (d != 50) {
      EXPECT_TRUE(names.insert(name).second) << "a kind of its own";
    }
    EXPECT_GT(row.hullStrength, 0);
    EXPECT_GT(row.systemFailureThreshold, 0);
    EXPECT_LE(row.systemFailureThreshold, row.hullStrength);
    EXPECT_TRUE(row.engineCount == 1 || row.engineCount == 2 || row.engineCount == 4);
    EXPECT_EQ(row.deceleration, 0x3000);
    EXPECT_GE(row.frontShield, 0);
    EXPECT_LE((int)row.frontShield + row.rearShield, 32767) << "an AI craft holds both in one word";
    if (row.maxSpeed > 0) {
      EXPECT_GT(row.acceleration, 0);
      EXPECT_GT(row.headingRate, 0);
      EXPECT_GT(row.pitchRate, 0);
    }
    const uint8_t laser = row.defaultSide == 0 ? 143 : 145;
    std::vector<int> owner(SPECIES_DEF_HARDPOINTS, -1);
    int guns = 0, turrets_seen = 0;
    for (int k = 0; k < 4; ++k) {
      if (!row.weaponType[k]) {
        EXPECT_EQ(row.weaponLinks[k] | row.weaponFirst[k] | row.weaponLast[k] | row.weaponKind[k], 0) << k;
        continue;
      }
      const bool turret = row.weaponKind[k] == 2;
      EXPECT_TRUE(row.weaponKind[k] == 0 || turret) << k;
      EXPECT_TRUE(row.weaponType[k] == laser || (!turret && row.weaponType[k] == 147)) << k;
      if (turret) {
        ++turrets_seen;
      } else {
        EXPECT_EQ(turrets_seen, 0) << "laser system " << k << " after a turret system";
      }
      EXPECT_EQ(row.weaponFirst[k], guns) << "system " << k << " follows the guns before it";
      EXPECT_LE(row.weaponFirst[k], row.weaponLast[k]);
      EXPECT_LT(row.weaponLast[k], SPECIES_DEF_HARDPOINTS);
      EXPECT_EQ(row.weaponLinks[k], row.weaponLast[k] - row.weaponFirst[k] + 1);
      for (int h = row.weaponFirst[k]; h <= row.weaponLast[k] && h < (int)SPECIES_DEF_HARDPOINTS; ++h) {
        EXPECT_EQ(owner[h], -1) << "hardpoint " << h << " of two systems";
        owner[h] = k;
        if (!turret) continue;
        const uint8_t arc = row.hardpoint[h].capacity;
        EXPECT_LE((arc >> 4) & 3, 2) << "turret " << h << ": a shot's pitch lies in 0..0x8000";
        EXPECT_NE(arc, 0) << "turret " << h;
      }
      guns += row.weaponLinks[k];
    }
    for (int k = 0; k < 2; ++k) {
      if (!row.launcherType[k]) {
        EXPECT_EQ(row.launcherType[1], 0) << "launcher 1 without launcher 0";
        continue;
      }
      EXPECT_TRUE(row.launcherType[k] == 149 || row.launcherType[k] == 150) << k;
      EXPECT_GE(row.launcherFirst[k], guns) << "launcher " << k << " after the guns";
      EXPECT_EQ(row.launcherLast[k], row.launcherFirst[k] + 1) << "a pair for dual fire";
      for (int h = row.launcherFirst[k]; h <= row.launcherLast[k] && h < (int)SPECIES_DEF_HARDPOINTS; ++h) {
        EXPECT_EQ(owner[h], -1) << "hardpoint " << h << " taken twice";
        owner[h] = 4 + k;
        EXPECT_GT(row.hardpoint[h].capacity, 0) << "warheads at " << h;
      }
    }
  }
  const KsCraftTypeDef empty = {};
  for (int d = 0; d < (int)SPECIES_CRAFT_DEFS; ++d)
    if (!rows.count(d)) {
      EXPECT_EQ(std::memcmp(&g_craftTypeDefs[d], &empty, sizeof empty), 0) << "row " << d;
    }
}

// Each kind is armed for its role: fighters with fixed lasers (two at
// least), bombers with a torpedo launcher besides, capital ships with turret
// guns and no fixed ones, tugs and containers with nothing; the Hegemony's
// craft with the Hegemony's laser. Only the container stands still, and the
// motherships have a launch bay.
TEST(CraftDefinitions, EachKindIsArmedForItsRole) {
  CreatableRows();
  enum Role { kFighter, kBomber, kCapital, kUnarmed };
  struct Kind {
    int mission_type;
    Role role;
    bool mothership;
  };
  const Kind kinds[] = {
      {1, kFighter, false},  {2, kBomber, false},   {3, kFighter, false},  {4, kFighter, false},
      {5, kFighter, false},  {6, kBomber, false},   {7, kFighter, false},  {8, kFighter, false},
      {9, kFighter, false},  {10, kUnarmed, false}, {11, kUnarmed, false}, {12, kCapital, false},
      {13, kCapital, true},  {14, kCapital, true},  {15, kCapital, false}, {16, kCapital, true},
      {17, kFighter, false},
  };
  for (const Kind& kind : kinds) {
    const KsCraftTypeDef& row = RowOf(kind.mission_type);
    SCOPED_TRACE(row.name);
    const int fixed = Guns(row, 0, row.defaultSide == 0 ? 143 : 145), turrets = Guns(row, 2);
    switch (kind.role) {
      case kBomber:
        EXPECT_TRUE(Carries(row, 149)) << "torpedoes";
        [[fallthrough]];
      case kFighter:
        EXPECT_GE(fixed, 2);
        EXPECT_EQ(turrets, 0);
        break;
      case kCapital:
        EXPECT_GE(turrets, 2);
        EXPECT_EQ(Guns(row, 0), 0);
        EXPECT_GT(row.frontShield, 0);
        break;
      case kUnarmed:
        EXPECT_EQ(Guns(row, 0) + turrets, 0);
        EXPECT_FALSE(Carries(row, 149) || Carries(row, 150));
        break;
    }
    EXPECT_EQ(row.maxSpeed == 0, kind.mission_type == 11) << "only the container stands still";
    const bool bay = row.launchX || row.launchY || row.launchZ || row.aimX || row.aimY || row.aimZ;
    EXPECT_EQ(bay, kind.mothership);
  }
  // The four player craft as the weapons rules give them.
  EXPECT_EQ(Guns(RowOf(1), 0, 143), 4);
  EXPECT_EQ(Guns(RowOf(2), 0, 147), 2);
  EXPECT_TRUE(Carries(RowOf(3), 150));
  EXPECT_EQ(Guns(RowOf(4), 0, 145), 2) << "the VORR fighter's twin lasers, the other side's type";
}

// The AI's traits of each kind follow its row: every kind that moves has a
// hyperdrive and a maneuver rating, the container neither; a mothership's
// hangar is its launch bay, and its approach a quarter of the bay's aim
// point (the AI scales it by 4), so its craft come home along the line on
// which they left.
TEST(CraftDefinitions, TheAiTraitsFollowTheRows) {
  for (int d : CreatableRows()) {
    const KsCraftTypeDef& row = g_craftTypeDefs[d];
    const PaiCraftTraits& traits = g_paiCraftTraits[d];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(traits.hyperdrive, row.maxSpeed > 0 ? 1 : 0);
    EXPECT_EQ(traits.maneuverRating > 0, row.maxSpeed > 0);
    EXPECT_GT(traits.hitTolerance, 0);
    if (!(row.launchX || row.launchY || row.launchZ)) continue;
    EXPECT_EQ(traits.hangarEntry[0], row.launchX);
    EXPECT_EQ(traits.hangarEntry[1], row.launchY);
    EXPECT_EQ(traits.hangarEntry[2], row.launchZ);
    EXPECT_EQ(traits.hangarApproach[0] * 4, row.aimX);
    EXPECT_EQ(traits.hangarApproach[1] * 4, row.aimY);
    EXPECT_EQ(traits.hangarApproach[2] * 4, row.aimZ);
  }
}

// The name field holds the short name and, after its terminator, the long
// one; a row with no long name (or one that runs to the field's end) gives
// its short name for both.
TEST(CraftDefinitions, TheLongNameFollowsTheShortOneOrIsTheShortOne) {
  KsCraftTypeDef def = {};
  spec_setnames(&def, "V-INT", "VORR INTERCEPTOR");
  EXPECT_STREQ(def.name, "V-INT");
  EXPECT_STREQ(spec_longname(&def), "VORR INTERCEPTOR");
  spec_setnames(&def, "KESTRA", nullptr);
  EXPECT_STREQ(spec_longname(&def), "KESTRA");
  const std::string too_long(60, 'L');
  spec_setnames(&def, "TUG", too_long.c_str());
  EXPECT_EQ(std::string(spec_longname(&def)), std::string(sizeof def.name - 5, 'L')) << "cut, still terminated";
  std::memset(def.name, 'A', sizeof def.name);
  def.name[2] = 0;
  EXPECT_STREQ(spec_longname(&def), "AA") << "a long name without its terminator is not read";
}
