/*
 * Stands in for the host by filling a table of callbacks that work on one object's memory. The
 * framework calls a slot, the static function behind it recovers the object from the context
 * pointer, counts the call, and then reads or changes the object's state. Tests prepare that state
 * beforehand (files, keys, mouse, clock) and inspect the records afterwards. Files and directories
 * share one key format, and a directory exists as soon as something lies below it. open_files and
 * open_directories rise on a successful open and fall on close, so a value above zero at the end
 * shows a handle left open.
 */
#include "support/varnel_host_fake.h"

#include <cstdio>
#include <cstring>

namespace vantis_test {

static VarnelHostFake* Self(void* c) { return static_cast<VarnelHostFake*>(c); }

VarnelHostFake::VarnelHostFake() {
  // The slots are static functions, so this pointer is how they find their object. It would go
  // stale if the object moved, which is why the class cannot be copied and must outlive its use as
  // the host.
  table_.context = this;
  table_.log = &Log;
  table_.file_open = &FileOpen;
  table_.file_read = &FileRead;
  table_.file_write = &FileWrite;
  table_.file_seek = &FileSeek;
  table_.file_tell = &FileTell;
  table_.file_close = &FileClose;
  table_.dir_open = &DirOpen;
  table_.dir_next = &DirNext;
  table_.dir_close = &DirClose;
  table_.path_is_dir = &PathIsDir;
  table_.key_pending = &KeyPending;
  table_.key_read = &KeyRead;
  table_.modifier_keys = &ModifierKeys;
  table_.mouse_position = &MousePosition;
  table_.mouse_movement = &MouseMovement;
  table_.mouse_set_position = &MouseSetPosition;
  table_.mouse_show = &MouseShow;
  table_.joystick_count = &JoystickCount;
  table_.joystick_read = &JoystickRead;
  table_.joystick_read_ks = &JoystickReadKs;
  table_.palette_set = &PaletteSet;
  table_.frontend_audio_pump = &AudioPump;
  table_.music_type = &MusicType;
  table_.music_load = &MusicLoad;
  table_.music_release = &MusicRelease;
  table_.video_set_mode = &VideoSetMode;
  table_.video_lock = &VideoLock;
  table_.video_unlock = &VideoUnlock;
  table_.video_copy_to_present_surface = &VideoCopy;
  table_.video_present = &VideoPresent;
  table_.video_logical_size_changed = &VideoLogicalSize;
  table_.now_us = &NowUs;
}

std::string VarnelHostFake::Key(unsigned area, const std::string& path) {
  // Area 2 and "maps/a.bin" give "2:maps/a.bin". The digits end at the first colon, so different
  // areas cannot produce the same key.
  return std::to_string(area) + ":" + path;
}

void VarnelHostFake::PutFile(unsigned area, const std::string& path, std::vector<uint8_t> bytes) {
  // Replacing an existing entry keeps its vector object in the map, so a handle already open on
  // that file sees the new bytes.
  files_[Key(area, path)] = std::move(bytes);
}

void VarnelHostFake::PutDirectory(unsigned area, const std::string& path) { directories_.insert(Key(area, path)); }

bool VarnelHostFake::HasFile(unsigned area, const std::string& path) const {
  return files_.count(Key(area, path)) != 0;
}

std::vector<uint8_t> VarnelHostFake::FileBytes(unsigned area, const std::string& path) const {
  auto it = files_.find(Key(area, path));
  // A missing file and an empty one both give an empty vector; HasFile tells them apart.
  return it == files_.end() ? std::vector<uint8_t>() : it->second;
}

bool VarnelHostFake::IsDirectory(unsigned area, const std::string& path) const {
  // The root of an area is a directory even when nothing has been stored there.
  if (path.empty() || directories_.count(Key(area, path))) return true;
  // The closing slash keeps "sav" from matching "save/one.dat", while "save" is found through that
  // file without a PutDirectory call.
  std::string prefix = Key(area, path) + "/";
  auto starts = [&](const std::string& key) { return key.compare(0, prefix.size(), prefix) == 0; };
  for (const auto& f : files_)
    if (starts(f.first)) return true;
  for (const auto& d : directories_)
    if (starts(d)) return true;
  return false;
}

bool VarnelHostFake::LogContains(const std::string& fragment) const {
  for (const std::string& line : log_lines)
    if (line.find(fragment) != std::string::npos) return true;
  return false;
}

std::string VarnelHostFake::AllLogs() const {
  std::string all;
  for (const std::string& line : log_lines) all += line;
  return all;
}

void VarnelHostFake::Log(void* c, int level, const char* format, va_list args) {
  char text[1024];
  // Text is cut to 1023 characters plus the terminator, so a LogContains search cannot find what
  // lies beyond that.
  std::vsnprintf(text, sizeof text, format, args);
  // The index into calls is the slot's position in the constructor's list, counted from 1 for log
  // to 33 for now_us; element 0 stays unused.
  Self(c)->calls[1]++;
  Self(c)->log_lines.push_back(text);
  Self(c)->log_levels.push_back(level);
}

void* VarnelHostFake::FileOpen(void* c, unsigned area, const char* path, const char* mode) {
  VarnelHostFake* self = Self(c);
  self->calls[2]++;
  // Recorded before the lookup, so failed opens appear in the list too.
  self->open_attempts.push_back(std::to_string(area) + ":" + path);
  bool write = mode && (std::strchr(mode, 'w') || std::strchr(mode, 'a'));
  std::string key = Key(area, path);
  auto it = self->files_.find(key);
  if (it == self->files_.end()) {
    if (!write) return nullptr;
    // A missing file is created for 'w' and 'a' alike; an existing one is emptied for 'w' and kept
    // for 'a', which starts at its end.
    it = self->files_.emplace(key, std::vector<uint8_t>()).first;
  } else if (mode && std::strchr(mode, 'w')) {
    it->second.clear();
  }
  self->open_files++;
  int64_t start = mode && std::strchr(mode, 'a') ? (int64_t)it->second.size() : 0;
  // The handle points straight at the vector in files_. Map entries stay in place when others are
  // added, so the pointer holds while files are created, and writes show in FileBytes at once.
  return new FakeFile{&it->second, start, write};
}

size_t VarnelHostFake::FileRead(void* c, void* buffer, size_t size, size_t count, void* file) {
  Self(c)->calls[3]++;
  FakeFile* f = static_cast<FakeFile*>(file);
  if (!f || !buffer || size == 0) return 0;
  int64_t available = (int64_t)f->data->size() - f->position;
  if (available <= 0) return 0;
  size_t elements = count;
  if ((uint64_t)available < (uint64_t)size * count) elements = (size_t)available / size;
  // A short read still copies the tail of an incomplete element, as fread does, but does not count
  // it: with 10 bytes left, size 4 and count 3, it copies 10 bytes, moves to the end and returns
  // 2.
  size_t bytes = (uint64_t)available < (uint64_t)size * count ? (size_t)available : size * count;
  std::memcpy(buffer, f->data->data() + f->position, bytes);
  f->position += (int64_t)bytes;
  return elements;
}

size_t VarnelHostFake::FileWrite(void* c, const void* buffer, size_t size, size_t count, void* file) {
  Self(c)->calls[4]++;
  FakeFile* f = static_cast<FakeFile*>(file);
  if (!f || !f->writable || !buffer) return 0;
  size_t bytes = size * count;
  // Growing the vector fills any gap with zeros: writing 2 bytes at position 6 of a 4-byte file
  // makes it 8 bytes long, with bytes 4 and 5 zero.
  if ((size_t)f->position + bytes > f->data->size()) f->data->resize((size_t)f->position + bytes);
  std::memcpy(f->data->data() + f->position, buffer, bytes);
  f->position += (int64_t)bytes;
  return count;
}

int VarnelHostFake::FileSeek(void* c, void* file, int32_t offset, int origin) {
  Self(c)->calls[5]++;
  FakeFile* f = static_cast<FakeFile*>(file);
  if (!f) return -1;
  // Origins 0, 1 and 2 count from the start, the current position and the end; others give -1 and
  // fail below. A target before the start fails and leaves the position alone, while one past the
  // end is accepted, and FileRead then returns 0 there.
  int64_t base = origin == 0 ? 0 : origin == 1 ? f->position : origin == 2 ? (int64_t)f->data->size() : -1;
  if (base < 0 || base + offset < 0) return -1;
  f->position = base + offset;
  return 0;
}

int32_t VarnelHostFake::FileTell(void* c, void* file) {
  Self(c)->calls[6]++;
  FakeFile* f = static_cast<FakeFile*>(file);
  return f ? (int32_t)f->position : -1;
}

int VarnelHostFake::FileClose(void* c, void* file) {
  Self(c)->calls[7]++;
  if (!file) return -1;
  Self(c)->open_files--;
  delete static_cast<FakeFile*>(file);
  return 0;
}

void* VarnelHostFake::DirOpen(void* c, unsigned area, const char* path) {
  VarnelHostFake* self = Self(c);
  self->calls[8]++;
  std::string dir = path ? path : "";
  while (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (!self->IsDirectory(area, dir)) return nullptr;
  std::string prefix = Key(area, dir) + (dir.empty() ? "" : "/");
  // The listing is built in full here, so files added or changed while a caller steps through it
  // with DirNext do not alter it.
  FakeDir* listing = new FakeDir{{}, 0};
  std::set<std::string> seen;
  auto add = [&](const std::string& key, bool is_dir, uint64_t size) {
    if (key.compare(0, prefix.size(), prefix) != 0) return;
    std::string rest = key.substr(prefix.size());
    size_t slash = rest.find('/');
    // Anything deeper is reduced to its first component: listing "save" turns "save/old/a.dat"
    // into a directory "old" of size 0.
    if (slash != std::string::npos) {
      rest = rest.substr(0, slash);
      is_dir = true;
      size = 0;
    }
    // Several files below one subfolder yield the same name, and `seen` lets it through once. An
    // empty rest is the listed directory itself.
    if (rest.empty() || !seen.insert(rest).second) return;
    VarnelDirEntry entry{};
    std::snprintf(entry.name, sizeof entry.name, "%s", rest.c_str());
    entry.is_directory = is_dir;
    entry.size = size;
    listing->entries.push_back(entry);
  };
  // Files come first, then directories added by PutDirectory, both in key order, so the order of
  // entries is the same on every run.
  for (const auto& f : self->files_) add(f.first, false, f.second.size());
  for (const auto& d : self->directories_) add(d, true, 0);
  self->open_directories++;
  return listing;
}

int VarnelHostFake::DirNext(void* c, void* dir, VarnelDirEntry* entry) {
  Self(c)->calls[9]++;
  FakeDir* listing = static_cast<FakeDir*>(dir);
  if (!listing || !entry || listing->next >= listing->entries.size()) return 0;
  *entry = listing->entries[listing->next++];
  return 1;
}

void VarnelHostFake::DirClose(void* c, void* dir) {
  Self(c)->calls[10]++;
  if (!dir) return;
  Self(c)->open_directories--;
  delete static_cast<FakeDir*>(dir);
}

int VarnelHostFake::PathIsDir(void* c, unsigned area, const char* path) {
  Self(c)->calls[11]++;
  return path && Self(c)->IsDirectory(area, path);
}

int VarnelHostFake::KeyPending(void* c) {
  Self(c)->calls[12]++;
  // Peeks without removing the key, so repeated calls give the same one until KeyRead takes it. An
  // empty queue gives 0 here but VARNEL_HOST_KEY_NONE there.
  return Self(c)->keys.empty() ? 0 : Self(c)->keys.front();
}

int VarnelHostFake::KeyRead(void* c) {
  Self(c)->calls[13]++;
  if (Self(c)->keys.empty()) return VARNEL_HOST_KEY_NONE;
  int key = Self(c)->keys.front();
  Self(c)->keys.pop_front();
  return key;
}

uint16_t VarnelHostFake::ModifierKeys(void* c) {
  Self(c)->calls[14]++;
  return Self(c)->modifiers;
}

void VarnelHostFake::MousePosition(void* c, uint16_t* buttons, int16_t* x, int16_t* y) {
  Self(c)->calls[15]++;
  if (buttons) *buttons = Self(c)->mouse_buttons;
  if (x) *x = Self(c)->mouse_x;
  if (y) *y = Self(c)->mouse_y;
}

void VarnelHostFake::MouseMovement(void* c, int16_t* dx, int16_t* dy) {
  Self(c)->calls[16]++;
  if (dx) *dx = Self(c)->mouse_dx;
  if (dy) *dy = Self(c)->mouse_dy;
  // The motion is cleared even when a caller passes null for an axis, so that part is lost to the
  // next call.
  Self(c)->mouse_dx = 0;
  Self(c)->mouse_dy = 0;
}

void VarnelHostFake::MouseSetPosition(void* c, int16_t x, int16_t y) {
  Self(c)->calls[17]++;
  Self(c)->mouse_set_positions.emplace_back(x, y);
}

void VarnelHostFake::MouseShow(void* c, uint8_t show) {
  Self(c)->calls[18]++;
  Self(c)->mouse_shows.push_back(show);
}

int VarnelHostFake::JoystickCount(void* c) {
  Self(c)->calls[19]++;
  return Self(c)->joysticks;
}

void VarnelHostFake::JoystickRead(void* c, int joystick, int16_t* axes, int count, uint16_t* buttons) {
  VarnelHostFake* self = Self(c);
  self->calls[20]++;
  bool known = joystick == 0 || joystick == 1;
  // Checking `known` first keeps other joystick numbers from indexing past the two stored ones.
  // With a count of 4, joystick 0 gives its two axes and then two zeros.
  for (int i = 0; axes && i < count; ++i) axes[i] = known && i < 2 ? self->joystick_axes[joystick][i] : 0;
  if (buttons) *buttons = known ? self->joystick_buttons[joystick] : 0;
}

void* VarnelHostFake::JoystickReadKs(void* c, int32_t* x, int32_t* y, int32_t* z, int16_t) {
  Self(c)->calls[21]++;
  if (x) *x = 1;
  if (y) *y = 2;
  if (z) *z = 3;
  return c;
}

void VarnelHostFake::PaletteSet(void* c, const uint8_t* colours, int first, int count) {
  VarnelHostFake* self = Self(c);
  self->calls[22]++;
  PaletteUpload upload{first, count, {}, self->now_us};
  // Three bytes per colour are copied, so 16 colours take 48 bytes and the caller may reuse its
  // buffer. With null colours the upload is still recorded, with an empty vector.
  if (colours && count > 0) upload.colours.assign(colours, colours + 3 * count);
  self->palette_uploads.push_back(std::move(upload));
}

void VarnelHostFake::AudioPump(void* c) { Self(c)->calls[23]++; }

uint32_t VarnelHostFake::MusicType(void* c) {
  Self(c)->calls[24]++;
  return 0x41444C42u;  // 'ADLB'
}

VarnelSound* VarnelHostFake::MusicLoad(void* c, VarnelResFile*, const char* name) {
  Self(c)->calls[25]++;
  Self(c)->music_loads.push_back(name ? name : "");
  return Self(c)->music_load_result;
}

void VarnelHostFake::MusicRelease(void* c, void* data) {
  Self(c)->calls[26]++;
  Self(c)->music_releases.push_back(data);
}

void VarnelHostFake::VideoSetMode(void* c, uint16_t mode) {
  Self(c)->calls[27]++;
  Self(c)->video_modes.push_back(mode);
}

void VarnelHostFake::VideoLock(void* c) {
  Self(c)->calls[28]++;
  // Runs after the count has risen, so the hook sees the current lock included. It can change
  // state in the middle of a framework call, such as moving now_us or queueing keys.
  if (Self(c)->on_video_lock) Self(c)->on_video_lock();
}
void VarnelHostFake::VideoUnlock(void* c) { Self(c)->calls[29]++; }
void VarnelHostFake::VideoCopy(void* c) { Self(c)->calls[30]++; }
void VarnelHostFake::VideoPresent(void* c) { Self(c)->calls[31]++; }
void VarnelHostFake::VideoLogicalSize(void* c, int width, int height) {
  Self(c)->calls[32]++;
  Self(c)->logical_sizes.emplace_back(width, height);
}

uint64_t VarnelHostFake::NowUs(void* c) {
  Self(c)->calls[33]++;
  // Time stands still between changes to now_us, so a loop that waits on this clock needs
  // something, such as on_video_lock, to move it.
  return Self(c)->now_us;
}

}  // namespace vantis_test
