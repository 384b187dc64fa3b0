#include "varnel/xpal.h"

#include "varnel/host.h"

enum : uint64_t { RETRACE_PERIOD_US = 14286 };

static uint64_t s_vga_next_retrace_us;
static uint64_t s_vga_wait_until_us;

int64_t xpal_Next_VGA_Delay_Us(void) {
  uint64_t now = varnel_host_now_us();
  if (s_vga_wait_until_us > now) return (int64_t)(s_vga_wait_until_us - now);
  return -1;
}

void xpal_Advance_Retrace(void) {
  uint64_t now = varnel_host_now_us();
  uint64_t r = s_vga_next_retrace_us;
  uint64_t wait = now < r ? r : r + ((now - r) / RETRACE_PERIOD_US + 1) * RETRACE_PERIOD_US;
  s_vga_wait_until_us = wait;
  s_vga_next_retrace_us = wait + RETRACE_PERIOD_US;
}

void xpal_Reset_Retrace(void) {
  s_vga_next_retrace_us = 0;
  s_vga_wait_until_us = 0;
}
