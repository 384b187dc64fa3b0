/*
 * Draws the video settings as widgets over the settings menu's draft and, separately, pushes the
 * display part of a settings block to the platform. Drawing changes nothing but the draft:
 * selectors turn a stored value into a list index and write back only when the player picks, so a
 * value the lists cannot name survives being shown. The form for DOS or 1998 flight is chosen once
 * per frame, and the defaults button resets that same form. Applying is all or nothing from the
 * caller's view, with a second settings block to fall back on.
 */
#include "app/settings/video_page.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/settings/settings_menu.h"
#include "ostrel/gpu/gpu.h"
#include "ostrel/platform/pacing.h"
#include "ostrel/platform/window.h"
#include "ostrel/ui/ui_containers.h"
#include "ostrel/ui/ui_form.h"
#include "ostrel/ui/ui_window.h"
#include "port/config/config.h"
#include "port/config/preferences.h"
#include "port/config/profile.h"
#include "port/config/settings.h"
#include "remaster/assets/cockpit_images.h"

namespace {

const char* const gamma_names[] = {"Auto", "sRGB", "2.2", "2.4"};
// Parallel to gamma_names: a negative value means Auto and 0 means sRGB, so neither is a real
// exponent.
const float gamma_values[] = {-1.0f, 0.0f, 2.2f, 2.4f};
const char* const kMsaaLabels[] = {"Off", "2x", "4x", "8x"};
const int32_t kMsaaValues[] = {1, 2, 4, 8};
const char* const quality[] = {"Off", "Low", "High"};
const int32_t sizes[] = {4096, 8192};
const char* const kFsrLabels[] = {"Off", "Performance", "Balanced", "Quality", "Native AA"};
// Parallel to kFsrLabels, which is why the numbers are out of order: Performance is mode 4 and
// Native AA is mode 1.
const int32_t modes[] = {0, 4, 3, 2, 1};
const char* const blur[] = {"Off", "Low Quality", "High Quality"};
const char* const renderers[] = {"640x480 software", "640x480 hardware"};

// The values kept in resolution_index; the selector's own indices 0 and 1 are converted to and
// from them.
enum : uint8_t { kSoftwareRenderer = 2, kHardwareRenderer = 3 };

int32_t GammaIndex(float gamma) {
  if (gamma < 0.0f) return 0;
  if (gamma == 0.0f) return 1;
  // Any other positive value, such as 1.8, shows as 2.2 but stays in the draft until the player
  // picks.
  return gamma == 2.4f ? 3 : 2;
}

int32_t MsaaIndex(int32_t samples) {
  switch (samples) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    // Counts outside the table, such as 0 or 16, show as 8x.
    default: return 3;
  }
}

int32_t FsrIndex(int32_t mode) {
  // The last entry is left out of the search because it is also the fallback: mode 1 and any
  // unknown mode both give index 4.
  for (int32_t i = 0; i < 4; ++i)
    if (modes[i] == mode) return i;
  return 4;
}

// A selector over a quality level 0..count-1; a value outside shows as the
// nearest end and is kept until the user picks another.
void LevelSelector(OstrelUiContext* ui, const char* label, const char* const* names, int32_t count, int32_t* field) {
  // With three names, a stored 5 selects index 2 while the field itself stays 5.
  int32_t selected = *field < 0 ? 0 : (*field >= count ? count - 1 : *field);
  if (OstrelUi_Selector(ui, label, &selected, names, count)) *field = selected;
}

// The DOS form shows during a DOS flight, or with no flight when the draft
// would fly a DOS edition.
int DosForm(const KsSettings* draft) {
  if (KsProfile_HasActiveFlight()) return KsProfile_DosFlight();
  return std::strcmp(draft->flight_version, "ks98") != 0;
}

void DisplaySection(OstrelUiContext* ui, KsSettings* draft) {
  OstrelUi_Header(ui, "Display");
  OstrelUi_Toggle(ui, "Fullscreen", &draft->window_mode);
  OstrelUi_Toggle(ui, "HDR output", &draft->hdr_output);
  // Compares the draft with the live output, so the status also shows after the toggle is turned
  // on and before the draft is applied.
  if (draft->hdr_output && !Ostrel_OutputHdrEnabled())
    OstrelUi_Help(ui, Ostrel_OutputHdrStatusName(Ostrel_OutputHdrStatus()));
  int32_t gamma = GammaIndex(draft->sdr_gamma);
  if (OstrelUi_Selector(ui, "SDR content gamma", &gamma, gamma_names, 4) && gamma >= 0 && gamma < 4)
    draft->sdr_gamma = gamma_values[gamma];
  // Zero nits is the marker for automatic. Turning automatic off starts the slider at 200, and
  // turning it on stores 0, which hides the slider.
  int32_t automatic = draft->paper_white_nits == 0.0f;
  if (OstrelUi_Toggle(ui, "Automatic paper white", &automatic)) draft->paper_white_nits = automatic ? 0.0f : 200.0f;
  if (draft->paper_white_nits != 0.0f)
    OstrelUi_SliderFloat(ui, "Paper white", &draft->paper_white_nits, 80.0f, 1000.0f, 10.0f, "%.0f nits");
}

