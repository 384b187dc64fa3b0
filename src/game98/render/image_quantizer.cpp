/*
 * Gathers image colours in an eight-way tree and boils them down to a small palette.
 * Classification turns an image into packets, joins equal neighbours into runs and walks each run
 * down from the root, adding error on the way and leaving pixels and colour sums in the last node.
 * Export merges low-error nodes into their parents until the count fits, averages the sums and
 * writes the triplets. The root, counts, depth, thresholds and node blocks are shared globals, so
 * a tree must be initialised before images are classified; without a root classification does
 * nothing.
 */
#include "game98/render/image_quantizer.h"

#include <cstdlib>
#include <cstring>

#include "game98/world/fediskio.h"

ImageQuantizerNode* g_imageQuantizerRoot = nullptr;
uint32_t g_imageQuantizerNodeCount = 0;
int32_t g_imageQuantizerMaxTreeDepth = IMAGE_QUANTIZER_MAX_DEPTH;
uint32_t g_imageQuantizerColorCount = 0;

namespace {

// Nodes come in blocks; each block links to the one allocated before it.
struct NodeBlock {
  ImageQuantizerNode nodes[IMAGE_QUANTIZER_NODES_PER_BLOCK];
  NodeBlock* previous;
};

NodeBlock* s_nodeBlocks = nullptr;  // the newest
// Nodes are handed out in order from the newest block and not taken back singly; FreeTree releases
// them block by block.
ImageQuantizerNode* s_nextFreeNode = nullptr;
uint32_t s_blockNodesRemaining = 0;
uint32_t* s_squaredDiff = nullptr;  // d^2 at d + 255, d from -255 to 255
// A pass merges nodes whose error is at or below this; the value after it collects the smallest
// error the pass kept.
double s_pruneThreshold = 0;
double s_nextPruneThreshold = 0;
uint8_t* s_paletteEntries = nullptr;  // red, green, blue per palette entry

// The callers still clean up and return after this call, so they do not rely on it ending the
// program.
void OutOfMemory(void) { fediskio_fatalerror(FEDISKIO_NOT_ENOUGH_MEMORY); }

// Each block's link is read before the block holding it is freed. Pointers and counts end null or
// zero, so a repeated call finds nothing to free.
void FreeTree(void) {
  while (s_nodeBlocks) {
    NodeBlock* previous = s_nodeBlocks->previous;
    std::free(s_nodeBlocks);
    s_nodeBlocks = previous;
  }
  std::free(s_squaredDiff);
  std::free(s_paletteEntries);
  s_squaredDiff = nullptr;
  s_paletteEntries = nullptr;
  s_nextFreeNode = nullptr;
  s_blockNodesRemaining = 0;
  g_imageQuantizerRoot = nullptr;
  g_imageQuantizerNodeCount = 0;
  g_imageQuantizerColorCount = 0;
}

// A zeroed node from the current block, a new block when it is used up;
// null (after the fatal error) when no block can be had.
ImageQuantizerNode* TakeNode(void) {
  if (s_blockNodesRemaining == 0) {
    NodeBlock* block = static_cast<NodeBlock*>(std::malloc(sizeof(NodeBlock)));
    if (!block) {
      OutOfMemory();
      return nullptr;
    }
    block->previous = s_nodeBlocks;
    s_nodeBlocks = block;
    s_nextFreeNode = block->nodes;
    s_blockNodesRemaining = IMAGE_QUANTIZER_NODES_PER_BLOCK;
  }
  ImageQuantizerNode* node = s_nextFreeNode++;
  --s_blockNodesRemaining;
  std::memset(node, 0, sizeof *node);
  return node;
}

// Links parent and child both ways and sets the census bit, which the tree walks test before they
// follow a child pointer. Child 5 (binary 101) of the root has level 1 and offset 64, so its
// centre is red 192, green 64, blue 192.
ImageQuantizerNode* CreateChild(ImageQuantizerNode* parent, uint8_t child, uint8_t level) {
  ImageQuantizerNode* node = TakeNode();
  if (!node) return nullptr;
  node->childNumber = child;
  node->level = level;
  // Half the parent's cube further along each channel; at level 8 the
  // cube is one value wide and keeps its parent's centre.
  const int32_t offset = 128 >> level;
  for (int c = 0; c < 3; ++c) {
    const bool high = (child >> (2 - c)) & 1;
    node->centre[c] = (uint8_t)(parent->centre[c] + (high ? offset : -offset));
  }
  node->parent = parent;
  parent->children[child] = node;
  parent->census |= (uint8_t)(1u << child);
  ++g_imageQuantizerNodeCount;
  // Counts only nodes at the deepest level, where pixels come to rest. The reduction passes
  // recount from zero.
  if (level == g_imageQuantizerMaxTreeDepth) ++g_imageQuantizerColorCount;
  return node;
}

// The node's pixels and colour sums go to its parent; its own children are
// not visited again.
void MergeIntoParent(ImageQuantizerNode* node) {
  // The node stays in its block until FreeTree; clearing the census bit is what hides it from
  // later walks.
  ImageQuantizerNode* parent = node->parent;
  parent->census &= (uint8_t)~(1u << node->childNumber);
  parent->children[node->childNumber] = nullptr;
  parent->uniqueCount += node->uniqueCount;
  for (int c = 0; c < 3; ++c) parent->sums[c] += node->sums[c];
  --g_imageQuantizerNodeCount;
}

// Counts the colours still reachable from the node. The running count cannot size the palette,
// since a pass may count a child and then merge its parent, which takes that child out of the
// tree.
uint32_t CountEntries(const ImageQuantizerNode* node) {
  uint32_t count = node->uniqueCount ? 1 : 0;
  for (int k = 0; k < 8; ++k)
    if (node->census & (1u << k)) count += CountEntries(node->children[k]);
  return count;
}

}  // namespace

