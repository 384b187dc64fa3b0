// The glTF library's implementation is compiled here, once, with image
// decoding and writing switched off (see src/ostrel/CMakeLists.txt): images
// stay records, pixels are the converter's business.
#define TINYGLTF_IMPLEMENTATION
#include "ostrel/model/gltf.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

using json = nlohmann::json;


uint32_t read_u32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

bool is_glb(const uint8_t* bytes, size_t size) { return size >= 4 && std::memcmp(bytes, "glTF", 4) == 0; }

// The JSON text of a GLB or .gltf, or false when a GLB's first chunk is not
// a JSON chunk inside the data.
bool json_text_of(const uint8_t* bytes, size_t size, std::string* out) {
  if (!is_glb(bytes, size)) {
    out->assign((const char*)bytes, size);
    return true;
  }
  if (size < 20) return false;
  const uint32_t length = read_u32(bytes + 12);
  if (read_u32(bytes + 16) != 0x4E4F534Au || length > size - 20) return false;
  out->assign((const char*)bytes + 20, length);
  return true;
}

// Embedded data is only what the glTF library decodes as such: its base64
// prefixes ("data:application/octet-stream;base64," and the others it
// knows). Any other URI, "data:" or not, the library joins to the model's
// folder and reads as a file, so it is confined like any file name
// ("data:/../x" names a file wherever the folder holds a sub-folder "data:").
bool is_data_uri(const std::string& uri) { return tinygltf::IsDataURI(uri); }

// Checks the buffers' URIs before the library reads anything: on the
// memory road (external == false) no buffer may have a URI at all.
bool check_buffer_uris(const std::string& text, bool external, char* message) {
  json document = json::parse(text, nullptr, false);
  if (document.is_discarded() || !document.is_object()) return OstrelGltf_Fail(message, "glTF JSON does not parse");
  auto buffers = document.find("buffers");
  if (buffers == document.end() || !buffers->is_array()) return true;
  size_t index = 0;
  for (const json& buffer : *buffers) {
    if (buffer.is_object()) {
      auto uri = buffer.find("uri");
      if (uri != buffer.end()) {
        if (!uri->is_string()) return OstrelGltf_Fail(message, "buffer %zu has a URI that is not text", index);
        const std::string text_uri = uri->get<std::string>();
        if (!external) return OstrelGltf_Fail(message, "buffer %zu refers to %s data", index, is_data_uri(text_uri) ? "data-URI" : "external");
        if (!is_data_uri(text_uri) && !OstrelGltf_UriIsConfined(text_uri.c_str())) {
          return OstrelGltf_Fail(message, "buffer %zu URI leaves the model's folder", index);
        }
      }
    }
    ++index;
  }
  return true;
}

// Images are kept as records: no pixels are decoded here.
bool keep_image_record(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
                       void*) {
  return true;
}

bool refuse_file(const std::string&, void*) { return false; }
std::string same_path(const std::string& path, void*) { return path; }
bool refuse_read(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
  if (err) *err += "not read: " + path + "\n";
  return false;
}
bool refuse_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err += "the glTF layer writes no files through the library\n";
  return false;
}

bool file_exists(const std::string& path, void*) { return SDL_GetPathInfo(path.c_str(), nullptr); }
bool read_file(std::vector<unsigned char>* out, std::string* err, const std::string& path, void*) {
  size_t size = 0;
  void* data = SDL_LoadFile(path.c_str(), &size);
  if (!data) {
    if (err) *err += "cannot read " + path + "\n";
    return false;
  }
  out->assign((const unsigned char*)data, (const unsigned char*)data + size);
  SDL_free(data);
  return true;
}

void prepare_loader(tinygltf::TinyGLTF* loader, bool files) {
  loader->SetImageLoader(&keep_image_record, nullptr);
  tinygltf::FsCallbacks callbacks{};
  callbacks.FileExists = files ? &file_exists : &refuse_file;
  callbacks.ExpandFilePath = &same_path;
  callbacks.ReadWholeFile = files ? &read_file : &refuse_read;
  callbacks.WriteWholeFile = &refuse_write;
  loader->SetFsCallbacks(callbacks);
}

