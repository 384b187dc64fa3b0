// The settings overlay's Mouse page: mouse flight control, its mode,
// sensitivity and vertical direction, edited straight in the overlay's
// draft, and the fixed mouse buttons of flight explained.
//
// Seam to the overlay: the page takes the overlay's draft record
// (KsSettingsMenu_Draft) and the scroll height it hands its pages
// (KsSettingsMenu_ScrollHeight) as parameters, so the overlay passes them
// in its page table and the page needs nothing else of it.
#pragma once

#include "ostrel/ui/ui_context.h"
#include "port/config/settings.h"

// Draws the page; "Restore mouse defaults" copies the four mouse settings
// from the shipped defaults (`defaults`; null: the button does nothing).
void KsMousePage_Draw(OstrelUiContext* ui, KsSettings* draft, const KsSettings* defaults, float scroll_height);
