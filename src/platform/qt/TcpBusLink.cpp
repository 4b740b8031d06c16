/*
 * Opens a TCP link in three steps: a URL that gave no address fails at once, a failed connection
 * returns ConnectTcp's reason, and only a connected socket reaches makeLink.
 */
#include "TcpBusLink.h"

LinkOpening OpenTcpLink(const std::string& url, const std::optional<TcpAddress>& address, const char* form,
                        int connectTimeoutMs, const std::function<std::unique_ptr<Link>(TcpStream)>& makeLink)
{
    if (!address)
        return {nullptr, LinkOpenError::NoSuchPort, url + " is not " + form};
    TcpConnection connection = ConnectTcp(*address, connectTimeoutMs);
    if (!connection.socket)
        return {nullptr, LinkOpenError::NoSuchPort, url + ": " + connection.error};
    return {makeLink(TcpStream(std::move(connection.socket), *address, connectTimeoutMs)), LinkOpenError::None, {}};
}
