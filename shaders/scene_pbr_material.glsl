// The 128-byte material record and the variant table, and the material a
// triangle uses under the instance's variant.
struct Material {
  vec4 rects[4];  // base colour, normal, metallic-roughness, emissive atlas rectangles
  vec4 base_color;
  vec4 emissive;  // factor, strength
  vec4 metal_rough_cutoff;
  uvec4 flags;
};
layout(set = 2, binding = MATERIAL_BINDING, std430) readonly buffer Materials { Material materials[]; };
layout(set = 2, binding = MATERIAL_BINDING + 1, std430) readonly buffer Variants { uint variants[]; };

uint resolve_material(uint material, uint variant_offset, uint count) {
  if (material < count) {
    uint replacement = variants[variant_offset + material];
    if (replacement != 0xFFFFFFFFu && replacement < count) material = replacement;
  }
  return count > 0u ? min(material, count - 1u) : 0u;
}
