#include "ostrel/model/gltf_cook.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/draw2d/ktx2.h"
#include "ostrel/model/flight_model_gltf.h"
#include "ostrel/model/gltf_mesh.h"
#include "support/allocation_watch.h"
#include "support/font_atlas_files.h"
#include "support/gltf_builder.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using vantis_test::GltfBuilder;

struct Ktx2Closer {
  void operator()(OstrelKtx2* image) const { ktx2_close(image); }
};
using Ktx2Ptr = std::unique_ptr<OstrelKtx2, Ktx2Closer>;

const char* const kAtlasImages[4] = {"atlas_base_color", "atlas_normal", "atlas_metallic_roughness",
                                     "atlas_emissive"};

// Opaque texels that name their place and their image.
Bytes Tagged(int32_t w, int32_t h, uint8_t tag) {
  Bytes rgba((size_t)w * h * 4);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &rgba[((size_t)y * w + x) * 4];
      p[0] = (uint8_t)(x * 4);
      p[1] = (uint8_t)(y * 4);
      p[2] = tag;
      p[3] = 255;
    }
  return rgba;
}

// A texture over a new image named by its URI.
int AddTexture(OstrelGltfDocument* d, const std::string& uri) {
  tinygltf::Image image;
  image.uri = uri;
  image.mimeType = "image/png";
  d->images.push_back(image);
  tinygltf::Texture texture;
  texture.source = (int)d->images.size() - 1;
  d->textures.push_back(texture);
  return (int)d->textures.size() - 1;
}

// A craft of one component whose two materials use textures:
//  material 0: base colour "hull.png" (64 x 32) and emissive "glow.png" (8 x 8);
//  material 1: base colour "hull.png" again and normal "bumps.png" (16 x 16).
// No material has a metallic-roughness texture.
struct Craft {
  GltfBuilder b;
  int hull, glow, bumps;  // texture indices
  Craft() {
    const int component = b.Component({}, R"({"role":"component","meshType":1})");
    hull = AddTexture(&b.d, "tex/hull.png");
    glow = AddTexture(&b.d, "tex/glow.png");
    bumps = AddTexture(&b.d, "tex/bumps.png");
    const int m0 = b.Material("OPAQUE"), m1 = b.Material("MASK", 0.25);
    b.d.materials[(size_t)m0].pbrMetallicRoughness.baseColorTexture.index = hull;
    b.d.materials[(size_t)m0].emissiveTexture.index = glow;
    b.d.materials[(size_t)m1].pbrMetallicRoughness.baseColorTexture.index = hull;
    b.d.materials[(size_t)m1].normalTexture.index = bumps;
    b.Triangles(component, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, m0);
    b.Triangles(component, {0, 0, 1, 1, 0, 1, 0, 1, 1}, {0, 1, 2}, m1);
  }
};

// The pixels by image index, as the OPT road's converter hands them over.
struct Provider {
  std::map<int, Bytes> pixels;
  std::map<int, std::pair<int32_t, int32_t>> sizes;
  int calls = 0;
  void Add(const OstrelGltfDocument& d, int texture, int32_t w, int32_t h, uint8_t tag) {
    const int image = d.textures[(size_t)texture].source;
    pixels[image] = Tagged(w, h, tag);
    sizes[image] = {w, h};
  }
  static int Call(void* context, int image, OstrelGltfImageView* out) {
    Provider* p = (Provider*)context;
    ++p->calls;
    auto found = p->pixels.find(image);
    if (found == p->pixels.end()) return 0;
    *out = {found->second.data(), p->sizes[image].first, p->sizes[image].second};
    return 1;
  }
};

Provider CraftPixels(const Craft& craft) {
  Provider p;
  p.Add(craft.b.d, craft.hull, 64, 32, 1);
  p.Add(craft.b.d, craft.glow, 8, 8, 2);
  p.Add(craft.b.d, craft.bumps, 16, 16, 3);
  return p;
}

