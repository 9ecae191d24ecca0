/*
 * These helpers test whether an address is a stream URL, split a recent-address list by that test,
 * pull the host out of a URL, a bare host or a host:port, and move a connected address to the
 * front of the list.
 */
#include "video_addresses.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

bool IsStreamUrl(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme != "rtsp" && scheme != "rtsps" && scheme != "http" && scheme != "https")
        return false;
    return !url.host().isEmpty();
}

QStringList FilterAddressesByScheme(const QStringList& list, bool rtsp)
{
    QStringList out;
    for (const QString& s : list) {
        // The true side holds http and https URLs as well as rtsp ones.
        if (IsStreamUrl(s) == rtsp)
            out << s;
    }
    return out;
}

QString ExtractHostFromUrl(const QString& address)
{
    const QString s = address.trimmed();
    if (s.isEmpty())
        return QString();
    if (s.contains("://")) {
        const QUrl url(s, QUrl::StrictMode);
        return url.isValid() ? url.host() : QString();
    }
    // An address that parses as IP is returned whole before the colon rule, so "fe80::1" stays
    // intact.
    if (!QHostAddress(s).isNull())
        return s;
    if (s.contains(QRegularExpression(QStringLiteral("[\\s/?#@]"))))
        return QString();
    // For example, "[fe80::1]:554" gives "fe80::1", and "[]" gives an empty string.
    if (s.startsWith('[')) {  // [IPv6]:port
        const int close = s.indexOf(']');
        return close > 1 ? s.mid(1, close - 1) : QString();
    }
    const int colon = s.indexOf(':');
    if (colon < 0)
        return s;
    if (colon == 0 || s.indexOf(':', colon + 1) >= 0)
        return QString();
    return s.left(colon);
}

void PromoteRecentAddress(QStringList& list, const QString& address)
{
    if (address.trimmed().isEmpty())
        return;
    const int i = list.indexOf(address);
    // The match is exact, and the entries are swapped rather than moved: promoting c in [a, b, c]
    // gives [c, b, a].
    if (i > 0)
        list.swapItemsAt(0, i);
    else if (i < 0)
        list.insert(0, address);
}