void ImageQuantizer_w_InitializeColorTree(int32_t, int32_t depth) { ImageQuantizer_InitializeColorTree(depth); }

void ImageQuantizer_InitializeColorTree(int32_t depth) {
  FreeTree();
  if (depth < IMAGE_QUANTIZER_MIN_DEPTH) depth = IMAGE_QUANTIZER_MIN_DEPTH;
  if (depth > IMAGE_QUANTIZER_MAX_DEPTH) depth = IMAGE_QUANTIZER_MAX_DEPTH;
  g_imageQuantizerMaxTreeDepth = depth;
  s_pruneThreshold = s_nextPruneThreshold = 0;
  ImageQuantizerNode* root = TakeNode();
  s_squaredDiff = static_cast<uint32_t*>(std::malloc(511 * sizeof(uint32_t)));
  if (!root || !s_squaredDiff) {
    // A missing root means that TakeNode has already raised the error.
    if (root) OutOfMemory();
    FreeTree();
    return;
  }
  for (int32_t d = -255; d <= 255; ++d) s_squaredDiff[d + 255] = (uint32_t)(d * d);
  root->centre[0] = root->centre[1] = root->centre[2] = 128;
  root->parent = root;
  g_imageQuantizerRoot = root;
  g_imageQuantizerNodeCount = 1;
}

ImageQuantizerImage* ImageQuantizer_AllocateImage(void) {
  // Zeroed memory leaves `packets` null, so DestroyImage can also take an image whose pixels were
  // not allocated.
  ImageQuantizerImage* image = static_cast<ImageQuantizerImage*>(std::calloc(1, sizeof(ImageQuantizerImage)));
  if (!image) OutOfMemory();
  return image;
}

void ImageQuantizer_DestroyImage(ImageQuantizerImage* image) {
  if (!image) return;
  std::free(image->packets);
  std::free(image);
}

void ImageQuantizer_ClassifyIndexed16BppImage(const uint8_t* texels, const uint16_t* colours, uint32_t width,
                                              uint32_t height) {
  // Formed in 64 bits so that the product cannot wrap before it is checked against the limit.
  const uint64_t pixels = (uint64_t)width * height;
  if (!g_imageQuantizerRoot || !texels || !colours || pixels == 0 || pixels > 0x7FFFFFFFu) return;
  ImageQuantizerImage* image = ImageQuantizer_AllocateImage();
  if (!image) return;
  image->columns = (int32_t)width;
  image->rows = (int32_t)height;
  image->packets = static_cast<ImageQuantizerPacket*>(std::malloc(pixels * sizeof(ImageQuantizerPacket)));
  if (!image->packets) {
    OutOfMemory();
    ImageQuantizer_DestroyImage(image);
    return;
  }
  image->packetCount = (uint32_t)pixels;
  for (uint64_t i = 0; i < pixels; ++i) {
    // Widens 5-6-5 to eight bits a channel by shifting alone: 0xFFFF becomes 248, 252, 248. Each
    // packet starts as a single pixel, with run length 0.
    const uint16_t c = colours[texels[i]];
    image->packets[i] = {(uint8_t)((c >> 11 & 31) << 3), (uint8_t)((c >> 5 & 63) << 2), (uint8_t)((c & 31) << 3),
                         0, 0};
  }
  ImageQuantizer_CompressPixelRuns(image);
  ImageQuantizer_ClassifyImageColors(image);
  ImageQuantizer_DestroyImage(image);
}

