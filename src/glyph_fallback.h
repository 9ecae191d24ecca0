#pragma once
// Signs that the label's own font lists but draws blank (WenQuanYi Micro Hei has an empty glyph
// for the degree-Celsius sign, so the font engine never falls back to another family for it).
#include <QString>

class QFont;
class QLabel;

// Whether the font draws the character: it maps it to a glyph that has an outline.
bool FontDrawsCharacter(const QFont& font, uint ucs4);

// Shows the label's degree-Celsius signs in a family that draws them (the label's own family
// where it does); the text stays the same apart from that markup.
void ShowCelsiusSigns(QLabel* label);
