/*
 * Packs RGBA images into one or more atlas pages, giving each image a page number and position.
 * Ostrel_AtlasBuildRgba8 sorts the images by size, asks PlanPage for the longest run that fits a
 * page, then allocates that page and blits the run into it with clamped borders. PlanPage tries
 * power-of-two widths through Ostrel_AtlasPackRects until the packed height is within the limit. A
 * successful build owns its pages and their pixels until Ostrel_AtlasBuildFree releases them.
 */
#include "ostrel/gpu/atlas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// Places rectangles in array order on a skyline that stores the filled height of each pixel
// column, and returns the tallest column, or -1 on failure. With width 8 and no padding, 4x4, 4x2
// and 4x2 land at (0,0), (4,0) and (4,2), and the result is 4. A failure partway leaves the
// earlier rectangles with positions already written.
int32_t Ostrel_AtlasPackRects(OstrelAtlasRect* rects, int32_t count, int32_t atlas_width, int32_t padding) {
  if (count < 0 || padding < 0 || !rects || atlas_width < 1) return -1;
  if (count == 0) return 0;
  std::vector<int64_t> heights((size_t)atlas_width, 0);
  for (int32_t i = 0; i < count; ++i) {
    OstrelAtlasRect& r = rects[i];
    if (r.width < 1 || r.height < 1) return -1;
    int64_t padded_w = (int64_t)r.width + 2 * (int64_t)padding, padded_h = (int64_t)r.height + 2 * (int64_t)padding;
    if (padded_w > INT32_MAX || padded_h > INT32_MAX || padded_w > atlas_width) return -1;
    int64_t best_rest = -1, best_start = 0;
    for (int64_t start = 0; start + padded_w <= atlas_width; ++start) {
      // A rectangle rests on the tallest column beneath it. The strict comparison below keeps the
      // leftmost of equally low positions.
      int64_t rest = *std::max_element(heights.begin() + start, heights.begin() + start + padded_w);
      if (best_rest < 0 || rest < best_rest) {
        best_rest = rest;
        best_start = start;
      }
    }
    if (best_rest + padded_h > INT32_MAX) return -1;
    // The stored position is that of the image itself, inside its border.
    r.x = (int32_t)(best_start + padding);
    r.y = (int32_t)(best_rest + padding);
    // Raising the whole span to one height closes off gaps under the rectangle; later ones cannot
    // use them.
    std::fill(heights.begin() + best_start, heights.begin() + best_start + padded_w, best_rest + padded_h);
  }
  return (int32_t)*std::max_element(heights.begin(), heights.end());
}

int Ostrel_AtlasBlitRgba8(uint8_t* page, int32_t page_width, int32_t page_height, const uint8_t* image,
                          int32_t image_width, int32_t image_height, int32_t x, int32_t y, int32_t padding,
                          int32_t mode) {
  if (!page || !image || page_width < 1 || page_height < 1 || image_width < 1 || image_height < 1 || padding < 0 ||
      (mode != OSTREL_ATLAS_BORDER_CLAMP && mode != OSTREL_ATLAS_BORDER_WRAP))
    return 0;
  // The border must lie inside the page too, so x and y may not be smaller than the padding.
  if (x < padding || y < padding || (int64_t)x + image_width + padding > page_width ||
      (int64_t)y + image_height + padding > page_height)
    return 0;
  for (int32_t dy = -padding; dy < image_height + padding; ++dy) {
    // The remainder of a negative number is negative or zero in C++, so wrap mode adds the size
    // and reduces again: row -1 of a 4-row image becomes 3.
    int32_t sy = mode == OSTREL_ATLAS_BORDER_CLAMP ? std::clamp(dy, 0, image_height - 1)
                                                   : ((dy % image_height) + image_height) % image_height;
    uint8_t* dst = page + ((size_t)(y + dy) * (size_t)page_width + (size_t)(x - padding)) * 4;
    const uint8_t* src = image + (size_t)sy * (size_t)image_width * 4;
    for (int32_t dx = -padding; dx < image_width + padding; ++dx, dst += 4) {
      int32_t sx = mode == OSTREL_ATLAS_BORDER_CLAMP ? std::clamp(dx, 0, image_width - 1)
                                                     : ((dx % image_width) + image_width) % image_width;
      std::memcpy(dst, src + (size_t)sx * 4, 4);
    }
  }
  return 1;
}

