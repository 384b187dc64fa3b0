/*
 * Turns the texture table of a parsed OPT model into a glTF sampler, images, textures and
 * materials, with the decoded RGBA8 pixels in a parallel array. The builder checks the overrides,
 * then walks the table once: an entry is tested for damage, decoded through its palette where
 * possible, given an alpha mode and, on request, an emissive image. Base images share the index of
 * their table entry, so emissive ones are held back and appended after the loop. The document must
 * arrive without samplers, images or textures, because the indices written into it count from
 * zero.
 */
#include "ostrel/model/opt_gltf_textures.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "ostrel/model/opt_palette.h"
#include "ostrel/platform/log.h"

namespace {


// Folds just the ASCII letters A to Z, so the result does not depend on the locale. Equal strings
// reach their terminators together, which ends the loop. Neither pointer may be null.
bool same_ignoring_case(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const unsigned char x = (unsigned char)*a, y = (unsigned char)*b;
    const int lx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
    const int ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
    if (lx != ly) return false;
    if (!x) return true;
  }
}

std::string tex_name(int32_t m) {
  char text[32];
  std::snprintf(text, sizeof text, "Tex%02d", m);
  return text;
}

// An override can name a texture in two ways, so two overrides with different names can still hit
// the same entry; the builder checks for that. For entry 3 "tex03" matches but "tex3" does not,
// unless that is the texture's own name.
bool override_matches(const OstrelOptAlphaOverride& o, const OstrelOptTexture& texture, int32_t m) {
  return same_ignoring_case(o.textureName, texture.name) || same_ignoring_case(o.textureName, tex_name(m).c_str());
}

// Widens 5 or 6 bits to 8 by repeating the top bits.
void widen(uint16_t colour, uint8_t* rgb) {
  // Full scale stays full: 31 gives 248 + 7 = 255 and 63 gives 252 + 3 = 255. A middle red of 16
  // gives 128 + 4 = 132.
  const int r5 = (colour >> 11) & 31, g6 = (colour >> 5) & 63, b5 = colour & 31;
  rgb[0] = (uint8_t)(r5 * 8 + r5 / 4);
  rgb[1] = (uint8_t)(g6 * 4 + g6 / 16);
  rgb[2] = (uint8_t)(b5 * 8 + b5 / 4);
}

int64_t pixel_count(const OstrelOptTexture* t) { return (int64_t)t->width * t->height; }

// Sides the converter decodes at most. A later Texture node of the same
// name may store any size over the first node's pixels; an image of such a
// size would take gigabytes for a few bytes of file, so it stays missing.
constexpr int32_t kMaxDecodedSide = 8192;

// Only a texture whose stored pixels cover its width x height is decoded:
// a chained texture's data-size word may claim one stored byte for any
// side, and decoding that would allocate four bytes a pixel the file never
// held. Such a texture stays missing like one without pixels.
bool decodable(const OstrelOptTexture* t) {
  return t && t->pixels && t->width > 0 && t->height > 0 && t->width <= kMaxDecodedSide &&
         t->height <= kMaxDecodedSide && t->pixelByteCount >= pixel_count(t);
}

// What keeps a texture that declares an image from being decoded, for the
// model's warning: empty when it decodes, or when it declares no image at
// all (a name faces refer to that no Texture node defines).
std::string damage_of(const OstrelOptTexture* t) {
  if (decodable(t) || t->width <= 0 || t->height <= 0) return {};
  char text[160];
  if (t->width > kMaxDecodedSide || t->height > kMaxDecodedSide) {
    std::snprintf(text, sizeof text, "it declares %dx%d pixels, more than the %d a side that are decoded", t->width,
                  t->height, kMaxDecodedSide);
  } else if (!t->pixels) {
    std::snprintf(text, sizeof text, "it declares %dx%d pixels and the file holds none of them", t->width, t->height);
  } else {
    std::snprintf(text, sizeof text, "it declares %dx%d pixels but stores %lld byte%s", t->width, t->height,
                  (long long)t->pixelByteCount, t->pixelByteCount == 1 ? "" : "s");
  }
  return text;
}

uint8_t index_at(const OstrelOptTexture* t, int64_t i) { return i < t->pixelByteCount ? t->pixels[i] : 0; }

