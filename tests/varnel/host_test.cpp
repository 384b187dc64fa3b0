/*
 * Exercises the table of host callbacks that the varnel_host_* forwarders call through. The tests
 * put that table into different states (absent, partly filled, refused, fully filled) and check
 * what the forwarders return in each, using a recording fake as the host. The installed table is
 * shared by the whole program, so tests that install one end with varnel_clear_host; the handle
 * blocks and the effective palette also hang on that call. The last test works on the effective
 * palette directly, without a host.
 */
#include "varnel/host.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/varnel_host_fake.h"
#include "varnel/xmemhdl.h"
#include "varnel/xsurface.h"
#include "varnel_test_fixture.h"

using vantis_test::VarnelHostFake;

// Holds only while no table is installed, so callers run varnel_clear_host first. It is used both
// for a framework that was just cleared and for one cleared after real use, which shows that
// clearing leaves no callback behind.
static void ExpectNeutralResults() {
  EXPECT_EQ(varnel_host_file_open(0, "a", "rb"), nullptr);
  EXPECT_EQ(varnel_host_dir_open(2, ""), nullptr);
  EXPECT_EQ(varnel_host_music_load(nullptr, "x"), nullptr);
  char buffer[4];
  VarnelDirEntry entry{};
  EXPECT_EQ(varnel_host_file_read(buffer, 1, 4, nullptr), 0u);
  EXPECT_EQ(varnel_host_file_write(buffer, 1, 4, nullptr), 0u);
  EXPECT_EQ(varnel_host_dir_next(nullptr, &entry), 0);
  EXPECT_EQ(varnel_host_path_is_dir(0, "x"), 0);
  EXPECT_EQ(varnel_host_key_pending(), 0);
  EXPECT_EQ(varnel_host_modifier_keys(), 0);
  EXPECT_EQ(varnel_host_joystick_count(), 0);
  EXPECT_EQ(varnel_host_now_us(), 0u);
  EXPECT_EQ(varnel_host_file_seek(nullptr, 0, 0), -1);
  EXPECT_EQ(varnel_host_file_tell(nullptr), -1);
  EXPECT_EQ(varnel_host_file_close(nullptr), -1);
  EXPECT_EQ(varnel_host_key_read(), -1);
  // The axes start at 0, so reading 32000 afterwards proves that the forwarder writes them itself
  // even though it returns null.
  int32_t x = 0, y = 0, z = 0;
  EXPECT_EQ(varnel_host_joystick_read_ks(&x, &y, &z, 0), nullptr);
  EXPECT_EQ(x, 32000);
  EXPECT_EQ(y, 32000);
  EXPECT_EQ(z, 32000);
  EXPECT_EQ(varnel_host_music_type(), 0x474D4944u);  // GMID
  // The rest have no effect and must not crash.
  uint16_t buttons = 7;
  int16_t mx = 0, my = 0;
  int16_t axes[2] = {};
  varnel_host_log(3, "nobody hears %d", 1);
  varnel_host_dir_close(nullptr);
  varnel_host_mouse_position(&buttons, &mx, &my);
  varnel_host_mouse_movement(&mx, &my);
  varnel_host_mouse_set_position(1, 2);
  varnel_host_mouse_show(1);
  varnel_host_joystick_read(0, axes, 2, &buttons);
  varnel_host_frontend_audio_pump();
  varnel_host_music_release(nullptr);
  varnel_host_video_set_mode(0x13);
  varnel_host_video_lock();
  varnel_host_video_unlock();
  varnel_host_video_copy_to_present_surface();
  varnel_host_video_present();
  varnel_host_video_logical_size_changed(640, 480);
  EXPECT_EQ(varnel_host_has_platform_video(), 0);
  EXPECT_EQ(varnel_host_has_music_loader(), 0);
}

TEST(HostTable, NoHostGivesNeutralResults) {
  varnel_clear_host();
  ExpectNeutralResults();
}

