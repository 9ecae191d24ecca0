#pragma once
// Why a UDP port cannot be opened for a stream, for the operator: the system's reason for a
// port that cannot be bound on every local address ("Address already in use"), the words for a
// port number that is none; empty when the port can be bound now.
#include <QString>

QString UdpPortProblem(int port);
