// The model conversion's costs on one core.
//  - OptModelBuild: each OPT model that the synthetic 1998 installation's
//    craft lists name, and a game-sized craft of our own (8 meshes of 256
//    textured quads, each with its own 256 x 256 texture), turned into a
//    flight model in memory (parse, glTF, RGBA8 atlases, mesh). The aim is
//    below 50 ms a model.
//  - Bc7Encode, Bc5Encode, Bc6hEncode: the block encoders on 256 x 256
//    test images (a photo-like picture, a normal map) and a 256 x 64 HDR
//    ramp, BC6H held to the calling thread. "MP/s" is megapixels encoded per
//    second; the quality counters are measured once beside the timing: BC7
//    RGB PSNR in dB (aims, asserted: 40 or more at 2 MP/s or more for
//    quality types 0 and 1), the largest BC5 error beyond the
//    format's quantisation (aim: 0 or less), BC6H worst and mean relative
//    error (aim: 1% or less).
//  - Bc7VersusEveryLayout: BC7 on two images of unrelated colours against
//    the reference encoder's search over every layout of the format, in the
//    same run (aim, asserted: within 0.5 dB).
// Measure in the release build (tools/run.sh's configuration). The model
// builds allocate a few megabytes of fresh memory each (atlases, KTX2 files,
// the cooked buffer, the record's copy); on a machine where first touches of
// pages are dear (a loaded virtual machine) that cost can outweigh the work:
// compare with MALLOC_TRIM_THRESHOLD_ and MALLOC_MMAP_THRESHOLD_ set high,
// which keep freed memory in the process.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ostrel/model/block_codec.h"
#include "ostrel/model/opt_model_build.h"
#include "support/codec_images.h"
#include "support/flight_installation.h"
#include "support/opt_writer.h"

namespace {

using vantis_test::OptFace;
using vantis_test::OptVec2;
using vantis_test::OptVec3;

// A game-sized craft: `meshes` meshes, each a curved 16 x 16 grid of quads
// with a 256 x 256 texture of its own.
std::vector<uint8_t> LargeCraft(int meshes) {
  vantis_test::OptModelSpec spec;
  for (int m = 0; m < meshes; ++m) {
    vantis_test::OptNamedTexture texture{"skin" + std::to_string(m), vantis_test::OptTexture(256, 256, true, (uint32_t)m)};
    texture.texture.palette = vantis_test::OptPaletteBlock((uint32_t)m);
    spec.textures.push_back(texture);
    vantis_test::OptMeshSpec mesh;
    mesh.meshType = m == 1 ? 7 : 1;
    const int n = 16;
    for (int y = 0; y <= n; ++y)
      for (int x = 0; x <= n; ++x) {
        const float fx = (float)x / n, fy = (float)y / n;
        mesh.vertices.push_back({(fx - 0.5f) * 400 + (float)m * 500, (fy - 0.5f) * 400, 60 * fx * fx + 40 * fy * fy});
        mesh.texCoords.push_back({fx, fy});
        mesh.normals.push_back({-fx * 0.3f, -fy * 0.2f, 1});
      }
    vantis_test::OptListSpec list;
    list.texture = m;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        OptFace f{};
        const int32_t corners[4] = {y * (n + 1) + x, y * (n + 1) + x + 1, (y + 1) * (n + 1) + x + 1,
                                    (y + 1) * (n + 1) + x};
        for (int i = 0; i < 4; ++i) {
          f.vertex[i] = f.texCoord[i] = f.normal[i] = corners[i];
          f.edge[i] = -1;
        }
        f.faceNormal = {0, 0, 1};
        list.faces.push_back(f);
      }
    mesh.distances = {0.0f};
    mesh.lods = {{list}};
    spec.meshes.push_back(mesh);
  }
  return vantis_test::OptWriteOptimized(spec);
}

struct Model {
  std::string name;
  std::vector<uint8_t> bytes;
};

