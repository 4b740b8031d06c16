/*
 * Turns on TCP keepalive for a socket and sets the idle time, interval and probe count from the
 * shared constants, one socket option at a time.
 */
#include "platform/os/TcpKeepAlive.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

bool EnableTcpKeepAlive(std::intptr_t descriptor)
{
    const int fd = static_cast<int>(descriptor);
    const int on = 1;
    const int idle = static_cast<int>(kKeepAliveIdle.count());
    const int interval = static_cast<int>(kKeepAliveInterval.count());
    const int probes = kKeepAliveProbes;
    // The && chain stops at the first refused option, so a false result may leave SO_KEEPALIVE on
    // with the system's default timing.
    return setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0 &&
           setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) == 0 &&
           setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) == 0 &&
           setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) == 0;
}
