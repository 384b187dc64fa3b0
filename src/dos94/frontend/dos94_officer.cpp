/*
 * Animates the officer of the DOS briefing room from one shared record, s_officer, which
 * Dos94Officer_Create fills and Dos94Officer_Destroy clears. The body actor's user function,
 * Update, runs the whole figure: it asks Dos94Officer_Step for this frame's targets, sets which
 * parts are visible, picks the mouth and then moves the parts. Step keeps the timing in the pose
 * and takes the targets from the officer's own table function. Without a body actor nothing calls
 * Update, so the other parts stay as they were created.
 */
#include "dos94/frontend/dos94_officer.h"

#include <algorithm>

#include "game98/frontend/brief_player.h"
#include "game98/frontend/brief_room.h"
#include "game98/frontend/shell_preferences.h"
#include "game98/sound/soundext.h"
#include "port/config/preferences.h"
#include "port/legacy/crt_random.h"
#include "varnel/xactanim.h"
#include "varnel/xactdelt.h"
#include "varnel/xactor.h"

// The partner state need not point back: state 4 names 1, while state 1 names 0. The last four
// entries are {0, 0} fillers.
const uint8_t g_dos94OruunPoses[24][2] = {
    {0, 1},  {1, 0},  {0, 3},  {1, 2},  {0, 1},  {0, 3},  {0, 7},  {1, 6},  {0, 9},  {1, 8},  {1, 8},  {0, 12},
    {1, 13}, {0, 12}, {0, 12}, {0, 18}, {0, 18}, {0, 18}, {1, 19}, {0, 18}, {0, 0},  {0, 0},  {0, 0},  {0, 0}};
const uint8_t g_dos94VeliskoPoses[32][2] = {
    {1, 2},  {1, 2},  {0, 1},  {0, 1},  {0, 6},  {1, 4},  {1, 4},  {0, 10}, {0, 10}, {1, 8},  {1, 8},
    {0, 14}, {0, 14}, {0, 14}, {1, 13}, {0, 16}, {1, 19}, {1, 19}, {1, 19}, {0, 18}, {0, 18}, {0, 24},
    {0, 24}, {1, 22}, {1, 25}, {0, 24}, {1, 25}, {1, 25}, {0, 0},  {0, 0},  {0, 0},  {0, 0}};

namespace {

constexpr int16_t H = DOS94_OFFICER_HIDDEN;

// Only the parts of the current scene are set; the others stay null, which Move and Show accept.
struct Officer {
  int scene;
  VarnelActor *body, *head, *hand, *turn, *arm;
  Dos94OfficerPose pose;
  VarnelRect region;
};
Officer s_officer;

// Each call advances the game's shared random sequence, so adding or dropping a call changes what
// later callers draw. n must be above zero.
int Random(int n) { return KsCrtRandom_Next() % n; }

// Arm and turn default to state 0, not to hidden, and shown is set to 1; Step clears it where
// visibility must not change.
Dos94OfficerTargets T(int head, int body, int hand, int arm = 0, int turn = 0) {
  return Dos94OfficerTargets{(int16_t)head, (int16_t)body, (int16_t)hand, (int16_t)arm, (int16_t)turn, 1};
}

// The cycle length of a mode.
int Cycle(int scene, int mode) {
  // These lengths must match the ranges in the two target functions: Velisko's odd modes cover
  // frames 0 to 55, Oruun's 0 to 19.
  if (scene == 111) return mode & 1 ? 56 : 39;
  return mode & 1 ? 20 : mode == 2 ? 25 : 39;
}

void Move(VarnelActor* actor, int target) {
  // An actor without frames is left alone, because std::clamp needs its upper bound to be no lower
  // than its lower one.
  if (!actor || actor->frame_count <= 0) return;
  target = std::clamp(target, 0, actor->frame_count - 1);
  xactor_Set_Actor_State(actor, (int16_t)BriefPlayer_MoveToValue(actor->state, target, 1), 0);
}

void Show(VarnelActor* actor, bool shown) {
  if (!actor) return;
  if (shown) xactor_Show_Actor(actor);
  else xactor_Hide_Actor(actor);
}

void Update(VarnelActor*, int32_t t) {
  Officer& o = s_officer;
  BriefRuntime* runtime = g_briefingRuntime;
  const Dos94OfficerTargets target = Dos94Officer_Step(&o.pose, o.scene, t, runtime ? runtime->playing : 0);
  const bool velisko = o.scene == 111;
  // The first frame only hides the parts that a cycle may bring in later; no part moves yet.
  if (t == 0) {
    Show(o.hand, false);
    Show(o.turn, false);
    return;
  }
  // Step may just have switched to the next mode, while the targets still belong to the finished
  // cycle. Visibility therefore waits for the next frame, which shown = 0 ensures.
  const bool odd = (o.pose.mode & 1) != 0;
  if (target.shown) {
    if (velisko) {
      Show(o.hand, target.hand != H);
    } else {
      // Oruun has two sets of parts: body and arm for even modes, the turned pose for odd ones.
      // The hand appears only once the turn has reached its last target, 3. His target.hand is not
      // used here.
      Show(o.body, !odd);
      Show(o.arm, !odd);
      Show(o.turn, odd);
      Show(o.hand, odd && target.turn == 3);
    }
  }
  const int sound_on = ShellPreferences_GetSfxEnabled();
  const int narrating = g_briefingNarrationSound && soundext_Count_Resource_Instances(g_briefingNarrationSound) > 0;
  const int mouth =
      Dos94Officer_MouthMode(sound_on, g_savedShellPreferences.sfx_volume, narrating, o.pose.speech_phase);
  if (o.head && o.head->frame_count > 0) {
    const int head = velisko ? Dos94Officer_MoveHead(o.head->state, target.head, mouth, g_dos94VeliskoPoses, 32)
                             : Dos94Officer_MoveHead(o.head->state, target.head, mouth, g_dos94OruunPoses, 24);
    xactor_Set_Actor_State(o.head, (int16_t)std::clamp(head, 0, o.head->frame_count - 1), 0);
  }
  if (velisko) {
    Move(o.body, target.body);
    // A hidden target is -1, which Move would clamp to state 0, so it must not be passed on.
    if (target.hand != H) Move(o.hand, target.hand);
  } else {
    // The arm target drives whichever limb belongs to the mode: the hand when turned, otherwise
    // the arm.
    Move(odd ? o.hand : o.arm, target.arm);
    Move(o.turn, target.turn);
  }
}

VarnelActor* Anim(VarnelResFile* library, const char* name, const VarnelRect* frame, int x, int y, int depth) {
  return library ? xactanim_Res_Anim_Actor(library, name, frame, (int16_t)x, (int16_t)y, (int16_t)depth) : nullptr;
}

}  // namespace


