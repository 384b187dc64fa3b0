/*
 * Checks handle blocks, which are reached by number, and plain pointers. Handle numbers are given
 * out in turn and can go stale, so the tests follow a number through allocation, free, resize and
 * a full table, and check that fills and copies keep to the block sizes. The exact numbers
 * expected rely on SetUp emptying the memory first.
 */
#include "varnel/xmemhdl.h"

#include <gtest/gtest.h>

#include <cstring>

#include "varnel/xmemptr.h"
#include "varnel_test_fixture.h"

// Handle numbering from 1, with no module holding blocks.
class HandleMemory : public VarnelHosted {
 protected:
  void SetUp() override {
    VarnelHosted::SetUp();
    // The palettes live in handle blocks, so their module goes before the memory under it is
    // closed.
    xpal_Destroy_Palette_Module();
    xmem_Close_Memory();
  }
};

TEST_F(HandleMemory, NumbersRunRoundRobinAndStaleNumbersLockToNull) {
  VarnelHandle a = xmemhdl_Alloc_Handle(10, 0), b = xmemhdl_Create_Handle(20);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(xmemhdl_Get_Handle_Size(b), 20u);
  xmemhdl_Free_Handle(a);
  xmemhdl_Free_Handle(a);  // freeing a free number is harmless
  // A use after free is caught: the number locks to null and has no size.
  EXPECT_EQ(xmemhdl_Lock_Handle(a), nullptr);
  EXPECT_EQ(xmemhdl_Get_Handle_Size(a), 0u);
  // The freed number is not reused at once.
  EXPECT_EQ(xmemhdl_Alloc_Handle(1, 0), 3);
  EXPECT_EQ(xmemhdl_Lock_Handle(0), nullptr);
  EXPECT_EQ(xmemhdl_Lock_Handle(-1), nullptr);
  xmemhdl_Free_Handle(0);
  xmemhdl_Free_Handle(-5);
  // b was never locked; an unlock without a lock has to be harmless.
  xmemhdl_Unlock_Handle(b);
}

TEST_F(HandleMemory, ExhaustionAndReuseOfAFreedNumber) {
  for (int i = 1; i <= VARNEL_HANDLE_COUNT; ++i) ASSERT_EQ(xmemhdl_Alloc_Handle(1, 0), i);
  EXPECT_EQ(xmemhdl_Alloc_Handle(1, 0), 0);
  EXPECT_EQ(xmemhdl_Alloc_Clear_Handle(1, 0), 0);
  xmemhdl_Free_Handle(5);
  // Only 5 is free, so the search has to come round to it, and the next request finds the table
  // full again.
  EXPECT_EQ(xmemhdl_Alloc_Handle(8, 0), 5);
  EXPECT_EQ(xmemhdl_Alloc_Handle(8, 0), 0);
  xmem_Close_Memory();
  EXPECT_EQ(xmemhdl_Count_Handles(), 0);
  EXPECT_EQ(xmemhdl_Alloc_Handle(1, 0), 1);
}

TEST_F(HandleMemory, FillsAndCopiesStayInsideTheBlocks) {
  VarnelHandle h = xmemhdl_Alloc_Clear_Handle(8, 0);
  const uint8_t* p = static_cast<const uint8_t*>(xmemhdl_Lock_Handle(h));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], 0);
  xmemhdl_Handle_Set(h, 7);
  // A count over the block size refuses the whole call instead of being cut to 8, so byte 7 keeps
  // its 7.
  xmemhdl_Handle_nSet(h, 9, 9);  // larger than the block: nothing
  EXPECT_EQ(p[7], 7);
  xmemhdl_Handle_nSet(h, 9, 3);
  EXPECT_EQ(p[2], 9);
  EXPECT_EQ(p[3], 7);

  const char text[] = "0123456789";
  VarnelHandle big = xmemhdl_Data_To_Handle(text, 10);
  EXPECT_EQ(xmemhdl_Data_To_Handle(nullptr, 10), 0);
  xmemhdl_Handle_Copy_Portion(h, big, 9);  // the destination holds only 8: nothing
  EXPECT_EQ(p[0], 9);
  xmemhdl_Handle_Copy_Portion(h, big, 4);
  EXPECT_EQ(std::memcmp(p, "0123", 4), 0);
  xmemhdl_Handle_Copy(h, big);  // the smaller size: 8 bytes
  EXPECT_EQ(std::memcmp(p, "01234567", 8), 0);
  xmemhdl_Handle_Copy_Portion(big, big, 10);  // overlapping copy is safe
}

TEST_F(HandleMemory, ResizeGivesANewNumber) {
  VarnelHandle h = xmemhdl_Alloc_Handle(100, 0);
  std::memset(xmemhdl_Lock_Handle(h), 'k', 100);
  VarnelHandle old = h;
  // An unchanged size keeps the number. Any other size here replaces it through the pointer, so
  // copies of the old number go stale.
  EXPECT_EQ(xmemhdl_Resize_Handle(&h, 100), 1);
  EXPECT_EQ(h, old);
  EXPECT_EQ(xmemhdl_Resize_Handle(&h, 40), 1);
  EXPECT_NE(h, old);
  EXPECT_EQ(xmemhdl_Lock_Handle(old), nullptr);
  EXPECT_EQ(xmemhdl_Get_Handle_Size(h), 40u);
  EXPECT_EQ(static_cast<uint8_t*>(xmemhdl_Lock_Handle(h))[39], 'k');
  // Size 0 frees the block and sets the caller's number to 0; resizing from 0, as below,
  // allocates.
  EXPECT_EQ(xmemhdl_Resize_Handle(&h, 0), 1);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(xmemhdl_Resize_Handle(nullptr, 4), 0);
  VarnelHandle fresh = 0;
  EXPECT_EQ(xmemhdl_Resize_Handle(&fresh, 4), 1);
  EXPECT_GT(fresh, 0);
}

TEST_F(HandleMemory, PlainPointersKeepTheirFullSize) {
  // Sizes above 65,535 bytes are allocated whole, never cut to 16 bits.
  uint8_t* p = static_cast<uint8_t*>(xmemptr_Alloc_System_Pointer(70000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0xA3);
  EXPECT_EQ(p[69999], 0xA3);  // ASan catches any short block here
  xmemptr_Free_System_Pointer(p);
  uint8_t* z = static_cast<uint8_t*>(xmemptr_Alloc_Clear_System_Pointer(70000));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z[69999], 0);
  xmemptr_Free_System_Pointer(z);
  // Cut to 16 bits, 65536 would become 0 and 70000 would become 4464. Writing the last byte shows
  // that the block is whole.
  void* raw = xmemptr_Create_System_Pointer(65536);
  ASSERT_NE(raw, nullptr);
  static_cast<uint8_t*>(raw)[65535] = 1;
  xmemptr_Free_System_Pointer(raw);
  char* copy = xmemptr_Duplicate_String("pilot");
  EXPECT_STREQ(copy, "pilot");
  xmemptr_Free_System_Pointer(copy);
  EXPECT_EQ(xmemptr_Duplicate_String(nullptr), nullptr);
}
