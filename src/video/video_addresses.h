#pragma once
// Window 1's recent stream addresses and the host shown for UDP stream types.

#include <QString>
#include <QStringList>

// True when the text is a stream URL (rtsp, rtsps, http, https scheme with a host).
bool IsStreamUrl(const QString& address);

// The URL entries (rtsp true) or the other entries (rtsp false), in list order.
QStringList FilterAddressesByScheme(const QStringList& list, bool rtsp);

// The host of a URL ("rtsp://192.168.2.119:554/live" gives "192.168.2.119"); a bare
// "host:port" gives the host; a bare host is returned as is; anything else gives "".
QString ExtractHostFromUrl(const QString& address);

// Puts a connected address first: an entry equal to it swaps places with the first one,
// a new address is inserted in front. Blank addresses are not recorded.
void PromoteRecentAddress(QStringList& list, const QString& address);