void ShadowSelector(OstrelUiContext* ui, KsRenderSettings* render) {
  const char* names[3] = {"Standard", "High", nullptr};
  // Declared at function scope because names may point into it until the selector has been drawn.
  char configured[32];
  int32_t count = 2;
  // Decides only between 4096 and 8192; shadows that are off or another size replace this index
  // below.
  int32_t selected = render->shadows.atlas_size > 8191 ? 1 : 0;
  if (render->shadows.mode == 0) {
    names[count] = "Off (configured)";
    selected = count++;
  } else if (render->shadows.atlas_size != 4096 && render->shadows.atlas_size != 8192) {
    // A size of 2048, for example, appears as a third entry, "2048 (configured)", and is selected.
    std::snprintf(configured, sizeof configured, "%u (configured)", (unsigned)render->shadows.atlas_size);
    names[count] = configured;
    selected = count++;
  }
  // Picking the third entry writes nothing, so the configured state stays. Picking either of the
  // first two also turns shadows on.
  if (OstrelUi_Selector(ui, "Shadow Quality", &selected, names, count) && selected >= 0 && selected < 2) {
    render->shadows.mode = 1;
    render->shadows.atlas_size = sizes[selected];
  }
}

void Flight98Form(OstrelUiContext* ui, KsRenderSettings* render) {
  OstrelUi_Toggle(ui, "Undither Cockpit Artwork", &render->cockpit_undither);
  // Resident cockpit images keep the setting they were prepared with.
  if (KsCockpitImages_UnditherPending(render->cockpit_undither))
    OstrelUi_Help(ui, "This change will take effect on the next cockpit load.");
  LevelSelector(ui, "SSAO Quality", quality, 3, &render->ssao.quality);
  ShadowSelector(ui, render);
  // FSR upscaling and MSAA exclude each other.
  int32_t fsr = FsrIndex(render->temporal_upscaling_mode);
  if (OstrelUi_Selector(ui, "FSR Upscaling", &fsr, kFsrLabels, 5) && fsr >= 0 && fsr < 5) {
    render->temporal_upscaling_mode = modes[fsr];
    if (modes[fsr] != 0) render->msaa_samples = 1;
  }
  // Worked out after the FSR selector, so a mode picked in this frame already shows MSAA as Off,
  // whatever sample count is stored.
  int32_t msaa = render->temporal_upscaling_mode != 0 ? 0 : MsaaIndex(render->msaa_samples);
  if (OstrelUi_Selector(ui, "MSAA", &msaa, kMsaaLabels, 4) && msaa >= 0 && msaa < 4) {
    render->msaa_samples = kMsaaValues[msaa];
    // Only a real sample count turns upscaling off; choosing Off here leaves the FSR mode alone.
    if (render->msaa_samples > 1) render->temporal_upscaling_mode = 0;
  }
  LevelSelector(ui, "Motion Blur", blur, 3, &render->motion_blur_quality);
  if (render->motion_blur_quality > 0) {
    // Rounds to the nearest percent, so 0.286 shows as 29. The fraction is written back only on a
    // change, so drawing alone does not round it.
    int32_t amount = (int32_t)std::floor(render->motion_blur_shutter * 100.0f + 0.5f);
    if (OstrelUi_SliderInt(ui, "Motion Blur Amount", &amount, 0, 100, 10, "%d%%"))
      render->motion_blur_shutter = (float)amount / 100.0f;
  }
}

