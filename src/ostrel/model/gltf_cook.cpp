/*
 * Replaces a glTF document's material textures with four KTX2 atlases, one per material channel.
 * ostrel_gltf_cook_data runs collect, write_atlases and rewrite in that order over one CookState:
 * gather pixels as atlas rectangles, pack and encode them, then append the files to a copy of the
 * document and point its materials at them. The channel number and the material index tie the
 * steps together. A failing step ends the cook with 0 before the consumer is called.
 * ostrel_gltf_cook wraps this for files, with write_cooked_glb as consumer and the PNG readers at
 * the end as pixel source.
 */
#include "ostrel/model/gltf_cook.h"

#include <SDL3/SDL.h>
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/draw2d/png_bound.h"
#include "ostrel/model/channel_atlas.h"
#include "ostrel/model/ktx2_writer.h"

// The row position is the channel number. texture_of, reference_of, the atlas arrays, the new
// images and the new textures all count in this order, so moving a row means changing both
// switches and the test for channel 1 in rewrite.
const OstrelCookChannel kOstrelCookChannels[OSTREL_COOK_CHANNEL_COUNT] = {
    {"base_color", 1, 0, 1},
    {"normal", 0, 1, 0},
    {"metallic_roughness", 0, 0, 0},
    {"emissive", 1, 0, 0},
};