// Works in place and also accepts packets that are already runs. Single pixels A, A, B become A
// with run length 1 and B with 0, and packetCount falls from 3 to 2. A run ends at length 255,
// which is 256 pixels.
void ImageQuantizer_CompressPixelRuns(ImageQuantizerImage* image) {
  if (!image || !image->packets || image->packetCount == 0) return;
  ImageQuantizerPacket* packets = image->packets;
  const uint64_t pixels = (uint64_t)(uint32_t)image->columns * (uint32_t)image->rows;
  // The output never passes the input: packet k is written only after
  // pixel k has been read, and each packet holds at least one pixel.
  uint32_t in = 0, out = 0, count = 0;
  // Must be read before the next line, which marks packet 0 as a full run so that the first pixel
  // cannot join it.
  uint32_t left = packets[0].runLength + 1u;
  packets[0].runLength = 255;  // the first pixel opens a run of its own
  for (uint64_t p = 0; p < pixels; ++p) {
    if (left > 0) {
      --left;
    } else {
      // Stops early when the packets hold fewer pixels than columns x rows.
      if (++in >= image->packetCount) break;
      // Run length is pixels - 1, and the pixel handled now is the one it leaves out.
      left = packets[in].runLength;
    }
    // A copy, because packets[in] and packets[out] can be the same element.
    const ImageQuantizerPacket pixel = packets[in];
    ImageQuantizerPacket& run = packets[out];
    const bool same = run.red == pixel.red && run.green == pixel.green && run.blue == pixel.blue &&
                      (!image->compareIndex || run.index == pixel.index);
    if (same && run.runLength < 255) {
      ++run.runLength;
    } else {
      if (count > 0) ++out;
      packets[out] = {pixel.red, pixel.green, pixel.blue, 0, pixel.index};
      ++count;
    }
  }
  image->packetCount = count;
  // Asks for at least one packet, as a realloc to zero bytes may free the block. When shrinking
  // fails, the old larger block is still valid and stays in use.
  ImageQuantizerPacket* shrunk =
      static_cast<ImageQuantizerPacket*>(std::realloc(packets, (count ? count : 1) * sizeof(ImageQuantizerPacket)));
  if (shrunk) image->packets = shrunk;
}

void ImageQuantizer_ClassifyImageColors(ImageQuantizerImage* image) {
  ImageQuantizerNode* root = g_imageQuantizerRoot;
  if (!root || !image || !image->packets) return;
  // Every pixel counts in the root at the largest distance, so that the
  // root is never pruned.
  root->error += (double)(uint32_t)image->columns * (uint32_t)image->rows * 196608.0;
  for (uint32_t i = 0; i < image->packetCount; ++i) {
    // Tested before each packet, which can add at most one node per level. The collapse must come
    // before the depth drops, as it finds its nodes by comparing their level with the current
    // depth.
    if (g_imageQuantizerNodeCount > (uint32_t)IMAGE_QUANTIZER_NODE_CAP &&
        g_imageQuantizerMaxTreeDepth > IMAGE_QUANTIZER_MIN_DEPTH) {
      ImageQuantizer_CollapseDeepestLevelRecursive(root);
      --g_imageQuantizerMaxTreeDepth;
    }
    const ImageQuantizerPacket& packet = image->packets[i];
    const uint32_t count = packet.runLength + 1u;
    const uint8_t channel[3] = {packet.red, packet.green, packet.blue};
    ImageQuantizerNode* node = root;
    for (int32_t level = 1; level <= g_imageQuantizerMaxTreeDepth; ++level) {
      // Level 1 looks at the top bit of each channel, level 8 at the lowest. Colour (248, 0, 128)
      // goes to child 5 at level 1, centred on (192, 64, 192); the distance is 3136 + 4096 + 4096
      // = 11328, so a run of two pixels adds 22656 to that node's error.
      const int bit = 8 - level;
      const uint8_t child =
          (uint8_t)(((channel[0] >> bit) & 1) << 2 | ((channel[1] >> bit) & 1) << 1 | ((channel[2] >> bit) & 1));
      ImageQuantizerNode* next =
          (node->census & (1u << child)) ? node->children[child] : CreateChild(node, child, (uint8_t)level);
      // Without a node the rest of the image is left out; the error this run has already added
      // stays in the tree.
      if (!next) return;
      node = next;
      uint32_t distance = 0;
      for (int c = 0; c < 3; ++c) distance += s_squaredDiff[channel[c] - node->centre[c] + 255];
      node->error += (double)count * distance;
    }
    // Only the last node takes the pixels and sums; the nodes above it took error alone.
    node->uniqueCount += count;
    for (int c = 0; c < 3; ++c) node->sums[c] += (double)count * channel[c];
  }
}

