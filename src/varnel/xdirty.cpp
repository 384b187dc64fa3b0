/*
 * Gathers the changed rectangles of a frame in a working list, merging a new one with those it
 * overlaps enough, and hands them out one at a time for copying. xdirty_Prepare_Dirty_List stores
 * the frame's own rectangles and may add those of the frame before; the Next calls then read until
 * they return 0, which flips the current list index and starts the next frame, except in the
 * restoring variant. Adding and reading share the one working list, so a pass should reach its end
 * before new rectangles go in.
 */
#include "varnel/xdirty.h"

#include <cstdlib>

static int16_t max_dirty_rects_gbl;
static VarnelRect* master_list_gbl;
static int16_t num_master_rects_gbl;
static VarnelRect* working_list_gbl;
static int16_t num_working_rects_gbl;
static VarnelRect* dirty_list_gbl[2];
static int16_t num_dirty_rects_gbl[2];
// Per list index: 1 when that frame's working list was replaced by the master list, after which
// xdirty_Dirty_Rect adds nothing more to it.
static int16_t master_rect_used_gbl[2];
static int16_t cur_dirty_list_gbl;
static int16_t cur_working_rect_gbl;
static int16_t cur_dirty_rect_gbl;
static int16_t disable_dirty_lists_gbl;
static int16_t merge_dirty_lists_gbl;
static int16_t dirty_module_gbl;

static void FreeLists() {
  std::free(master_list_gbl);
  std::free(working_list_gbl);
  std::free(dirty_list_gbl[0]);
  std::free(dirty_list_gbl[1]);
  master_list_gbl = working_list_gbl = dirty_list_gbl[0] = dirty_list_gbl[1] = nullptr;
}

static void ClearState() {
  num_master_rects_gbl = num_working_rects_gbl = 0;
  num_dirty_rects_gbl[0] = num_dirty_rects_gbl[1] = 0;
  master_rect_used_gbl[0] = master_rect_used_gbl[1] = 0;
  cur_dirty_list_gbl = cur_working_rect_gbl = cur_dirty_rect_gbl = 0;
  disable_dirty_lists_gbl = merge_dirty_lists_gbl = 0;
}

// ClearState runs here as well because the destroy call returns early when no module exists.
int16_t xdirty_Create_Dirty_List_Module(int16_t capacity) {
  xdirty_Destroy_Dirty_List_Module();
  ClearState();
  if (capacity < 1) return 0;
  size_t bytes = sizeof(VarnelRect) * (size_t)capacity;
  master_list_gbl = static_cast<VarnelRect*>(std::calloc(1, bytes));
  working_list_gbl = static_cast<VarnelRect*>(std::calloc(1, bytes));
  dirty_list_gbl[0] = static_cast<VarnelRect*>(std::calloc(1, bytes));
  dirty_list_gbl[1] = static_cast<VarnelRect*>(std::calloc(1, bytes));
  // The four arrays stand or fall together; free accepts null, so a partial allocation is released
  // the same way.
  if (!master_list_gbl || !working_list_gbl || !dirty_list_gbl[0] || !dirty_list_gbl[1]) {
    FreeLists();
    return 0;
  }
  max_dirty_rects_gbl = capacity;
  dirty_module_gbl = 1;
  return 1;
}

void xdirty_Destroy_Dirty_List_Module(void) {
  if (!dirty_module_gbl) return;
  FreeLists();
  ClearState();
  max_dirty_rects_gbl = 0;
  dirty_module_gbl = 0;
}

int16_t xdirty_Is_Dirty_List_Module(void) { return dirty_module_gbl; }

// Read when a frame starts: the current frame keeps its rectangles, and later frames begin as the
// master list.
int16_t xdirty_Set_Dirty_Disable(void) { return disable_dirty_lists_gbl = 1; }
int16_t xdirty_Clear_Dirty_Disable(void) { return disable_dirty_lists_gbl = 0; }
int16_t xdirty_Is_Dirty_Disable(void) { return disable_dirty_lists_gbl; }
int16_t xdirty_Set_Dirty_Merge(void) { return merge_dirty_lists_gbl = 1; }
int16_t xdirty_Clear_Dirty_Merge(void) { return merge_dirty_lists_gbl = 0; }
int16_t xdirty_Is_Dirty_Merge(void) { return merge_dirty_lists_gbl; }