const std::vector<Model>& Models() {
  static const std::vector<Model> models = [] {
    std::vector<Model> out;
    const vantis_test::FileTree tree = vantis_test::Ks98FlightInstallation();
    for (const std::string& name : vantis_test::Ks98CraftModels(tree)) {
      const std::string& bytes = tree.Get(name);
      out.push_back({name, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
    out.push_back({"large craft (8 x 256 quads, 8 x 256^2 textures)", LargeCraft(8)});
    return out;
  }();
  return models;
}

void OptModelBuild(benchmark::State& state, size_t index) {
  const Model& model = Models()[index];
  state.SetLabel(model.name);
  const OstrelOptBuildOptions options{45.0f, 1.0f, 1, nullptr, 0};
  uint32_t vertices = 0;
  for (auto _ : state) {
    OstrelFlightModel built{};
    OstrelDecodeError error{};
    if (!Ostrel_OptModelBuildMemory(model.bytes.data(), model.bytes.size(), model.name.c_str(), &options, &built,
                                    &error)) {
      state.SkipWithError(error.message);
      break;
    }
    vertices = built.vertexCount;
    Ostrel_FlightModelFree(&built);
  }
  state.counters["vertices"] = vertices;
}


// CPU seconds of the calling thread, so that a loaded machine's waits do
// not count against the encoder.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

void Megapixels(benchmark::State& state, int pixels) {
  state.counters["MP/s"] = benchmark::Counter((double)state.iterations() * pixels * 1e-6, benchmark::Counter::kIsRate);
}

// The aims on the photo-like picture: 40 dB or more at 2 megapixels a
// second or more on one core (types 0 and 1; type 2, the slowest search,
// is reported). A run that misses one fails.
void Bc7Encode(benchmark::State& state) {
  const int w = 256, h = 256, type = (int)state.range(0);
  const std::vector<uint8_t> photo = vantis_test::PhotoImage(w, h);
  std::vector<uint8_t> blocks(Ostrel_Bc7CodecImageSize(w, h));
  const double start = ThreadSeconds();
  for (auto _ : state) {
    if (Ostrel_Bc7CodecEncodeImage(blocks.data(), blocks.size(), photo.data(), w, h, type) != blocks.size()) {
      state.SkipWithError("the image was not encoded whole");
      break;
    }
    benchmark::DoNotOptimize(blocks.data());
  }
  const double seconds = ThreadSeconds() - start;
  Megapixels(state, w * h);
  double psnr = 0;
  if (!vantis_test::Bc7BlocksPsnr(photo, w, h, blocks, &psnr)) state.SkipWithError("a block did not decode");
  state.counters["PSNR dB"] = psnr;
  if (psnr < 40.0) state.SkipWithError("below the 40 dB aim");
  // The loop's own CPU time (the counter's rate, also per CPU second, is
  // only formed when the run is reported).
  const double rate = seconds > 0.0 ? (double)state.iterations() * w * h * 1e-6 / seconds : 0.0;
  if (type <= 1 && rate < 2.0) state.SkipWithError("below the 2 MP/s aim");
}
BENCHMARK(Bc7Encode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Images of unrelated colours against the reference encoder, which tries
// every layout of the format (measured once, outside the timing; the
// images are small since it is slow): "dB" is this encoder's PSNR with
// quality type 1 (the cook's default), "reference dB" the reference's,
// "behind dB" the difference, which fails the run past 0.5.
void Bc7VersusEveryLayout(benchmark::State& state) {
  const bool cells = state.range(0) == 0;
  const int w = 32, h = 32;
  const std::vector<uint8_t> rgba =
      cells ? vantis_test::ColourCellsImage(w, h, 3, 5) : vantis_test::CraftTextureImage(w, h, 1);
  state.SetLabel(cells ? "random 3x3 colour cells" : "craft texture");
  std::vector<uint8_t> blocks(Ostrel_Bc7CodecImageSize(w, h));
  for (auto _ : state) {
    if (Ostrel_Bc7CodecEncodeImage(blocks.data(), blocks.size(), rgba.data(), w, h, 1) != blocks.size()) {
      state.SkipWithError("the image was not encoded whole");
      break;
    }
    benchmark::DoNotOptimize(blocks.data());
  }
  Megapixels(state, w * h);
  double psnr = 0, reference = 0;
  int modes[8] = {}, referenceModes[8] = {};
  if (!vantis_test::Bc7BlocksPsnr(rgba, w, h, blocks, &psnr, modes) ||
      !vantis_test::Bc7BlocksPsnr(rgba, w, h, vantis_test::Bc7ReferenceEncode(rgba, w, h), &reference, referenceModes)) {
    state.SkipWithError("a block did not decode");
    return;
  }
  // The blocks use more than mode 6, as both encoders find these images need.
  if (modes[6] == (w / 4) * (h / 4)) state.SkipWithError("every block in mode 6");
  state.counters["dB"] = psnr;
  state.counters["reference dB"] = reference;
  state.counters["behind dB"] = reference - psnr;
  state.counters["mode 6 blocks"] = modes[6];
  if (reference - psnr > 0.5) state.SkipWithError("more than 0.5 dB behind the reference");
}
BENCHMARK(Bc7VersusEveryLayout)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Bc5Encode(benchmark::State& state) {
  const int w = 256, h = 256;
  const std::vector<uint8_t> normals = vantis_test::NormalMapImage(w, h);
  std::vector<uint8_t> blocks(Ostrel_Bc5CodecImageSize(w, h));
  for (auto _ : state) {
    Ostrel_Bc5CodecEncodeImageFromRgba(blocks.data(), blocks.size(), normals.data(), w, h);
    benchmark::DoNotOptimize(blocks.data());
  }
  Megapixels(state, w * h);
  vantis_test::Bc5Excess excess{};
  vantis_test::Bc5RoundTripExcess(normals, w, h, &excess);
  state.counters["beyond quantisation"] = excess.excess;
}
BENCHMARK(Bc5Encode)->Unit(benchmark::kMillisecond);

void Bc6hEncode(benchmark::State& state) {
  const int w = 256, h = 64;
  const std::vector<float> ramp = vantis_test::HdrRamp(w, h);
  std::vector<uint8_t> blocks(Ostrel_Bc6hCodecImageSize(w, h));
  // One core: the plan sees one hardware thread and starts no workers.
  OstrelBc6hWorkerHooks one_core{};
  one_core.hardwareThreads = [] { return (int32_t)1; };
  Ostrel_Bc6hCodecSetWorkerHooks(&one_core);
  for (auto _ : state) {
    Ostrel_Bc6hCodecEncodeImage(blocks.data(), blocks.size(), ramp.data(), w, h, 0);
    benchmark::DoNotOptimize(blocks.data());
  }
  Ostrel_Bc6hCodecSetWorkerHooks(nullptr);
  Megapixels(state, w * h);
  double worst = 0, mean = 0;
  vantis_test::Bc6hRoundTripError(ramp, w, h, &worst, &mean);
  state.counters["worst rel %"] = worst * 100;
  state.counters["mean rel %"] = mean * 100;
}
BENCHMARK(Bc6hEncode)->Unit(benchmark::kMillisecond);

}  // namespace

// The model benchmarks are registered once the program runs: the models come
// from the shared fixture builders, whose tables are not ready while static
// registration runs.
int main(int argc, char** argv) {
  for (size_t i = 0; i < Models().size(); ++i)
    benchmark::RegisterBenchmark(("OptModelBuild/" + std::to_string(i)).c_str(), OptModelBuild, i)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
