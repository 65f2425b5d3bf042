// Real keyboard and mouse input through the X server, as xdotool gives it.
#pragma once

#include <QStringList>
#include <string>

// On the window's thread: the window goes on processing events while xdotool runs.
void Xdotool(const QStringList& args);
// On another thread (the window's thread may be busy); false when xdotool failed.
bool XdotoolFromThread(const std::string& args);