int parse_bytes(const uint8_t* bytes, size_t size, const std::string& base_dir, bool files, OstrelGltfDocument* out,
                char* message) {
  *out = OstrelGltfDocument();
  if (message) message[0] = 0;
  if (!bytes || size == 0 || size > 0x7FFFFFFFu) return OstrelGltf_Fail(message, "invalid glTF input");
  std::string text;
  if (!json_text_of(bytes, size, &text)) return OstrelGltf_Fail(message, "GLB has no JSON chunk");
  if (!check_buffer_uris(text, files, message)) return 0;
  tinygltf::TinyGLTF loader;
  prepare_loader(&loader, files);
  std::string err, warn;
  bool ok;
  if (is_glb(bytes, size)) {
    ok = loader.LoadBinaryFromMemory(out, &err, &warn, bytes, (unsigned int)size, base_dir);
  } else {
    ok = loader.LoadASCIIFromString(out, &err, &warn, (const char*)bytes, (unsigned int)size, base_dir);
  }
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
    OstrelGltf_Fail(message, "glTF parse failed: %s", err.empty() ? "(no detail)" : err.c_str());
    *out = OstrelGltfDocument();
    return 0;
  }
  if (!OstrelGltf_Validate(out, message)) {
    *out = OstrelGltfDocument();
    return 0;
  }
  return 1;
}

bool in_range(int index, size_t count) { return index >= 0 && (size_t)index < count; }

bool texture_ok(const OstrelGltfDocument* d, const tinygltf::TextureInfo& info) {
  return info.index == -1 || in_range(info.index, d->textures.size());
}

// The byte offset of element `index` inside its buffer, with the element's
// size; false when the accessor or element does not lie inside the document.
bool element_at(const OstrelGltfDocument* d, int accessor, size_t index, size_t* out_offset, size_t* out_size) {
  if (!d || !in_range(accessor, d->accessors.size())) return false;
  const tinygltf::Accessor& a = d->accessors[(size_t)accessor];
  if (!in_range(a.bufferView, d->bufferViews.size()) || index >= a.count || a.sparse.isSparse) return false;
  const tinygltf::BufferView& v = d->bufferViews[(size_t)a.bufferView];
  if (!in_range(v.buffer, d->buffers.size())) return false;
  const size_t element = OstrelGltf_ElementSize(a.type, a.componentType);
  if (element == 0) return false;
  const size_t stride = v.byteStride ? v.byteStride : element;
  const uint64_t within = (uint64_t)a.byteOffset + (uint64_t)stride * index;
  if (within + element > v.byteLength) return false;
  const uint64_t offset = (uint64_t)v.byteOffset + within;
  if (offset + element > d->buffers[(size_t)v.buffer].data.size()) return false;
  *out_offset = (size_t)offset;
  *out_size = element;
  return true;
}

size_t component_size(int component_type) {
  switch (component_type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
  }
}

int component_count(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT2: return 4;
    case TINYGLTF_TYPE_MAT3: return 9;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
  }
}

void identity(float m[16]) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// out = a x b, column-major.
void multiply(const float a[16], const float b[16], float out[16]) {
  float r[16];
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += (double)a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = (float)s;
    }
  std::memcpy(out, r, sizeof r);
}

tinygltf::Value value_from(const json& j) {
  switch (j.type()) {
    case json::value_t::boolean: return tinygltf::Value(j.get<bool>());
    case json::value_t::number_integer: {
      const int64_t v = j.get<int64_t>();
      if (v >= INT32_MIN && v <= INT32_MAX) return tinygltf::Value((int)v);
      return tinygltf::Value((double)v);
    }
    case json::value_t::number_unsigned: {
      const uint64_t v = j.get<uint64_t>();
      if (v <= (uint64_t)INT32_MAX) return tinygltf::Value((int)v);
      return tinygltf::Value((double)v);
    }
    case json::value_t::number_float: return tinygltf::Value(j.get<double>());
    case json::value_t::string: return tinygltf::Value(j.get<std::string>());
    case json::value_t::array: {
      tinygltf::Value::Array items;
      for (const json& item : j) items.push_back(value_from(item));
      return tinygltf::Value(std::move(items));
    }
    case json::value_t::object: {
      tinygltf::Value::Object members;
      for (auto it = j.begin(); it != j.end(); ++it) members[it.key()] = value_from(it.value());
      return tinygltf::Value(std::move(members));
    }
    default: return tinygltf::Value();
  }
}