namespace {

// Owned takes over buffers handed out by the PNG decoder and the KTX2 writers, so both must
// allocate with malloc; new[] or SDL_malloc memory must not end up here.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Owned = std::unique_ptr<uint8_t, FreeDeleter>;

struct Decoded {
  Owned pixels;
  int32_t width = 0, height = 0;
};

// The four atlases and their KTX2 files, freed on every way out.
struct CookState {
  ChannelAtlas atlases[OSTREL_COOK_CHANNEL_COUNT];
  Owned files[OSTREL_COOK_CHANNEL_COUNT];
  size_t file_sizes[OSTREL_COOK_CHANNEL_COUNT] = {};
  // A map never moves its nodes, so the Decoded pointers from png_image stay valid while later
  // URIs are inserted. The pixels live until the cook ends, past the composing of the atlases.
  std::map<std::string, Decoded> cache;  // decoded PNG files by URI
  CookState() {
    // Done for the four atlases at once, so the destructor can free them even when collect fails
    // before adding a rectangle.
    for (int32_t c = 0; c < OSTREL_COOK_CHANNEL_COUNT; ++c) channel_atlas_init(&atlases[c], c);
  }
  // This body runs before the members are destroyed, so the atlases go while the cached pixels
  // still exist.
  ~CookState() {
    for (ChannelAtlas& atlas : atlases) channel_atlas_free(&atlas);
  }
};

// The material's texture reference for a channel; base colour and
// metallic-roughness only with a metallic-roughness block. Null when the
// channel has no reference.
tinygltf::TextureInfo* reference_of(tinygltf::Material* m, int32_t channel, bool metallic_roughness) {
  // Channel 1 falls to the default: the library gives the normal texture a type of its own, which
  // a TextureInfo pointer cannot stand for, so rewrite handles it separately.
  switch (channel) {
    case 0: return metallic_roughness ? &m->pbrMetallicRoughness.baseColorTexture : nullptr;
    case 2: return metallic_roughness ? &m->pbrMetallicRoughness.metallicRoughnessTexture : nullptr;
    case 3: return &m->emissiveTexture;
    default: return nullptr;
  }
}

// The texture index of a channel of material `m` (-1 none).
int texture_of(const tinygltf::Material& m, int32_t channel) {
  const bool pbr = OstrelGltf_HasMetallicRoughness(m);
  switch (channel) {
    case 0: return pbr ? m.pbrMetallicRoughness.baseColorTexture.index : -1;
    case 1: return m.normalTexture.index;
    case 2: return pbr ? m.pbrMetallicRoughness.metallicRoughnessTexture.index : -1;
    default: return m.emissiveTexture.index;
  }
}

// The image of a texture when it counts for the cook: it has an image and
// the image has a URI. -1 otherwise.
int counted_image(const OstrelGltfDocument& d, int texture) {
  // An image stored in a buffer view has an empty URI and does not count, even when a provider
  // could supply it. It gets no rectangle, and rewrite then sets that reference to -1.
  if (texture < 0 || (size_t)texture >= d.textures.size()) return -1;
  const int image = d.textures[(size_t)texture].source;
  if (image < 0 || (size_t)image >= d.images.size() || d.images[(size_t)image].uri.empty()) return -1;
  return image;
}

// The pixels of an image from a PNG file beside the model, decoded once per
// URI. The URI must stay inside the model's folder: a glTF from outside
// names its own files, and an absolute path, a drive, a scheme or a ".."
// would let it read anything the user can (refused, not resolved).
const Decoded* png_image(CookState* state, const char* name, const std::string& uri) {
  // The key is the URI as written, before percent-decoding: "a.png" and "%61.png" name one file
  // but are decoded twice.
  auto found = state->cache.find(uri);
  if (found != state->cache.end()) return &found->second;
  std::string path;
  if (!OstrelGltf_UriPath(uri.c_str(), &path)) {
    std::fprintf(stderr, "[ostrel_gltf_cook] image URI '%s' leaves the model's folder\n", uri.c_str());
    return nullptr;
  }
  // The decoded path is relative to the model's folder, which is the part of name up to its last
  // slash. For "models/car.gltf" the slash is at 6, dir is 7 and "models/" is put in front. A name
  // without a slash leaves the path relative to the working directory.
  if (const char* slash = std::strrchr(name, '/')) {
    const size_t dir = (size_t)(slash - name) + 1;
    if (dir > 1023) {
      std::fprintf(stderr, "[ostrel_gltf_cook] folder of '%s' is too long\n", name);
      return nullptr;
    }
    path = std::string(name, dir) + path;
  }
  Decoded decoded;
  uint8_t* pixels = nullptr;
  char message[512];
  if (!read_png_rgba(path.c_str(), &pixels, &decoded.width, &decoded.height, message, sizeof message)) {
    std::fprintf(stderr, "[ostrel_gltf_cook] PNG load failed: %s (%s)\n", path.c_str(), message);
    return nullptr;
  }
  // From here the pixels are owned, and the move into the cache hands them on without copying.
  decoded.pixels.reset(pixels);
  return &state->cache.emplace(uri, std::move(decoded)).first->second;
}

// Adds at most one rectangle per material and channel. Two materials sharing an image each get
// their own rectangle, so a provider can be asked for the same image several times. The first
// image without pixels fails the whole cook.
bool collect(const OstrelGltfDocument& d, const char* name, OstrelGltfImageProvider provider, void* provider_context,
             CookState* state) {
  for (size_t m = 0; m < d.materials.size(); ++m)
    for (int32_t c = 0; c < OSTREL_COOK_CHANNEL_COUNT; ++c) {
      const int image = counted_image(d, texture_of(d.materials[m], c));
      if (image < 0) continue;
      OstrelGltfImageView view{};
      if (provider) {
        // A provider has to answer nonzero and also give pixels and a size of at least 1 x 1;
        // anything less counts as failure. The view only borrows the pixels, which are not freed
        // here.
        if (!provider(provider_context, image, &view) || !view.pixels || view.width < 1 || view.height < 1) {
          std::fprintf(stderr, "[ostrel_gltf_cook] %s: no pixels for image %d\n", name, image);
          return false;
        }
      } else {
        const Decoded* decoded = png_image(state, name, d.images[(size_t)image].uri);
        if (!decoded) return false;
        view = {decoded->pixels.get(), decoded->width, decoded->height};
      }
      // The material index stored with the rectangle is the key by which rect_of finds it again in
      // rewrite, so the material list must not be reordered in between.
      if (!channel_atlas_add_rect(&state->atlases[c], (int32_t)m, view.width, view.height, view.pixels)) return false;
    }
  return true;
}

// Packs, composes and writes each channel's atlas.
bool write_atlases(const OstrelGltfCookOptions& o, CookState* state) {
  for (int32_t c = 0; c < OSTREL_COOK_CHANNEL_COUNT; ++c) {
    ChannelAtlas* atlas = &state->atlases[c];
    const OstrelCookChannel& channel = kOstrelCookChannels[c];
    // Packing comes first because it settles the atlas size that composing and the writers use. It
    // also runs for an empty atlas, whose width and height must then fit the 4 x 4 stub, since the
    // writers get that size together with the 64-byte stub.
    if (!channel_atlas_pack(atlas, o.maxAtlasSize, o.padding)) return false;
    const uint8_t* pixels = nullptr;
    uint8_t stub[4 * 4 * 4] = {};
    if (atlas->count > 0) {
      if (!channel_atlas_materialize(atlas)) return false;
      pixels = atlas->pixels;
    } else {
      pixels = stub;  // a channel no material uses: 4 x 4 zero pixels
    }
    const int32_t alpha = channel.straightAlpha ? KTX2_ALPHA_STRAIGHT : KTX2_ALPHA_PREMULTIPLY;
    uint8_t* file = nullptr;
    size_t size = 0;
    const char* word = "RGBA8";
    int ok;
    // Mode 1 writes uncompressed RGBA8 for normals as well; any other value picks block
    // compression by channel.
    if (o.outputMode == 1) {
      ok = write_ktx2_rgba_with_generated_mips_to_buffer_limited_alpha(atlas->width, atlas->height, pixels,
                                                                       channel.srgb, o.zstd, atlas->mipLevelLimit,
                                                                       alpha, &file, &size);
    } else if (channel.normal) {
      // BC5 stores two components only, so whoever samples the normal atlas has to rebuild the
      // third. No alpha mode is passed for the same reason.
      word = "BC5";
      ok = write_ktx2_bc5_with_generated_mips_to_buffer_limited(atlas->width, atlas->height, pixels, o.zstd,
                                                                atlas->mipLevelLimit, &file, &size);
    } else {
      word = "BC7";
      ok = write_ktx2_bc7_with_generated_mips_to_buffer_limited_alpha(atlas->width, atlas->height, pixels,
                                                                      o.bc7Quality, channel.srgb, o.zstd,
                                                                      atlas->mipLevelLimit, alpha, &file, &size);
    }
    // Files of earlier channels are already owned by the state, so leaving here frees them.
    if (!ok) return false;
    state->files[c].reset(file);
    state->file_sizes[c] = size;
    if (!o.verbose) continue;
    if (atlas->count > 0)
      std::fprintf(stderr, "[ostrel_gltf_cook] channel %s: %d sub-rects → %d×%d atlas, %s KTX2 %zu B (zstd=%d)\n",
                   channel.name, atlas->count, atlas->width, atlas->height, word, size, (int)o.zstd);
    else
      std::fprintf(stderr, "[ostrel_gltf_cook] channel %s: stub 4×4 (%zu B)\n", channel.name, size);
  }
  return true;
}

// Null means the material has no counted texture in this channel. collect adds no second rectangle
// for the same material, so the first match is the only one.
const ChannelAtlasRect* rect_of(const ChannelAtlas& atlas, int32_t material) {
  for (int32_t i = 0; i < atlas.count; ++i)
    if (atlas.rects[i].materialIndex == material) return &atlas.rects[i];
  return nullptr;
}

// Keeps extensionsUsed free of duplicates when the source already lists the extension.
void add_used(OstrelGltfDocument* d, const char* extension) {
  for (const std::string& used : d->extensionsUsed)
    if (used == extension) return;
  d->extensionsUsed.push_back(extension);
}

// The consumer's document: the caller's, with the KTX2 files appended to its
// buffer and the images, textures, sampler and material references
// rewritten onto the atlases.
void rewrite(const CookState& state, OstrelGltfDocument* d) {
  // Index 0 exists because ostrel_gltf_cook_data refuses documents without exactly one buffer.
  // Without a URI the buffer can become the binary chunk of a GLB.
  tinygltf::Buffer& buffer = d->buffers[0];
  buffer.uri.clear();
  const int first_view = (int)d->bufferViews.size();
  // One allocation for the grown buffer: the atlases are megabytes.
  size_t total = buffer.data.size();
  // Rounds up to 16 exactly as the append loop below does, so the reserve covers the padding too.
  // With 100 bytes present and files of 200 bytes, the first starts at 112 and ends at 312, and
  // the second starts at 320.
  for (int32_t c = 0; c < OSTREL_COOK_CHANNEL_COUNT; ++c) total = (total + 15) / 16 * 16 + state.file_sizes[c];
  buffer.data.reserve(total);
  for (int32_t c = 0; c < OSTREL_COOK_CHANNEL_COUNT; ++c) {
    const size_t start = (buffer.data.size() + 15) / 16 * 16;
    // The gap up to the aligned start is filled with zeros. Existing bytes keep their offsets, so
    // the source's own buffer views stay right.
    buffer.data.resize(start, 0);
    buffer.data.insert(buffer.data.end(), state.files[c].get(), state.files[c].get() + state.file_sizes[c]);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = start;
    view.byteLength = state.file_sizes[c];
    d->bufferViews.push_back(view);
  }
  // Old texture and image numbers mean nothing after this. The lists restart at 0, which makes the
  // channel number the index of both the new image and the new texture.
  d->images.clear();
  d->textures.clear();
  d->samplers.clear();
  tinygltf::Sampler sampler;
  sampler.name = "atlas_sampler";
  sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
  sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
  sampler.wrapS = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
  sampler.wrapT = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
  d->samplers.push_back(sampler);
  for (int32_t c = 0; c < OSTREL_COOK_CHANNEL_COUNT; ++c) {
    tinygltf::Image image;
    image.name = std::string("atlas_") + kOstrelCookChannels[c].name;
    // The four views were appended in channel order, so view first_view + c holds the file of
    // channel c.
    image.bufferView = first_view + c;
    image.mimeType = "image/ktx2";
    d->images.push_back(image);
    tinygltf::Texture texture;
    texture.name = std::string("tex_") + kOstrelCookChannels[c].name;
    // The core source stays empty because core glTF images are PNG or JPEG; the KTX2 image is
    // reached only through the extension's own source.
    texture.source = -1;
    texture.sampler = 0;
    tinygltf::Value::Object basisu;
    basisu["source"] = tinygltf::Value(c);
    texture.extensions["KHR_texture_basisu"] = tinygltf::Value(basisu);
    d->textures.push_back(texture);
  }
  add_used(d, "KHR_texture_basisu");
  add_used(d, "KHR_texture_transform");
  for (size_t m = 0; m < d->materials.size(); ++m) {
    tinygltf::Material& material = d->materials[m];
    const bool pbr = OstrelGltf_HasMetallicRoughness(material);
    for (int32_t c = 0; c < OSTREL_COOK_CHANNEL_COUNT; ++c) {
      int* index;
      int* tex_coord;
      tinygltf::ExtensionMap* extensions;
      if (c == 1) {
        index = &material.normalTexture.index;
        tex_coord = &material.normalTexture.texCoord;
        extensions = &material.normalTexture.extensions;
      } else {
        tinygltf::TextureInfo* info = reference_of(&material, c, pbr);
        if (!info) continue;
        index = &info->index;
        tex_coord = &info->texCoord;
        extensions = &info->extensions;
      }
      // Removed before the rectangle is looked up, so a reference that ends at -1 keeps no
      // transform from the source.
      extensions->erase("KHR_texture_transform");
      const ChannelAtlasRect* rect = rect_of(state.atlases[c], (int32_t)m);
      if (!rect) {
        *index = -1;
        continue;
      }
      // KHR_texture_transform computes offset + scale * uv. With offset 0.5 and scale 0.25, for
      // example, a u from 0 to 1 lands on 0.5 to 0.75 of the atlas.
      float offset[2], scale[2];
      channel_atlas_rect_uv_transform(&state.atlases[c], rect, offset, scale);
      *index = c;
      *tex_coord = 0;
      tinygltf::Value::Object transform;
      transform["offset"] = tinygltf::Value(tinygltf::Value::Array{tinygltf::Value((double)offset[0]),
                                                                   tinygltf::Value((double)offset[1])});
      transform["scale"] = tinygltf::Value(tinygltf::Value::Array{tinygltf::Value((double)scale[0]),
                                                                  tinygltf::Value((double)scale[1])});
      transform["rotation"] = tinygltf::Value(0.0);
      (*extensions)["KHR_texture_transform"] = tinygltf::Value(transform);
    }
  }
}

}  // namespace

