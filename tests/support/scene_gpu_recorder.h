// A recording stand-in for the render backend as the scene renderer reaches
// it (ostrel/scene/scene_gpu.h): creations, binds, uniform bytes, passes and
// draws are kept in order, objects are plain records the recorder owns until
// they are destroyed, and any creation can be made to fail. While alive it
// is the table the scene calls.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ostrel/scene/scene_gpu.h"

namespace vantis_test {

struct GpuCall {
  std::string op;    // "create_buffer", "bind_uniform", "draw", "pass" (or "pass_refused"), "end_pass", ...
  std::string name;  // debug or file name where the call has one; a pipeline's colour targets ("15/f 14/f")
  int32_t stage = 0;
  uint32_t slot = 0;
  uint32_t a = 0, b = 0, c = 0;  // counts, sizes, offsets by op
  const void* object = nullptr;  // the resource bound or made
  std::vector<uint8_t> bytes;    // uniform data, upload data
};

class SceneGpuRecorder {
 public:
  SceneGpuRecorder();
  ~SceneGpuRecorder();
  SceneGpuRecorder(const SceneGpuRecorder&) = delete;
  SceneGpuRecorder& operator=(const SceneGpuRecorder&) = delete;

  // Sample counts the device takes for colour and depth targets.
  int max_samples = 8;
  // The output state the device reports, and the output RGB scale of every pass.
  int hdr_enabled = 0;
  float hdr_headroom = 1.0f;
  float output_rgb_scale = 1.0f;
  // Shader files that fail to load.
  std::set<std::string> missing_shaders;
  // Fails the n-th (from 1) later call of an op ("create_render_target", "upload_buffer_batch", ...).
  void FailNth(const std::string& op, int n) { fail_at_[op] = counts_[op] + n; }
  // Fails every later call of an op.
  void FailAlways(const std::string& op) { fail_always_.insert(op); }
  void Allow(const std::string& op) { fail_always_.erase(op), fail_at_.erase(op); }

  std::vector<GpuCall> calls;
  void Clear() { calls.clear(); }
  // A note of the test's own in the call sequence (hooks, callbacks).
  void Note(const std::string& text);
  int Count(const std::string& op) const;
  std::vector<const GpuCall*> Find(const std::string& op) const;
  // Pass, hook, marker and draw events in order, one line each ("pass Scene main color", "draw 36").
  std::vector<std::string> Sequence() const;
  // The bytes of the last uniform push to a stage and slot (empty when none).
  std::vector<uint8_t> LastUniform(int32_t stage, uint32_t slot) const;
  // The buffer made with a debug name (the last one), or null.
  const OstrelBuffer* BufferNamed(const std::string& name) const;
  // Objects made and not yet destroyed.
  size_t Live() const { return live_.size(); }
  std::string LastFailure() const { return failure_; }

  static SceneGpuRecorder* current;

 private:
  friend struct SceneGpuRecorderCalls;
  bool Fails(const std::string& op);
  void* Make(size_t size, const std::string& kind);
  void Free(void* object);
  std::map<std::string, int> counts_, fail_at_;
  std::set<std::string> fail_always_;
  std::map<const void*, std::string> live_;
  std::map<const void*, std::string> buffer_names_;
  std::string failure_;
};

}  // namespace vantis_test
