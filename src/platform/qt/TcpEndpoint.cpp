#include "TcpEndpoint.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <string_view>

std::optional<TcpAddress> ParseTcpUrl(const std::string& name)
{
    const QUrl url(QString::fromStdString(name), QUrl::StrictMode);
    if (!IsTcpUrl(name) || !url.isValid() || url.host().isEmpty() || url.port() <= 0 ||
        !url.path().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return std::nullopt;
    return TcpAddress{url.host().toStdString(), static_cast<quint16>(url.port())};
}

int ConnectTimeoutSetting(SettingsStore& settings)
{
    bool number = false;
    const int ms = settings
                       .GetSetting(QString::fromUtf8(settings_keys::kAppName),
                                   QString::fromUtf8(settings_keys::kSectionNetwork),
                                   QString::fromUtf8(settings_keys::kKeyConnectTimeout), QString())
                       .trimmed()
                       .toInt(&number);
    return number && ms >= 1 && ms <= 60000 ? ms : kDefaultConnectTimeoutMs;
}

bool IsTcpUrl(const std::string& name)
{
    // A URL's scheme has no case: TCP:// is tcp://.
    constexpr std::string_view kScheme = "tcp://";
    return name.size() >= kScheme.size() &&
           std::equal(kScheme.begin(), kScheme.end(), name.begin(), [](char scheme, char given) {
               return scheme == std::tolower(static_cast<unsigned char>(given));
           });
}

TcpConnection ConnectTcp(const TcpAddress& address, int timeoutMs)
{
    // A device server takes one client at a time and may need a moment to listen again
    // after the last one let go (the window lists its ports by opening and closing
    // them): a refused connection is tried again for a short while.
    constexpr int kRefusalGraceMs = 500;
    constexpr int kRetryPauseMs = 25;
    const QDeadlineTimer deadline(timeoutMs);
    const QDeadlineTimer grace(std::min(timeoutMs, kRefusalGraceMs));
    const std::string refusal = "the connection was refused (nothing listens there, or another client holds it)";
    bool refused = false;
    for (;;) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QString::fromStdString(address.host), address.port);
        if (socket->waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            return {std::move(socket), {}};
        }
        if (socket->error() == QAbstractSocket::ConnectionRefusedError) {
            refused = true;
            if (grace.hasExpired() || deadline.hasExpired())
                return {nullptr, refusal};
            QThread::msleep(kRetryPauseMs);
            continue;
        }
        if (refused)
            return {nullptr, refusal};
        if (socket->error() == QAbstractSocket::SocketTimeoutError || deadline.hasExpired())
            return {nullptr, "no connection within " + std::to_string(timeoutMs) + " ms"};
        return {nullptr, socket->errorString().toStdString()};
    }
}
