#include "typed_values.h"

#include <QRegularExpression>

#include <cfloat>
#include <cmath>

namespace typed {

namespace {

// A plain decimal number: a sign, digits, a point and digits; no exponent, no other notation.
const QRegularExpression& PlainDecimal()
{
    static const QRegularExpression re(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?$"));
    return re;
}

struct Decimal {
    bool negative = false;
    QString whole;     // no leading zeros
    QString fraction;  // no trailing zeros
    bool zero() const { return whole.isEmpty() && fraction.isEmpty(); }
};

bool Parse(const QString& t, Decimal* d)
{
    const QRegularExpressionMatch m = PlainDecimal().match(t);
    if (!m.hasMatch() || (m.captured(2).isEmpty() && m.captured(3).isEmpty()))
        return false;  // "", "-", ".", "+."
    d->negative = m.captured(1) == QLatin1String("-");
    d->whole = m.captured(2);
    while (d->whole.startsWith(QLatin1Char('0')))
        d->whole.remove(0, 1);
    d->fraction = m.captured(3);
    while (d->fraction.endsWith(QLatin1Char('0')))
        d->fraction.chop(1);
    return true;
}

// The sizes compared as decimals, signs aside.
int CompareMagnitude(const Decimal& a, const Decimal& b)
{
    if (a.whole.size() != b.whole.size())
        return a.whole.size() < b.whole.size() ? -1 : 1;
    if (const int c = a.whole.compare(b.whole))
        return c < 0 ? -1 : 1;
    const int n = qMax(a.fraction.size(), b.fraction.size());
    const int c = a.fraction.leftJustified(n, QLatin1Char('0')).compare(b.fraction.leftJustified(n, QLatin1Char('0')));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int Compare(const Decimal& a, const Decimal& b)
{
    const bool an = a.negative && !a.zero();
    const bool bn = b.negative && !b.zero();
    if (an != bn)
        return an ? -1 : 1;
    const int m = CompareMagnitude(a, b);
    return an ? -m : m;
}

Decimal OfBound(double bound)
{
    // The bounds are written with a few decimals; nine give each exactly.
    Decimal d;
    Parse(QString::number(bound, 'f', 9), &d);
    return d;
}

QString BoundText(double bound)
{
    return QString::number(bound, 'f', 9).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

}  // namespace

double Wire::lowest() const
{
    switch (type) {
    case I16: return -32768;
    case I32: return -2147483648.0;
    default: return 0;
    }
}

double Wire::highest() const
{
    switch (type) {
    case U8: return 255;
    case I16: return 32767;
    case U16: return 65535;
    case I32: return 2147483647.0;
    default: return 0;
    }
}

int CompareDecimal(const QString& text, double bound)
{
    Decimal d;
    if (!Parse(text.trimmed(), &d))
        return 0;
    return Compare(d, OfBound(bound));
}

bool WireValue(const Rule& rule, double value, long long* out)
{
    if (rule.wire.type == Wire::None || !std::isfinite(value))
        return false;
    const double w = std::trunc(value * rule.wire.factor);  // double precision, toward zero
    if (w < rule.wire.lowest() || w > rule.wire.highest())
        return false;
    *out = static_cast<long long>(w);
    return true;
}

QString RangeText(const Rule& rule)
{
    return BoundText(rule.lo) + QStringLiteral(" ~ ") + BoundText(rule.hi) + QString::fromUtf8(rule.unit);
}

Verdict Read(const QString& text, const Rule& rule, double* value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return Verdict::Empty;
    Decimal d;
    if (!Parse(t, &d))
        return Verdict::NotNumber;  // "1e3", "nan", "inf", "0x10", "12,5": not read
    // The range first, on the decimal as typed: no rounding brings a number into it.
    if (Compare(d, OfBound(rule.lo)) < 0 || Compare(d, OfBound(rule.hi)) > 0)
        return Verdict::OutOfRange;
    double v = 0;
    if (rule.kind == Rule::Integer) {
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok, 10);
        if (!ok)
            return Verdict::NotNumber;  // a fraction in a field of whole numbers
        v = double(n);
    } else {
        bool ok = false;
        const double wide = t.toDouble(&ok);
        if (!ok || !std::isfinite(wide))
            return Verdict::NotNumber;
        if (rule.kind == Rule::Wide) {
            v = wide;
        } else {
            const float f = float(wide);
            if (rule.scale == 1.0f) {
                v = double(f);
            } else {
                const float product = f * rule.scale;  // single precision, as the payload expects
                v = std::trunc(double(product));
            }
        }
    }
    // Every value of the range fits its wire field (the registers are checked for it); a value
    // that would not is refused, never cut to its low bits.
    long long w = 0;
    if (rule.wire.type != Wire::None && !WireValue(rule, v, &w))
        return Verdict::OutOfRange;
    *value = v;
    return Verdict::Ok;
}

}  // namespace typed
