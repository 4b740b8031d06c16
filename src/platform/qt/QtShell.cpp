/*
 * Passes an address to the desktop only when it parses strictly, has a host and is http or https.
 */
#include "QtShell.h"

#include <QDesktopServices>
#include <QUrl>

void QtShell::openUrl(const QString& url)
{
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() || (scheme != "http" && scheme != "https"))
        return;
    QDesktopServices::openUrl(address);
}
