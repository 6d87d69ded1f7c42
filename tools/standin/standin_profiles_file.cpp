/*
 * Loads a profiles file into JSON without exceptions, then turns each "ovpn_file" into an inline
 * "ovpn" read relative to the file's folder. The first problem stops the load, and refuse hands
 * back the reason when a `why` pointer was given.
 */
#include "standin_profiles_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;

namespace StandInProfilesFile {

namespace {

std::optional<Json> refuse(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

} // namespace

std::optional<Json> load(const QString &path, QString *why)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(why, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const QByteArray text = file.readAll();
    // With exceptions off, bad JSON parses to a discarded value. That value is not an array, so it
    // is rejected just below.
    Json profiles = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!profiles.is_array())
        return refuse(why, path + QStringLiteral(" is not a JSON array of profiles"));

    // Relative names resolve against the profiles file's folder; absolute names stay as they are.
    const QDir folder = QFileInfo(path).absoluteDir();
    for (Json &profile : profiles) {
        if (!profile.is_object())
            return refuse(why, path + QStringLiteral(": every profile must be a JSON object"));
        // Profiles without "ovpn_file" pass through unchanged, including any inline "ovpn".
        if (!profile.contains("ovpn_file"))
            continue;
        if (!profile["ovpn_file"].is_string())
            return refuse(why, path + QStringLiteral(": \"ovpn_file\" must be a path"));
        const QString name = QString::fromStdString(profile["ovpn_file"].get<std::string>());
        QFile configuration(folder.absoluteFilePath(name));
        if (!configuration.open(QIODevice::ReadOnly))
            return refuse(why,
                          QStringLiteral("cannot read %1: %2")
                              .arg(configuration.fileName(), configuration.errorString()));
        // The file's text replaces any "ovpn", and the "ovpn_file" key is removed, so the result
        // looks as the service sends it.
        profile["ovpn"] = configuration.readAll().toStdString();
        profile.erase("ovpn_file");
    }
    return profiles;
}

} // namespace StandInProfilesFile
