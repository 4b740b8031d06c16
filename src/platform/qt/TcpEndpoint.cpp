/*
 * Turns port names into TCP addresses and connects to them. The Is* tests look only at the scheme,
 * so a name can be meant as a URL yet still fail to parse. The Parse* functions then check the
 * whole URL through QUrl, and the Modbus form falls back to port 502. ConnectTcp opens the links'
 * connections, and TcpStream calls it again to reconnect, with the timeout that
 * ConnectTimeoutSetting reads from the settings store.
 */
#include "TcpEndpoint.h"

#include "platform/os/TcpKeepAlive.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// A URL's scheme has no case: TCP:// is tcp://.
bool HasScheme(const std::string& name, std::string_view scheme)
{
    return name.size() >= scheme.size() &&
           std::equal(scheme.begin(), scheme.end(), name.begin(), [](char expected, char given) {
               return expected == std::tolower(static_cast<unsigned char>(given));
           });
}

// Host and port, nothing more; a port of 0 is none.
std::optional<TcpAddress> ParseHostAndPort(const std::string& name, std::optional<quint16> defaultPort)
{
    const QUrl url(QString::fromStdString(name), QUrl::StrictMode);
    const int port = url.port(defaultPort ? *defaultPort : -1);
    if (!url.isValid() || url.host().isEmpty() || port <= 0 || !url.path().isEmpty() || url.hasQuery() ||
        url.hasFragment() || !url.userInfo().isEmpty())
        return std::nullopt;
    return TcpAddress{url.host().toStdString(), static_cast<quint16>(port)};
}

} // namespace

std::optional<TcpAddress> ParseTcpUrl(const std::string& name)
{
    if (!IsTcpUrl(name))
        return std::nullopt;
    return ParseHostAndPort(name, std::nullopt);
}

std::optional<TcpAddress> ParseModbusTcpUrl(const std::string& name)
{
    if (!IsModbusTcpUrl(name))
        return std::nullopt;
    return ParseHostAndPort(name, kModbusTcpPort);
}

bool IsModbusTcpUrl(const std::string& name) { return HasScheme(name, "modbus-tcp://"); }

int ConnectTimeoutSetting(SettingsStore& settings)
{
    bool number = false;
    const int ms = settings
                       .GetSetting(QString::fromUtf8(settings_keys::kAppName),
                                   QString::fromUtf8(settings_keys::kSectionNetwork),
                                   QString::fromUtf8(settings_keys::kKeyConnectTimeout), QString())
                       .trimmed()
                       .toInt(&number);
    // Unreadable or out-of-range text falls back: "abc", "0" and "60001" all give 3000, while "
    // 5000 " gives 5000 after trimming.
    return number && ms >= 1 && ms <= 60000 ? ms : kDefaultConnectTimeoutMs;
}

bool IsTcpUrl(const std::string& name) { return HasScheme(name, "tcp://"); }

TcpConnection ConnectTcp(const TcpAddress& address, int timeoutMs)
{
    // A device server takes one client at a time and may need a moment to listen again
    // after the last one let go (the window lists its ports by opening and closing
    // them): a refused connection is tried again for a short while.
    constexpr int kRefusalGraceMs = 500;
    constexpr int kRetryPauseMs = 25;
    const QDeadlineTimer deadline(timeoutMs);
    // The refusal window is the shorter of the two: refusals are retried for 300 ms with a 300 ms
    // timeout, and for 500 ms with a 3000 ms timeout.
    const QDeadlineTimer grace(std::min(timeoutMs, kRefusalGraceMs));
    const std::string refusal = "the connection was refused (nothing listens there, or another client holds it)";
    bool refused = false;
    for (;;) {
        // Each attempt gets a fresh socket, so a failed attempt's state does not carry into the
        // next.
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QString::fromStdString(address.host), address.port);
        // Each try waits only for what is left of the one deadline, so all retries share a single
        // timeoutMs budget rather than each getting its own.
        if (socket->waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            EnableTcpKeepAlive(static_cast<std::intptr_t>(socket->socketDescriptor()));
            return {std::move(socket), {}};
        }
        if (socket->error() == QAbstractSocket::ConnectionRefusedError) {
            refused = true;
            // Refusals are retried every 25 ms until either the grace window or the whole deadline
            // runs out.
            if (grace.hasExpired() || deadline.hasExpired())
                return {nullptr, refusal};
            QThread::msleep(kRetryPauseMs);
            continue;
        }
        // Once any try was refused, a later failure of another kind (a timeout after the grace,
        // say) still reports the refusal.
        if (refused)
            return {nullptr, refusal};
        // A timeout is reported with the budget it was given, e.g. "no connection within 3000 ms";
        // any other socket error keeps Qt's own text.
        if (socket->error() == QAbstractSocket::SocketTimeoutError || deadline.hasExpired())
            return {nullptr, "no connection within " + std::to_string(timeoutMs) + " ms"};
        return {nullptr, socket->errorString().toStdString()};
    }
}
