// The settings overlay's Audio page: the soundtrack (the 1998 edition's CD
// audio or an arrangement of the 1994 edition played by the music system),
// the synthesizer for General MIDI with its ROMs and SoundFont, and the
// game's music, effects, speech and engine sound preferences. Soundtrack
// changes take effect after a restart; the preferences when the overlay
// commits.
#pragma once

struct OstrelUiContext;

void KsAudioPage_Draw(OstrelUiContext* ui);
