#include "support/audio_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/wait.h>
#include <tuple>

#include "support/temp_dir.h"

namespace vantis_test {

namespace {

// Runs ffmpeg with `arguments`; false with a message in `error` when ffmpeg
// is not installed or fails (its own words then).
bool RunFfmpeg(const std::string& arguments, std::string* error) {
  TempDir scratch;
  if (scratch.path().empty()) {
    *error = "cannot make a scratch folder for ffmpeg";
    return false;
  }
  const std::string log = scratch.Path("ffmpeg.log");
  const std::string command = "ffmpeg -hide_banner -v error -nostdin -y " + arguments + " >'" + log + "' 2>&1";
  const int status = std::system(command.c_str());
  // The shell answers 127 for a command it cannot find.
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    *error = "the ffmpeg command-line tool is not installed (tools/bootstrap.sh installs it)";
    return false;
  }
  if (status != 0) {
    std::string said;
    ReadHostFile(log, &said);
    *error = "ffmpeg failed: " + said;
    return false;
  }
  return true;
}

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
  std::string error;
  return RunFfmpeg("-f lavfi -i \"" + std::string(source) + "\" -ac " + std::to_string(spec.channels) + " " + codec +
                       " '" + path + "'",
                   &error);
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

bool EncodeOggRecordings(const std::vector<std::vector<int16_t>>& recordings, int sample_rate,
                         std::vector<std::string>* oggs, std::string* error) {
  oggs->clear();
  TempDir scratch;
  if (scratch.path().empty()) {
    *error = "cannot make a scratch folder for the Ogg encoder";
    return false;
  }
  // One ffmpeg run for every recording: each run costs about a second of
  // loading its libraries.
  std::string inputs, outputs;
  for (size_t i = 0; i < recordings.size(); ++i) {
    std::string raw;
    raw.reserve(recordings[i].size() * 2);
    for (int16_t sample : recordings[i]) {
      raw.push_back((char)(uint8_t)((uint16_t)sample & 0xFF));
      raw.push_back((char)(uint8_t)((uint16_t)sample >> 8));
    }
    const std::string name = scratch.Path(std::to_string(i));
    if (!WriteHostFile(name + ".raw", raw)) {
      *error = "cannot write " + name + ".raw";
      return false;
    }
    inputs += " -f s16le -ar " + std::to_string(sample_rate) + " -ac 2 -i '" + name + ".raw'";
    outputs += " -map " + std::to_string(i) + ":a -c:a libvorbis -q:a 2 '" + name + ".ogg'";
  }
  if (!RunFfmpeg(inputs + outputs, error)) {
    *error = "the soundtrack's Ogg tracks were not encoded: " + *error;
    return false;
  }
  for (size_t i = 0; i < recordings.size(); ++i) {
    std::string bytes;
    if (!ReadHostFile(scratch.Path(std::to_string(i) + ".ogg"), &bytes) || bytes.empty()) {
      *error = "ffmpeg wrote no Ogg track";
      return false;
    }
    oggs->push_back(std::move(bytes));
  }
  return true;
}

}  // namespace vantis_test