void xdirty_Clear_Master_Dirty_List(void) { num_master_rects_gbl = 0; }

// Rectangles beyond the capacity are dropped silently.
void xdirty_Dirty_Master_Rect(const VarnelRect* rect) {
  if (!dirty_module_gbl || !rect || num_master_rects_gbl >= max_dirty_rects_gbl) return;
  master_list_gbl[num_master_rects_gbl++] = *rect;
}

static void LoadMaster() {
  for (int16_t i = 0; i < num_master_rects_gbl; ++i) working_list_gbl[i] = master_list_gbl[i];
  num_working_rects_gbl = num_master_rects_gbl;
}

void xdirty_Max_Dirty_List(void) {
  if (!dirty_module_gbl) return;
  LoadMaster();
  master_rect_used_gbl[cur_dirty_list_gbl] = 1;
}

static int16_t Half(int16_t v) { return (int16_t)(v >> 1); }
static int16_t Min(int16_t a, int16_t b) { return a < b ? a : b; }

// Both rects overlap, and by at least half of the smaller size each way.
static bool Merges(const VarnelRect& p, const VarnelRect& r) {
  // Strict comparisons: rectangles that merely share an edge do not overlap.
  if (!(p.left < r.right && r.left < p.right && p.top < r.bottom && r.top < p.bottom)) return false;
  int16_t pw = (int16_t)(p.right - p.left), rw = (int16_t)(r.right - r.left);
  int16_t ph = (int16_t)(p.bottom - p.top), rh = (int16_t)(r.bottom - r.top);
  // Example across x: p 0..100 and r 90..110 give min(110, 10) = 10 against min(50, 10) = 10,
  // which passes; with r 95..115 the overlap of 5 is below 10 and they stay separate.
  int16_t overlap_x = Min((int16_t)(r.right - p.left), (int16_t)(p.right - r.left));
  int16_t overlap_y = Min((int16_t)(r.bottom - p.top), (int16_t)(p.bottom - r.top));
  return overlap_x >= Min(Half(pw), Half(rw)) && overlap_y >= Min(Half(ph), Half(rh));
}

int16_t xdirty_Dirty_Rect(const VarnelRect* rect) {
  if (!dirty_module_gbl || !rect) return 0;
  if (master_rect_used_gbl[cur_dirty_list_gbl]) return 0;
  // Nothing to add, but the frame is not wholly dirty either, hence 1.
  if (xrect_Empty_Rect(rect)) return 1;
  VarnelRect r = *rect;
  for (int16_t i = 0; i < num_working_rects_gbl;) {
    const VarnelRect& p = working_list_gbl[i];
    if (!Merges(p, r)) {
      ++i;
      continue;
    }
    // p refers to the slot overwritten on the next line, so r has to absorb it first.
    xrect_Enclose_Rect(&r, &p);
    // The last entry fills the hole. The scan then restarts, since the grown r may now merge with
    // entries it passed before; it ends because each merge shortens the list.
    working_list_gbl[i] = working_list_gbl[--num_working_rects_gbl];
    i = 0;
  }
  if (num_working_rects_gbl < max_dirty_rects_gbl) {
    working_list_gbl[num_working_rects_gbl++] = r;
    return 1;
  }
  xdirty_Max_Dirty_List();
  return 0;
}

static void StoreWorking() {
  VarnelRect* stored = dirty_list_gbl[cur_dirty_list_gbl];
  for (int16_t i = 0; i < num_working_rects_gbl; ++i) stored[i] = working_list_gbl[i];
  num_dirty_rects_gbl[cur_dirty_list_gbl] = num_working_rects_gbl;
}

static void StartNextFrame() {
  cur_dirty_list_gbl ^= 1;
  if (disable_dirty_lists_gbl) {
    LoadMaster();
    master_rect_used_gbl[cur_dirty_list_gbl] = 1;
  } else {
    num_working_rects_gbl = 0;
    master_rect_used_gbl[cur_dirty_list_gbl] = 0;
  }
}

