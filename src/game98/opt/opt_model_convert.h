// Conversion of the two legacy OPT versions into the optimized form: each
// mesh gets one shared array of vertices (its bounding box appended),
// texture coordinates and vertex normals, and the face lists of a level of
// detail that use one texture are merged into one list whose indices point
// into the shared arrays.
#pragma once
#include <cstdint>

#include "game98/opt/ks_opt.h"
#include "game98/opt/opt_model.h"

// Converts the loaded model in `loaded` (its image `size` bytes, file
// version 0 or 1) into a new handle holding the optimized model, whose
// allocated size goes to `out_size`. The loaded model is read, and its merged
// face lists are marked; it is not freed. On failure the program's fatal
// request is raised (out of memory, or a model that does not fit the output)
// and 0 returned.
uint16_t OptModel_ConvertLegacyModelToOptimized(uint16_t loaded, uint32_t size, int version, uint32_t* out_size);

// The index in the shared array `shared` of the entry equal to
// `source[index]` (three floats), searched from near the previous hit: -1
// for a negative index, 0 when no entry is equal or the index is past
// `source_count`.
int32_t OptModel_RemapVectorIndex(const OptModelNode* shared, const float* source, int32_t source_count,
                                  int32_t index);
// The same for texture coordinates (two floats).
int32_t OptModel_RemapTexCoordIndex(const OptModelNode* shared, const float* source, int32_t source_count,
                                    int32_t index);

// Frees what the conversion keeps between loads.
void OptModel_ReleaseConversionBuffers(void);