json json_from(const tinygltf::Value& v) {
  switch (v.Type()) {
    case tinygltf::BOOL_TYPE: return json(v.Get<bool>());
    case tinygltf::INT_TYPE: return json(v.Get<int>());
    case tinygltf::REAL_TYPE: return json(v.Get<double>());
    case tinygltf::STRING_TYPE: return json(v.Get<std::string>());
    case tinygltf::ARRAY_TYPE: {
      json out = json::array();
      for (size_t i = 0; i < v.ArrayLen(); ++i) out.push_back(json_from(v.Get((int)i)));
      return out;
    }
    case tinygltf::OBJECT_TYPE: {
      json out = json::object();
      for (const std::string& key : v.Keys()) out[key] = json_from(v.Get(key));
      return out;
    }
    default: return json();
  }
}

// The library's serialisation, then what it leaves out or gets wrong for
// this program: buffers keep the URIs the document names (the library
// would inline them as data URIs); images named by URI keep their MIME
// type; an image without URI and buffer view gets no "bufferView": -1.
bool serialize(const OstrelGltfDocument* document, bool glb, json* out, char* message) {
  tinygltf::TinyGLTF writer;
  std::ostringstream stream;
  OstrelGltfDocument shell;
  // The library would copy every buffer into the text: serialise a document
  // whose buffers carry no bytes and put the lengths back.
  const OstrelGltfDocument* source = document;
  if (!document->buffers.empty()) {
    shell = *document;
    for (tinygltf::Buffer& buffer : shell.buffers) buffer.data.clear();
    source = &shell;
  }
  if (!writer.WriteGltfSceneToStream(source, stream, false, false)) {
    return OstrelGltf_Fail(message, "glTF serialisation failed");
  }
  json j = json::parse(stream.str(), nullptr, false);
  if (j.is_discarded()) return OstrelGltf_Fail(message, "glTF serialisation gave no JSON");
  if (j.contains("buffers")) {
    json& buffers = j["buffers"];
    for (size_t i = 0; i < buffers.size() && i < document->buffers.size(); ++i) {
      const tinygltf::Buffer& b = document->buffers[i];
      buffers[i]["byteLength"] = b.data.size();
      buffers[i].erase("uri");
      if (glb && i == 0) continue;
      if (!b.uri.empty()) buffers[i]["uri"] = b.uri;
    }
  }
  if (j.contains("images")) {
    json& images = j["images"];
    for (size_t i = 0; i < images.size() && i < document->images.size(); ++i) {
      const tinygltf::Image& image = document->images[i];
      if (image.bufferView < 0) images[i].erase("bufferView");
      if (!image.mimeType.empty()) images[i]["mimeType"] = image.mimeType;
    }
  }
  *out = std::move(j);
  return true;
}

}  // namespace

int OstrelGltf_ParseMemory(const void* bytes, size_t size, OstrelGltfDocument* out, char* message) {
  if (!out) return OstrelGltf_Fail(message, "invalid glTF input");
  return parse_bytes((const uint8_t*)bytes, size, "", false, out, message);
}

int OstrelGltf_ParseFile(const char* path, OstrelGltfDocument* out, char* message) {
  if (!out || !path) return OstrelGltf_Fail(message, "invalid glTF input");
  *out = OstrelGltfDocument();
  size_t size = 0;
  void* data = SDL_LoadFile(path, &size);
  if (!data) return OstrelGltf_Fail(message, "cannot read '%s'", path);
  std::string folder = path;
  const size_t slash = folder.find_last_of("/\\");
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
  const int ok = parse_bytes((const uint8_t*)data, size, folder, true, out, message);
  SDL_free(data);
  return ok;
}

size_t OstrelGltf_ElementSize(int type, int component_type) {
  return (size_t)component_count(type) * component_size(component_type);
}

