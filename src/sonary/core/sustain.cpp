/*
 * Keeps notes sounding across a jump inside a track and ends each one when its ticks run out.
 * SnSustain_Jump reads ahead from the old position to learn how long the held notes last, then
 * from the new position to shorten those that are struck again. The lengths live in a fixed pool
 * of entries that move between a free and a used list; SnSustain_Update counts the used ones down
 * and sends the note-offs. SnSustain_Init has to run first, because it fills the free list.
 */
#include "sonary/core/sustain.h"

#include "sonary/core/debug.h"
#include "sonary/core/instance.h"
#include "sonary/core/parts.h"
#include "sonary/core/players.h"
#include "sonary/core/seq.h"
#include "sonary/core/track.h"
#include "sonary/core/slots.h"

namespace {

// Below the 32-bit maximum, so the cast of the distance passed to `visit` keeps its value.
constexpr int64_t kLongestDistance = 0x3FFFFFFF;

// The cast relies on `link` being the first member of SnSustainEntry.
SnSustainEntry* Entry(SnListItem* link) { return reinterpret_cast<SnSustainEntry*>(link); }

// Zeroes each entry before linking it, because SnUtils_ListAddItem refuses an item that still has
// links. Held notes are dropped without a note-off.
void Reset(SonaryInstance* instance) {
  SnSustainState* state = &instance->sustain;
  state->free_list = nullptr;
  state->used = nullptr;
  for (SnSustainEntry& entry : state->entries) {
    entry = SnSustainEntry{};
    SnUtils_ListAddItem(instance, &state->free_list, &entry.link);
  }
}

// The entry must be on the used list. Unlinking clears its links, so a caller walking that list
// saves the next one beforehand.
void Release(SonaryInstance* instance, SnSustainEntry* entry) {
  SnUtils_ListRemoveItem(instance, &instance->sustain.used, &entry->link);
  entry->player = nullptr;
  SnUtils_ListAddItem(instance, &instance->sustain.free_list, &entry->link);
}

// Returns null when every entry is in use. The caller must set the fields, which still hold values
// from the last use.
SnSustainEntry* Allocate(SonaryInstance* instance) {
  SnListItem* link = instance->sustain.free_list;
  if (!link) return nullptr;
  SnUtils_ListRemoveItem(instance, &instance->sustain.free_list, link);
  SnUtils_ListAddItem(instance, &instance->sustain.used, link);
  return Entry(link);
}

// Walks the track of a work copy from its next event, calling `visit` with
// each event and the distance in ticks from the copy's position; stops when
// `visit` returns false, at an end-of-track event, the end of the data or
// malformed data.
template <typename Visit>
void WalkTrack(const uint8_t* data, const SnSequencer* copy, Visit visit) {
  int32_t offset = copy->track_start + copy->next_event_offset;
  // Kept in a local, so the walk leaves the work copy unchanged.
  int32_t running = copy->running_status;
  int64_t distance = SnTrack_TickDelta(copy, copy->next_event_position, copy->position);
  for (;;) {
    SnMidiEventView event;
    if (SnTrack_ReadEvent(data, offset, copy->track_end, &running, &event) != 0) return;
    if (event.status == 0xFF && event.meta_type == 0x2F) return;
    // Deltas of data can add up past 32 bits; no note is held that long.
    if (distance > kLongestDistance) return;
    if (!visit(event, (int32_t)distance)) return;
    uint32_t delta = 0;
    if (SnTrack_ReadDelta(data, event.next_offset, copy->track_end, &delta, &offset) != 0) return;
    distance += delta;
  }
}

// A note-on with velocity 0 also ends a note in MIDI.
bool IsNoteOff(const SnMidiEventView& event) {
  int32_t kind = event.status & 0xF0;
  return kind == 0x80 || (kind == 0x90 && event.data2 == 0);
}

}  // namespace

int32_t SnSustain_Init(SonaryInstance* instance) {
  SnDebug_LogMsg(instance, "SUSTAIN module...");
  Reset(instance);
  return 0;
}

int32_t SnSustain_Deinit(SonaryInstance* instance) {
  Reset(instance);
  return 0;
}

void SnSustain_Update(SonaryInstance* instance) {
  SnListItem* link = instance->sustain.used;
  while (link) {
    SnListItem* next = link->next;
    SnSustainEntry* entry = Entry(link);
    // The increment is ticks per update in 16.16 fixed point, and the part below one tick is
    // carried over. With 0x18000 (1.5 ticks) the first update takes 1 and keeps 0x8000, the second
    // takes 2 and keeps 0.
    uint32_t fraction = entry->fraction + (uint32_t)entry->player->seq->effective_increment;
    entry->remaining -= (int32_t)(fraction >> 16);
    entry->fraction = (uint16_t)(fraction & 0xFFFF);
    if (entry->remaining < 0) {
      // Saved first, because Release clears the entry's player.
      SnPlayer* player = entry->player;
      Release(instance, entry);
      SnParts_NoteOff(instance, player, entry->part, entry->note, 0);
    }
    link = next;
  }
}