namespace {

struct PagePlan {
  int32_t width, height;
  std::vector<OstrelAtlasRect> rects;
};

// Plans one page for images order[first .. first + count).
bool PlanPage(const OstrelAtlasImage* images, const std::vector<int32_t>& order, size_t first, size_t count,
              int32_t padding, int32_t max_page, PagePlan* plan) {
  // The floor of 64 makes 64 the smallest width tried.
  int64_t total = 0, widest = 64;
  plan->rects.assign(count, OstrelAtlasRect{});
  for (size_t i = 0; i < count; ++i) {
    const OstrelAtlasImage& image = images[order[first + i]];
    if (!image.pixels || image.width < 1 || image.height < 1) return false;
    int64_t pw = (int64_t)image.width + 2 * (int64_t)padding, ph = (int64_t)image.height + 2 * (int64_t)padding;
    if (pw >= ((int64_t)1 << 31) || ph >= ((int64_t)1 << 31)) return false;
    // Both factors are below 2^31, so their product fits in 64 bits; only the running sum needs an
    // overflow check.
    if (__builtin_add_overflow(total, pw * ph, &total)) return false;
    widest = std::max(widest, pw);
    plan->rects[i] = OstrelAtlasRect{image.width, image.height, 0, 0, order[first + i]};
  }
  int64_t side = 2;
  while (side < widest) {
    // Testing against half the limit before doubling keeps side within max_page. With a limit of
    // 100, only width 64 is tried, though the height may still reach 100.
    if (side > max_page / 2) return false;
    side *= 2;
  }
  if (side > max_page) return false;
  while (side * side < total && side <= max_page / 2) side *= 2;
  for (;;) {
    int32_t used = Ostrel_AtlasPackRects(plan->rects.data(), (int32_t)count, (int32_t)side, padding);
    if (used >= 0 && used <= max_page) {
      int64_t right = 0;
      for (const OstrelAtlasRect& r : plan->rects) right = std::max(right, (int64_t)r.x + r.width + padding);
      // Both sides round up to a multiple of 4, so 65 becomes 68. The caller requires a limit that
      // is itself a multiple of 4 and at most 2147483644, so rounding neither passes the limit nor
      // overflows.
      plan->height = (int32_t)((used + 3) / 4 * 4);
      plan->width = (int32_t)((right + 3) / 4 * 4);
      return plan->height <= max_page && plan->width <= max_page;
    }
    if (side > max_page / 2) return false;
    side *= 2;
  }
}

}  // namespace

// Frees the pixels and the page array but not the build struct, which is reset so that a second
// call does nothing.
void Ostrel_AtlasBuildFree(OstrelAtlasBuild* build) {
  if (!build) return;
  for (int32_t i = 0; i < build->page_count; ++i) std::free(build->pages[i].pixels);
  std::free(build->pages);
  build->pages = nullptr;
  build->page_count = 0;
}

int Ostrel_AtlasBuildRgba8(OstrelAtlasImage* images, int32_t count, const OstrelAtlasOptions* options,
                           OstrelAtlasBuild* build) {
  if (!build) return 0;
  // Cleared before the other arguments are checked, so a rejected call still leaves an empty
  // build.
  build->pages = nullptr;
  build->page_count = 0;
  if (count < 1 || !images || !options || options->padding < 0 || options->max_page_size < 64 ||
      options->max_page_size > 2147483644 || options->max_page_size % 4 != 0 || options->max_page_count < 0)
    return 0;
  std::vector<int32_t> order((size_t)count);
  for (int32_t i = 0; i < count; ++i) order[(size_t)i] = i;
  // Longest side first, then larger area; equal images keep their input order, which makes the
  // layout repeatable.
  std::stable_sort(order.begin(), order.end(), [images](int32_t a, int32_t b) {
    int64_t la = std::max(images[a].width, images[a].height), lb = std::max(images[b].width, images[b].height);
    if (la != lb) return la > lb;
    return (int64_t)images[a].width * images[a].height > (int64_t)images[b].width * images[b].height;
  });
  const int32_t padding = options->padding, max_page = options->max_page_size;
  size_t next = 0;
  std::vector<OstrelAtlasPage> pages;
  auto fail = [&pages, build]() {
    for (OstrelAtlasPage& page : pages) std::free(page.pixels);
    build->pages = nullptr;
    build->page_count = 0;
    return 0;
  };
  while (next < order.size()) {
    size_t remaining = order.size() - next;
    PagePlan plan;
    size_t run = remaining;
    if (!PlanPage(images, order, next, run, padding, max_page, &plan)) {
      // A limit of 0 means no limit. Otherwise the last permitted page must take every remaining
      // image: with a limit of 2 and one page done, a failed plan here ends the build.
      bool last_allowed = options->max_page_count > 0 && (int64_t)pages.size() + 1 >= options->max_page_count;
      if (last_allowed || remaining == 1) return fail();
      // The largest prefix that still fits one page.
      size_t low = 1, high = remaining - 1, best = 0;
      // Probes go into a separate plan so that a failed one does not overwrite the best layout
      // found.
      PagePlan candidate;
      while (low <= high) {
        size_t mid = low + (high - low) / 2;
        if (PlanPage(images, order, next, mid, padding, max_page, &candidate)) {
          best = mid;
          plan = candidate;
          low = mid + 1;
        } else {
          high = mid - 1;
        }
      }
      if (best == 0) return fail();
      run = best;
    }
    OstrelAtlasPage page;
    page.width = plan.width;
    page.height = plan.height;
    // Zeroed memory leaves the areas no image covers fully transparent.
    page.pixels = (uint8_t*)std::calloc((size_t)page.width * (size_t)page.height, 4);
    if (!page.pixels) return fail();
    // Added before blitting so that fail also frees this page.
    pages.push_back(page);
    for (const OstrelAtlasRect& r : plan.rects) {
      // The identifier leads back to the caller's array, since the rectangles follow the sorted
      // order.
      OstrelAtlasImage& image = images[r.identifier];
      if (!Ostrel_AtlasBlitRgba8(page.pixels, page.width, page.height, image.pixels, image.width, image.height, r.x,
                                 r.y, padding, OSTREL_ATLAS_BORDER_CLAMP))
        return fail();
      image.x = r.x;
      image.y = r.y;
      image.page = (int32_t)pages.size() - 1;
    }
    next += run;
  }
  // The pixel pointers pass to the build here; the local vector does not free them.
  build->pages = (OstrelAtlasPage*)std::malloc(pages.size() * sizeof(OstrelAtlasPage));
  if (!build->pages) return fail();
  std::memcpy(build->pages, pages.data(), pages.size() * sizeof(OstrelAtlasPage));
  build->page_count = (int32_t)pages.size();
  return 1;
}
