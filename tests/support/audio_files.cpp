#include "support/audio_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <tuple>

#include "support/temp_dir.h"

namespace vantis_test {

namespace {

// Runs ffmpeg to write the track at `path`.
bool EncodeOggTrack(const std::string& path, const OggTrackSpec& spec) {
  char source[512];
  if (spec.signal == "ramp") {
    // One expression per channel: a mono source widened by -ac would be
    // mixed down by the pan law and no longer hold the ramp's values.
    std::string expressions;
    for (int channel = 0; channel < spec.channels; ++channel)
      expressions += std::string(channel ? "|" : "") + "(mod(n\\,20000)-10000)/32768";
    std::snprintf(source, sizeof source, "aevalsrc=exprs=%s:s=%d:d=%g", expressions.c_str(), spec.sample_rate,
                  spec.seconds);
  }
  else
    std::snprintf(source, sizeof source, "sine=frequency=440:sample_rate=%d:duration=%g", spec.sample_rate,
                  spec.seconds);
  std::string codec = spec.codec == "flac" ? "-c:a flac -sample_fmt s16" : "-c:a libvorbis -q:a 10";
  std::string command = "ffmpeg -hide_banner -v error -nostdin -f lavfi -i \"" + std::string(source) + "\" -ac " +
                        std::to_string(spec.channels) + " " + codec + " -y '" + path + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace

// Tests write the same few tracks again and again (every half-second track
// of an installation's soundtrack is alike), and each ffmpeg run costs about
// a second of loading its libraries: a track is encoded once per process and
// its bytes copied after that.
bool MakeOggTrack(const std::string& path, const OggTrackSpec& spec) {
  static std::mutex mutex;
  static std::map<std::tuple<double, int, int, std::string, std::string>, std::string> encoded;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  const auto key = std::make_tuple(spec.seconds, spec.sample_rate, spec.channels, spec.codec, spec.signal);
  std::lock_guard<std::mutex> lock(mutex);
  auto found = encoded.find(key);
  if (found != encoded.end()) return WriteHostFile(path, found->second);
  std::string bytes;
  if (!EncodeOggTrack(path, spec) || !ReadHostFile(path, &bytes) || bytes.empty()) return false;
  encoded.emplace(key, std::move(bytes));
  return true;
}

}  // namespace vantis_test
