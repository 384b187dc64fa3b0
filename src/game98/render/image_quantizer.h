// The octree colour quantiser that builds the 8-bit flight's palette from
// every shade of every model texture: a colour tree whose levels halve the
// red, green and blue ranges, fed texture level by texture level, then
// pruned bottom-up by quantisation error until few enough colours remain
// and read out as 6-bit palette triplets. One quantisation at a time: start
// the tree, classify any number of images, export (which frees everything).
// A failed allocation raises the flight's out-of-memory fatal error and
// leaves the step undone. Main thread only.
#pragma once
#include <cstdint>

enum : int32_t {
  IMAGE_QUANTIZER_NODES_PER_BLOCK = 2048,
  IMAGE_QUANTIZER_NODE_CAP = 266817,  // above this the deepest level is collapsed
  IMAGE_QUANTIZER_MIN_DEPTH = 2,
  IMAGE_QUANTIZER_MAX_DEPTH = 8,
};

// One run of equal pixels: run length is pixels - 1.
struct ImageQuantizerPacket {
  uint8_t red, green, blue;
  uint8_t runLength;
  uint16_t index;
};
static_assert(sizeof(ImageQuantizerPacket) == 6, "a pixel packet is 6 bytes");

struct ImageQuantizerImage {
  int32_t columns;
  int32_t rows;
  int32_t compareIndex;  // runs also compare the packets' index
  uint32_t packetCount;
  ImageQuantizerPacket* packets;  // allocated with the C library
};

struct ImageQuantizerNode {
  uint8_t childNumber;  // red bit x 4 + green bit x 2 + blue bit
  uint8_t level;        // 0 for the root
  uint8_t census;       // bit k while child k exists
  uint8_t centre[3];    // of the node's colour cube
  uint32_t paletteIndex;
  uint32_t uniqueCount;  // pixels whose colour ended in this node
  double error;          // squared distances to the centre of every pixel that passed through
  double sums[3];        // red, green, blue over the unique pixels
  ImageQuantizerNode* parent;  // the root's is itself
  ImageQuantizerNode* children[8];
};

extern ImageQuantizerNode* g_imageQuantizerRoot;
extern uint32_t g_imageQuantizerNodeCount;
extern int32_t g_imageQuantizerMaxTreeDepth;
extern uint32_t g_imageQuantizerColorCount;

// Forwards the depth; the first argument is not used.
void ImageQuantizer_w_InitializeColorTree(int32_t unused, int32_t depth);
// A fresh tree of the depth (limited to 2 to 8) with only its root.
void ImageQuantizer_InitializeColorTree(int32_t depth);
// Adds one texture level: width x height texels, each an index into a
// table of 256 5-6-5 colours.
void ImageQuantizer_ClassifyIndexed16BppImage(const uint8_t* texels, const uint16_t* colours, uint32_t width,
                                              uint32_t height);
// Reduces the tree to at most n colours and writes n triplets of 6-bit
// red, green and blue to out (entries the tree does not have are zero);
// then frees the tree.
void ImageQuantizer_ExportPalette6BitAndDestroy(int32_t n, int32_t unused, uint8_t* out);

ImageQuantizerImage* ImageQuantizer_AllocateImage(void);
void ImageQuantizer_DestroyImage(ImageQuantizerImage* image);  // null is ignored

void ImageQuantizer_CompressPixelRuns(ImageQuantizerImage* image);
void ImageQuantizer_ClassifyImageColors(ImageQuantizerImage* image);
void ImageQuantizer_ReduceColorTreePassRecursive(ImageQuantizerNode* node);
void ImageQuantizer_CollapseDeepestLevelRecursive(ImageQuantizerNode* node);
void ImageQuantizer_BuildPaletteEntriesRecursive(ImageQuantizerNode* node);
