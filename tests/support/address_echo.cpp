// A public-address echo for the tunnel tests: answers every request with {"ip": ...}, the
// address the request came from, so what it says changes when the client's traffic goes
// through a tunnel. Listens on the address and port given; says "listening" once it does.

#include <QCoreApplication>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        QTextStream(stderr) << "usage: address_echo ADDRESS PORT\n";
        return 2;
    }
    QHttpServer server;
    server.setMissingHandler(
        [](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
            QHostAddress peer = request.remoteAddress();
            if (const auto v4 = peer.toIPv4Address(); v4 != 0)
                peer = QHostAddress(v4);
            responder.write(QJsonDocument(QJsonObject{{"ip", peer.toString()}}));
        });
    auto *tcp = new QTcpServer(&server);
    const QHostAddress address(QString::fromLocal8Bit(argv[1]));
    if (!tcp->listen(address, QString::fromLocal8Bit(argv[2]).toUShort())) {
        QTextStream(stderr) << "cannot listen on " << argv[1] << ':' << argv[2] << ": "
                            << tcp->errorString() << '\n';
        return 1;
    }
    server.bind(tcp);
    QTextStream(stdout) << "listening on " << argv[1] << ':' << argv[2] << Qt::endl;
    return app.exec();
}
