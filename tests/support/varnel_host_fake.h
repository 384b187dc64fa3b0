// A recording fake of the framework's host table for tests: an in-memory file
// store per area (exact, case-sensitive paths with '/' separators), a
// settable clock, a key queue, and a record of logs, palette uploads and
// calls per slot. Install it with varnel_set_host(fake.Table()).
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "varnel/host.h"

namespace vantis_test {

class VarnelHostFake {
 public:
  VarnelHostFake();
  VarnelHostFake(const VarnelHostFake&) = delete;
  VarnelHostFake& operator=(const VarnelHostFake&) = delete;

  // The table with every slot filled; change slots of MutableTable() to test
  // partially filled tables.
  const VarnelHost* Table() const { return &table_; }
  VarnelHost& MutableTable() { return table_; }

  void PutFile(unsigned area, const std::string& path, std::vector<uint8_t> bytes);
  void PutDirectory(unsigned area, const std::string& path);
  bool HasFile(unsigned area, const std::string& path) const;
  std::vector<uint8_t> FileBytes(unsigned area, const std::string& path) const;

  struct PaletteUpload {
    int first;
    int count;
    std::vector<uint8_t> colours;
    uint64_t at_us;
  };

  uint64_t now_us = 0;
  std::deque<int> keys;  // read in order; VARNEL_HOST_KEY_NONE once empty
  uint16_t modifiers = 0;
  int joysticks = 0;
  std::vector<std::string> open_attempts;  // "area:path" of every file_open
  std::vector<std::string> log_lines;      // formatted text of every log call
  std::vector<int> log_levels;
  std::vector<PaletteUpload> palette_uploads;
  // Mouse: buttons and absolute position reported as they stand; motion is
  // handed out once and then reads as 0.
  uint16_t mouse_buttons = 0;
  int16_t mouse_x = 0, mouse_y = 0;
  int16_t mouse_dx = 0, mouse_dy = 0;
  std::vector<std::pair<int16_t, int16_t>> mouse_set_positions;
  std::vector<int> mouse_shows;  // argument of every mouse_show
  // Joysticks: two axes and the button bits per joystick number 0 and 1.
  int16_t joystick_axes[2][2] = {};
  uint16_t joystick_buttons[2] = {};
  std::vector<int> video_modes;                    // every video_set_mode
  std::vector<std::pair<int, int>> logical_sizes;  // every video_logical_size_changed
  std::function<void()> on_video_lock;             // runs inside video_lock
  std::vector<std::string> music_loads;            // names given to music_load
  VarnelSound* music_load_result = nullptr;
  std::vector<void*> music_releases;
  int open_files = 0;
  int open_directories = 0;
  int calls[34] = {};

  bool LogContains(const std::string& fragment) const;
  std::string AllLogs() const;

 private:
  struct FakeFile {
    std::vector<uint8_t>* data;
    int64_t position;
    bool writable;
  };
  struct FakeDir {
    std::vector<VarnelDirEntry> entries;
    size_t next;
  };
  static std::string Key(unsigned area, const std::string& path);
  bool IsDirectory(unsigned area, const std::string& path) const;

  static void Log(void* c, int level, const char* format, va_list args);
  static void* FileOpen(void* c, unsigned area, const char* path, const char* mode);
  static size_t FileRead(void* c, void* buffer, size_t size, size_t count, void* file);
  static size_t FileWrite(void* c, const void* buffer, size_t size, size_t count, void* file);
  static int FileSeek(void* c, void* file, int32_t offset, int origin);
  static int32_t FileTell(void* c, void* file);
  static int FileClose(void* c, void* file);
  static void* DirOpen(void* c, unsigned area, const char* path);
  static int DirNext(void* c, void* dir, VarnelDirEntry* entry);
  static void DirClose(void* c, void* dir);
  static int PathIsDir(void* c, unsigned area, const char* path);
  static int KeyPending(void* c);
  static int KeyRead(void* c);
  static uint16_t ModifierKeys(void* c);
  static void MousePosition(void* c, uint16_t* buttons, int16_t* x, int16_t* y);
  static void MouseMovement(void* c, int16_t* dx, int16_t* dy);
  static void MouseSetPosition(void* c, int16_t x, int16_t y);
  static void MouseShow(void* c, uint8_t show);
  static int JoystickCount(void* c);
  static void JoystickRead(void* c, int joystick, int16_t* axes, int count, uint16_t* buttons);
  static void* JoystickReadKs(void* c, int32_t* x, int32_t* y, int32_t* z, int16_t joystick);
  static void PaletteSet(void* c, const uint8_t* colours, int first, int count);
  static void AudioPump(void* c);
  static uint32_t MusicType(void* c);
  static VarnelSound* MusicLoad(void* c, VarnelResFile* library, const char* name);
  static void MusicRelease(void* c, void* data);
  static void VideoSetMode(void* c, uint16_t mode);
  static void VideoLock(void* c);
  static void VideoUnlock(void* c);
  static void VideoCopy(void* c);
  static void VideoPresent(void* c);
  static void VideoLogicalSize(void* c, int width, int height);
  static uint64_t NowUs(void* c);

  VarnelHost table_{};
  std::map<std::string, std::vector<uint8_t>> files_;
  std::set<std::string> directories_;
};

}  // namespace vantis_test