// Each pause pose equals frame 0 of the same mode, such as head 5 and body 1 in mode 0, so the
// cycle starts from where the pause held the figure.
Dos94OfficerTargets Dos94Officer_VeliskoTargets(int mode, int f, int pause) {
  if (pause) return mode == 0 ? T(5, 1, H) : mode == 2 ? T(27, 3, H) : T(24, 0, H);
  if (mode == 0) {
    const int g = f % 39;
    if (g <= 4) return T(g + 5, 1, H);
    if (g <= 20) return T(g, g / 8 + 1, H);
    return T(38 - g, g <= 23 ? 3 : g <= 31 ? 2 : 0, H);
  }
  if (mode == 2) {
    const int g = f % 39;
    if (g <= 15) return T(27 - g, 3 - g / 8, H);
    if (g <= 29) return T(g - 8, g <= 23 ? 1 : 2, H);
    return T(g - 20, g <= 31 ? 2 : 3, H);
  }
  // In the odd modes the hand rises through 0 to 3 at frames 32 to 35, holds 4 up to frame 43 and
  // sinks from 3 to 0 by frame 47. From frame 39 to 47 the head gets a new random target from 21
  // to 27 on each call.
  const int h = f % 56;
  if (h <= 20) return T(24 - h, h / 8, H);
  if (h <= 31) return T(27, h / 8, H);
  if (h <= 35) return T(58 - h, 4, h - 32);
  if (h <= 38) return T(58 - h, 4, 4);
  if (h <= 43) return T(21 + Random(7), 4, 4);
  if (h <= 47) return T(21 + Random(7), 4, 47 - h);
  return T(74 - h, 3, H);
}

Dos94OfficerTargets Dos94Officer_OruunTargets(int mode, int f, int pause) {
  if (pause) return mode & 1 ? T(17, 0, H, 0, 0) : T(0, 0, H, 0, 0);
  if (mode == 0) {
    // The head climbs to 19 and returns to 0 at frame 38. The shift of 10 places the arm's short
    // lift late in the cycle: it peaks at 3 on frame 32 and is down again at 35.
    const int g = f % 39, k = (f + 10) % 39;
    return T(g <= 19 ? g : 38 - g, 0, H, k <= 3 ? k : k <= 6 ? 6 - k : 0, 0);
  }
  if (mode == 2) {
    const int g = f % 25;
    if (g <= 12) return T(g, 0, H, std::min(g, 3), 0);
    return T(24 - g, 0, H, g <= 21 ? 3 : 24 - g, 0);
  }
  // Three separate rhythms overlap: q turns the figure in and back over 20 frames, s moves the
  // head between 17 and 19 every 6 frames, and r swings the arm target 0, 1, 2, 1, 0, each value
  // lasting two frames.
  const int q = f % 20, s = f % 6, r = (f / 2) % 5;
  const int head = 17 + (s <= 2 ? s : 5 - s);
  if (q <= 2) return T(head, 0, H, 0, q);
  if (q <= 16) return T(head, 0, H, r <= 2 ? r : 4 - r, 3);
  return T(head, 0, H, 0, 19 - q);
}