int OstrelGltf_Validate(const OstrelGltfDocument* d, char* message) {
  if (!d) return OstrelGltf_Fail(message, "no glTF document");
  for (size_t i = 0; i < d->bufferViews.size(); ++i) {
    const tinygltf::BufferView& v = d->bufferViews[i];
    if (!in_range(v.buffer, d->buffers.size())) return OstrelGltf_Fail(message, "buffer view %zu names no buffer", i);
    const uint64_t end = (uint64_t)v.byteOffset + (uint64_t)v.byteLength;
    if (end > d->buffers[(size_t)v.buffer].data.size()) return OstrelGltf_Fail(message, "buffer view %zu leaves its buffer", i);
    if (v.byteStride != 0 && (v.byteStride < 4 || v.byteStride > 252 || v.byteStride % 4 != 0)) {
      return OstrelGltf_Fail(message, "buffer view %zu has stride %zu", i, v.byteStride);
    }
  }
  for (size_t i = 0; i < d->accessors.size(); ++i) {
    const tinygltf::Accessor& a = d->accessors[i];
    if (a.sparse.isSparse) return OstrelGltf_Fail(message, "accessor %zu is sparse", i);
    const size_t element = OstrelGltf_ElementSize(a.type, a.componentType);
    if (element == 0) return OstrelGltf_Fail(message, "accessor %zu has an unknown type", i);
    if (a.bufferView == -1) continue;  // all zeros
    if (!in_range(a.bufferView, d->bufferViews.size())) return OstrelGltf_Fail(message, "accessor %zu names no buffer view", i);
    const tinygltf::BufferView& v = d->bufferViews[(size_t)a.bufferView];
    const size_t stride = v.byteStride ? v.byteStride : element;
    if (a.count > 0) {
      const uint64_t end = (uint64_t)a.byteOffset + (uint64_t)stride * (a.count - 1) + element;
      if (end > v.byteLength) return OstrelGltf_Fail(message, "accessor %zu leaves its buffer view", i);
    }
  }
  for (size_t i = 0; i < d->images.size(); ++i) {
    const int view = d->images[i].bufferView;
    if (view != -1 && !in_range(view, d->bufferViews.size())) return OstrelGltf_Fail(message, "image %zu names no buffer view", i);
  }
  for (size_t i = 0; i < d->textures.size(); ++i) {
    const tinygltf::Texture& t = d->textures[i];
    if (t.source != -1 && !in_range(t.source, d->images.size())) return OstrelGltf_Fail(message, "texture %zu names no image", i);
    if (t.sampler != -1 && !in_range(t.sampler, d->samplers.size())) {
      return OstrelGltf_Fail(message, "texture %zu names no sampler", i);
    }
  }
  for (size_t i = 0; i < d->materials.size(); ++i) {
    const tinygltf::Material& m = d->materials[i];
    const bool ok = texture_ok(d, m.pbrMetallicRoughness.baseColorTexture) &&
                    texture_ok(d, m.pbrMetallicRoughness.metallicRoughnessTexture) &&
                    texture_ok(d, m.emissiveTexture) &&
                    (m.normalTexture.index == -1 || in_range(m.normalTexture.index, d->textures.size())) &&
                    (m.occlusionTexture.index == -1 || in_range(m.occlusionTexture.index, d->textures.size()));
    if (!ok) return OstrelGltf_Fail(message, "material %zu names no texture", i);
  }
  size_t variant_count = 0;
  if (auto found = d->extensions.find("KHR_materials_variants"); found != d->extensions.end()) {
    const tinygltf::Value& variants = found->second.Get("variants");
    variant_count = variants.IsArray() ? variants.ArrayLen() : 0;
  }
  for (size_t i = 0; i < d->meshes.size(); ++i) {
    for (size_t p = 0; p < d->meshes[i].primitives.size(); ++p) {
      const tinygltf::Primitive& prim = d->meshes[i].primitives[p];
      size_t vertices = 0;
      bool first = true;
      for (const auto& [name, accessor] : prim.attributes) {
        if (!in_range(accessor, d->accessors.size())) {
          return OstrelGltf_Fail(message, "mesh %zu primitive %zu attribute %s names no accessor", i, p, name.c_str());
        }
        const size_t count = d->accessors[(size_t)accessor].count;
        if (!first && count != vertices) return OstrelGltf_Fail(message, "mesh %zu primitive %zu attribute counts differ", i, p);
        vertices = count;
        first = false;
      }
      if (prim.material != -1 && !in_range(prim.material, d->materials.size())) {
        return OstrelGltf_Fail(message, "mesh %zu primitive %zu names no material", i, p);
      }
      if (prim.mode < 0 || prim.mode > 6) return OstrelGltf_Fail(message, "mesh %zu primitive %zu has mode %d", i, p, prim.mode);
      if (prim.indices != -1) {
        if (!in_range(prim.indices, d->accessors.size())) {
          return OstrelGltf_Fail(message, "mesh %zu primitive %zu names no index accessor", i, p);
        }
        const tinygltf::Accessor& a = d->accessors[(size_t)prim.indices];
        if (a.type != TINYGLTF_TYPE_SCALAR || (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                                               a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                                               a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)) {
          return OstrelGltf_Fail(message, "mesh %zu primitive %zu has indices that are not unsigned scalars", i, p);
        }
        if (a.bufferView != -1) {
          for (size_t k = 0; k < a.count; ++k) {
            uint32_t index = 0;
            if (!OstrelGltf_AccessorReadIndex(d, prim.indices, k, &index) || index >= vertices) {
              return OstrelGltf_Fail(message, "mesh %zu primitive %zu index %zu is out of range", i, p, k);
            }
          }
        }
      }
      if (auto found = prim.extensions.find("KHR_materials_variants"); found != prim.extensions.end()) {
        const tinygltf::Value& mappings = found->second.Get("mappings");
        for (size_t k = 0; mappings.IsArray() && k < mappings.ArrayLen(); ++k) {
          const tinygltf::Value& mapping = mappings.Get((int)k);
          const tinygltf::Value& material = mapping.Get("material");
          if (!material.IsInt() || !in_range(material.Get<int>(), d->materials.size())) {
            return OstrelGltf_Fail(message, "mesh %zu primitive %zu variant mapping names no material", i, p);
          }
          const tinygltf::Value& variants = mapping.Get("variants");
          for (size_t n = 0; variants.IsArray() && n < variants.ArrayLen(); ++n) {
            const tinygltf::Value& v = variants.Get((int)n);
            if (!v.IsInt() || !in_range(v.Get<int>(), variant_count)) {
              return OstrelGltf_Fail(message, "mesh %zu primitive %zu variant mapping names no variant", i, p);
            }
          }
        }
      }
    }
  }
  std::vector<int> parent(d->nodes.size(), -1);
  for (size_t i = 0; i < d->nodes.size(); ++i) {
    const tinygltf::Node& n = d->nodes[i];
    if (n.mesh != -1 && !in_range(n.mesh, d->meshes.size())) return OstrelGltf_Fail(message, "node %zu names no mesh", i);
    for (int child : n.children) {
      if (!in_range(child, d->nodes.size()) || child == (int)i || parent[(size_t)child] != -1) {
        return OstrelGltf_Fail(message, "node %zu has a bad child %d", i, child);
      }
      parent[(size_t)child] = (int)i;
    }
    if (!n.matrix.empty() && n.matrix.size() != 16) return OstrelGltf_Fail(message, "node %zu has a bad matrix", i);
    if ((!n.translation.empty() && n.translation.size() != 3) || (!n.rotation.empty() && n.rotation.size() != 4) ||
        (!n.scale.empty() && n.scale.size() != 3)) {
      return OstrelGltf_Fail(message, "node %zu has a bad transform", i);
    }
  }
  // Every node has at most one parent; a chain longer than the node count
  // is a cycle.
  for (size_t i = 0; i < d->nodes.size(); ++i) {
    size_t steps = 0;
    for (int at = parent[i]; at != -1; at = parent[(size_t)at]) {
      if (++steps > d->nodes.size()) return OstrelGltf_Fail(message, "node %zu lies on a cycle", i);
    }
  }
  for (size_t i = 0; i < d->scenes.size(); ++i) {
    for (int node : d->scenes[i].nodes) {
      if (!in_range(node, d->nodes.size())) return OstrelGltf_Fail(message, "scene %zu names no node %d", i, node);
    }
  }
  if (d->defaultScene != -1 && !in_range(d->defaultScene, d->scenes.size())) {
    return OstrelGltf_Fail(message, "the default scene does not exist");
  }
  return 1;
}