// The table is still accepted with these slots null, and each forwarder called here falls back to
// the same result as with no host at all.
TEST(HostTable, EmptyOptionalSlotsGiveNeutralResults) {
  VarnelHostFake fake;
  VarnelHost& t = fake.MutableTable();
  t.log = nullptr;
  t.joystick_read_ks = nullptr;
  t.music_type = nullptr;
  t.music_load = nullptr;
  t.music_release = nullptr;
  t.frontend_audio_pump = nullptr;
  // These four slots can share one loop because they have the same function type; the other slots
  // differ and are cleared one by one.
  for (auto** slot : {&t.video_lock, &t.video_unlock, &t.video_copy_to_present_surface, &t.video_present}) *slot = nullptr;
  t.video_set_mode = nullptr;
  t.video_logical_size_changed = nullptr;
  // The edits above have to come before this call, because installation copies the table.
  ASSERT_EQ(varnel_set_host(fake.Table()), 1);
  int32_t x = 0, y = 0, z = 0;
  EXPECT_EQ(varnel_host_joystick_read_ks(&x, &y, &z, 0), nullptr);
  EXPECT_EQ(x, 32000);
  EXPECT_EQ(varnel_host_music_type(), 0x474D4944u);
  EXPECT_EQ(varnel_host_music_load(nullptr, "x"), nullptr);
  varnel_host_log(3, "dropped");
  varnel_host_video_present();
  varnel_host_frontend_audio_pump();
  EXPECT_EQ(varnel_host_has_platform_video(), 0);
  int total = 0;
  // A sum of 0 shows that no callback counted by the fake ran, neither during installation nor in
  // place of an empty slot.
  for (int c : fake.calls) total += c;
  EXPECT_EQ(total, 0);
  varnel_clear_host();
}

TEST(HostTable, RequiredSlotsAreCheckedAtInstallation) {
  VarnelHostFake first, second;
  ASSERT_EQ(varnel_set_host(first.Table()), 1);
  // 111 marks the first table: as long as the forwarder returns it, no refused table has taken
  // over.
  first.now_us = 111;
  EXPECT_EQ(varnel_set_host(nullptr), 0);
  // Every required slot, one at a time: refused, the earlier table stays.
  const int required[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 33};
  for (int slot : required) {
    VarnelHost broken = *second.Table();
    // Treats the struct as an array of pointers, which works only while each member up to slot 33
    // is exactly one pointer wide.
    reinterpret_cast<void**>(&broken)[slot] = nullptr;
    EXPECT_EQ(varnel_set_host(&broken), 0) << slot;
    EXPECT_EQ(varnel_host_now_us(), 111u) << slot;
  }
  // Optional slots may be empty.
  for (int slot : {1, 21, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32}) {
    VarnelHost partial = *second.Table();
    reinterpret_cast<void**>(&partial)[slot] = nullptr;
    EXPECT_EQ(varnel_set_host(&partial), 1) << slot;
  }
  varnel_clear_host();
}

TEST(HostTable, ForwardersPassContextArgumentsAndResults) {
  VarnelHostFake fake;
  {
    // The framework keeps its own copy; the caller's table need not live on.
    VarnelHost copy = *fake.Table();
    ASSERT_EQ(varnel_set_host(&copy), 1);
    // Had the framework kept the caller's pointer, the forwarders below would now find null slots.
    std::memset(&copy, 0, sizeof copy);
  }
  fake.now_us = 123456789;
  fake.keys = {65, 66};
  fake.modifiers = 0x0c;
  EXPECT_EQ(varnel_host_now_us(), 123456789u);
  // Pending only peeks: it reports 65 and leaves it in the queue, so the read on the next line
  // gets 65 again.
  EXPECT_EQ(varnel_host_key_pending(), 65);
  EXPECT_EQ(varnel_host_key_read(), 65);
  EXPECT_EQ(varnel_host_modifier_keys(), 0x0c);
  int32_t x = 0, y = 0, z = 0;
  // The fake returns the context it was called with, so getting its own address back proves that
  // the table's context reaches the callback.
  EXPECT_EQ(varnel_host_joystick_read_ks(&x, &y, &z, 1), &fake);
  EXPECT_EQ(x + y + z, 6);
  EXPECT_EQ(varnel_host_music_type(), 0x41444C42u);
  varnel_host_log(2, "value %d and %s", 42, "text");
  ASSERT_EQ(fake.log_lines.size(), 1u);
  EXPECT_EQ(fake.log_lines[0], "value 42 and text");
  EXPECT_EQ(fake.log_levels[0], 2);
  EXPECT_EQ(varnel_host_has_platform_video(), 1);
  EXPECT_EQ(varnel_host_has_music_loader(), 1);

  // The palette forwarder records the colours in the effective palette first.
  const uint8_t colours[6] = {1, 2, 3, 63, 62, 61};
  varnel_host_palette_set(colours, 10, 2);
  ASSERT_EQ(fake.palette_uploads.size(), 1u);
  EXPECT_EQ(fake.palette_uploads[0].first, 10);
  EXPECT_EQ(fake.palette_uploads[0].count, 2);
  // An entry takes three bytes, so first index 10 starts at byte 30 and two colours fill six
  // bytes.
  EXPECT_EQ(std::memcmp(xsurface_Get_Effective_Palette() + 30, colours, 6), 0);
  varnel_clear_host();
}