Dos94OfficerTargets Dos94Officer_Step(Dos94OfficerPose* pose, int scene, int32_t t, int playing) {
  if (t == 0) {
    // The current mode is not drawn here: after Dos94Officer_Create it is 0, so the first cycle
    // runs in mode 0. The tick of -12 gives a pause of 13 playing frames, since 0 still counts as
    // a pause.
    pose->next_mode = (int16_t)Random(4);
    pose->tick = -12;
    Dos94OfficerTargets none = T(H, H, H, H, H);
    none.shown = 0;
    return none;
  }
  if (t & 1) pose->speech_phase = (int16_t)(pose->speech_phase ^ 1);
  const bool velisko = scene == 111;
  const int mode = pose->mode & 3;
  if (pose->tick <= 0) {
    const Dos94OfficerTargets target =
        velisko ? Dos94Officer_VeliskoTargets(mode, 0, 1) : Dos94Officer_OruunTargets(mode, 0, 1);
    if (playing) ++pose->tick;
    return target;
  }
  // Each cycle frame lasts two view frames: ticks 2 and 3 both give frame 1.
  const int f = pose->tick >> 1;
  Dos94OfficerTargets target = velisko ? Dos94Officer_VeliskoTargets(mode, f, 0) : Dos94Officer_OruunTargets(mode, f, 0);
  // Frame 0 must be excluded, or a cycle would end on its first tick. Mode 0 ends at tick 78,
  // frame 39, and the following pause lasts 1 to 32 playing frames.
  if (f != 0 && f % Cycle(scene, mode) == 0) {
    pose->mode = pose->next_mode;
    pose->next_mode = (int16_t)Random(4);
    pose->tick = (int16_t)-Random(32);
    target.shown = 0;
    return target;
  }
  if (pose->tick < 32767) ++pose->tick;
  return target;
}

int Dos94Officer_MoveHead(int state, int target, int mouth, const uint8_t (*poses)[2], int count) {
  // If the next state has the wrong mouth, the head skips ahead to the first state on the way that
  // has the right one. For Oruun, state 3, target 8 and an open mouth give candidate 4, and the
  // search stops at 7. At the target itself, the partner state is used: 8 becomes 9.
  const int candidate = BriefPlayer_MoveToValue(state, target, 1);
  if (mouth == 0) return candidate;
  const int want = mouth - 1;
  auto flag = [&](int s) { return s >= 0 && s < count ? poses[s][0] : 0; };
  auto alternate = [&](int s) { return s >= 0 && s < count ? (int)poses[s][1] : s; };
  if (flag(candidate) == want) return candidate;
  if (state == target) return alternate(target);
  const int step = target > candidate ? 1 : -1;
  for (int s = candidate; s != target + step; s += step)
    if (flag(s) == want) return s;
  return alternate(target);
}

int Dos94Officer_MouthMode(int effects_on, int volume, int narrating, int speech_phase) {
  // Mode 0 leaves the mouth to the poses themselves. While narration plays, the phase flips on odd
  // view times, so closed and open each last two frames.
  if (!effects_on || volume == 0) return 0;
  return narrating ? speech_phase + 1 : 1;
}

void Dos94Officer_Create(VarnelResFile* library, const VarnelRect* frame, int scene) {
  // The reset comes before the scene check, so an unknown scene leaves no actors and an empty
  // region.
  s_officer = Officer{};
  if (scene != 111 && scene != 112) return;
  s_officer.scene = scene;
  if (scene == 111) {
    s_officer.body = Anim(library, "velbody", frame, -3, 13, 2);
    s_officer.head = Anim(library, "velhead", frame, 3, 14, 1);
    s_officer.hand = Anim(library, "velhand", frame, 33, 14, 0);
    for (VarnelActor* part : {s_officer.body, s_officer.head, s_officer.hand})
      if (part) xactor_Set_Actor_Flip(part, 1, 0);
    xrect_Set_Rect(&s_officer.region, 16, 32, 100, 92);
  } else {
    s_officer.body = library ? xactdelt_Res_Delta_Actor(library, "orubody2", frame, 0, 0, 2) : nullptr;
    s_officer.hand = Anim(library, "oruhand3", frame, 0, 0, 0);
    s_officer.turn = Anim(library, "oruturn4", frame, 0, 0, 2);
    s_officer.head = Anim(library, "oruhead3", frame, 0, 0, 1);
    s_officer.arm = Anim(library, "oruarm2", frame, 0, 0, 0);
    xrect_Set_Rect(&s_officer.region, 236, 34, 290, 94);
  }
  // The body must be created for the figure to move, since its callback is the only one installed.
  if (s_officer.body) s_officer.body->user_function = Update;
}

void Dos94Officer_Destroy(void) { s_officer = Officer{}; }

VarnelRect Dos94Officer_Region(void) { return s_officer.region; }
