/*
 * Runs the loopback REST server as a standalone program for a local demo. It parses an optional
 * --port (default 8787) and an optional --profiles file. The profiles file is loaded into the
 * "demo" account before the server listens. The program then prints the base URL and the model's
 * logins, tries to serve the social provider pages on the next port, and enters the event loop. It
 * exits with 1 only when the profiles file or the main port fails.
 */
#include "standin_accounts.h"
#include "standin_profiles_file.h"
#include "standin_server.h"
#include "standin_social.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

// The service stand-in as a program, for a local demo build of the app.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback stand-in of the Mirask service"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1 (default 8787)."),
                                        QStringLiteral("port"), QStringLiteral("8787"));
    parser.addOption(portOption);
    const QCommandLineOption profilesOption(
        QStringLiteral("profiles"),
        QStringLiteral("The demo account's nodes: a JSON array of profiles, each with its "
                       "configuration as \"ovpn\" or in a file named by \"ovpn_file\"."),
        QStringLiteral("file"));
    parser.addOption(profilesOption);
    parser.process(app);

    StandInServer server;
    // The file's profiles replace the demo account's built-in four nodes. A load failure prints
    // the reason and ends the program before any port is opened.
    if (parser.isSet(profilesOption)) {
        QString why;
        const std::optional<nlohmann::ordered_json> profiles =
            StandInProfilesFile::load(parser.value(profilesOption), &why);
        if (!profiles) {
            QTextStream(stderr) << why << '\n';
            return 1;
        }
        server.accounts().setNodes(QStringLiteral("demo"), *profiles);
    }
    // toUShort gives 0 for text that is not a number, and listening on port 0 takes any free port.
    // So "--port abc" still starts, and baseUrl reports the port actually bound.
    if (!server.listen(parser.value(portOption).toUShort())) {
        QTextStream(stderr) << "cannot listen on 127.0.0.1:" << parser.value(portOption) << '\n';
        return 1;
    }
    QTextStream(stdout) << "Mirask stand-in at " << server.baseUrl()
                        << " (accounts: demo / demo with "
                        << (parser.isSet(profilesOption)
                                ? "the nodes of " + parser.value(profilesOption)
                                : QStringLiteral("four nodes"))
                        << ", trial / trial with a free trial to take, used / used with its trial"
                           " used; the web site at "
                        << server.baseUrl() << "/nodes/)" << Qt::endl;
    // The providers' sign-in pages: the browser will warn about the throwaway certificate.
    const quint16 sitePort = server.port() + 1;
    // Failing to serve the provider pages is only reported; the REST server keeps running without
    // social sign-in.
    if (server.social().listenProviderSite(sitePort))
        QTextStream(stdout) << "Social sign-in provider pages at "
                            << server.social().providerSiteBase() << Qt::endl;
    else
        QTextStream(stdout) << "No social sign-in: cannot serve the provider pages on port "
                            << sitePort << Qt::endl;
    // Nothing is served until the event loop runs; the routes answer from inside it.
    return app.exec();
}