// A consumer that keeps a copy of what it was shown and builds the mesh
// half from it.
struct Consumer {
  OstrelGltfDocument seen;
  OstrelFlightModel model{};
  int calls = 0;
  ~Consumer() { Ostrel_FlightModelFree(&model); }
  static int Call(void* context, const OstrelGltfDocument* data) {
    Consumer* c = (Consumer*)context;
    ++c->calls;
    c->seen = *data;
    return Ostrel_GltfMeshBuildData(data, "craft", &c->model);
  }
};

std::string Text(const OstrelGltfDocument& d) {
  std::string text;
  char message[OSTREL_GLTF_MESSAGE_BYTES];
  EXPECT_EQ(OstrelGltf_WriteText(&d, &text, message), 1) << message;
  return text;
}

Bytes ViewBytes(const OstrelGltfDocument& d, int view) {
  const tinygltf::BufferView& v = d.bufferViews[(size_t)view];
  const std::vector<unsigned char>& data = d.buffers[(size_t)v.buffer].data;
  return Bytes(data.begin() + (long)v.byteOffset, data.begin() + (long)(v.byteOffset + v.byteLength));
}

uint32_t U32(const Bytes& b, size_t at) {
  return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

OstrelGltfCookOptions Options(int32_t mode, uint8_t zstd) {
  OstrelGltfCookOptions o;
  ostrel_gltf_cook_default_options(&o);
  o.outputMode = mode;
  o.zstd = zstd;
  return o;
}

TEST(GltfCook, DefaultOptions) {
  OstrelGltfCookOptions o;
  std::memset(&o, 0xFF, sizeof o);
  ostrel_gltf_cook_default_options(&o);
  EXPECT_EQ(o.maxAtlasSize, 2048);
  EXPECT_EQ(o.padding, 4);
  EXPECT_EQ(o.outputMode, 0);
  EXPECT_EQ(o.bc7Quality, 1);
  EXPECT_EQ(o.zstd, 1);
  EXPECT_EQ(o.verbose, 0);
}

// The renderer's road: every texture packed into its channel's RGBA8 atlas,
// the consumer shown the atlases, one sampler and four textures, each
// material pointing at its sub-rectangles; the caller's document untouched.
TEST(GltfCook, PacksChannelsIntoAtlasesForTheConsumer) {
  Craft craft;
  Provider provider = CraftPixels(craft);
  const std::string before = Text(craft.b.d);
  const size_t buffer_bytes = craft.b.d.buffers[0].data.size();
  const int first_view = (int)craft.b.d.bufferViews.size();
  Consumer consumer;
  const OstrelGltfCookOptions options = Options(1, 0);
  ASSERT_EQ(ostrel_gltf_cook_data(&craft.b.d, "craft", Provider::Call, &provider, Consumer::Call, &consumer, &options),
            1);
  EXPECT_EQ(consumer.calls, 1);
  EXPECT_EQ(provider.calls, 4);  // hull twice, glow, bumps
  EXPECT_EQ(Text(craft.b.d), before);

  const OstrelGltfDocument& d = consumer.seen;
  ASSERT_EQ(d.buffers.size(), 1u);
  EXPECT_TRUE(d.buffers[0].uri.empty());
  ASSERT_EQ(d.images.size(), 4u);
  ASSERT_EQ(d.textures.size(), 4u);
  ASSERT_EQ(d.samplers.size(), 1u);
  EXPECT_EQ(d.samplers[0].name, "atlas_sampler");
  EXPECT_EQ(d.samplers[0].magFilter, TINYGLTF_TEXTURE_FILTER_LINEAR);
  EXPECT_EQ(d.samplers[0].minFilter, TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(d.samplers[0].wrapS, TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE);
  EXPECT_EQ(d.samplers[0].wrapT, TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE);
  size_t end = buffer_bytes;
  const uint32_t formats[4] = {43, 37, 37, 43};  // sRGB for base colour and emissive
  for (int c = 0; c < 4; ++c) {
    const tinygltf::Image& image = d.images[(size_t)c];
    EXPECT_EQ(image.name, kAtlasImages[c]);
    EXPECT_EQ(image.mimeType, "image/ktx2");
    EXPECT_TRUE(image.uri.empty());
    EXPECT_EQ(image.bufferView, first_view + c);
    const tinygltf::BufferView& view = d.bufferViews[(size_t)image.bufferView];
    EXPECT_EQ(view.byteOffset % 16, 0u) << c;
    EXPECT_EQ(view.byteOffset, (end + 15) / 16 * 16) << c;
    end = view.byteOffset + view.byteLength;
    const Bytes file = ViewBytes(d, image.bufferView);
    EXPECT_EQ(U32(file, 12), formats[c]) << c;
    EXPECT_EQ(U32(file, 44), 0u) << c;  // no Zstandard
    const tinygltf::Texture& texture = d.textures[(size_t)c];
    EXPECT_EQ(texture.name, std::string("tex_") + (kAtlasImages[c] + 6));
    EXPECT_EQ(texture.source, -1);
    EXPECT_EQ(texture.sampler, 0);
    EXPECT_EQ(OstrelGltf_ExtensionJson(texture.extensions, "KHR_texture_basisu"),
              "{\"source\":" + std::to_string(c) + "}");
  }
  EXPECT_EQ(d.buffers[0].data.size(), end);

  // References: material 0 base colour and emissive, material 1 base colour
  // and normal; nothing else.
  const tinygltf::Material& m0 = d.materials[0];
  const tinygltf::Material& m1 = d.materials[1];
  EXPECT_EQ(m0.pbrMetallicRoughness.baseColorTexture.index, 0);
  EXPECT_EQ(m0.emissiveTexture.index, 3);
  EXPECT_EQ(m0.normalTexture.index, -1);
  EXPECT_EQ(m0.pbrMetallicRoughness.metallicRoughnessTexture.index, -1);
  EXPECT_EQ(m1.pbrMetallicRoughness.baseColorTexture.index, 0);
  EXPECT_EQ(m1.normalTexture.index, 1);
  EXPECT_EQ(m1.emissiveTexture.index, -1);

  // The mesh builder reads the atlases and the transforms.
  const OstrelFlightModel& model = consumer.model;
  ASSERT_EQ(model.materialCount, 2u);
  const float* t0 = model.materials[0].baseColorTransform;
  const float* t1 = model.materials[1].baseColorTransform;
  EXPECT_NE(t0[0] * 1000 + t0[1], t1[0] * 1000 + t1[1]);  // two sub-rectangles of one image
  Ktx2Ptr base(ktx2_open_mem(model.atlases[0].data, model.atlases[0].size, "base"));
  ASSERT_TRUE(base);
  EXPECT_EQ(ktx2_level_count(base.get()), 3u);  // padding 4
  const OstrelKtx2Level level = ktx2_level(base.get(), 0);
  for (const float* t : {t0, t1}) {
    EXPECT_FLOAT_EQ(t[2] * (float)level.width, 64.0f);
    EXPECT_FLOAT_EQ(t[3] * (float)level.height, 32.0f);
    const int32_t x0 = (int32_t)(t[0] * (float)level.width + 0.5f), y0 = (int32_t)(t[1] * (float)level.height + 0.5f);
    for (int32_t y = -4; y < 36; y += 5)
      for (int32_t x = -4; x < 68; x += 7) {
        const uint8_t* p = level.data + ((size_t)(y0 + y) * level.width + (size_t)(x0 + x)) * 4;
        EXPECT_EQ(p[0], ((x + 64) % 64) * 4) << x << "," << y;  // the gutter wraps
        EXPECT_EQ(p[1], ((y + 32) % 32) * 4) << x << "," << y;
        EXPECT_EQ(p[2], 1);
      }
  }
  // The unused metallic-roughness channel is a 4 x 4 atlas all the same.
  Ktx2Ptr mr(ktx2_open_mem(model.atlases[2].data, model.atlases[2].size, "mr"));
  ASSERT_TRUE(mr);
  EXPECT_EQ(ktx2_width(mr.get()), 4u);
  EXPECT_EQ(ktx2_height(mr.get()), 4u);
  const float* e0 = model.materials[0].emissiveTransform;
  EXPECT_GT(e0[2], 0.0f);
  EXPECT_EQ(model.materials[1].emissiveTransform[2], 0.0f);
}

// The file road's compressed formats: BC7 for colour (sRGB where the
// channel is), BC5 for normals, Zstandard by default.
TEST(GltfCook, CompressedModeFormats) {
  Craft craft;
  Provider provider = CraftPixels(craft);
  Consumer consumer;
  ASSERT_EQ(ostrel_gltf_cook_data(&craft.b.d, "craft", Provider::Call, &provider, Consumer::Call, &consumer, nullptr),
            1);
  const uint32_t formats[4] = {146, 141, 145, 146};
  for (int c = 0; c < 4; ++c) {
    const Bytes file = ViewBytes(consumer.seen, consumer.seen.images[(size_t)c].bufferView);
    EXPECT_EQ(U32(file, 12), formats[c]) << c;
    EXPECT_EQ(U32(file, 44), 2u) << c;
    Ktx2Ptr image(ktx2_open_mem(file.data(), file.size(), "atlas"));
    EXPECT_TRUE(image) << c;
  }
}

TEST(GltfCook, Refusals) {
  // Two buffers: refused before any texture is read.
  {
    Craft craft;
    craft.b.d.buffers.emplace_back();
    Provider provider = CraftPixels(craft);
    Consumer consumer;
    EXPECT_EQ(ostrel_gltf_cook_data(&craft.b.d, "craft", Provider::Call, &provider, Consumer::Call, &consumer, nullptr),
              0);
    EXPECT_EQ(provider.calls, 0);
    EXPECT_EQ(consumer.calls, 0);
  }
  // A provider without the pixels, and a texture too large for the atlas.
  {
    Craft craft;
    Provider provider = CraftPixels(craft);
    provider.pixels.erase(craft.b.d.textures[(size_t)craft.glow].source);
    Consumer consumer;
    EXPECT_EQ(ostrel_gltf_cook_data(&craft.b.d, "craft", Provider::Call, &provider, Consumer::Call, &consumer, nullptr),
              0);
    OstrelGltfCookOptions small = Options(1, 0);
    small.maxAtlasSize = 64;
    Provider all = CraftPixels(craft);
    EXPECT_EQ(ostrel_gltf_cook_data(&craft.b.d, "craft", Provider::Call, &all, Consumer::Call, &consumer, &small), 0);
    EXPECT_EQ(consumer.calls, 0);
  }
  // Missing arguments.
  Craft craft;
  Provider provider = CraftPixels(craft);
  EXPECT_EQ(ostrel_gltf_cook_data(nullptr, "x", Provider::Call, &provider, Consumer::Call, nullptr, nullptr), 0);
  EXPECT_EQ(ostrel_gltf_cook_data(&craft.b.d, "x", Provider::Call, &provider, nullptr, nullptr, nullptr), 0);
  // The consumer's refusal is the cook's.
  EXPECT_EQ(ostrel_gltf_cook_data(&craft.b.d, "x", Provider::Call, &provider,
                                  [](void*, const OstrelGltfDocument*) { return 0; }, nullptr, nullptr),
            0);
}

std::string Png(int32_t w, int32_t h, uint8_t tag) {
  const Bytes png = vantis_test::PngBytes(Tagged(w, h, tag), w, h);
  return std::string(png.begin(), png.end());
}

// The file road: a GLB beside its PNG files becomes a cooked GLB that the
// glTF road builds into a flight model.
TEST(GltfCook, FileRoadCooksPngFilesIntoAGlb) {
  vantis_test::TempDir dir;
  Craft craft;
  ASSERT_TRUE(vantis_test::WriteHostFile(dir.Path("craft/tex/hull.png"), Png(64, 32, 1)));
  ASSERT_TRUE(vantis_test::WriteHostFile(dir.Path("craft/tex/glow.png"), Png(8, 8, 2)));
  ASSERT_TRUE(vantis_test::WriteHostFile(dir.Path("craft/tex/bumps.png"), Png(16, 16, 3)));
  char message[OSTREL_GLTF_MESSAGE_BYTES];
  const std::string input = dir.Path("craft/craft.glb"), output = dir.Path("craft/cooked.glb");
  ASSERT_EQ(OstrelGltf_WriteFile(&craft.b.d, input.c_str(), 1, message), 1) << message;
  ASSERT_EQ(ostrel_gltf_cook(input.c_str(), output.c_str(), nullptr), 1);
  OstrelFlightModel model{};
  ASSERT_EQ(Ostrel_FlightModelBuild(output.c_str(), &model), 1);
  EXPECT_EQ(model.componentCount, 1u);
  ASSERT_EQ(model.materialCount, 2u);
  EXPECT_GT(model.materials[0].baseColorTransform[2], 0.0f);
  EXPECT_NE(model.materials[0].baseColorTransform[0] * 1000 + model.materials[0].baseColorTransform[1],
            model.materials[1].baseColorTransform[0] * 1000 + model.materials[1].baseColorTransform[1]);
  for (const OstrelFlightAtlas& atlas : model.atlases) {
    Ktx2Ptr image(ktx2_open_mem(atlas.data, atlas.size, "atlas"));
    EXPECT_TRUE(image);
  }
  Ostrel_FlightModelFree(&model);

  // A missing PNG fails the cook and writes nothing.
  Craft missing;
  AddTexture(&missing.b.d, "tex/none.png");
  missing.b.d.materials[1].pbrMetallicRoughness.metallicRoughnessTexture.index = (int)missing.b.d.textures.size() - 1;
  const std::string missing_input = dir.Path("craft/missing.glb"), missing_output = dir.Path("craft/missing_out.glb");
  ASSERT_EQ(OstrelGltf_WriteFile(&missing.b.d, missing_input.c_str(), 1, message), 1) << message;
  EXPECT_EQ(ostrel_gltf_cook(missing_input.c_str(), missing_output.c_str(), nullptr), 0);
  EXPECT_FALSE(vantis_test::HostPathExists(missing_output));
}

// An image URI is resolved inside the model's folder only: absolute paths,
// drives and schemes, and ".." components are refused even where the file
// they name exists.
TEST(GltfCook, ImageUrisThatLeaveTheFolderAreRefused) {
  vantis_test::TempDir dir;
  ASSERT_TRUE(vantis_test::WriteHostFile(dir.Path("outside.png"), Png(8, 8, 9)));
  ASSERT_TRUE(vantis_test::WriteHostFile(dir.Path("craft/tex/hull.png"), Png(8, 8, 1)));
  const std::string uris[] = {"../outside.png", "tex/../../outside.png", "tex\\..\\..\\outside.png",
                              dir.Path("outside.png"), "C:/outside.png", "file:../outside.png",
                              "%2e%2e/outside.png", "tex/%2E%2E%5C%2e%2e/outside.png"};
  for (const std::string& uri : uris) {
    GltfBuilder b;
    b.Component({}, R"({"role":"component","meshType":1})");
    const int m = b.Material("OPAQUE");
    b.d.materials[(size_t)m].pbrMetallicRoughness.baseColorTexture.index = AddTexture(&b.d, uri);
    b.Triangles(0, {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, m);
    Consumer consumer;
    EXPECT_EQ(ostrel_gltf_cook_data(&b.d, dir.Path("craft/craft.glb").c_str(), nullptr, nullptr, Consumer::Call,
                                    &consumer, nullptr),
              0)
        << uri;
    EXPECT_EQ(consumer.calls, 0) << uri;
    // The same document with a URI inside the folder cooks, read by the
    // path the URI decodes to, as the library reads buffers.
    b.d.images.back().uri = uri[0] == '%' ? "tex/hul%6c.png" : "tex/hull.png";
    EXPECT_EQ(ostrel_gltf_cook_data(&b.d, dir.Path("craft/craft.glb").c_str(), nullptr, nullptr, Consumer::Call,
                                    &consumer, nullptr),
              1);
  }
}

TEST(GltfCook, ReadPngRgba) {
  vantis_test::TempDir dir;
  ASSERT_TRUE(vantis_test::WriteHostFile(dir.Path("a.png"), Png(3, 2, 7)));
  ASSERT_TRUE(vantis_test::WriteHostFile(dir.Path("bad.png"), "not a png"));
  uint8_t* pixels = nullptr;
  int32_t w = 0, h = 0;
  char message[256];
  ASSERT_EQ(read_png_rgba(dir.Path("a.png").c_str(), &pixels, &w, &h, message, sizeof message), 1);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(std::memcmp(pixels, Tagged(3, 2, 7).data(), 24), 0);
  std::free(pixels);
  EXPECT_EQ(read_png_rgba(nullptr, &pixels, &w, &h, message, sizeof message), 0);
  EXPECT_STREQ(message, "invalid args");
  for (const char* name : {"bad.png", "none.png"}) {
    const std::string path = dir.Path(name);
    EXPECT_EQ(read_png_rgba(path.c_str(), &pixels, &w, &h, message, sizeof message), 0);
    EXPECT_EQ(std::string(message).rfind(path + ": ", 0), 0u) << message;
    EXPECT_GT(std::strlen(message), path.size() + 2);
    EXPECT_EQ(pixels, nullptr);
  }
}

// A PNG of a few dozen bytes can state an image of gigabytes; the decoder
// would allocate it (its inflate buffer, then the image) before finding the
// data missing. The file road refuses such a file before decoding, with the
// largest allocation far below what the header states.
TEST(GltfCook, ReadPngRgbaRefusesImagesTheFileCannotHold) {
  vantis_test::TempDir dir;
  struct Case {
    const char* what;
    Bytes png;
  };
  std::vector<Case> refused = {
      {"16,384 square: 1 GiB as RGBA8", vantis_test::PngClaiming(16384, 16384)},
      {"past the cook's largest image", vantis_test::PngClaiming(4096, 4097)},
      {"within the side, beyond what the data inflates to", vantis_test::PngClaiming(2048, 2048)},
      {"wider than a signed side", vantis_test::PngClaiming(0x80000000u, 1)},
  };
  // A chunk whose length claims half a gigabyte the file does not hold.
  Bytes claim = vantis_test::PngBytes(Tagged(8, 8, 5), 8, 8);
  claim[33] = 0x20;
  refused.push_back({"chunk past the file's end", claim});
  for (const Case& c : refused) {
    const std::string path = dir.Path("hostile.png");
    ASSERT_TRUE(vantis_test::WriteHostFile(path, std::string(c.png.begin(), c.png.end())));
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    char message[256];
    vantis_test::AllocationWatch watch;
    EXPECT_EQ(read_png_rgba(path.c_str(), &pixels, &w, &h, message, sizeof message), 0) << c.what;
    EXPECT_EQ(pixels, nullptr) << c.what;
    EXPECT_EQ(std::string(message).rfind(path + ": ", 0), 0u) << message;
    if (watch.Measures()) {
      EXPECT_LT(watch.Largest(), 1u << 20) << c.what;
    }
  }
  // An honest image of the default atlas's side, blank so that it
  // compresses as well as any, still decodes: the same header as the third
  // case, with the data behind it.
  const Bytes blank((size_t)2048 * 2048 * 4, 0);
  const Bytes png = vantis_test::PngBytes(blank, 2048, 2048);
  ASSERT_TRUE(vantis_test::WriteHostFile(dir.Path("blank.png"), std::string(png.begin(), png.end())));
  uint8_t* pixels = nullptr;
  int32_t w = 0, h = 0;
  char message[256];
  ASSERT_EQ(read_png_rgba(dir.Path("blank.png").c_str(), &pixels, &w, &h, message, sizeof message), 1) << message;
  EXPECT_EQ(w, 2048);
  EXPECT_EQ(h, 2048);
  EXPECT_EQ(std::memcmp(pixels, blank.data(), blank.size()), 0);
  std::free(pixels);
}

}  // namespace
