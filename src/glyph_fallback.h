#pragma once
// Signs that a text's own font lists but draws blank (WenQuanYi Micro Hei has an empty glyph for
// the degree-Celsius sign, so the font engine never falls back to another family for it).
// One rule for every widget: the application's style draws such a sign of any plain text it
// draws (labels, buttons, check boxes, titles) in a family that draws it; the texts themselves
// stay as they are.
#include <QProxyStyle>
#include <QString>

class QFont;

// Whether the font draws the character: it maps it to a glyph that has an outline.
bool FontDrawsCharacter(const QFont& font, uint ucs4);

// The style that draws the signs above; it wraps the application's own style.
class SignFallbackStyle : public QProxyStyle
{
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
};

// Makes SignFallbackStyle the application's style (once; the application object exists).
void Install_Sign_Fallback_Style();
