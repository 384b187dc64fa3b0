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

// A vertex names its primitive, the column of the variant table; the entry
// under the instance's variant is the material. The column is bounded by the
// table, not by the material count: a model has more primitives than
// materials where primitives share one, and a primitive past the material
// count would otherwise draw with the wrong material. A mesh without a
// table entry for the column uses the column as its material.
uint resolve_material(uint primitive, uint variant_offset, uint count) {
  uint material = primitive;
  if (variant_offset + primitive < uint(variants.length())) {
    uint replacement = variants[variant_offset + primitive];
    if (replacement != 0xFFFFFFFFu && replacement < count) material = replacement;
  }
  return count > 0u ? min(material, count - 1u) : 0u;
}
