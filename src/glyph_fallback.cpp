#include "glyph_fallback.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QStyleFactory>
#include <QTextLayout>
#include <memory>
#include <vector>

namespace {
// The signs that get a family of their own where the text's font draws them blank.
const uint kSigns[] = {0x2103};  // degree Celsius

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

// Whether the font draws the character, remembered per font (texts are drawn at every paint).
bool DrawsCached(const QFont& font, uint ucs4)
{
    static QHash<QString, bool> known;
    const QString key = font.key() + QLatin1Char('/') + QString::number(ucs4);
    auto it = known.constFind(key);
    if (it != known.constEnd())
        return *it;
    const bool draws = FontDrawsCharacter(font, ucs4);
    known.insert(key, draws);
    return draws;
}

// The text as drawn: mnemonic markers taken out ("&&" stands for one "&").
QString WithoutMnemonics(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&'))
                ++i;
            else
                continue;
        }
        out += text[i];
    }
    return out;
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

void SignFallbackStyle::drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& pal,
                                     bool enabled, const QString& text, QPalette::ColorRole textRole) const
{
    // The families each sign of the text needs (none: the style's own drawing).
    QHash<uint, QString> fallback;
    if (painter) {
        for (uint sign : kSigns) {
            if (!text.contains(QChar(sign)) || DrawsCached(painter->font(), sign))
                continue;
            const QString family = FamilyDrawing(painter->font(), sign);
            if (!family.isEmpty())
                fallback.insert(sign, family);
        }
    }
    if (fallback.isEmpty()) {
        QProxyStyle::drawItemText(painter, rect, flags, pal, enabled, text, textRole);
        return;
    }

    // The text laid out as QPainter::drawText lays it out (lines at '\n', wrapped where asked,
    // aligned in the rectangle), the signs in their family.
    const QFont base = painter->font();
    const bool wrap = flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere);
    const QString shown = (flags & (Qt::TextShowMnemonic | Qt::TextHideMnemonic)) ? WithoutMnemonics(text) : text;
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    qreal height = 0;
    for (const QString& para : shown.split(QLatin1Char('\n'))) {
        auto layout = std::make_unique<QTextLayout>(para, base, painter->device());
        QTextOption option;
        option.setWrapMode(!wrap ? QTextOption::NoWrap
                                 : (flags & Qt::TextWrapAnywhere) ? QTextOption::WrapAnywhere
                                                                   : QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        QVector<QTextLayout::FormatRange> ranges;
        for (int i = 0; i < para.size(); ++i) {
            auto f = fallback.constFind(para[i].unicode());
            if (f == fallback.constEnd())
                continue;
            QTextLayout::FormatRange r;
            r.start = i;
            r.length = 1;
            QFont signFont = base;
            signFont.setFamily(*f);
            r.format.setFont(signFont);
            ranges << r;
        }
        layout->setFormats(ranges);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(wrap ? qreal(rect.width()) : qreal(1 << 24));
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout->endLayout();
        paragraphs.push_back(std::move(layout));
    }
    const Qt::Alignment align = QStyle::visualAlignment(painter->layoutDirection(), Qt::Alignment(flags));
    qreal top = rect.top();
    if (align & Qt::AlignBottom)
        top = rect.top() + rect.height() - height;
    else if (align & Qt::AlignVCenter)
        top = rect.top() + (rect.height() - height) / 2;
    for (auto& layout : paragraphs) {
        for (int i = 0; i < layout->lineCount(); ++i) {
            QTextLine line = layout->lineAt(i);
            const qreal width = line.naturalTextWidth();
            qreal x = 0;
            if (align & Qt::AlignRight)
                x = rect.width() - width;
            else if (align & Qt::AlignHCenter)
                x = (rect.width() - width) / 2;
            line.setPosition(QPointF(x, line.position().y()));
        }
    }

    painter->save();
    if (textRole != QPalette::NoRole)
        painter->setPen(QPen(pal.brush(textRole), painter->pen().widthF()));
    if (!(flags & Qt::TextDontClip))
        painter->setClipRect(rect, Qt::IntersectClip);
    for (auto& layout : paragraphs)
        layout->draw(painter, QPointF(rect.left(), top));
    painter->restore();
    Q_UNUSED(enabled);  // the palette given is the widget's present group already
}

void Install_Sign_Fallback_Style()
{
    static bool installed = false;
    if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    installed = true;
    // The application's own style (its name, as the style factory knows it) under the wrapper.
    QStyle* own = QStyleFactory::create(QApplication::style()->objectName());
    QApplication::setStyle(new SignFallbackStyle(own));
}