// Walks the whole tree, but only nodes at the current deepest level move into their parents. In a
// tree of depth 8 the pixels then rest at level 7.
void ImageQuantizer_CollapseDeepestLevelRecursive(ImageQuantizerNode* node) {
  for (int k = 0; k < 8; ++k)
    if (node->census & (1u << k)) ImageQuantizer_CollapseDeepestLevelRecursive(node->children[k]);
  if (node != g_imageQuantizerRoot && node->level == g_imageQuantizerMaxTreeDepth) MergeIntoParent(node);
}

// Children are settled before their parent, so the pixels they hand up are already in its
// uniqueCount when it is counted or merged in turn. A merging child clears only its own census
// bit, which leaves the loop's later bits valid.
void ImageQuantizer_ReduceColorTreePassRecursive(ImageQuantizerNode* node) {
  for (int k = 0; k < 8; ++k)
    if (node->census & (1u << k)) ImageQuantizer_ReduceColorTreePassRecursive(node->children[k]);
  if (node == g_imageQuantizerRoot || node->error > s_pruneThreshold) {
    if (node->uniqueCount) ++g_imageQuantizerColorCount;
    // Keeping the smallest error that survived lets the threshold jump to a value present in the
    // tree instead of climbing by fixed steps.
    if (node->error < s_nextPruneThreshold) s_nextPruneThreshold = node->error;
  } else {
    MergeIntoParent(node);
  }
}

void ImageQuantizer_BuildPaletteEntriesRecursive(ImageQuantizerNode* node) {
  for (int k = 0; k < 8; ++k)
    if (node->census & (1u << k)) ImageQuantizer_BuildPaletteEntriesRecursive(node->children[k]);
  const uint32_t u = node->uniqueCount;
  if (!u) return;
  // The colour count serves as the next free index, so the caller sets it to 0 first. Children get
  // their entries before their parent.
  node->paletteIndex = g_imageQuantizerColorCount++;
  uint8_t* entry = s_paletteEntries + 3 * node->paletteIndex;
  // The mean, rounded by adding half the count: reds 248, 240 and 240 sum to 728, plus 1 makes
  // 729, and a third of that is 243.
  for (int c = 0; c < 3; ++c) entry[c] = (uint8_t)((node->sums[c] + (double)(u / 2)) / u);
}

void ImageQuantizer_ExportPalette6BitAndDestroy(int32_t n, int32_t, uint8_t* out) {
  if (n < 0) n = 0;
  uint32_t made = 0;
  ImageQuantizerNode* root = g_imageQuantizerRoot;
  if (root && g_imageQuantizerColorCount > (uint32_t)n) {
    double threshold = 1;
    for (;;) {
      s_pruneThreshold = threshold;
      g_imageQuantizerColorCount = 0;
      // One below the root's error, so the root, which every pass keeps, cannot set the next
      // threshold.
      s_nextPruneThreshold = root->error - 1;
      ImageQuantizer_ReduceColorTreePassRecursive(root);
      if (g_imageQuantizerColorCount <= (uint32_t)n) break;
      // Only the root is left: no pass can merge anything more.
      if (s_nextPruneThreshold <= threshold) break;
      threshold = s_nextPruneThreshold;
    }
  }
  if (root) {
    const uint32_t entries = CountEntries(root);
    s_paletteEntries = static_cast<uint8_t*>(std::malloc(3 * (entries ? entries : 1)));
    if (s_paletteEntries) {
      g_imageQuantizerColorCount = 0;
      ImageQuantizer_BuildPaletteEntriesRecursive(root);
      made = g_imageQuantizerColorCount;
    } else {
      OutOfMemory();
    }
  }
  if (out) {
    // With 100 colours and n = 192, 300 bytes come from the tree and 276 are zeroed. Without a
    // tree, or without memory for the entries, `made` is 0 and all n triplets are zeroed.
    const uint32_t written = made < (uint32_t)n ? made : (uint32_t)n;
    for (uint32_t i = 0; i < 3 * written; ++i) out[i] = (uint8_t)(s_paletteEntries[i] >> 2);
    // The palette file always gets all n triplets: those the tree has no
    // colour for are black instead of whatever the buffer held.
    std::memset(out + 3 * written, 0, 3 * ((size_t)n - written));
  }
  FreeTree();
}
