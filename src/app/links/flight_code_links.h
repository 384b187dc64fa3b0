// The 1998 flight code's own modules' tables: the cockpit's instruments,
// radar and text, the loaders, weapons, movement, collisions, large ships,
// mission objects, the message band, the goals, the clock work, the
// animations, the craft AI and the player's commands. Set (bind) or emptied
// (unbind) through app/links/link_install; the flight's binder
// (app/links/flight_links) calls it.
#pragma once

void KsFlightCodeLinks_Bind(bool bind);
