// GLib's main context run inside FLTK's event loop, for the AT-SPI bridge,
// which talks to its bus through it.
#pragma once

namespace atk_backend {

// Dispatches what is ready in GLib's default main context, then has FLTK
// wake the program for GLib's descriptors and its next timeout. Call it
// once to start, and after each change that may have queued a message.
void PumpGlib();

}  // namespace atk_backend
