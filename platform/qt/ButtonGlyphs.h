// The pictures of bitmap buttons, drawn here: each is its looks side by side on an olive ground.
#pragma once

#include <QIcon>
#include <QImage>
#include <string_view>

// The colour a button shows as transparent.
QColor GlyphBackground();
// The picture of that name (18 px high, one 18 px square per look: normal, disabled), or a
// null image for a name without a picture. "tick" and "cross" are built in.
QImage DrawButtonGlyph(std::string_view name);
// Draws the disabled look of a normal one: its shape sunk in grey.
QImage DisabledLook(const QImage& normal);
// Two looks side by side into one: normal left, disabled right.
QImage SideBySide(const QImage& normal, const QImage& disabled);
// The button's icon: the looks split off (the first `looks` of them: normal, disabled) with the
// olive ground made transparent.
QIcon ButtonGlyphIcon(const QImage& glyphs, int looks);
