/*
 * Opens text through the shell only when QUrl's strict mode parses it as an http or https address
 * with a non-empty host, the scheme compared in lower case.
 */
#include "ModOpenFile.h"

#include <QUrl>

namespace {

bool IsWebAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
           && !url.host().isEmpty();
}

} // namespace

void OpenWithShell(Shell& shell, const QString& file, std::int32_t /*showState*/)
{
    if (IsWebAddress(file))
        shell.openUrl(file);
}
