// Keeps the notes of platforms without a window system (offscreen) off the error stream.
#pragma once

// Drops Qt's "This plugin does not support ..." notes and passes every other message on.
void QuietPlatformNotes();
