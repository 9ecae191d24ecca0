#pragma once
// The peers' folder and a free port, for the benchmark programs that start peers of tests/peers.

#include <QHostAddress>
#include <QString>
#include <QUdpSocket>

namespace bench {

// tests/peers of the source tree the benchmark was built from, or $VISTREL_PEERS_DIR.
inline QString PeersDir()
{
    const QString env = qEnvironmentVariable("VISTREL_PEERS_DIR");
    return env.isEmpty() ? QStringLiteral(VISTREL_PEERS_DIR) : env;
}

// A UDP port on the loopback that nothing holds now.
inline int FreeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return s.localPort();
}

} // namespace bench