// The values are assigned by position, so reordering the members of OstrelGltfCookOptions changes
// the defaults without a compile error.
void ostrel_gltf_cook_default_options(OstrelGltfCookOptions* options) {
  if (!options) return;
  *options = {2048, 4, 0, 1, 1, 0};
}

int ostrel_gltf_cook_data(const OstrelGltfDocument* data, const char* name, OstrelGltfImageProvider provider,
                          void* provider_context, OstrelGltfCookConsumer consumer, void* consumer_context,
                          const OstrelGltfCookOptions* options) {
  if (!data || !consumer) return 0;
  if (!name) name = "<memory glTF>";
  OstrelGltfCookOptions o;
  ostrel_gltf_cook_default_options(&o);
  // The caller's options replace the defaults as a whole. A caller who wants to change one field
  // should start from ostrel_gltf_cook_default_options.
  if (options) o = *options;
  if (data->buffers.size() != 1) {
    std::fprintf(stderr,
                 "[ostrel_gltf_cook] expected 1 source buffer, got %zu — opt2gltf should produce single-buffer .gltf "
                 "files\n",
                 data->buffers.size());
    return 0;
  }
  CookState state;
  // The order matters: write_atlases encodes what collect gathered, and an atlas without
  // rectangles becomes a stub.
  if (!collect(*data, name, provider, provider_context, &state) || !write_atlases(o, &state)) return 0;
  // The caller's document stays as it is: the consumer sees a copy.
  OstrelGltfDocument cooked = *data;
  rewrite(state, &cooked);
  // The cooked document is a local, so the consumer must finish with it, or copy it, before
  // returning. Its answer becomes the result of the cook.
  return consumer(consumer_context, &cooked);
}