// Mask needs both extremes present and no more than about a tenth of the values in between. Of 100
// values, 90 extremes and 10 partial give 90 / 9 = 10, not below 10, so mask; 89 and 11 give 9,
// below 11, so blend.
int classify_counts(uint64_t zeros, uint64_t full, uint64_t total) {
  if (total == 0 || full == total) return OSTREL_OPT_ALPHA_OPAQUE;
  // Without both a 0 and a 255 there are no two sides for a cutoff to separate. A texture of zeros
  // alone ends here too, as blend.
  if (zeros == 0 || full == 0) return OSTREL_OPT_ALPHA_BLEND;
  const uint64_t partial = total - zeros - full;
  return (zeros + full) / 9 < partial ? OSTREL_OPT_ALPHA_BLEND : OSTREL_OPT_ALPHA_MASK;
}

// The class of a texture over its width x height values; the values past
// the alpha array count as 255 (see decode_texture_rgba8).
int classify_texture(const OstrelOptTexture* t) {
  const int64_t total = pixel_count(t);
  if (!t->alpha || total <= 0) return OSTREL_OPT_ALPHA_OPAQUE;
  const int64_t present = t->alphaCount < total ? t->alphaCount : total;
  // Pixels without an alpha value are counted as 255 up front: 100 pixels with 60 stored values
  // start with full at 40. Values beyond the image are not looked at.
  uint64_t zeros = 0, full = (uint64_t)(total - present);
  for (int64_t i = 0; i < present; ++i) {
    zeros += t->alpha[i] == 0;
    full += t->alpha[i] == 255;
  }
  return classify_counts(zeros, full, (uint64_t)total);
}

tinygltf::Value extras_emissive_mode() {
  tinygltf::Value::Object members;
  members["ostrelEmissiveMode"] = tinygltf::Value(std::string("legacy_srgb_srcalpha"));
  return tinygltf::Value(std::move(members));
}

}  // namespace

int OptGltf_ClassifyAlpha(const uint8_t* alpha, size_t count) {
  if (!alpha || count == 0) return OSTREL_OPT_ALPHA_OPAQUE;
  uint64_t zeros = 0, full = 0;
  for (size_t i = 0; i < count; ++i) {
    zeros += alpha[i] == 0;
    full += alpha[i] == 255;
  }
  return classify_counts(zeros, full, count);
}

bool decode_texture_rgba8(const OstrelOptModel* model, const OstrelOptTexture* t, std::vector<uint8_t>* out) {
  if (!out || !decodable(t)) return false;
  const int32_t shade = opt_palette_base_shade(model);
  const int64_t count = pixel_count(t);
  out->resize((size_t)count * 4);
  uint8_t* p = out->data();
  for (int64_t i = 0; i < count; ++i, p += 4) {
    // The palette holds 256 colours per shade level, one level after another, so at level 8
    // palette index 5 is read from entry 2048 + 5 = 2053.
    widen(t->palette[256 * shade + index_at(t, i)], p);
    p[3] = t->alpha && i < t->alphaCount ? t->alpha[i] : 255;
  }
  return true;
}

// Flags the lit palette entries first and then copies just the texels that use them; the rest stay
// zero from the assign. The model's version picks both the test and the shade level: from version
// 5 on, base_shade is ignored.
bool decode_texture_emissive_rgba8(const OstrelOptModel* model, const OstrelOptTexture* t, int32_t base_shade,
                                   std::vector<uint8_t>* out) {
  if (!out || !decodable(t)) return false;
  bool lit[256];
  int32_t shade = base_shade;
  if (model && model->version >= 5) {
    if (t->name[0] == '_') return false;
    int lit_count = 0;
    for (int i = 0; i < 256; ++i) lit_count += (lit[i] = opt_palette_classic_lit(t->palette, i));
    // A palette whose 256 entries all pass counts as not lit, the same as one where none pass. The
    // branch for older versions has no such rule.
    if (lit_count == 0 || lit_count == 256) return false;
    shade = 10;
  } else {
    for (int i = 0; i < 256; ++i) lit[i] = opt_palette_index_emissive(model, t->palette, i, 1);
  }
  if (shade < 0 || shade > 15) return false;
  const int64_t count = pixel_count(t);
  out->assign((size_t)count * 4, 0);
  bool any = false;
  uint8_t* p = out->data();
  for (int64_t i = 0; i < count; ++i, p += 4) {
    const uint8_t index = index_at(t, i);
    if (!lit[index]) continue;
    widen(t->palette[256 * shade + index], p);
    p[3] = 255;
    any = true;
  }
  // The palette may have lit entries that no texel uses. The buffer is then emptied, so the caller
  // is not left with a fully transparent image.
  if (!any) out->clear();
  return any;
}

