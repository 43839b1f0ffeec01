#pragma once

// A loopback port nothing listens on (it was free a moment ago): a peer that
// refuses every connection.

#include <QHostAddress>
#include <QString>
#include <QTcpServer>

namespace olvotest {

inline quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// "http://127.0.0.1:<closed port>".
inline QString closedPortUrl() { return QStringLiteral("http://127.0.0.1:%1").arg(closedPort()); }

} // namespace olvotest