int OstrelGltf_AccessorReadFloat(const OstrelGltfDocument* d, int accessor, size_t index, float* out, int capacity) {
  size_t offset = 0, size = 0;
  if (!out || capacity <= 0 || !element_at(d, accessor, index, &offset, &size)) return 0;
  const tinygltf::Accessor& a = d->accessors[(size_t)accessor];
  const tinygltf::BufferView& v = d->bufferViews[(size_t)a.bufferView];
  const uint8_t* p = d->buffers[(size_t)v.buffer].data.data() + offset;
  const int count = component_count(a.type);
  const size_t width = component_size(a.componentType);
  for (int c = 0; c < count && c < capacity; ++c) {
    const uint8_t* q = p + (size_t)c * width;
    float value = 0;
    switch (a.componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        const uint32_t bits = read_u32(q);
        std::memcpy(&value, &bits, 4);
        break;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: value = a.normalized ? q[0] / 255.0f : q[0]; break;
      case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const int8_t s = (int8_t)q[0];
        value = a.normalized ? std::fmax(s / 127.0f, -1.0f) : s;
        break;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        const uint16_t u = (uint16_t)(q[0] | (q[1] << 8));
        value = a.normalized ? u / 65535.0f : u;
        break;
      }
      case TINYGLTF_COMPONENT_TYPE_SHORT: {
        const int16_t s = (int16_t)(q[0] | (q[1] << 8));
        value = a.normalized ? std::fmax(s / 32767.0f, -1.0f) : s;
        break;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: value = (float)read_u32(q); break;
      default: return 0;
    }
    out[c] = value;
  }
  return 1;
}

