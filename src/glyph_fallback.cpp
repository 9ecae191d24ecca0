#include "glyph_fallback.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QLabel>
#include <QPainterPath>
#include <QRawFont>
#include <QTextDocument>

namespace {
const uint kCelsius = 0x2103;

// The first installed family that draws the character in the given font's style, or an empty
// string; looked up once per character and base family.
QString FamilyDrawing(const QFont& base, uint ucs4)
{
    static QHash<QString, QString> found;
    const QString key = base.family() + QLatin1Char('/') + QString::number(ucs4);
    auto it = found.constFind(key);
    if (it != found.constEnd())
        return *it;
    QString family;
    // Plain sans-serif families first, so that the sign matches the text around it.
    QStringList families = {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans"),
                            QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                            QStringLiteral("Segoe UI")};
    families += QFontDatabase().families();
    for (const QString& f : qAsConst(families)) {
        QFont candidate(base);
        candidate.setFamily(f);
        if (FontDrawsCharacter(candidate, ucs4)) {
            family = f;
            break;
        }
    }
    found.insert(key, family);
    return family;
}
} // namespace

bool FontDrawsCharacter(const QFont& font, uint ucs4)
{
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid() || !raw.supportsCharacter(ucs4))
        return false;
    const QVector<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&ucs4, 1));
    return !glyphs.isEmpty() && glyphs.first() != 0 && !raw.pathForGlyph(glyphs.first()).isEmpty();
}

void ShowCelsiusSigns(QLabel* label)
{
    const QChar sign(kCelsius);
    const QString text = label->text();
    if (!text.contains(sign) || Qt::mightBeRichText(text))
        return;
    label->ensurePolished();
    if (FontDrawsCharacter(label->font(), kCelsius))
        return;
    const QString family = FamilyDrawing(label->font(), kCelsius);
    if (family.isEmpty())
        return;  // no family draws it: the text stays as it is
    QString html = text.toHtmlEscaped();
    html.replace(sign, QStringLiteral("<span style=\"font-family:'%1'\">%2</span>").arg(family.toHtmlEscaped(), sign));
    label->setTextFormat(Qt::RichText);
    label->setText(html);
}
