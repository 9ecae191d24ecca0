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

// A decimal number in the usual notation (one the conversion refused for its size).
bool DecimalShape(const QString& t)
{
    static const QRegularExpression re(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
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
    const bool negative = t.startsWith(QLatin1Char('-'));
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
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok) {
            if (!DecimalShape(t))
                return Verdict::NotNumber;
            beyond = true;
        } else if (!std::isfinite(d)) {
            return Verdict::NotNumber;  // "nan", "inf": no value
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
    if (beyond) {
        if (!rule.clamp)
            return Verdict::OutOfRange;
        v = negative ? rule.lo : rule.hi;
    }
    if (v < rule.lo || v > rule.hi) {
        if (!rule.clamp)
            return Verdict::OutOfRange;
        v = v < rule.lo ? rule.lo : rule.hi;
    }
    *value = v;
    return Verdict::Ok;
}

}  // namespace typed