int OstrelGltf_AccessorReadIndex(const OstrelGltfDocument* d, int accessor, size_t index, uint32_t* out) {
  size_t offset = 0, size = 0;
  if (!out || !element_at(d, accessor, index, &offset, &size)) return 0;
  const tinygltf::Accessor& a = d->accessors[(size_t)accessor];
  if (a.type != TINYGLTF_TYPE_SCALAR) return 0;
  const tinygltf::BufferView& v = d->bufferViews[(size_t)a.bufferView];
  const uint8_t* p = d->buffers[(size_t)v.buffer].data.data() + offset;
  switch (a.componentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: *out = p[0]; return 1;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: *out = (uint32_t)(p[0] | (p[1] << 8)); return 1;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: *out = read_u32(p); return 1;
    default: return 0;
  }
}

int OstrelGltf_NodeLocalTransform(const OstrelGltfDocument* d, int node, float out[16]) {
  if (!d || !out || !in_range(node, d->nodes.size())) return 0;
  const tinygltf::Node& n = d->nodes[(size_t)node];
  identity(out);
  if (n.matrix.size() == 16) {
    for (int i = 0; i < 16; ++i) out[i] = (float)n.matrix[(size_t)i];
    return 1;
  }
  const double x = n.rotation.size() == 4 ? n.rotation[0] : 0, y = n.rotation.size() == 4 ? n.rotation[1] : 0;
  const double z = n.rotation.size() == 4 ? n.rotation[2] : 0, w = n.rotation.size() == 4 ? n.rotation[3] : 1;
  const double sx = n.scale.size() == 3 ? n.scale[0] : 1, sy = n.scale.size() == 3 ? n.scale[1] : 1;
  const double sz = n.scale.size() == 3 ? n.scale[2] : 1;
  const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                       2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                       2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
  const double s[3] = {sx, sy, sz};
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) out[c * 4 + row] = (float)(r[c * 3 + row] * s[c]);
  if (n.translation.size() == 3) {
    for (int row = 0; row < 3; ++row) out[12 + row] = (float)n.translation[(size_t)row];
  }
  return 1;
}

int OstrelGltf_NodeWorldTransform(const OstrelGltfDocument* d, int node, float out[16]) {
  if (!OstrelGltf_NodeLocalTransform(d, node, out)) return 0;
  int at = node;
  for (size_t steps = 0;; ++steps) {
    if (steps > d->nodes.size()) return 0;
    int parent = -1;
    for (size_t i = 0; i < d->nodes.size() && parent < 0; ++i) {
      for (int child : d->nodes[i].children) {
        if (child == at) parent = (int)i;
      }
    }
    if (parent < 0) return 1;
    float local[16];
    OstrelGltf_NodeLocalTransform(d, parent, local);
    multiply(local, out, out);
    at = parent;
  }
}

int OstrelGltf_ValueFromJson(const char* json_text, tinygltf::Value* out) {
  if (!json_text || !out) return 0;
  json j = json::parse(json_text, nullptr, false);
  if (j.is_discarded()) return 0;
  *out = value_from(j);
  return 1;
}

int OstrelGltf_SetExtension(tinygltf::ExtensionMap* extensions, const char* name, const char* json_text) {
  tinygltf::Value value;
  if (!extensions || !name || !OstrelGltf_ValueFromJson(json_text, &value)) return 0;
  (*extensions)[name] = std::move(value);
  return 1;
}

std::string OstrelGltf_ExtensionJson(const tinygltf::ExtensionMap& extensions, const char* name) {
  auto found = name ? extensions.find(name) : extensions.end();
  if (found == extensions.end()) return std::string();
  return json_from(found->second).dump();
}

