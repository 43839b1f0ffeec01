#pragma once

// A loopback peer for upload bounds. It accepts connections and never
// answers. By default it reads nothing, so a body larger than the socket
// buffers fills them and its upload stalls; `drain` lets it read a given
// amount once, and a peer made with `readsEverything` reads all that comes.

#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace olvotest {

class SilentPeer : public QTcpServer {
public:
    explicit SilentPeer(bool readsEverything = false) : _readsEverything(readsEverything) {}
    ~SilentPeer() override
    {
        close();
        _sockets.clear();
        for (qintptr fd : std::as_const(_idle))
            ::close(int(fd));
    }

    // Listens on 127.0.0.1 with small receive buffers (the accepted sockets
    // take the listener's size), so a few megabytes are sure to stall.
    bool listenLoopback()
    {
        if (!listen(QHostAddress::LocalHost, 0))
            return false;
        const int bytes = 64 * 1024;
        ::setsockopt(int(socketDescriptor()), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        return true;
    }
    QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path)); }

    int connections() const { return _connections; }
    // Bytes read so far (the request's head included).
    qint64 received() const
    {
        qint64 n = _read;
        for (const auto& s : _sockets)
            n += s->bytesAvailable();
        return n;
    }

    // The oldest connection that reads nothing reads up to `bytes` (into a
    // buffer that then stays full), so its upload moves on and stalls again.
    void drain(qint64 bytes)
    {
        if (_idle.isEmpty())
            return;
        auto s = std::make_unique<QTcpSocket>();
        s->setReadBufferSize(bytes);
        s->setSocketDescriptor(_idle.takeFirst());
        _sockets.push_back(std::move(s));
    }

protected:
    void incomingConnection(qintptr fd) override
    {
        ++_connections;
        if (!_readsEverything) {
            _idle.append(fd);
            return;
        }
        auto s = std::make_unique<QTcpSocket>();
        QTcpSocket* raw = s.get();
        QObject::connect(raw, &QTcpSocket::readyRead, raw, [this, raw] { _read += raw->readAll().size(); });
        s->setSocketDescriptor(fd);
        _sockets.push_back(std::move(s));
    }

private:
    bool _readsEverything;
    int _connections = 0;
    qint64 _read = 0;
    QList<qintptr> _idle;
    std::vector<std::unique_ptr<QTcpSocket>> _sockets;
};

} // namespace olvotest
