// Windows sets the idle time and the interval per socket (SIO_KEEPALIVE_VALS); its
// count of probes is fixed at 10, so the interval is shortened to keep the same 30 s:
// 10 s + 10 x 2 s.

#include "platform/os/TcpKeepAlive.h"

#include <winsock2.h>
#include <mstcpip.h>

bool EnableTcpKeepAlive(std::intptr_t descriptor)
{
    constexpr ULONG kWindowsProbes = 10;
    const auto span = std::chrono::duration_cast<std::chrono::milliseconds>(kKeepAliveInterval * kKeepAliveProbes);
    tcp_keepalive values{};
    values.onoff = 1;
    values.keepalivetime = static_cast<ULONG>(std::chrono::milliseconds(kKeepAliveIdle).count());
    values.keepaliveinterval = static_cast<ULONG>(span.count()) / kWindowsProbes;
    DWORD returned = 0;
    return ::WSAIoctl(static_cast<SOCKET>(descriptor), SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0,
                      &returned, nullptr, nullptr) == 0;
}
