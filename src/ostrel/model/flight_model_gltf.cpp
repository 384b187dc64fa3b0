#include "ostrel/model/flight_model_gltf.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "ostrel/model/gltf_mesh.h"

namespace {

constexpr double kFloatMax = 3.4028234663852886e38;

const tinygltf::Value* extension_of(const tinygltf::Node& node) {
  auto found = node.extensions.find("OSTREL_flight_model");
  return found == node.extensions.end() ? nullptr : &found->second;
}

bool finite_all(const std::vector<double>& values) {
  for (double v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

bool finite_transform(const tinygltf::Node& n) {
  return finite_all(n.translation) && finite_all(n.rotation) && finite_all(n.scale);
}

// A scale, when present, positive and uniform within 1e-6.
bool uniform_positive_scale(const tinygltf::Node& n) {
  if (n.scale.empty()) return true;
  if (n.scale.size() != 3) return false;
  return n.scale[0] > 0 && std::fabs(n.scale[0] - n.scale[1]) <= 1e-6 && std::fabs(n.scale[0] - n.scale[2]) <= 1e-6;
}

bool number_of(const tinygltf::Value& object, const char* key, double* out) {
  if (!object.Has(key)) return false;
  const tinygltf::Value& v = object.Get(key);
  if (!v.IsNumber()) return false;
  *out = v.GetNumberAsDouble();
  return true;
}

bool is_integer(double v, double low, double high) { return std::isfinite(v) && v == std::floor(v) && v >= low && v <= high; }

// An array of exactly n numbers, finite and within the float range.
bool numbers_of(const tinygltf::Value& v, int n, float* out) {
  if (!v.IsArray() || v.ArrayLen() != (size_t)n) return false;
  for (int i = 0; i < n; ++i) {
    const tinygltf::Value& item = v.Get(i);
    if (!item.IsNumber()) return false;
    const double d = item.GetNumberAsDouble();
    if (!std::isfinite(d) || std::fabs(d) > kFloatMax) return false;
    out[i] = (float)d;
  }
  return true;
}

void point(const float* m, const float* p, float* out) {
  for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

void linear(const float* m, const float* v, float* out) {
  for (int r = 0; r < 3; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2];
}

// The glTF world frame to the model frame: (x, y, z) lies at (-x, -z, y).
void to_model(const float* v, float* out) {
  const float x = v[0], y = v[1], z = v[2];
  out[0] = -x;
  out[1] = -z;
  out[2] = y;
}

double column_length(const float* m, int column) {
  const float* c = m + 4 * column;
  return std::sqrt((double)c[0] * c[0] + (double)c[1] * c[1] + (double)c[2] * c[2]);
}

bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }


// What a component node's extension states, in the node's own frame.
struct ComponentDescriptor {
  float target[3] = {0, 0, 0};
  bool has_target = false;
  int box_given = 0;  // 0 or 4 of span, center, boundsMin, boundsMax
  float span[3], center[3], bmin[3], bmax[3];
  float rotation[4][3];  // pivot, rotation axis, direction axis, up axis
  bool has_rotation = false;
};

// Reads the component extension: the numbers go to c, the vectors to e.
bool read_component_descriptor(const tinygltf::Value& x, OstrelFlightComponent* c, ComponentDescriptor* e) {
  double value;
  if (!number_of(x, "meshType", &value) || !is_integer(value, 0, 31)) return false;
  c->meshType = (uint32_t)value;
  if (x.Has("explosionFlags")) {
    if (!number_of(x, "explosionFlags", &value) || !is_integer(value, 0, 4294967295.0)) return false;
    c->explosionFlags = (uint32_t)value;
  }
  if (x.Has("targetId")) {
    if (!number_of(x, "targetId", &value) || !is_integer(value, INT32_MIN, INT32_MAX)) return false;
    c->targetId = (int32_t)value;
  }
  e->has_target = x.Has("target");
  if (e->has_target && !numbers_of(x.Get("target"), 3, e->target)) return false;
  if (c->targetId != 0 && !e->has_target) return false;

  const char* box_keys[4] = {"span", "center", "boundsMin", "boundsMax"};
  for (const char* key : box_keys) e->box_given += x.Has(key) ? 1 : 0;
  if (e->box_given != 0 && e->box_given != 4) return false;
  if (e->box_given == 4) {
    if (!numbers_of(x.Get("span"), 3, e->span) || !numbers_of(x.Get("center"), 3, e->center) ||
        !numbers_of(x.Get("boundsMin"), 3, e->bmin) || !numbers_of(x.Get("boundsMax"), 3, e->bmax)) {
      return false;
    }
    for (int i = 0; i < 3; ++i)
      if (e->span[i] < 0 || e->bmin[i] > e->bmax[i]) return false;
  }
  e->has_rotation = x.Has("rotation");
  if (e->has_rotation) {
    const tinygltf::Value& r = x.Get("rotation");
    if (!r.IsObject() || !numbers_of(r.Get("pivot"), 3, e->rotation[0]) ||
        !numbers_of(r.Get("rotationAxis"), 3, e->rotation[1]) ||
        !numbers_of(r.Get("directionAxis"), 3, e->rotation[2]) || !numbers_of(r.Get("upAxis"), 3, e->rotation[3])) {
      return false;
    }
  }
  return true;
}

// Carries the descriptor's box, target and rotation through the node's world
// transform m into the model frame.
bool place_component_descriptor(const float* m, const ComponentDescriptor& e, OstrelFlightComponent* c) {
  c->hasDescriptor = 1;
  if (e.box_given == 4) {
    float s[3];
    for (int r = 0; r < 3; ++r) {
      s[r] = std::fabs(m[r]) * e.span[0] + std::fabs(m[4 + r]) * e.span[1] + std::fabs(m[8 + r]) * e.span[2];
    }
    c->span[0] = s[0], c->span[1] = s[2], c->span[2] = s[1];  // extents: reordered, not negated
    float world[3];
    point(m, e.center, world);
    to_model(world, c->center);
    for (int corner = 0; corner < 8; ++corner) {
      const float p[3] = {corner & 1 ? e.bmax[0] : e.bmin[0], corner & 2 ? e.bmax[1] : e.bmin[1],
                          corner & 4 ? e.bmax[2] : e.bmin[2]};
      float mapped[3];
      point(m, p, world);
      to_model(world, mapped);
      Ostrel_FlightBoundsInclude(c->boundsMin, c->boundsMax, mapped, corner == 0);
    }
    if (!finite3(c->span) || !finite3(c->center) || !finite3(c->boundsMin) || !finite3(c->boundsMax)) return false;
  }
  if (c->targetId != 0) {
    float world[3];
    point(m, e.target, world);
    to_model(world, c->target);
  }
  if (e.has_rotation) {
    c->hasRotation = 1;
    float world[3];
    point(m, e.rotation[0], world);
    to_model(world, c->pivot);
    const double length = column_length(m, 0);
    float* axes[3] = {c->rotationAxis, c->directionAxis, c->upAxis};
    for (int a = 0; a < 3; ++a) {
      linear(m, e.rotation[a + 1], world);
      for (float& w : world) w = (float)(w / length);
      to_model(world, axes[a]);
    }
  }
  return true;
}

// The collision mesh being gathered: positions in the model frame, the same
// in the world frame (for the triangles' normals), and the triangles.
struct CollisionMesh {
  std::vector<float> vertices;
  std::vector<OstrelFlightTriangle> triangles;
  std::vector<float> world_positions;
};

// Adds one primitive's positions and its non-degenerate triangles.
bool add_collision_primitive(const OstrelGltfDocument* d, const tinygltf::Primitive& p, const float* m,
                             OstrelFlightComponent* c, CollisionMesh* out) {
  if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) return false;
  auto position = p.attributes.find("POSITION");
  if (position == p.attributes.end() || position->second < 0 || (size_t)position->second >= d->accessors.size()) {
    return false;
  }
  const size_t count = d->accessors[(size_t)position->second].count;
  const size_t elements = p.indices >= 0 && (size_t)p.indices < d->accessors.size() ? d->accessors[(size_t)p.indices].count
                                                                                    : (p.indices >= 0 ? 0 : count);
  if (elements == 0 || elements % 3 != 0) return false;
  const uint32_t base = (uint32_t)(out->vertices.size() / 3);
  const size_t world_base = out->world_positions.size();
  for (size_t i = 0; i < count; ++i) {
    float local[3], world[3], mapped[3];
    if (!OstrelGltf_AccessorReadFloat(d, position->second, i, local, 3) || !finite3(local)) return false;
    point(m, local, world);
    to_model(world, mapped);
    Ostrel_FlightBoundsInclude(c->meshMin, c->meshMax, mapped, out->vertices.empty());
    out->vertices.insert(out->vertices.end(), mapped, mapped + 3);
    out->world_positions.insert(out->world_positions.end(), world, world + 3);
  }
  for (size_t t = 0; t < elements; t += 3) {
    uint32_t idx[3];
    for (int k = 0; k < 3; ++k) {
      if (p.indices >= 0) {
        if (!OstrelGltf_AccessorReadIndex(d, p.indices, t + (size_t)k, &idx[k])) return false;
      } else {
        idx[k] = (uint32_t)(t + (size_t)k);
      }
      if (idx[k] >= count) return false;
    }
    const float* p0 = &out->world_positions[world_base + 3 * (size_t)idx[0]];
    const float* p1 = &out->world_positions[world_base + 3 * (size_t)idx[1]];
    const float* p2 = &out->world_positions[world_base + 3 * (size_t)idx[2]];
    const double e1[3] = {(double)p1[0] - p0[0], (double)p1[1] - p0[1], (double)p1[2] - p0[2]};
    const double e2[3] = {(double)p2[0] - p0[0], (double)p2[1] - p0[1], (double)p2[2] - p0[2]};
    const double nrm[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    const double length = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
    if (!std::isfinite(length)) return false;
    if (length == 0) continue;  // degenerate: dropped
    OstrelFlightTriangle tri;
    for (int k = 0; k < 3; ++k) tri.vertex[k] = idx[k] + base;
    const float unit[3] = {(float)(nrm[0] / length), (float)(nrm[1] / length), (float)(nrm[2] / length)};
    to_model(unit, tri.normal);
    out->triangles.push_back(tri);
  }
  return true;
}

// Collision mesh: every position, every non-degenerate triangle.
bool build_collision_mesh(const OstrelGltfDocument* d, const tinygltf::Mesh& mesh, const float* m,
                          OstrelFlightComponent* c) {
  if (mesh.primitives.empty()) return false;
  CollisionMesh gathered;
  for (const tinygltf::Primitive& p : mesh.primitives)
    if (!add_collision_primitive(d, p, m, c, &gathered)) return false;
  const std::vector<float>& vertices = gathered.vertices;
  const std::vector<OstrelFlightTriangle>& triangles = gathered.triangles;
  if (vertices.empty() || triangles.empty()) return false;
  c->vertexCount = (uint32_t)(vertices.size() / 3);
  c->vertices = (float*)std::malloc(vertices.size() * sizeof(float));
  c->triangleCount = (uint32_t)triangles.size();
  c->triangles = (OstrelFlightTriangle*)std::malloc(triangles.size() * sizeof(OstrelFlightTriangle));
  if (!c->vertices || !c->triangles) return false;
  std::memcpy(c->vertices, vertices.data(), vertices.size() * sizeof(float));
  std::memcpy(c->triangles, triangles.data(), triangles.size() * sizeof(OstrelFlightTriangle));
  return true;
}

bool build_component_semantics(const OstrelGltfDocument* d, int node_index, OstrelFlightComponent* c) {
  const tinygltf::Node& n = d->nodes[(size_t)node_index];
  if (n.mesh < 0 || (size_t)n.mesh >= d->meshes.size() || n.skin >= 0 || !n.matrix.empty()) return false;
  if (!finite_transform(n) || !uniform_positive_scale(n)) return false;
  const tinygltf::Value* x = extension_of(n);
  if (Ostrel_FlightNodeRole(n) != OSTREL_FLIGHT_ROLE_COMPONENT) return false;
  float m[16];
  if (!OstrelGltf_NodeWorldTransform(d, node_index, m)) return false;

  ComponentDescriptor descriptor;
  if (!read_component_descriptor(*x, c, &descriptor) || !place_component_descriptor(m, descriptor, c)) return false;
  if (!build_collision_mesh(d, d->meshes[(size_t)n.mesh], m, c)) return false;
  Ostrel_FlightComponentMeshExtent(c);
  // Without a stated box the component's box is its mesh's.
  if (descriptor.box_given != 4) {
    std::memcpy(c->span, c->meshSize, sizeof c->span);
    std::memcpy(c->center, c->meshCenter, sizeof c->center);
    std::memcpy(c->boundsMin, c->meshMin, sizeof c->boundsMin);
    std::memcpy(c->boundsMax, c->meshMax, sizeof c->boundsMax);
  }
  return true;
}

bool build_hardpoint(const OstrelGltfDocument* d, int node_index, std::vector<OstrelFlightHardpoint>* out) {
  const tinygltf::Node& n = d->nodes[(size_t)node_index];
  if (n.mesh >= 0 || !n.children.empty() || !n.matrix.empty() || !finite_transform(n)) return false;
  if (n.rotation.size() == 4 &&
      (std::fabs(n.rotation[0]) > 1e-6 || std::fabs(n.rotation[1]) > 1e-6 || std::fabs(n.rotation[2]) > 1e-6 ||
       std::fabs(std::fabs(n.rotation[3]) - 1) > 1e-6)) {
    return false;
  }
  for (double s : n.scale)
    if (std::fabs(s - 1) > 1e-6) return false;
  double type;
  if (!number_of(*extension_of(n), "type", &type) || !is_integer(type, 0, 39)) return false;
  float m[16];
  if (!OstrelGltf_NodeWorldTransform(d, node_index, m)) return false;
  OstrelFlightHardpoint h{};
  h.type = (uint32_t)type;
  to_model(m + 12, h.position);
  out->push_back(h);
  return true;
}

bool build_glow(const OstrelGltfDocument* d, int node_index, uint32_t component, std::vector<OstrelFlightEngineGlow>* out) {
  const tinygltf::Node& n = d->nodes[(size_t)node_index];
  if (n.mesh >= 0 || !n.children.empty() || !n.matrix.empty() || !finite_transform(n)) return false;
  const double sx = n.scale.size() == 3 ? n.scale[0] : 1, sy = n.scale.size() == 3 ? n.scale[1] : 1;
  const double sz = n.scale.size() == 3 ? n.scale[2] : 1;
  if (!(sx > 0) || !(sy > 0) || sz == 0) return false;
  const tinygltf::Value& x = *extension_of(n);
  OstrelFlightEngineGlow g{};
  if (!numbers_of(x.Get("coreColor"), 4, g.coreColor) || !numbers_of(x.Get("outerColor"), 4, g.outerColor)) return false;
  for (int i = 0; i < 4; ++i)
    if (g.coreColor[i] < 0 || g.coreColor[i] > 1 || g.outerColor[i] < 0 || g.outerColor[i] > 1) return false;
  g.enabled = 1;
  if (x.Has("enabled")) {
    if (!x.Get("enabled").IsBool()) return false;
    g.enabled = x.Get("enabled").Get<bool>() ? 1 : 0;
  }
  float m[16];
  if (!OstrelGltf_NodeWorldTransform(d, node_index, m)) return false;
  to_model(m + 12, g.position);
  const double lengths[3] = {column_length(m, 0), column_length(m, 1), column_length(m, 2) * (sz < 0 ? -1.0 : 1.0)};
  float* axes[3] = {g.right, g.up, g.look};
  for (int a = 0; a < 3; ++a) {
    if (!(std::fabs(lengths[a]) > 0)) return false;
    float v[3];
    for (int i = 0; i < 3; ++i) v[i] = (float)(m[4 * a + i] / lengths[a]);
    to_model(v, axes[a]);
  }
  g.sizeRight = (float)lengths[0];
  g.sizeUp = (float)lengths[1];
  g.sizeLook = (float)lengths[2];
  g.component = component;
  out->push_back(g);
  return true;
}

// The whole node list by role: one "model" (the root), components only
// under the root, hardpoints and glows only under those components.
bool audit_roles(const OstrelGltfDocument* d, int root) {
  std::vector<int> parent(d->nodes.size(), -1);
  for (size_t i = 0; i < d->nodes.size(); ++i)
    for (int child : d->nodes[i].children)
      if (child >= 0 && (size_t)child < d->nodes.size()) parent[(size_t)child] = (int)i;
  for (size_t i = 0; i < d->nodes.size(); ++i) {
    switch (Ostrel_FlightNodeRole(d->nodes[i])) {
      case OSTREL_FLIGHT_ROLE_INVALID: return false;
      case OSTREL_FLIGHT_ROLE_MODEL:
        if ((int)i != root) return false;
        break;
      case OSTREL_FLIGHT_ROLE_COMPONENT:
        if (parent[i] != root) return false;
        break;
      case OSTREL_FLIGHT_ROLE_HARDPOINT:
      case OSTREL_FLIGHT_ROLE_ENGINE_GLOW: {
        const int component = parent[i];
        if (component < 0 || parent[(size_t)component] != root ||
            Ostrel_FlightNodeRole(d->nodes[(size_t)component]) != OSTREL_FLIGHT_ROLE_COMPONENT) {
          return false;
        }
        break;
      }
      default: break;
    }
  }
  return true;
}

bool build_semantics(const OstrelGltfDocument* d, OstrelFlightModel* model) {
  char message[OSTREL_GLTF_MESSAGE_BYTES];
  if (!OstrelGltf_Validate(d, message) || !d->animations.empty() || !d->skins.empty()) return false;
  if (d->defaultScene < 0 || (size_t)d->defaultScene >= d->scenes.size()) return false;
  const tinygltf::Scene& scene = d->scenes[(size_t)d->defaultScene];
  if (scene.nodes.size() != 1) return false;
  const int root_index = scene.nodes[0];
  const tinygltf::Node& root = d->nodes[(size_t)root_index];
  if (Ostrel_FlightNodeRole(root) != OSTREL_FLIGHT_ROLE_MODEL || root.mesh >= 0 || root.skin >= 0 ||
      !root.matrix.empty() || !finite_all(root.translation) || !finite_all(root.rotation) ||
      !finite_all(root.scale) || !uniform_positive_scale(root)) {
    return false;
  }
  if (root.children.empty()) return false;
  model->componentCount = (uint32_t)root.children.size();
  model->components = (OstrelFlightComponent*)std::calloc(root.children.size(), sizeof(OstrelFlightComponent));
  if (!model->components) return false;
  model->bridgeComponent = -1;
  std::vector<OstrelFlightEngineGlow> glows;
  bool first_point = true;
  for (size_t p = 0; p < root.children.size(); ++p) {
    const int node_index = root.children[p];
    const tinygltf::Node& node = d->nodes[(size_t)node_index];
    if (Ostrel_FlightNodeRole(node) != OSTREL_FLIGHT_ROLE_COMPONENT) return false;
    for (int child : node.children) {
      const int32_t role = Ostrel_FlightNodeRole(d->nodes[(size_t)child]);
      if (role != OSTREL_FLIGHT_ROLE_HARDPOINT && role != OSTREL_FLIGHT_ROLE_ENGINE_GLOW) return false;
    }
    OstrelFlightComponent* c = &model->components[p];
    if (!build_component_semantics(d, node_index, c)) return false;
    std::vector<OstrelFlightHardpoint> hardpoints;
    for (int child : node.children) {
      if (Ostrel_FlightNodeRole(d->nodes[(size_t)child]) == OSTREL_FLIGHT_ROLE_HARDPOINT &&
          !build_hardpoint(d, child, &hardpoints)) {
        return false;
      }
    }
    if (!hardpoints.empty()) {
      c->hardpoints = (OstrelFlightHardpoint*)std::malloc(hardpoints.size() * sizeof(OstrelFlightHardpoint));
      if (!c->hardpoints) return false;
      std::memcpy(c->hardpoints, hardpoints.data(), hardpoints.size() * sizeof(OstrelFlightHardpoint));
      c->hardpointCount = (uint32_t)hardpoints.size();
    }
    c->firstEngineGlow = (uint32_t)glows.size();
    for (int child : node.children) {
      if (Ostrel_FlightNodeRole(d->nodes[(size_t)child]) == OSTREL_FLIGHT_ROLE_ENGINE_GLOW &&
          !build_glow(d, child, (uint32_t)p, &glows)) {
        return false;
      }
    }
    c->engineGlowCount = (uint32_t)glows.size() - c->firstEngineGlow;
    if (c->meshType == 7 && model->bridgeComponent < 0) model->bridgeComponent = (int32_t)p;
    Ostrel_FlightBoundsInclude(model->boundsMin, model->boundsMax, c->meshMin, first_point);
    Ostrel_FlightBoundsInclude(model->boundsMin, model->boundsMax, c->meshMax, false);
    first_point = false;
  }
  if (!glows.empty()) {
    model->engineGlows = (OstrelFlightEngineGlow*)std::malloc(glows.size() * sizeof(OstrelFlightEngineGlow));
    if (!model->engineGlows) return false;
    std::memcpy(model->engineGlows, glows.data(), glows.size() * sizeof(OstrelFlightEngineGlow));
    model->engineGlowCount = (uint32_t)glows.size();
  }
  Ostrel_FlightModelLargestExtent(model);
  return audit_roles(d, root_index);
}

}  // namespace

int32_t Ostrel_FlightNodeRole(const tinygltf::Node& node) {
  const tinygltf::Value* x = extension_of(node);
  if (!x) return OSTREL_FLIGHT_ROLE_NONE;
  if (!x->IsObject() || !x->Has("role") || !x->Get("role").IsString()) return OSTREL_FLIGHT_ROLE_INVALID;
  const std::string role = x->Get("role").Get<std::string>();
  if (role == "model") return OSTREL_FLIGHT_ROLE_MODEL;
  if (role == "component") return OSTREL_FLIGHT_ROLE_COMPONENT;
  if (role == "hardpoint") return OSTREL_FLIGHT_ROLE_HARDPOINT;
  if (role == "engineGlow") return OSTREL_FLIGHT_ROLE_ENGINE_GLOW;
  return OSTREL_FLIGHT_ROLE_INVALID;
}

int Ostrel_FlightModelBuildData(const OstrelGltfDocument* data, const char* name, OstrelFlightModel* model) {
  if (!data || !model) return 0;
  std::memset(model, 0, sizeof *model);
  const char* label = name ? name : "<memory glTF>";
  bool ok = false;
  try {
    ok = build_semantics(data, model) && Ostrel_GltfMeshBuildData(data, label, model);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    SDL_Log("[flight_model] '%s' has an invalid %s contract", label, "OSTREL_flight_model");
    Ostrel_FlightModelFree(model);
    return 0;
  }
  return 1;
}

int Ostrel_FlightModelBuildMemory(const void* bytes, size_t size, const char* name, OstrelFlightModel* model) {
  if (!bytes || !size || !name || !name[0] || !model) return 0;
  OstrelGltfDocument document;
  if (!OstrelGltf_ParseMemory(bytes, size, &document, nullptr)) return 0;
  return Ostrel_FlightModelBuildData(&document, name, model);
}

int Ostrel_FlightModelBuild(const char* path, OstrelFlightModel* model) {
  if (!path || !model) return 0;
  OstrelGltfDocument document;
  if (!OstrelGltf_ParseFile(path, &document, nullptr)) return 0;
  return Ostrel_FlightModelBuildData(&document, path, model);
}