// With save 0 the working rectangles are dropped and the stored list keeps its older contents.
int16_t xdirty_Swap_Dirty_List(int16_t save) {
  if (!dirty_module_gbl) return 0;
  if (save) StoreWorking();
  StartNextFrame();
  return cur_dirty_list_gbl;
}

void xdirty_Prepare_Dirty_List(void) {
  if (!dirty_module_gbl) return;
  // Stored before the previous frame is merged in, so the next frame finds just this frame's own
  // changes and the lists do not accumulate.
  StoreWorking();
  if (merge_dirty_lists_gbl) {
    if (master_rect_used_gbl[0] || master_rect_used_gbl[1]) {
      LoadMaster();
    } else {
      int16_t previous = cur_dirty_list_gbl ^ 1;
      const VarnelRect* p = dirty_list_gbl[previous];
      // The stored rectangles were already merged when collected, so a plain copy is enough.
      if (num_working_rects_gbl == 0) {
        for (int16_t i = 0; i < num_dirty_rects_gbl[previous]; ++i) working_list_gbl[i] = p[i];
        num_working_rects_gbl = num_dirty_rects_gbl[previous];
      } else {
        // A 0 means the working list has become the master list, which makes the remaining
        // rectangles needless.
        for (int16_t i = 0; i < num_dirty_rects_gbl[previous]; ++i)
          if (!xdirty_Dirty_Rect(&p[i])) break;
      }
    }
  }
  cur_working_rect_gbl = 0;
}

int16_t xdirty_Next_Dirty_Rect(VarnelRect* out) {
  if (!dirty_module_gbl) return 0;
  if (cur_working_rect_gbl < num_working_rects_gbl) {
    if (out) *out = working_list_gbl[cur_working_rect_gbl];
    ++cur_working_rect_gbl;
    return 1;
  }
  // The read position is not rewound here, so xdirty_Prepare_Dirty_List has to run before another
  // pass.
  StartNextFrame();
  return 0;
}

int16_t xdirty_Next_Dirty_Rect_Or_Restore(VarnelRect* out) {
  if (!dirty_module_gbl) return 0;
  if (cur_working_rect_gbl < num_working_rects_gbl) {
    if (out) *out = working_list_gbl[cur_working_rect_gbl];
    ++cur_working_rect_gbl;
    return 1;
  }
  // Puts back what xdirty_Prepare_Dirty_List stored, without the merged previous frame, and does
  // not flip: the same frame goes on.
  const VarnelRect* stored = dirty_list_gbl[cur_dirty_list_gbl];
  for (int16_t i = 0; i < num_dirty_rects_gbl[cur_dirty_list_gbl]; ++i) working_list_gbl[i] = stored[i];
  num_working_rects_gbl = num_dirty_rects_gbl[cur_dirty_list_gbl];
  return 0;
}

void xdirty_Prepare_Old_Dirty_List(void) { cur_dirty_rect_gbl = 0; }

// Reads the stored list at the current index, which holds what was last saved there until this
// frame's own rectangles replace it. Reaching the end flips the lists too.
int16_t xdirty_Next_Old_Dirty_Rect(VarnelRect* out) {
  if (!dirty_module_gbl) return 0;
  if (cur_dirty_rect_gbl < num_dirty_rects_gbl[cur_dirty_list_gbl]) {
    if (out) *out = dirty_list_gbl[cur_dirty_list_gbl][cur_dirty_rect_gbl];
    ++cur_dirty_rect_gbl;
    return 1;
  }
  StartNextFrame();
  return 0;
}

int16_t xdirty_Get_Working_Count(void) { return num_working_rects_gbl; }
const VarnelRect* xdirty_Get_Working_List(void) { return working_list_gbl; }
int16_t xdirty_Get_Current_List(void) { return cur_dirty_list_gbl; }
int16_t xdirty_Is_Master_Used(void) { return dirty_module_gbl ? master_rect_used_gbl[cur_dirty_list_gbl] : 0; }
