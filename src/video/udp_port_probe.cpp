/*
 * The function tries to bind an IPv4 datagram socket on every local address at the port and closes
 * it at once, returning the system's error text, a translated message for a bad port number, or an
 * empty string on success.
 */
#include "udp_port_probe.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

QString UdpPortProblem(int port)
{
    if (port <= 0 || port > 65535)
        return QCoreApplication::translate("Vistrel", "端口号无效");
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    const int r = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // errno is saved before close, which could overwrite it.
    const int err = errno;
    ::close(fd);
    return r == 0 ? QString() : QString::fromLocal8Bit(std::strerror(err));
}
