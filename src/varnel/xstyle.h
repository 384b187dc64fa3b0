// The interface style: the painting and text routines that give every
// framework-drawn widget (buttons, dialog bases, borders, text fields) one
// look, in fixed palette indices of the interface palette.
#pragma once
#include <cstdint>

#include "varnel/xrect.h"

enum : uint8_t { VARNEL_STYLE_DOWN_COLOUR = 38 };

void xstyle_Style_Paint_Base(const VarnelRect* rect, int16_t pressed);
void xstyle_Style_Paint_Alert_Base(const VarnelRect* rect, int16_t pressed);
void xstyle_Style_Paint_Button(const VarnelRect* rect, int16_t pressed);
void xstyle_Style_Paint_Border(const VarnelRect* rect, int16_t pressed);
void xstyle_Style_Paint_TextField(const VarnelRect* rect);
void xstyle_Style_Paint_Lit_Button(const VarnelRect* rect, int16_t pressed);
void xstyle_Style_Button_Text(const char* text, const VarnelRect* rect, int16_t pressed);
void xstyle_Style_Small_Button_Text(const char* text, const VarnelRect* rect, int16_t pressed);
void xstyle_Style_Trim_Base(VarnelRect* rect);
void xstyle_Style_Trim_Button(VarnelRect* rect);
void xstyle_Style_Trim_Border(VarnelRect* rect);
void xstyle_Style_Trim_TextField(VarnelRect* rect);
uint8_t xstyle_Get_Style_Base_Color(void);
uint8_t xstyle_Get_Style_Up_Color(void);
uint8_t xstyle_Get_Style_Down_Color(void);

struct VarnelActor;
// The icon actor: an ANIM actor whose frames come in pairs, or a DELT actor.
void xstyle_Style_Set_Icon_Actor(VarnelActor* actor);
void xstyle_Style_Clear_Icon_Actor(void);
// Frame base + 2 x icon of the icon actor, its image centred in the rect.
void xstyle_Style_Draw_Centered_Icon(int16_t icon, const VarnelRect* rect, const VarnelRect* clip, int16_t base);
void xstyle_Style_Draw_Centered_Actor(VarnelActor* actor, const VarnelRect* rect, const VarnelRect* clip,
                                      int16_t state);
// Frame base + 2 x icon of the icon actor at (x, y), not centred; the state stays set.
void xstyle_Style_Draw_Icon(int16_t icon, const VarnelRect* rect, const VarnelRect* clip, int16_t x, int16_t y,
                            int16_t base);
