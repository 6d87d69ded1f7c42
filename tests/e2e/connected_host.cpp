// The host program that, once running, connects the OpenVPN profile in the file named by the
// first argument and writes each connection stage to the file named by the second, so that a
// test can signal it while the tunnel is up.
#include "common/host_main.h"
#include "core/connector.h"
#include "core/endpoints.h"
#include "core/profile.h"

#include <QFile>
#include <QTimer>

namespace {

QString progressFile;

void note(const QString &stage)
{
    QFile file(progressFile);
    if (file.open(QIODevice::Append))
        file.write(stage.toUtf8() + '\n');
}

void connectProfile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        note(QStringLiteral("no profile"));
        return;
    }
    Profile profile;
    profile.id = 1;
    profile.name = QStringLiteral("Test");
    profile.ovpn = QString::fromUtf8(file.readAll());
    // Nothing leaves the machine: the address checks go to a local port where nothing listens.
    Endpoints::overrideForTests(Endpoints::standIn(QStringLiteral("http://127.0.0.1:1")));
    Connector::init();
    QObject::connect(Connector::instance(), &Connector::stageChanged, &note);
    Connector::connect(profile); // runs on by itself
}

} // namespace

int main(int argc, char *argv[])
{
    const QString profilePath = QString::fromLocal8Bit(argc > 1 ? argv[1] : "profile.ovpn");
    progressFile = QString::fromLocal8Bit(argc > 2 ? argv[2] : "progress.txt");
    return runHost(argc, argv, [profilePath] {
        // Once the window and the platform services are in place.
        QTimer::singleShot(0, [profilePath] { connectProfile(profilePath); });
    });
}
