#include "TcpEndpoint.h"

#include <QUrl>

std::optional<TcpAddress> ParseTcpUrl(const std::string& name)
{
    const QUrl url(QString::fromStdString(name), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QStringLiteral("tcp") || url.host().isEmpty() || url.port() <= 0 ||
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
    return name.rfind("tcp://", 0) == 0;
}

TcpConnection ConnectTcp(const TcpAddress& address, int timeoutMs)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QString::fromStdString(address.host), address.port);
    if (!socket->waitForConnected(timeoutMs)) {
        const bool timedOut = socket->error() == QAbstractSocket::SocketTimeoutError;
        std::string why = timedOut ? "no connection within " + std::to_string(timeoutMs) + " ms"
                                   : socket->errorString().toStdString();
        if (socket->error() == QAbstractSocket::ConnectionRefusedError)
            why = "the connection was refused (nothing listens there, or another client holds it)";
        return {nullptr, why};
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return {std::move(socket), {}};
}
