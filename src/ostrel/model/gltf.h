// The engine's glTF layer: the in-memory document the model conversion
// builds and reads (buffers, views, accessors, images, samplers, textures,
// materials with their extensions and extras, meshes and primitives, nodes,
// scenes), parsing of GLB and .gltf data, index and range validation, node
// world transforms, accessor reads, extension JSON, and writing .gltf and GLB.
//
// The document is the glTF library's index-based model (Debian's tinygltf);
// this layer owns every call into that library. Images are never decoded
// here: an image record keeps its URI or buffer view and MIME type.
//
// Any thread; no module state.
#pragma once
// The library's switches, the same in every file that sees its types: no
// image decoding or writing, no reading of external images.
#ifndef TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE
#endif
#ifndef TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#endif
#ifndef TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#endif
#include <tiny_gltf.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using OstrelGltfDocument = tinygltf::Model;

inline constexpr size_t OSTREL_GLTF_MESSAGE_BYTES = 256;

// Decoded RGBA8 pixels of one glTF image, as an image provider hands them
// over (the pixels stay owned by the provider).
struct OstrelGltfImageView {
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
};

// Formats the message into the caller's 256-byte buffer (when there is one)
// and answers 0: the model modules' way of failing.
int OstrelGltf_Fail(char* message, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Whether a URI names a file inside the folder it is resolved against, once
// percent-decoded the way the glTF library decodes it before reading: not
// empty, no leading separator, no scheme or drive (":"), no ".." component
// (so "%2e%2e/" climbs no more than "../"), no NUL. OstrelGltf_UriPath also
// gives the decoded path, the one file readers must open.
int OstrelGltf_UriIsConfined(const char* uri);
int OstrelGltf_UriPath(const char* uri, std::string* path);

// The glTF library keeps no mark of a material's metallic-roughness block:
// a block equal in every value to the one it makes for a material without
// one counts as absent (an explicit block of those values reads the same
// but for a metallic factor of 0 instead of 1).
bool OstrelGltf_HasMetallicRoughness(const tinygltf::Material& material);

// Parses a GLB (by its magic) or a .gltf text held in memory. The memory road
// reads nothing else: a buffer given by an external URI or by a data URI is
// refused, so a GLB's buffers all come from its binary chunk. Then validates
// the document (OstrelGltf_Validate). 1, or 0 with the message (optional,
// 256 bytes) and the document left empty.
int OstrelGltf_ParseMemory(const void* bytes, size_t size, OstrelGltfDocument* out, char* message);

// Parses a .gltf or GLB file. External buffers are read from the file's
// folder; a URI that is absolute or climbs out of that folder ("..") is
// refused. Data URIs the library decodes (its base64 prefixes) are accepted;
// any other URI is a file name. Then validates.
int OstrelGltf_ParseFile(const char* path, OstrelGltfDocument* out, char* message);

// Every index of the document in range (views in their buffers, accessors in
// their views, primitives' attributes, indices and materials, textures'
// images and samplers, materials' textures, nodes' meshes and children with
// no node reached twice, scenes, the default scene, variant mappings),
// every index value of a primitive below its vertex count. 1, or 0 with the
// message naming the first fault.
int OstrelGltf_Validate(const OstrelGltfDocument* document, char* message);

// Bytes of one element of an accessor's type and component type (0 for an
// unknown pair).
size_t OstrelGltf_ElementSize(int type, int component_type);

// Reads element `index` of an accessor as floats (normalized integers scaled
// to 0..1 or -1..1): up to `capacity` components. 1, or 0 when the accessor
// or the element lies outside the document.
int OstrelGltf_AccessorReadFloat(const OstrelGltfDocument* document, int accessor, size_t index, float* out,
                                 int capacity);
// Reads element `index` of a scalar unsigned-integer accessor.
int OstrelGltf_AccessorReadIndex(const OstrelGltfDocument* document, int accessor, size_t index, uint32_t* out);

// The node's local and world transforms as column-major 4x4 matrices (the
// matrix when given, else translation x rotation x scale). 0 for a node
// outside the document or a parent chain longer than the node count.
int OstrelGltf_NodeLocalTransform(const OstrelGltfDocument* document, int node, float out[16]);
int OstrelGltf_NodeWorldTransform(const OstrelGltfDocument* document, int node, float out[16]);

// Extension or extras value from JSON text (an object); 0 when the text is
// not JSON.
int OstrelGltf_ValueFromJson(const char* json_text, tinygltf::Value* out);
int OstrelGltf_SetExtension(tinygltf::ExtensionMap* extensions, const char* name, const char* json_text);
// The extension as compact JSON text; empty when the map does not hold it.
std::string OstrelGltf_ExtensionJson(const tinygltf::ExtensionMap& extensions, const char* name);

// The document as .gltf text (buffers keep the URIs the document gives them;
// a buffer without URI is left without one) or as GLB bytes (buffer 0
// becomes the binary chunk). 1, or 0 with the message.
int OstrelGltf_WriteText(const OstrelGltfDocument* document, std::string* out, char* message);
int OstrelGltf_WriteGlb(const OstrelGltfDocument* document, std::vector<uint8_t>* out, char* message);
// The same into a file (GLB when `binary`), through SDL's I/O.
int OstrelGltf_WriteFile(const OstrelGltfDocument* document, const char* path, int binary, char* message);
