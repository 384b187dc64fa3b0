/*
 * Checks the reading of model files at two levels: opening the bytes and turning stored pointers
 * into body offsets, then walking the node tree with callbacks for each kind. OptWriter builds the
 * files and reports where each node and table lies, so a test can damage one word precisely. Trace
 * turns a walk into text, so one string comparison covers order, depth, table entry and node
 * number. A walk is begun on an open file with a set of rules, run over the roots or over one
 * entry, and ended.
 */
#include "ostrel/model/opt_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/byte_builder.h"
#include "support/opt_writer.h"

namespace {

using vantis_test::OptWriter;
using Bytes = std::vector<uint8_t>;

// The file layer the flight's reader also reads through: the prefix, the
// body's fields, and pointers that name bytes of the body only.
TEST(OptFile, NamesBodyBytesOnly) {
  OptWriter w(2);
  const int vertices = w.Vertices({{1, 2, 3}, {4, 5, 6}});
  w.SetHeaderWord(0xBEEF);
  const Bytes file = w.BuildMesh({}, {vertices});
  OstrelOptFile f;
  ASSERT_TRUE(opt_file_open(file.data(), file.size(), &f));
  EXPECT_EQ(f.version, 2);
  EXPECT_EQ(f.prefixBytes, 8u);
  // The body is what follows the 8-byte prefix; stored pointers count from globalOffset, which
  // stands for the body's first byte.
  EXPECT_EQ(f.bodyLength, (int64_t)file.size() - 8);
  EXPECT_TRUE(f.hasTable);
  EXPECT_EQ(f.globalOffset, 0x00C00000u);
  EXPECT_EQ(f.headerWord, 0xBEEF);
  EXPECT_EQ(f.rootCount, 1);
  EXPECT_EQ(f.rootTable, w.PointerTo(w.RootTableAt()));

  const uint32_t body = (uint32_t)(file.size() - 8);
  // The offset is -1 where the pointer is refused. A request may end exactly at the body's end, so
  // body - 4 with 4 bytes passes and body - 3 does not; needing 0 bytes at the end itself is still
  // allowed.
  struct Case {
    const char* name;
    uint32_t pointer;
    uint64_t need;
    int64_t offset;
  } cases[] = {
      {"the body's first byte", 0x00C00000u, 4, 0},
      {"into the prefix", 0x00C00000u - 4, 4, -1},
      {"zero", 0, 1, -1},
      {"the last word", 0x00C00000u + body - 4, 4, body - 4},
      {"a word over the end", 0x00C00000u + body - 3, 4, -1},
      {"the end, nothing needed", 0x00C00000u + body, 0, body},
      {"a high pointer", 0xFFFFFFF0u, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(opt_file_body_offset(&f, c.pointer, c.need), c.offset);
  }
  OstrelOptNodeHeader node;
  ASSERT_TRUE(opt_file_node(&f, w.PointerTo(w.NodeAt(vertices)), &node));
  EXPECT_EQ(node.type, OSTREL_OPT_NODE_MESH_VERTICES);
  EXPECT_EQ(node.dataCount, 2);
  EXPECT_EQ(node.data, w.PointerTo(w.PayloadAt(vertices)));
  // From here 23 bytes are left in the body, too few for a node header.
  EXPECT_FALSE(opt_file_node(&f, 0x00C00000u + body - 23, &node));

  OstrelOptFile none;
  EXPECT_FALSE(opt_file_open(file.data(), 3, &none));
  const Bytes negative = vantis_test::ByteBuilder().I32(-1).U16(0).Take();
  EXPECT_FALSE(opt_file_open(negative.data(), negative.size(), &none));
}

// ---- the node walk ----------------------------------------------------------

// Records every node a walk hands over as "kind@depth#entry:number" and walks
// into groups with the same visitor.
struct Trace {
  // Walk sets the context to this same Trace, so the object must stay in place while a walk runs.
  OstrelOptVisitor visitor{};
  std::string text;
  int32_t stopAtKind = -99;  // a node of this kind ends its table
};

// Hardpoint h of SharedFile, for instance, is written as "22@2#0:3 ": kind 22, depth 2, entry 0 of
// its table, number 3. The number is -1 when the rules do not visit nodes once.
OstrelOptWalkStep TraceNode(void* context, OstrelOptWalk*, const OstrelOptWalkNode* node) {
  Trace* trace = (Trace*)context;
  trace->text += std::to_string(node->header.type) + "@" + std::to_string(node->depth) + "#" +
                 std::to_string(node->entry) + ":" + std::to_string(node->number) + " ";
  return node->header.type == trace->stopAtKind ? OSTREL_OPT_WALK_STOP : OSTREL_OPT_WALK_NEXT;
}

// Descends by calling opt_walk_children itself, which is what brings the group's children into the
// trace, and brackets them. The step from TraceNode is dropped, so stopAtKind has no effect on
// groups.
OstrelOptWalkStep TraceGroup(void* context, OstrelOptWalk* walk, const OstrelOptWalkNode* node) {
  Trace* trace = (Trace*)context;
  trace->text += "(";
  TraceNode(context, walk, node);
  const bool ok = opt_walk_children(walk, node, &trace->visitor);
  trace->text += ")";
  return ok ? OSTREL_OPT_WALK_NEXT : OSTREL_OPT_WALK_FAIL;
}

struct WalkResult {
  bool ok;
  OstrelOptWalkFailure failure;
  std::string trace;
};

WalkResult Walk(const Bytes& file, OstrelOptWalkRules rules, int32_t stop_at_kind = -99) {
  OstrelOptFile f;
  EXPECT_TRUE(opt_file_open(file.data(), file.size(), &f));
  Trace trace;
  trace.stopAtKind = stop_at_kind;
  trace.visitor.context = &trace;
  trace.visitor.kinds[OSTREL_OPT_NODE_GROUP] = TraceGroup;
  trace.visitor.other = TraceNode;
  OstrelOptWalk walk;
  opt_walk_begin(&walk, &f, &rules);
  const bool ok = opt_walk_roots(&walk, &trace.visitor);
  // Copied before the walk is ended, so the result does not depend on what ending leaves in the
  // walk.
  const OstrelOptWalkFailure failure = walk.failure;
  opt_walk_end(&walk);
  return {ok, failure, trace.text};
}

// Everything but the depth stays zero: damage is passed over, nodes are visited on every path, and
// a zero maxNodes or maxVisits sets no limit.
OstrelOptWalkRules Tolerant(int32_t depth = 32) {
  OstrelOptWalkRules rules{};
  rules.maxDepth = depth;
  return rules;
}

OstrelOptWalkRules Strict(int32_t depth = 255) {
  OstrelOptWalkRules rules = Tolerant(depth);
  rules.strict = 1;
  rules.once = 1;
  return rules;
}

// Group A (root 0) holds vertices V, group B, an empty slot and V again; B
// holds a hardpoint. Root 1 is V once more.
struct SharedFile {
  OptWriter w{2};
  int v, h, b, a;
  Bytes file;
  // Children are named by the index the writer returned, so they are written before the group that
  // lists them.
  SharedFile() {
    v = w.Vertices({{1, 2, 3}});
    h = w.Hardpoint(1, {0, 0, 0});
    b = w.Group("B", {h});
    a = w.Group("A", {v, b, OptWriter::kEmpty, v});
    w.SetRoots({a, v});
    file = w.Build();
  }
};

TEST(OptWalk, HandsEachNodeToTheCallbackOfItsKindOnEveryPathOrOnce) {
  SharedFile s;
  WalkResult every = Walk(s.file, Tolerant());
  EXPECT_TRUE(every.ok);
  // The empty slot is not handed over but keeps its place, so the second V is entry 3, not 2.
  EXPECT_EQ(every.trace, "(0@0#0:-1 3@1#0:-1 (0@1#1:-1 22@2#0:-1 )3@1#3:-1 )3@0#1:-1 ");
  WalkResult once = Walk(s.file, Strict());
  EXPECT_TRUE(once.ok);
  // V is handed over at its first place alone; its later appearances in A and as root 1 vanish.
  // Numbers follow the order of first visits.
  EXPECT_EQ(once.trace, "(0@0#0:0 3@1#0:1 (0@1#1:2 22@2#0:3 ))");
  // A callback that answers STOP ends its table only.
  WalkResult stopped = Walk(s.file, Tolerant(), OSTREL_OPT_NODE_MESH_VERTICES);
  EXPECT_TRUE(stopped.ok);
  // V at entry 0 stops A's table, so B and the second V are missing, while the root table goes on
  // to root 1.
  EXPECT_EQ(stopped.trace, "(0@0#0:-1 3@1#0:-1 )3@0#1:-1 ");
}

TEST(OptWalk, StrictRulesFailWhereTolerantOnesPassOver) {
  struct Case {
    const char* what;
    // Patches words inside group B or its child table: offset 8 of a node is its child count and
    // 12 its child table pointer. The tolerant trace therefore loses only B's hardpoint.
    void (*damage)(SharedFile&);
    OstrelOptWalkFailure strict;
    const char* tolerant;
  } cases[] = {
      {"an entry whose header runs past the end",
       [](SharedFile& s) { vantis_test::PutU32At(s.file, s.w.ChildTableAt(s.b), s.w.PointerTo(s.file.size() - 8)); },
       OSTREL_OPT_WALK_BOUNDS, "(0@0#0:-1 3@1#0:-1 (0@1#1:-1 )3@1#3:-1 )3@0#1:-1 "},
      {"a child table outside the body",
       [](SharedFile& s) { vantis_test::PutU32At(s.file, s.w.NodeAt(s.b) + 12, s.w.PointerTo(s.file.size() + 4)); },
       OSTREL_OPT_WALK_BOUNDS, "(0@0#0:-1 3@1#0:-1 (0@1#1:-1 )3@1#3:-1 )3@0#1:-1 "},
      {"a negative child count",
       [](SharedFile& s) { vantis_test::PutU32At(s.file, s.w.NodeAt(s.b) + 8, (uint32_t)-1); },
       OSTREL_OPT_WALK_BOUNDS, "(0@0#0:-1 3@1#0:-1 (0@1#1:-1 )3@1#3:-1 )3@0#1:-1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for every case, because the damage is written into its bytes.
    SharedFile s;
    c.damage(s);
    WalkResult strict = Walk(s.file, Strict());
    EXPECT_FALSE(strict.ok);
    EXPECT_EQ(strict.failure, c.strict);
    WalkResult tolerant = Walk(s.file, Tolerant());
    EXPECT_TRUE(tolerant.ok);
    EXPECT_EQ(tolerant.trace, c.tolerant);
  }
  // Level 2 past a cap of 1: passed over, or a failure.
  SharedFile s;
  EXPECT_EQ(Walk(s.file, Tolerant(1)).trace, "(0@0#0:-1 3@1#0:-1 (0@1#1:-1 )3@1#3:-1 )3@0#1:-1 ");
  WalkResult deep = Walk(s.file, Strict(1));
  EXPECT_FALSE(deep.ok);
  EXPECT_EQ(deep.failure, OSTREL_OPT_WALK_DEPTH);
}

TEST(OptWalk, CyclesNodeCountsAndVisitBudgetsEndTheWalk) {
  OptWriter w(2);
  // Created empty, since the group's own index must exist before it can be added as its own child.
  const int loop = w.Group("loop", {});
  w.AddChild(loop, w.Hardpoint(1, {0, 0, 0}));
  w.AddChild(loop, loop);
  w.SetRoots({loop});
  const Bytes file = w.Build();
  WalkResult once = Walk(file, Strict());
  EXPECT_FALSE(once.ok);
  // Coming back to a group that is still open is a failure, unlike meeting the finished node V
  // again, which the same rules pass over.
  EXPECT_EQ(once.failure, OSTREL_OPT_WALK_CYCLE);
  // On every path: the loop runs to the depth cap and ends there.
  WalkResult capped = Walk(file, Tolerant(2));
  EXPECT_TRUE(capped.ok);
  EXPECT_EQ(capped.trace, "(0@0#0:-1 22@1#0:-1 (0@1#1:-1 22@2#0:-1 (0@2#1:-1 )))");
  OstrelOptWalkRules budget = Tolerant(200);
  // Without this budget the walk would hand over 1 + 2 * 200 = 401 nodes before the depth cap
  // ended it. Running out of visits is reported as a cycle too.
  budget.maxVisits = 50;
  WalkResult spent = Walk(file, budget);
  EXPECT_FALSE(spent.ok);
  EXPECT_EQ(spent.failure, OSTREL_OPT_WALK_CYCLE);

  SharedFile s;
  OstrelOptWalkRules few = Strict();
  // The file has four distinct nodes, A, V, B and the hardpoint, so the limit is passed at the
  // last one.
  few.maxNodes = 3;
  WalkResult many = Walk(s.file, few);
  EXPECT_FALSE(many.ok);
  EXPECT_EQ(many.failure, OSTREL_OPT_WALK_NODES);
}

TEST(OptWalk, OneEntryOfATableAndNodeNumbers) {
  SharedFile s;
  OstrelOptFile f;
  ASSERT_TRUE(opt_file_open(s.file.data(), s.file.size(), &f));
  Trace trace;
  trace.visitor.context = &trace;
  // No handler for groups is set, so B is recorded like any other node and its children are not
  // walked.
  trace.visitor.other = TraceNode;
  OstrelOptWalk walk;
  const OstrelOptWalkRules rules = Strict();
  opt_walk_begin(&walk, &f, &rules);
  // Filled by hand instead of by a walk: its depth is 0, so its entries report depth 1, and it
  // takes no number itself.
  OstrelOptWalkNode a{};
  a.pointer = s.w.PointerTo(s.w.NodeAt(s.a));
  ASSERT_TRUE(opt_file_node(&f, a.pointer, &a.header));
  EXPECT_TRUE(opt_walk_child(&walk, &a, 1, &trace.visitor));
  // An empty slot and an entry past the table both succeed without a callback, even under strict
  // rules.
  EXPECT_TRUE(opt_walk_child(&walk, &a, 2, &trace.visitor));  // the empty slot
  EXPECT_TRUE(opt_walk_child(&walk, &a, 9, &trace.visitor));  // past the table
  EXPECT_TRUE(opt_walk_child(&walk, &a, 3, &trace.visitor));
  EXPECT_EQ(trace.text, "0@1#1:0 3@1#3:1 ");
  EXPECT_EQ(opt_walk_number(&walk, s.w.PointerTo(s.w.NodeAt(s.v))), 1);
  // The hardpoint lies below B, which was not descended into, so it has no number.
  EXPECT_EQ(opt_walk_number(&walk, s.w.PointerTo(s.w.NodeAt(s.h))), -1);
  opt_walk_end(&walk);
}

}  // namespace