TEST(HostTable, OneNoKeyValueForHostAndFake) {
  // The host's "no key" and the forwarder's neutral -1 both read as none;
  // real key codes (a character, the 0 before a scan code, an extended key,
  // the character 0xFF) never do.
  for (int none : {(int)VARNEL_HOST_KEY_NONE, -1}) EXPECT_TRUE(varnel_host_key_is_none(none)) << none;
  for (int key : {0, (int)'a', 0xFF, 0x1E61, 0x4800, 0xFF00}) EXPECT_FALSE(varnel_host_key_is_none(key)) << key;
  // The test host follows the contract once its queue is empty.
  VarnelHostFake fake;
  ASSERT_EQ(varnel_set_host(fake.Table()), 1);
  fake.keys = {'k'};
  EXPECT_EQ(varnel_host_key_read(), 'k');
  // An empty queue reads differently through the two calls: pending gives 0, while read gives
  // VARNEL_HOST_KEY_NONE, since 0 is a real code there.
  EXPECT_EQ(varnel_host_key_pending(), 0);
  EXPECT_EQ(varnel_host_key_read(), VARNEL_HOST_KEY_NONE);
  varnel_clear_host();
}

TEST(HostTable, PlatformVideoNeedsBothLockSlots) {
  VarnelHostFake fake;
  // The lock slot stays filled. The table still installs, but one half of the pair does not count
  // as platform video.
  fake.MutableTable().video_unlock = nullptr;
  ASSERT_EQ(varnel_set_host(fake.Table()), 1);
  EXPECT_EQ(varnel_host_has_platform_video(), 0);
  varnel_clear_host();
}

// Installing over an existing table keeps handle memory and palette; only varnel_clear_host drops
// them.
TEST(HostTable, ReinstallKeepsHandlesClearStartsEmpty) {
  VarnelHostFake fake;
  varnel_clear_host();
  ASSERT_EQ(varnel_set_host(fake.Table()), 1);
  VarnelHandle h = xmemhdl_Alloc_Handle(16, 0);
  ASSERT_GT(h, 0);
  const uint8_t red[3] = {63, 0, 0};
  varnel_host_palette_set(red, 0, 1);
  ASSERT_EQ(varnel_set_host(fake.Table()), 1);
  EXPECT_NE(xmemhdl_Lock_Handle(h), nullptr);
  EXPECT_EQ(xsurface_Get_Effective_Palette()[0], 63);

  varnel_clear_host();
  EXPECT_EQ(xmemhdl_Lock_Handle(h), nullptr);
  EXPECT_EQ(xsurface_Get_Effective_Palette()[0], 0);
  ExpectNeutralResults();
  ASSERT_EQ(varnel_set_host(fake.Table()), 1);
  EXPECT_EQ(xmemhdl_Count_Handles(), 0);
  // Numbering starts again at 1 after a clear, so a handle kept across it could later name someone
  // else's block.
  EXPECT_EQ(xmemhdl_Alloc_Handle(4, 0), 1);
  varnel_clear_host();
}

TEST(EffectivePalette, RecordsTheColoursSentToTheHost) {
  xsurface_Reset_Effective_Palette();
  const uint8_t colours[15] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5};
  // A negative first index skips that many source colours.
  xsurface_Set_Effective_Palette(colours, -2, 5);
  const uint8_t* shown = xsurface_Get_Effective_Palette();
  // Colours 1 and 2 fall on entries -2 and -1 and are skipped; colours 3, 4 and 5 land in entries
  // 0 to 2, so byte 6 is 5 and entry 3 stays 0.
  EXPECT_EQ(shown[0], 3);
  EXPECT_EQ(shown[6], 5);
  EXPECT_EQ(shown[9], 0);
  // Past entry 255 nothing is written; counts below 1 and null colours do nothing.
  xsurface_Set_Effective_Palette(colours, 254, 5);
  // Entry 254 takes colour 1 and entry 255 colour 2; the other three are dropped. The pointer
  // fetched earlier still shows the new values, as the palette stays in place.
  EXPECT_EQ(shown[3 * 255], 2);
  xsurface_Set_Effective_Palette(colours, -5, 5);
  xsurface_Set_Effective_Palette(nullptr, 0, 5);
  xsurface_Set_Effective_Palette(colours, 256, 1);
  EXPECT_EQ(shown[0], 3);
  // With a presented frame ready, a change raises the generation once; the same colours again do not.
  xsurface_Set_Presented_Frame_Ready(1);
  uint64_t before = xsurface_Presented_Generation();
  xsurface_Set_Effective_Palette(colours, 10, 5);
  xsurface_Set_Effective_Palette(colours, 10, 5);
  EXPECT_EQ(xsurface_Presented_Generation(), before + 1);
  xsurface_Reset_Effective_Palette();
}
