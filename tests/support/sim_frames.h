#pragma once
// The frames the payload simulator reports (one JSON object per frame, as it prints them: kind
// "fixed" with code and params, kind "var" with code and data) as short texts a test compares
// with a list.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace test_support {

// A variable frame as "code:data" (code in hex, at least two digits; data in hex).
inline QString VarFrameText(const QJsonObject& f)
{
    return QString::asprintf("%02x:", f.value("code").toInt()) + f.value("data").toString();
}

// The variable frames among `frames` that `keep` accepts (every one without it), as
// "code:data", in the order they came.
inline QStringList VarFrameTexts(const QList<QJsonObject>& frames,
                                 const std::function<bool(const QJsonObject&)>& keep = {})
{
    QStringList out;
    for (const QJsonObject& f : frames)
        if (f.value("kind").toString() == QLatin1String("var") && (!keep || keep(f)))
            out << VarFrameText(f);
    return out;
}

// The commands the fixed frames among `frames` carried, as "code:params" (parameters in hex),
// a command repeated on consecutive frames once; idle frames (code 0) are left out, but they end
// a run, so a command sent again after an idle frame is listed again.
inline QStringList FixedCommands(const QList<QJsonObject>& frames)
{
    QStringList out;
    QString last;
    for (const QJsonObject& f : frames) {
        if (f.value("kind").toString() != QLatin1String("fixed"))
            continue;
        QByteArray params;
        for (const QJsonValue& v : f.value("params").toArray())
            params.append(static_cast<char>(v.toInt()));
        const QString item = QString::asprintf("%02x:", f.value("code").toInt()) + QString::fromLatin1(params.toHex());
        if (f.value("code").toInt() != 0 && item != last)
            out << item;
        last = item;
    }
    return out;
}

} // namespace test_support