// Compares names only as text, each with those before it. An alias such as Tex03 next to the same
// texture's own name passes here and is found when that texture is built.
int opt_gltf_check_overrides(const OstrelOptAlphaOverride* overrides, uint64_t count, char* message) {
  if (count != 0 && !overrides) return OstrelGltf_Fail(message, "alpha override count has no records");
  for (uint64_t j = 0; j < count; ++j) {
    const OstrelOptAlphaOverride& o = overrides[j];
    if (!o.textureName || !o.textureName[0] || o.mode > 2 || !std::isfinite(o.value) || o.value < 0.0f ||
        o.value > 1.0f) {
      return OstrelGltf_Fail(message, "invalid alpha override %zu", (size_t)j);
    }
    for (uint64_t k = 0; k < j; ++k) {
      if (same_ignoring_case(overrides[k].textureName, o.textureName)) {
        return OstrelGltf_Fail(message, "duplicate alpha override '%s'", o.textureName);
      }
    }
  }
  return 1;
}

int opt_gltf_build_textures(const OstrelOptModel* model, const char* name, uint8_t emissive,
                            const OstrelOptAlphaOverride* overrides, uint64_t override_count,
                            OstrelGltfDocument* document, std::vector<OptGltfImagePixels>* pixels, char* message) {
  if (!opt_gltf_check_overrides(overrides, override_count, message)) return 0;
  const int32_t count = model->textureCount > 0 ? model->textureCount : 0;
  const int32_t base_shade = opt_palette_base_shade(model);

  tinygltf::Sampler sampler;
  sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
  sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
  sampler.wrapS = TINYGLTF_TEXTURE_WRAP_REPEAT;
  sampler.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
  document->samplers.push_back(sampler);

  std::vector<OptGltfImagePixels> emissive_images;
  std::vector<int32_t> emissive_of;  // texture index of each emissive image
  std::vector<bool> used(override_count, false);
  std::string first_damage;
  int32_t damaged = 0;
  for (int32_t m = 0; m < count; ++m) {
    const OstrelOptTexture* t = &model->textures[m];
    const std::string damage = damage_of(t);
    if (!damage.empty() && damaged++ == 0)
      first_damage = "'" + std::string(t->name) + "' (" + tex_name(m) + "): " + damage;
    char text[512];
    OptGltfImagePixels base{};
    tinygltf::Image image;
    if (decode_texture_rgba8(model, t, &base.rgba)) {
      base.width = t->width;
      base.height = t->height;
      image.name = tex_name(m);
      std::snprintf(text, sizeof text, "textures/%s_Tex%02d.png", name, m);
      image.uri = text;
      image.mimeType = "image/png";
    } else {
      // An entry that cannot be decoded still takes its image slot, with no uri and no pixels.
      // Skipping it would shift the later entries, and texture m would show another entry's image.
      image.name = tex_name(m) + " (missing pixels)";
    }
    document->images.push_back(image);
    pixels->push_back(std::move(base));

    tinygltf::Texture texture;
    texture.name = image.name;
    texture.source = m;
    texture.sampler = 0;
    document->textures.push_back(texture);

    tinygltf::Material material;
    material.name = "Mat_" + tex_name(m);
    material.pbrMetallicRoughness.baseColorTexture.index = m;
    material.pbrMetallicRoughness.baseColorFactor = {1.0, 1.0, 1.0, 1.0};
    material.pbrMetallicRoughness.metallicFactor = 0.0;
    material.pbrMetallicRoughness.roughnessFactor = 1.0;
    material.doubleSided = false;
    material.alphaMode = "OPAQUE";

    const OstrelOptAlphaOverride* match = nullptr;
    for (uint64_t j = 0; j < override_count; ++j) {
      if (!override_matches(overrides[j], *t, m)) continue;
      used[j] = true;
      // The search goes on after a match so that a second one is seen. Returning here leaves the
      // entries added so far in document and pixels, which are then incomplete.
      if (match) return OstrelGltf_Fail(message, "multiple alpha overrides resolve to texture '%s'", t->name);
      match = &overrides[j];
    }
    const int klass = classify_texture(t);
    if (match) {
      // Mask and blend need an alpha array to work on, so forcing either onto a texture without
      // one is an error, while forcing opaque is allowed. The range test is negated so that a NaN
      // fails it.
      if (match->mode > 2 || !(match->value >= 0.0f && match->value <= 1.0f) ||
          (match->mode != OSTREL_OPT_ALPHA_OPAQUE && !t->alpha)) {
        return OstrelGltf_Fail(message, "invalid alpha override for texture '%s'", t->name);
      }
      if (match->mode == OSTREL_OPT_ALPHA_MASK) {
        material.alphaMode = "MASK";
        material.alphaCutoff = match->value;
      } else if (match->mode == OSTREL_OPT_ALPHA_BLEND) {
        material.alphaMode = "BLEND";
      }
    } else if (klass == OSTREL_OPT_ALPHA_MASK) {
      material.alphaMode = "MASK";
      material.alphaCutoff = 0.5;
    } else if (klass == OSTREL_OPT_ALPHA_BLEND) {
      material.alphaMode = "BLEND";
    }

    if (emissive) {
      OptGltfImagePixels lit{};
      if (decode_texture_emissive_rgba8(model, t, base_shade, &lit.rgba)) {
        lit.width = t->width;
        lit.height = t->height;
        // The index is final although the image is not in the document yet: with 5 table entries
        // the second lit texture gets 5 + 1 = 6, and the loop after the materials appends the
        // images in this same order.
        material.emissiveTexture.index = count + (int)emissive_images.size();
        // glTF's default emissive factor is black, which would cancel the texture.
        material.emissiveFactor = {1.0, 1.0, 1.0};
        material.extras = extras_emissive_mode();
        emissive_images.push_back(std::move(lit));
        emissive_of.push_back(m);
      }
    }
    document->materials.push_back(material);
  }

  tinygltf::Material untextured;
  untextured.name = "Mat_Untextured";
  untextured.pbrMetallicRoughness.baseColorFactor = {0.6, 0.6, 0.6, 1.0};
  untextured.pbrMetallicRoughness.metallicFactor = 0.0;
  untextured.pbrMetallicRoughness.roughnessFactor = 1.0;
  untextured.alphaMode = "OPAQUE";
  document->materials.push_back(untextured);

  for (size_t k = 0; k < emissive_images.size(); ++k) {
    char text[512];
    tinygltf::Image image;
    image.name = tex_name(emissive_of[k]) + "_emissive";
    std::snprintf(text, sizeof text, "textures/%s_Tex%02d_emissive.png", name, emissive_of[k]);
    image.uri = text;
    image.mimeType = "image/png";
    document->images.push_back(image);
    pixels->push_back(std::move(emissive_images[k]));
    tinygltf::Texture texture;
    texture.name = image.name;
    texture.source = count + (int)k;
    texture.sampler = 0;
    document->textures.push_back(texture);
  }

  // A damaged texture leaves its faces untextured and the model is built
  // all the same; one line a model says so, naming the first such texture.
  if (damaged == 1) {
    Ostrel_LogWarn("ostrel.opt", "%s: texture %s; it is left out", name, first_damage.c_str());
  } else if (damaged > 1) {
    Ostrel_LogWarn("ostrel.opt", "%s: texture %s; it and %d more damaged textures are left out", name,
                   first_damage.c_str(), damaged - 1);
  }
  // An override that matched nothing is only reported; the build still succeeds.
  for (uint64_t j = 0; j < override_count; ++j) {
    if (!used[j]) Ostrel_LogWarn("ostrel.opt", "%s: unused alpha override '%s'", name, overrides[j].textureName);
  }
  return 1;
}
