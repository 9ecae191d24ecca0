#pragma once
// The peers' folder and a free port, for the benchmark programs that start peers of tests/peers.

#include <QHostAddress>
#include <QString>
#include <QUdpSocket>

#include "../tests/support/test_ports.h"

namespace bench {

// tests/peers of the source tree the benchmark was built from, or $VISTREL_PEERS_DIR.
inline QString PeersDir()
{
    const QString env = qEnvironmentVariable("VISTREL_PEERS_DIR");
    return env.isEmpty() ? QStringLiteral(VISTREL_PEERS_DIR) : env;
}

// A port on the loopback that nothing holds now, reserved for this program as the tests' are
// (outside the kernel's own range, locked among the tests' processes).
inline int FreeUdpPort()
{
    return test_support::ReservePort();
}

} // namespace bench