// The context is the output path, passed by ostrel_gltf_cook with its const cast away; it is only
// read here.
int write_cooked_glb(void* context, const OstrelGltfDocument* data) {
  const char* path = (const char*)context;
  char message[OSTREL_GLTF_MESSAGE_BYTES] = "";
  if (!path || !data || !OstrelGltf_WriteFile(data, path, 1, message)) {
    std::fprintf(stderr, "[ostrel_gltf_cook] write '%s' failed: %s\n", path ? path : "(null)", message);
    return 0;
  }
  return 1;
}

int ostrel_gltf_cook(const char* input_path, const char* output_path, const OstrelGltfCookOptions* options) {
  if (!input_path || !output_path) return 0;
  OstrelGltfDocument data;
  char message[OSTREL_GLTF_MESSAGE_BYTES] = "";
  if (!OstrelGltf_ParseFile(input_path, &data, message)) {
    std::fprintf(stderr, "[ostrel_gltf_cook] parse '%s' failed: %s\n", input_path, message);
    return 0;
  }
  // The input path doubles as the name, which lets png_image find PNG files beside the model. The
  // null provider is what selects that way of loading.
  return ostrel_gltf_cook_data(&data, input_path, nullptr, nullptr, write_cooked_glb, (void*)output_path, options);
}

