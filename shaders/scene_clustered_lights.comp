#version 450
// One workgroup per cluster (tile x, tile y, depth slice): its 64 threads
// test the clustered lights' spheres against the cluster's view-space box and
// list up to 32 of them. Header: (listed count, lights that touched).
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

struct ClusterLight {
  vec4 view_position_range;
  uvec4 index_luminance;
};
layout(set = 0, binding = 0, std430) readonly buffer ClusterLights { ClusterLight cluster_lights[]; };
layout(set = 1, binding = 0, std430) writeonly buffer Headers { uvec2 headers[]; };
layout(set = 1, binding = 1, std430) writeonly buffer Indices { uint indices[]; };
layout(set = 2, binding = 0, std140) uniform Clusters {
  vec3 camera_position;
  float near_plane;
  vec3 view_z;
  float slice_scale;
  vec2 tangents;
  vec2 offsets;
  ivec4 viewport;
  uvec2 tiles;
  uint slices;
  uint light_count;
  float min_distance;
  float contribution_cap;
  uint tile_size;
  uint flags;
  uvec4 global_lights;
} u;

shared uint s_count;

void main() {
  uvec3 c = gl_WorkGroupID;
  uint cluster = (c.z * u.tiles.y + c.y) * u.tiles.x + c.x;
  if (gl_LocalInvocationIndex == 0u) s_count = 0u;
  barrier();
  float z0 = u.near_plane * exp2(float(c.z) / u.slice_scale);
  float z1 = u.near_plane * exp2(float(c.z + 1u) / u.slice_scale);
  vec2 p0 = vec2(c.xy * u.tile_size), p1 = min(vec2((c.xy + 1u) * u.tile_size), vec2(u.viewport.zw));
  vec2 size = max(vec2(u.viewport.zw), vec2(1.0));
  // Pixels to NDC (y up), then to view-space slopes x/z and y/z.
  vec2 n0 = vec2(p0.x / size.x * 2.0 - 1.0, 1.0 - p0.y / size.y * 2.0);
  vec2 n1 = vec2(p1.x / size.x * 2.0 - 1.0, 1.0 - p1.y / size.y * 2.0);
  vec2 s0 = vec2((n0.x - u.offsets.x) * u.tangents.x, (u.offsets.y - n0.y) * u.tangents.y);
  vec2 s1 = vec2((n1.x - u.offsets.x) * u.tangents.x, (u.offsets.y - n1.y) * u.tangents.y);
  vec2 lo_slope = min(s0, s1), hi_slope = max(s0, s1);
  vec3 box_min = vec3(min(lo_slope * z0, lo_slope * z1), z0);
  vec3 box_max = vec3(max(hi_slope * z0, hi_slope * z1), z1);
  uint count = u.flags >> 16;
  for (uint i = gl_LocalInvocationIndex; i < count; i += 64u) {
    vec4 l = cluster_lights[i].view_position_range;
    vec3 nearest = clamp(l.xyz, box_min, box_max);
    vec3 d = l.xyz - nearest;
    if (dot(d, d) <= l.w * l.w) {
      uint slot = atomicAdd(s_count, 1u);
      if (slot < 32u) indices[cluster * 32u + slot] = cluster_lights[i].index_luminance.x;
    }
  }
  barrier();
  if (gl_LocalInvocationIndex == 0u) headers[cluster] = uvec2(min(s_count, 32u), s_count);
}