// Forgets the player's entries without sending note-offs.
void SnSustain_ClearForPlayer(SonaryInstance* instance, SnPlayer* player) {
  SnListItem* link = instance->sustain.used;
  while (link) {
    SnListItem* next = link->next;
    if (Entry(link)->player == player) Release(instance, Entry(link));
    link = next;
  }
}

void SnSustain_Jump(SonaryInstance* instance, SnPlayer* player, const uint8_t* data, const SnSequencer* old_copy,
                    const SnSequencer* new_copy) {
  // A part is represented by the bit of its slot's channel, the form used in `notes`. A part
  // without a slot gets 0 and is passed over below.
  uint32_t masks[SN_PART_COUNT];
  for (int32_t i = 0; i < SN_PART_COUNT; ++i)
    masks[i] = player->parts[i].slot ? 1u << (player->parts[i].slot->channel & 31) : 0;
  uint32_t notes[128];
  int32_t pending = 0;
  SnSlots_GetPlayerNotes(instance, player, notes, &pending);

  // Notes still held from an earlier jump keep their entries; taking their bits out here prevents
  // a second entry for the same note.
  for (SnListItem* link = instance->sustain.used; link; link = link->next) {
    SnSustainEntry* entry = Entry(link);
    if (entry->player != player) continue;
    uint32_t m = masks[entry->part & 15];
    if (notes[entry->note & 127] & m) {
      notes[entry->note & 127] &= ~m;
      --pending;
    }
  }

  if (pending > 0) {
    WalkTrack(data, old_copy, [&](const SnMidiEventView& event, int32_t distance) {
      if (event.status >= 0xF0 || !IsNoteOff(event)) return true;
      int32_t part = event.status & 0x0F;
      uint32_t m = masks[part];
      if (!m || !(notes[event.data1] & m)) return true;
      // Clearing the bit makes the first note-off count; later ones for the same note and part are
      // ignored.
      notes[event.data1] &= ~m;
      --pending;
      SnSustainEntry* entry = Allocate(instance);
      if (entry) {
        entry->player = player;
        entry->note = event.data1;
        entry->part = part;
        entry->remaining = distance;
        entry->fraction = 0;
      } else {
        SnDebug_LogMsg(instance, "ERROR:su unable to alloc Sustain...");
      }
      return pending > 0;
    });
  }

  if (pending > 0) {
    // With no note-off ahead in the track, nothing would end these notes later, so they are ended
    // at once.
    SnDebug_LogMsg(instance, "ERR: su couldn't find all note-offs...");
    for (int32_t note = 0; note < 128; ++note) {
      for (int32_t part = 0; part < SN_PART_COUNT; ++part) {
        if (!masks[part] || !(notes[note] & masks[part])) continue;
        notes[note] &= ~masks[part];
        SnDebug_LogMsg(instance, "missing note %d on chan %d...", note, part + 1);
        SnParts_NoteOff(instance, player, part, note, 0);
      }
    }
  }

  // Events beyond the longest remaining time cannot shorten an entry, so this bounds the second
  // walk.
  int32_t longest = 0;
  for (SnListItem* link = instance->sustain.used; link; link = link->next)
    if (Entry(link)->remaining > longest) longest = Entry(link)->remaining;

  // The search above used up the bits, so the sounding notes are fetched again.
  SnSlots_GetPlayerNotes(instance, player, notes, nullptr);
  WalkTrack(data, new_copy, [&](const SnMidiEventView& event, int32_t distance) {
    if (distance > longest) return false;
    if ((event.status & 0xF0) != 0x90 || event.data2 == 0) return true;
    int32_t part = event.status & 0x0F;
    uint32_t m = masks[part];
    if (!m || !(notes[event.data1] & m)) return true;
    notes[event.data1] &= ~m;
    // The held note stops ten ticks before the new position strikes it again.
    for (SnListItem* link = instance->sustain.used; link; link = link->next) {
      SnSustainEntry* entry = Entry(link);
      if (entry->player == player && entry->note == event.data1 && entry->part == part &&
          entry->remaining >= distance - 10) {
        // With the new strike 100 ticks away, an entry with 150 left is cut to 90 and one with 80
        // left is kept. A strike nearer than 10 ticks gives a negative count, which the next
        // update ends.
        entry->remaining = distance - 10;
        break;
      }
    }
    return true;
  });
}
