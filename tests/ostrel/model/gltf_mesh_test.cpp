/*
 * Runs Ostrel_GltfMeshBuildData on small glTF documents and checks the flight model it fills or
 * refuses to fill. A GltfBuilder assembles the document, the test may alter its raw fields, and
 * Built then runs the builder in its constructor and frees the model when it leaves scope. Because
 * the builder logs during that construction, a LogCapture has to exist before the Built whose
 * messages it checks. The cases cover merging and index partitioning, attribute fallback, material
 * variants, size limits and refusals.
 */
#include "ostrel/model/gltf_mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/gltf_builder.h"
#include "support/ostrel_fixture.h"

namespace {

using Cooked = vantis_test::GltfBuilder;

// Three VEC3 positions: (0, 0, 0), (1, 0, 0) and (0, 1, 0). The points on the x and y axes differ,
// so swapped or negated axes show up in the results.
const std::vector<float> kTriangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// Holds one build result for the length of a scope. The destructor frees the model whether or not
// the build succeeded, so a refused build must also leave a model that can be freed.
struct Built {
  OstrelFlightModel model;
  int ok;
  Built(const OstrelGltfDocument& d) {
    // The 0x5A fill gives the null and zero checks after a refusal their meaning: a field the
    // builder failed to clear would still hold the pattern.
    std::memset(&model, 0x5A, sizeof model);  // the builder zeroes the mesh half
    // These four fields are not part of the mesh half, so they are cleared by hand; otherwise the
    // destructor would hand Ostrel_FlightModelFree a count and pointers made of 0x5A bytes.
    model.componentCount = 0;
    model.components = nullptr;
    model.engineGlowCount = 0;
    model.engineGlows = nullptr;
    ok = Ostrel_GltfMeshBuildData(&d, "craft", &model);
  }
  ~Built() { Ostrel_FlightModelFree(&model); }
};

TEST(GltfMesh, MergesComponentsAndPartitionsByAlphaClass) {
  Cooked c;
  // Materials are numbered in the order they are added: opaque 0, mask 1, blend 2.
  const int opaque = c.Material("OPAQUE"), mask = c.Material("MASK", 0.25), blend = c.Material("BLEND");
  const int hull = c.Component({10, 0, 0});
  const int wing = c.Component();
  // The primitives are added as blend, opaque, mask, which is not the order of the index ranges,
  // so the builder has to regroup them. Empty indices on the second one mean its vertices are used
  // in sequence.
  c.Triangles(hull, kTriangle, {0, 1, 2}, blend);
  c.Triangles(hull, kTriangle, {}, opaque);
  c.Triangles(wing, kTriangle, {2, 1, 0}, mask);
  c.d.materials[(size_t)mask].extras =
      tinygltf::Value(tinygltf::Value::Object{{"ostrelEmissiveMode", tinygltf::Value(std::string("legacy_srgb_srcalpha"))}});
  c.d.materials[(size_t)mask].emissiveTexture.index = 0;
  // The rotation is present in the extension, yet the checks below expect the plain offset and
  // scale values.
  OstrelGltf_SetExtension(&c.d.materials[(size_t)mask].emissiveTexture.extensions, "KHR_texture_transform",
                          R"({"offset":[0.25,0.5],"scale":[0.125,0.0625],"rotation":1})");
  vantis_test::LogCapture log;
  Built b(c.d);
  ASSERT_TRUE(b.ok);
  const OstrelFlightModel& m = b.model;
  EXPECT_EQ(m.vertexCount, 9u);
  EXPECT_EQ(m.indexCount, 9u);
  EXPECT_EQ(m.opaqueCount, 3u);
  EXPECT_EQ(m.maskFirst, 3u);
  EXPECT_EQ(m.maskCount, 3u);
  // The three ranges are contiguous: opaque covers indices 0-2, mask 3-5 and blend 6-8.
  EXPECT_EQ(m.blendFirst, 6u);
  EXPECT_EQ(m.blendCount, 3u);
  // Opaque: the hull's unindexed second primitive; mask: the wing's
  // (indices shifted by its base vertex 6); blend: the hull's first.
  EXPECT_EQ(std::vector<uint16_t>(m.indices, m.indices + 9), (std::vector<uint16_t>{3, 4, 5, 8, 7, 6, 0, 1, 2}));
  EXPECT_EQ(m.primitiveCount, 3u);
  EXPECT_EQ(m.variantSlots, 1u);
  // This table stays in the order the primitives were added (blend 2, opaque 0, mask 1); only the
  // indices are regrouped by alpha class.
  EXPECT_EQ(std::vector<uint32_t>(m.primitiveMaterials, m.primitiveMaterials + 3), (std::vector<uint32_t>{2, 0, 1}));
  // The hull moved 10 along x: the glTF point (11, 0, 0) is (-11, 0, 0) in
  // the model frame, (0, 1, 0) is (0, 0, 1).
  EXPECT_EQ(m.vertices[1].position[0], -11.0f);
  EXPECT_EQ(m.vertices[2].position[2], 1.0f);
  // Vertices 0-5 come from the hull's two primitives and 6-8 from the wing, so vertex 2 belongs to
  // component 0 and vertex 7 to component 1.
  EXPECT_EQ(m.vertices[2].component, 0.0f);
  EXPECT_EQ(m.vertices[7].component, 1.0f);
  EXPECT_EQ(m.vertices[7].primitive, 2u);
  EXPECT_EQ(m.vertices[4].primitive, 1u);
  for (uint32_t a = 0; a < OSTREL_FLIGHT_ATLAS_COUNT; ++a) {
    const std::string bytes((const char*)m.atlases[a].data, m.atlases[a].size);
    EXPECT_EQ(bytes, "KTX2:" + c.d.images[a].name);
  }
  ASSERT_EQ(m.materialCount, 3u);
  EXPECT_EQ(m.materials[mask].alphaMode, (uint32_t)OSTREL_FLIGHT_ALPHA_MASK);
  EXPECT_EQ(m.materials[mask].alphaCutoff, 0.25f);
  EXPECT_EQ(m.materials[mask].emissiveMode, (uint32_t)OSTREL_FLIGHT_EMISSIVE_LEGACY_SRGB_SRCALPHA);
  // The transform is stored as offset x, offset y, scale x, scale y, so slot 0 is 0.25 and slot 3
  // is 0.0625.
  EXPECT_EQ(m.materials[mask].emissiveTransform[0], 0.25f);
  EXPECT_EQ(m.materials[mask].emissiveTransform[3], 0.0625f);
  EXPECT_EQ(m.materials[mask].baseColorTransform[2], 0.0f);  // no base texture: samples nothing
  EXPECT_EQ(m.materials[opaque].metallicFactor, 0.0f);
  // The atlas figures are byte sizes: 'KTX2:' takes 5 bytes, so atlas_normal gives 5 + 12 = 17 and
  // atlas_metallic_roughness 5 + 24 = 29.
  EXPECT_TRUE(log.Contains("[flight_gltf] craft: 9 verts, 9 indices (3 opaque, 3 mask, 3 blend), 3 prims, 3 materials, "
                           "0 variants, atlases base=21 nrm=17 mr=29 emis=19"));
}

TEST(GltfMesh, AttributesFallBackAndFrameIsMirrored) {
  Cooked c;
  const int part = c.Component();
  tinygltf::Primitive& p = c.Triangles(part, kTriangle, {0, 1, 2}, -1);
  // An attribute whose count differs from the positions is dropped as a whole, not applied to the
  // vertices it does cover.
  p.attributes["NORMAL"] = c.Floats({0, 1, 0, 0, 1, 0}, TINYGLTF_TYPE_VEC3, 3);  // two for three positions
  p.attributes["TANGENT"] = c.Floats({1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}, TINYGLTF_TYPE_VEC4, 4);
  p.attributes["TEXCOORD_0"] = c.Floats({0.5f, 0.25f, 0, 0, 1, 1}, TINYGLTF_TYPE_VEC2, 2);
  Built b(c.d);
  ASSERT_TRUE(b.ok);
  const OstrelFlightVertex& v = b.model.vertices[0];
  // The ignored normals leave (0, 0, 1), which lies at (0, -1, 0).
  EXPECT_EQ(v.normal[0], 0.0f);
  EXPECT_EQ(v.normal[1], -1.0f);
  EXPECT_EQ(v.normal[2], 0.0f);
  EXPECT_EQ(v.tangent[0], -1.0f);
  EXPECT_EQ(v.tangent[1], 0.0f);
  EXPECT_EQ(v.tangent[2], 0.0f);
  // The change of frame maps (x, y, z) to (-x, -z, y), which is a mirror, so the tangent's
  // handedness flips from 1 to -1.
  EXPECT_EQ(v.tangent[3], -1.0f);
  EXPECT_EQ(v.texCoord[0], 0.5f);
  EXPECT_EQ(v.texCoord[1], 0.25f);
  // No materials: every slot -1 and everything opaque.
  EXPECT_EQ(b.model.primitiveMaterials[0], OSTREL_FLIGHT_NO_MATERIAL);
  EXPECT_EQ(b.model.opaqueCount, 3u);
  // An empty range starts where the one before it ends, so both mask and blend start at 3.
  EXPECT_EQ(b.model.maskFirst, 3u);
  EXPECT_EQ(b.model.blendFirst, 3u);
}

// Indices are grouped by alpha class once for the model, so a variant may swap a primitive's
// material only for one of the same class.
TEST(GltfMesh, VariantsKeepTheAlphaClass) {
  struct Case {
    const char* name;
    std::vector<const char*> modes;  // material 0 is the primitive's own
    int variants;
    bool ok;
    const char* message;
  } cases[] = {
      {"mask to mask", {"MASK", "MASK"}, 3, true, ""},
      {"mask to opaque", {"MASK", "OPAQUE"}, 3, false,
       "[flight_gltf] 'craft' primitive 0 variant 2 changes alpha class (material 0 mode 1 -> material 1 mode 0)"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Cooked c;
    for (const char* mode : t.modes) c.Material(mode);
    c.Variants(t.variants);
    tinygltf::Primitive& p = c.Triangles(c.Component(), kTriangle, {0, 1, 2}, 0);
    // Each pair is a material and a variant. Variant 2 gets material 1; variant 7 lies beyond the
    // three declared and changes no slot, which leaves {0, 0, 1}.
    Cooked::Map(p, {{1, 2}, {1, 7}});
    vantis_test::LogCapture log;
    Built b(c.d);
    EXPECT_EQ(b.ok != 0, t.ok);
    if (t.ok) {
      ASSERT_EQ(b.model.variantSlots, 3u);
      EXPECT_EQ(std::vector<uint32_t>(b.model.primitiveMaterials, b.model.primitiveMaterials + 3),
                (std::vector<uint32_t>{0, 0, 1}));
      EXPECT_EQ(b.model.maskCount, 3u);
    } else {
      EXPECT_TRUE(log.Contains(t.message));
      EXPECT_EQ(b.model.vertices, nullptr);
      EXPECT_EQ(b.model.primitiveMaterials, nullptr);
      EXPECT_EQ(b.model.atlases[0].data, nullptr);
    }
  }
}

TEST(GltfMesh, Caps) {
  for (int components : {50, 51}) {
    Cooked c;
    for (int i = 0; i < components; ++i) c.Triangles(c.Component(), kTriangle, {0, 1, 2}, -1);
    Built b(c.d);
    EXPECT_EQ(b.ok != 0, components == 50) << components;
  }
  // 65535 vertices make 21845 whole triangles, while 65536 leaves one vertex over. Checking the
  // message shows that the refusal comes from the vertex cap and not from the triangle count.
  for (size_t vertices : {65535u, 65536u}) {
    Cooked c;
    std::vector<float> positions(vertices * 3, 0.0f);
    c.Triangles(c.Component(), positions, {}, -1);
    vantis_test::LogCapture log;
    Built b(c.d);
    EXPECT_EQ(b.ok != 0, vertices == 65535) << vertices;
    if (!b.ok) {
      EXPECT_TRUE(log.Contains("[flight_gltf] 'craft' merged vertex count 65536 over uint16 cap"));
    }
  }
}

// Each row damages a document that would otherwise build. The material rows add materials that the
// primitive does not use, which shows that the whole material list is checked.
TEST(GltfMesh, Refusals) {
  struct Case {
    const char* name;
    void (*damage)(Cooked&);
    const char* message;  // empty: silent
  } cases[] = {
      {"missing atlas", [](Cooked& c) { c.d.images[2].name = "other"; },
       "[flight_gltf] missing atlas image 'atlas_metallic_roughness'"},
      {"atlas without view", [](Cooked& c) { c.d.images[1].bufferView = -1; },
       "[flight_gltf] atlas 'atlas_normal' has no buffer_view data"},
      {"cutoff outside 0-1", [](Cooked& c) { c.Material("MASK", 1.5); },
       "[flight_gltf] 'craft' material 0 has invalid alpha state"},
      {"unknown alpha mode", [](Cooked& c) { c.Material("GLOW"); }, "[flight_gltf] 'craft' material 0 has invalid alpha state"},
      {"too many materials",
       [](Cooked& c) {
         for (int i = 0; i < 129; ++i) c.Material("OPAQUE");
       },
       "[flight_gltf] 'craft' has 129 materials (over cap 128)"},
      {"invalid material", [](Cooked& c) { c.d.meshes[0].primitives[0].material = 4; },
       "[flight_gltf] 'craft' primitive 0 references invalid material 4"},
      {"root of another role",
       [](Cooked& c) { OstrelGltf_SetExtension(&c.d.nodes[0].extensions, "OSTREL_flight_model", R"({"role":"x"})"); }, ""},
      {"component without role", [](Cooked& c) { c.d.nodes[1].extensions.clear(); }, ""},
      {"points", [](Cooked& c) { c.d.meshes[0].primitives[0].mode = TINYGLTF_MODE_POINTS; }, ""},
      {"two roots", [](Cooked& c) { c.d.scenes[0].nodes = {0, 1}; }, ""},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Cooked c;
    c.Triangles(c.Component(), kTriangle, {0, 1, 2}, -1);
    // The damage comes after the triangle is added, since several rows reach into meshes[0] or
    // nodes[1].
    t.damage(c);
    vantis_test::LogCapture log;
    Built b(c.d);
    EXPECT_FALSE(b.ok);
    // Rows with an empty message check the refusal and the cleared model alone.
    if (t.message[0]) {
      EXPECT_TRUE(log.Contains(t.message));
    }
    EXPECT_EQ(b.model.vertices, nullptr);
    EXPECT_EQ(b.model.materials, nullptr);
    EXPECT_EQ(b.model.atlases[0].data, nullptr);
    EXPECT_EQ(b.model.indexCount, 0u);
  }
}

}  // namespace
