// The name tables of node, mesh and hardpoint types, and the palette
// functions that decode an OPT texture's colours and find its self-lit
// palette entries. Any thread; no module state.
#pragma once
#include <cstdint>

struct OstrelOptModel;

const char* opt_node_type_name(int32_t type);
const char* opt_mesh_type_name(int32_t type);
const char* opt_hardpoint_type_name(int32_t type);
bool opt_mesh_type_is_rotary(int32_t type);

// Palette functions; `palette` is a texture's 16 x 256 RGB565 entries and the
// model may be null.
int32_t opt_palette_base_shade(const OstrelOptModel* model);
bool opt_palette_classic_lit(const uint16_t* palette, int32_t index);
bool opt_palette_index_emissive(const OstrelOptModel* model, const uint16_t* palette, int32_t index,
                                int32_t tolerance);
void opt_palette_rgb(const uint16_t* palette, int32_t shade, int32_t index, uint8_t* out_red,
                     uint8_t* out_green, uint8_t* out_blue);
