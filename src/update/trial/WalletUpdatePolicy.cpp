// This build's update settings and the builds that failed their trials here (WalletUpdatePolicy.h).
#include "update/trial/WalletUpdatePolicy.h"

#include "platform/UserDefaults.h"
#include "update/bundle/UpdateFeed.h"
#include "update/trial/UpdateRelaunch.h"

#include "buildsettings.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace WalletUpdatePolicy {

namespace {

// Each setting goes through developmentOr(), where an environment variable can replace the
// compiled value only while developmentBuild() holds. That test reads the compiled key and feed
// alone, so an override cannot change its verdict. The failed builds are merged from two user
// defaults entries, and reading them may write one of the two.
bool developmentBuild()
{
    // The slash after the optional port closes the host: "localhost:8080/" fits,
    // "localhost.example/" does not.
    static const QRegularExpression loopback(u"^http://(127\\.0\\.0\\.1|localhost|\\[::1\\])(:[0-9]+)?/"_s);
    return QStringLiteral(WALLET_UPDATE_PUBLIC_KEY).isEmpty()
        && loopback.match(QString::fromUtf8(WALLET_UPDATE_FEED)).hasMatch();
}

QString developmentOr(const char *variable, const char *built)
{
    // A variable set to empty text still counts as set and replaces the built value.
    if (developmentBuild() && qEnvironmentVariableIsSet(variable))
        return qEnvironmentVariable(variable);
    return QString::fromUtf8(built);
}

} // namespace

QString buildFeed()
{
    return developmentOr("WALLET_DEVELOPMENT_UPDATE_FEED", WALLET_UPDATE_FEED);
}

QString buildPublicKey()
{
    return developmentOr("WALLET_DEVELOPMENT_UPDATE_KEY", WALLET_UPDATE_PUBLIC_KEY);
}

QString developmentAuthority()
{
    return developmentOr("WALLET_DEVELOPMENT_UPDATE_CA", "");
}

QStringList failedBuilds(UserDefaults &defaults)
{
    // \z accepts the very end only; $ would let a trailing newline through.
    static const QRegularExpression digits(u"^[0-9]+\\z"_s);
    const QString keyName = QString::fromLatin1(failedBuildsKey);
    QStringList builds;
    const auto add = [&builds](const QString &build) {
        if (!digits.match(build).hasMatch())
            return false;
        for (const QString &known : std::as_const(builds)) {
            // Equal numbers count as one build, and the spelling added first stays.
            if (UpdateFeed::compareBuilds(known, build) == 0)
                return false;
        }
        builds.append(build);
        return true;
    };
    for (const QString &build : defaults.string(keyName).split(u',', Qt::SkipEmptyParts))
        add(build);
    // Written only when the recorded build is valid and new: "130" kept and "131" recorded store
    // "130,131", and the next call writes nothing.
    if (add(defaults.string(QString::fromLatin1(UpdateRelaunch::failedBuildKey))))
        defaults.setValue(keyName, builds.join(u','));
    return builds;
}

QStringList failedBuilds()
{
    return failedBuilds(UserDefaults::standard());
}

} // namespace WalletUpdatePolicy