// Resets only what the page shows: the other form's fields and the vsync divisor keep their draft
// values.
void RestoreDefaults(KsSettings* draft, int dos_form) {
  const KsSettings* defaults = KsConfig_DefaultSettings();
  if (!defaults) return;
  draft->window_mode = defaults->window_mode;
  draft->hdr_output = defaults->hdr_output;
  draft->sdr_gamma = defaults->sdr_gamma;
  draft->paper_white_nits = defaults->paper_white_nits;
  KsRenderSettings* render = &draft->render;
  const KsRenderSettings* shipped = &defaults->render;
  if (dos_form) {
    render->dos_msaa_samples = shipped->dos_msaa_samples;
  } else {
    render->cockpit_undither = shipped->cockpit_undither;
    render->ssao.quality = shipped->ssao.quality;
    render->shadows.mode = shipped->shadows.mode;
    render->shadows.atlas_size = shipped->shadows.atlas_size;
    render->temporal_upscaling_mode = shipped->temporal_upscaling_mode;
    // Keeps MSAA and upscaling exclusive even if the defaults set both.
    render->msaa_samples = shipped->temporal_upscaling_mode != 0 ? 1 : shipped->msaa_samples;
    render->motion_blur_quality = shipped->motion_blur_quality;
    render->motion_blur_shutter = shipped->motion_blur_shutter;
  }
  // Any default other than the hardware renderer becomes software, so the draft always ends up
  // with one of the two listed values.
  if (std::strcmp(draft->flight_version, "ks98") == 0)
    draft->preferences.resolution_index =
        defaults->preferences.resolution_index == kHardwareRenderer ? kHardwareRenderer : kSoftwareRenderer;
}

// The window mode, vsync divisor and HDR output of `s`, stopping at the
// first the platform refuses; then its gamma and paper white.
int ApplyDisplay(const KsSettings* s) {
  // The calls short-circuit, so a refusal leaves the earlier settings in force; the caller must
  // apply a complete set again to undo them.
  if (!Ostrel_SetFullscreen(s->window_mode ? 1 : 0) || !Ostrel_SetPresentationVsyncDivisor(s->vsync_divisor) ||
      !Ostrel_SetOutputHdr(s->hdr_output))
    return 0;
  // Auto (-1) is sent as 2.2, while 0 passes through as sRGB.
  Ostrel_SetOutputSdrContentGamma(s->sdr_gamma < 0.0f ? 2.2f : s->sdr_gamma);
  Ostrel_SetOutputPaperWhiteNits(s->paper_white_nits);
  return 1;
}

void WriteError(char* error, size_t size, const char* text) {
  if (error && size) std::snprintf(error, size, "%s", text);
}

}  // namespace

void KsVideoPage_Draw(OstrelUiContext* ui) {
  KsSettings* draft = KsSettingsMenu_Draft();
  // EndScroll is reached only after a BeginScroll that succeeded; keep any new early return ahead
  // of it.
  if (!ui || !draft || !OstrelUi_BeginScroll(ui, "Video settings", KsSettingsMenu_ScrollHeight())) return;
  DisplaySection(ui, draft);

  OstrelUi_Header(ui, "Flight Rendering");
  // An active flight outranks the draft, so picking another edition during a flight does not swap
  // this form.
  int dos_form = DosForm(draft);
  if (dos_form) {
    int32_t msaa = MsaaIndex(draft->render.dos_msaa_samples);
    if (OstrelUi_Selector(ui, "MSAA", &msaa, kMsaaLabels, 4) && msaa >= 0 && msaa < 4)
      draft->render.dos_msaa_samples = kMsaaValues[msaa];
  } else {
    Flight98Form(ui, &draft->render);
  }

  // The edition's own renderer follows the draft's flight engine, whatever
  // flight is active.
  if (std::strcmp(draft->flight_version, "ks98") == 0) {
    // Can appear together with the DOS form, when a DOS flight is active and the draft selects
    // ks98.
    OstrelUi_Header(ui, "Original flight graphics");
    int32_t renderer = draft->preferences.resolution_index == kHardwareRenderer ? 1 : 0;
    if (OstrelUi_Selector(ui, "Renderer", &renderer, renderers, 2))
      draft->preferences.resolution_index = renderer == 1 ? kHardwareRenderer : kSoftwareRenderer;
    // Tested after the selector, so the note follows a choice made in the same frame.
    if (KsPreferences_RendererPending(draft->preferences.resolution_index))
      OstrelUi_Help(ui, "Renderer changes apply next mission.");
  }

  if (OstrelUi_Button(ui, "Restore video defaults")) RestoreDefaults(draft, dos_form);
  OstrelUi_EndScroll(ui);
}

int KsVideoOptions_Apply(const KsSettings* fallback, const KsSettings* target, char* error, size_t error_size) {
  // A null target counts as refused and goes straight to the fallback.
  if (target && ApplyDisplay(target)) return 1;
  // Success here still returns 0, because the caller's target was not applied. A null fallback
  // ends in the fatal error below.
  if (fallback && ApplyDisplay(fallback)) {
    WriteError(error, error_size, "Cannot apply host display settings; previous settings restored.");
    return 0;
  }
  WriteError(error, error_size, "Cannot restore host display settings.");
  Ostrel_RequestFatalRendererError("Cannot restore host display settings.");
  return 0;
}
