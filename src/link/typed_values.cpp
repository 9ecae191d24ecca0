#include "typed_values.h"

#include <QRegularExpression>

#include <cfloat>
#include <cmath>

namespace typed {

namespace {

// A text of digits that no 64-bit integer holds is a number all the same: out of any range.
bool AllDigits(const QString& t)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?[0-9]+$"));
    return re.match(t).hasMatch();
}

// A plain decimal number: a sign, digits, a point and digits; no exponent, no other notation.
bool PlainDecimal(const QString& t)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    return re.match(t).hasMatch();
}

}  // namespace

Verdict Read(const QString& text, const Rule& rule, double* value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return Verdict::Empty;
    double v = 0;
    bool beyond = false;  // a number past what its kind can hold
    if (rule.kind == Rule::Integer) {
        bool ok = false;
        const qlonglong n = t.toLongLong(&ok, 10);
        if (ok)
            v = double(n);
        else if (AllDigits(t))
            beyond = true;
        else
            return Verdict::NotNumber;
    } else {
        if (!PlainDecimal(t))
            return Verdict::NotNumber;  // "1e3", "nan", "inf", "0x10", "12,5": not read
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok || !std::isfinite(d)) {
            beyond = true;  // digits past any double
        } else if (rule.kind == Rule::Wide) {
            v = d;
        } else if (std::fabs(d) > double(FLT_MAX)) {
            beyond = true;
        } else {
            const float f = float(d);
            if (rule.scale == 1.0f) {
                v = double(f);
            } else {
                const float product = f * rule.scale;  // single precision, as the payload expects
                if (!std::isfinite(product))
                    beyond = true;
                else
                    v = std::trunc(double(product));
            }
        }
    }
    if (beyond || v < rule.lo || v > rule.hi)
        return Verdict::OutOfRange;
    *value = v;
    return Verdict::Ok;
}

}  // namespace typed
