// The containers that structure a page: a tab bar selecting one of several
// pages, scroll regions (a fixed-height, clipped, scrollable view with a
// draggable scrollbar) and modal windows, which dim everything behind them,
// take the focus and close on the back input.
#pragma once
#include <cstdint>

#include "ostrel/ui/ui_context.h"
#include "ostrel/ui/ui_window.h"

// Lays out the bar and updates *selected; the caller then declares the
// selected page and ends with OstrelUi_EndTabBar.
// Drops this frame's tab switches made with the Q and E keys (the shoulder
// buttons still switch), for a page where letters are the player's input.
void OstrelUi_IgnoreTabKeys(OstrelUiContext* ctx);
int OstrelUi_BeginTabBar(OstrelUiContext* ctx, const char* label, const char* const* tabs, int32_t count,
                         int32_t* selected);
void OstrelUi_EndTabBar(OstrelUiContext* ctx);
// 1: the region is open and OstrelUi_EndScroll must follow.
int OstrelUi_BeginScroll(OstrelUiContext* ctx, const char* label, float height);
void OstrelUi_EndScroll(OstrelUiContext* ctx);
// 1: the modal is open this frame (its content, then OstrelUi_EndModal);
// the back input clears *open.
int OstrelUi_BeginModal(OstrelUiContext* ctx, const char* title, int32_t* open, const OstrelUiWindowDesc* desc);
void OstrelUi_EndModal(OstrelUiContext* ctx);

// The drag of a scrollbar whose track is `track`: starts on a press over the
// track, ends on release, and while it lasts returns 1 with the offset the
// pointer asks for (0..max_offset) in *offset.
int ui_scrollbar_drag(OstrelUiContext* ctx, OstrelUiId drag_id, const OstrelUiRect* track, float thumb_height,
                      float max_offset, const OstrelUiClipRect* clip, float* offset);