int OstrelGltf_WriteText(const OstrelGltfDocument* document, std::string* out, char* message) {
  if (!document || !out) return OstrelGltf_Fail(message, "invalid glTF output");
  json j;
  if (!serialize(document, false, &j, message)) return 0;
  *out = j.dump(2);
  return 1;
}

int OstrelGltf_WriteGlb(const OstrelGltfDocument* document, std::vector<uint8_t>* out, char* message) {
  if (!document || !out) return OstrelGltf_Fail(message, "invalid glTF output");
  json j;
  if (!serialize(document, true, &j, message)) return 0;
  std::string text = j.dump();
  while (text.size() % 4) text.push_back(' ');
  const std::vector<unsigned char>* bin = document->buffers.empty() ? nullptr : &document->buffers[0].data;
  const size_t bin_padded = bin ? (bin->size() + 3) & ~(size_t)3 : 0;
  const uint64_t total = 12 + 8 + (uint64_t)text.size() + (bin ? 8 + (uint64_t)bin_padded : 0);
  if (total > 0xFFFFFFFFu) return OstrelGltf_Fail(message, "GLB larger than 4 GiB");
  out->clear();
  out->reserve((size_t)total);
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back((uint8_t)(v >> (8 * i)));
  };
  out->insert(out->end(), {'g', 'l', 'T', 'F'});
  put32(2);
  put32((uint32_t)total);
  put32((uint32_t)text.size());
  put32(0x4E4F534Au);  // "JSON"
  out->insert(out->end(), text.begin(), text.end());
  if (bin) {
    put32((uint32_t)bin_padded);
    put32(0x004E4942u);  // "BIN\0"
    out->insert(out->end(), bin->begin(), bin->end());
    out->resize(out->size() + (bin_padded - bin->size()), 0);
  }
  return 1;
}

int OstrelGltf_WriteFile(const OstrelGltfDocument* document, const char* path, int binary, char* message) {
  if (!path) return OstrelGltf_Fail(message, "invalid glTF output");
  std::vector<uint8_t> bytes;
  if (binary) {
    if (!OstrelGltf_WriteGlb(document, &bytes, message)) return 0;
  } else {
    std::string text;
    if (!OstrelGltf_WriteText(document, &text, message)) return 0;
    bytes.assign(text.begin(), text.end());
  }
  SDL_IOStream* io = SDL_IOFromFile(path, "wb");
  if (!io) return OstrelGltf_Fail(message, "cannot open '%s'", path);
  const bool written = SDL_WriteIO(io, bytes.data(), bytes.size()) == bytes.size();
  const bool closed = SDL_CloseIO(io);
  if (!written || !closed) return OstrelGltf_Fail(message, "cannot write '%s'", path);
  return 1;
}

// Percent-decodes as the glTF library does before it opens a file ("%xx"
// becomes that byte, a non-hex digit counting as 0; "+" becomes a space), so
// the check below sees the path the library will open.
static std::string DecodeUri(const std::string& uri) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
  };
  std::string out;
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '+') {
      out += ' ';
    } else if (uri[i] == '%' && uri.size() > i + 2) {
      out += (char)(hex(uri[i + 1]) << 4 | hex(uri[i + 2]));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

int OstrelGltf_UriPath(const char* uri, std::string* path) {
  if (!uri) return 0;
  const std::string text = DecodeUri(uri);
  // A NUL would end the path early where the file system reads it.
  if (text.empty() || text[0] == '/' || text[0] == '\\' || text.find(':') != std::string::npos ||
      text.find('\0') != std::string::npos)
    return 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of("/\\", start);
    if (end == std::string::npos) end = text.size();
    if (end - start == 2 && text.compare(start, 2, "..") == 0) return 0;
    start = end + 1;
  }
  if (path) *path = text;
  return 1;
}

int OstrelGltf_UriIsConfined(const char* uri) { return OstrelGltf_UriPath(uri, nullptr); }

bool OstrelGltf_HasMetallicRoughness(const tinygltf::Material& material) {
  return !(material.pbrMetallicRoughness == tinygltf::PbrMetallicRoughness());
}

int OstrelGltf_Fail(char* message, const char* format, ...) {
  if (message) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, OSTREL_GLTF_MESSAGE_BYTES, format, args);
    va_end(args);
  }
  return 0;
}
