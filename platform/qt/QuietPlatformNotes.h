// Keeps Qt's notes that a user can do nothing about off the error stream.
#pragma once

// Drops Qt's "This plugin does not support ..." notes of the offscreen platform and its note on a
// missing XDG_RUNTIME_DIR; passes every other message on.
void QuietPlatformNotes();