// On success the caller owns the pixels and frees them with free. On failure out_pixels, when
// given, is null, and the reason is a constant string that must not be freed.
int decode_png_rgba(const uint8_t* bytes, size_t size, uint8_t** out_pixels, int32_t* out_width, int32_t* out_height,
                    const char** out_reason) {
  if (out_pixels) *out_pixels = nullptr;
  if (out_reason) *out_reason = "invalid args";
  if (!bytes || !out_pixels || !out_width || !out_height) return 0;
  // The image decoder would allocate whatever the header and chunks state
  // (about 1 GiB for a PNG of a few hundred bytes), so the file is checked
  // first: it must be a PNG that can hold the image it states, no larger
  // than OSTREL_COOK_IMAGE_MAX_PIXELS.
  if (size > (size_t)INT32_MAX || !OstrelPng_Fits(bytes, size, OSTREL_COOK_IMAGE_MAX_PIXELS, nullptr, nullptr)) {
    if (out_reason) *out_reason = "not a PNG, or a PNG that states more than its file holds or the cook takes";
    return 0;
  }
  int w = 0, h = 0, channels = 0;
  // The last argument forces four components, so the result is RGBA whatever the file holds;
  // channels receives the file's own count and is not used. The size limit above keeps the cast to
  // int from overflowing.
  stbi_uc* pixels = stbi_load_from_memory(bytes, (int)size, &w, &h, &channels, 4);
  if (!pixels) {
    if (out_reason) *out_reason = stbi_failure_reason();
    return 0;
  }
  *out_pixels = pixels;
  *out_width = w;
  *out_height = h;
  return 1;
}

// Ownership is as in decode_png_rgba. The message is optional and is cut to message_size; on
// success it is left empty.
int read_png_rgba(const char* path, uint8_t** out_pixels, int32_t* out_width, int32_t* out_height, char* message,
                  size_t message_size) {
  if (message && message_size) message[0] = 0;
  if (out_pixels) *out_pixels = nullptr;
  if (!path || !out_pixels || !out_width || !out_height) {
    if (message && message_size) std::snprintf(message, message_size, "invalid args");
    return 0;
  }
  size_t size = 0;
  void* bytes = SDL_LoadFile(path, &size);
  const char* reason = nullptr;
  const int ok = bytes && decode_png_rgba((const uint8_t*)bytes, size, out_pixels, out_width, out_height, &reason);
  // When the file did not load, the decoder never ran and reason is still null, so SDL's error is
  // taken, before another SDL call can replace it.
  if (!bytes) reason = SDL_GetError();
  // The decoded pixels are a separate allocation, so the file's bytes can go on both outcomes;
  // SDL_free accepts null.
  SDL_free(bytes);
  if (!ok) {
    if (message && message_size)
      std::snprintf(message, message_size, "%s: %s", path, reason && reason[0] ? reason : "(no detail)");
    return 0;
  }
  return 1;
}
