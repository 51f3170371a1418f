#include "launcharguments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <optional>
#include <variant>

#include <sys/stat.h>

namespace {

struct QtOption {
    const char *name; // with one dash, as Qt compares it after taking one of two away
    bool takesValue;
    bool alsoWithEquals; // -name=value
};

// The options Qt's application classes and its X11 platform take. -geometry, -title and
// -icon are taken on X11 only; elsewhere they stay unused, which does no harm either.
constexpr QtOption QtOptions[] = {
    {"-platform", true, false},      {"-platformpluginpath", true, false}, {"-platformtheme", true, false},
    {"-plugin", true, false},        {"-qwindowgeometry", true, false},    {"-geometry", true, false},
    {"-qwindowtitle", true, false},  {"-title", true, false},              {"-qwindowicon", true, false},
    {"-icon", true, false},          {"-session", true, false},            {"-display", true, false},
    {"-name", true, false},          {"-visual", true, false},             {"-style", true, true},
    {"-stylesheet", true, true},     {"-qmljsdebugger", true, true},       {"-reverse", false, false},
    {"-widgetcount", false, false},  {"-testability", false, false},       {"-sync", false, false},
    {"-nograb", false, false},       {"-dograb", false, false},
};

// How many arguments, from this one on, one of Qt's options takes; 0 when it is none.
int qtOptionLength(QByteArray argument)
{
    if (argument.startsWith("--"))
        argument.remove(0, 1);
    for (const QtOption &option : QtOptions) {
        if (argument == option.name)
            return option.takesValue ? 2 : 1;
        if (option.alsoWithEquals && argument.startsWith(QByteArray(option.name) + '='))
            return 1;
    }
    return 0;
}

// "scheme://...": an address, as a file manager's %U hands over, not a path.
bool isAddress(const QByteArray &argument)
{
    const qsizetype colon = argument.indexOf("://");
    if (colon <= 0 || !QChar::isLetter(uchar(argument.at(0))))
        return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const char c = argument.at(i);
        if (!QChar::isLetterOrNumber(uchar(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// The program's paths are Unicode text: a name whose bytes are not, in the system's
// encoding, would come back as other bytes, naming another folder or none.
bool survivesDecoding(const QByteArray &name) { return QFile::encodeName(QFile::decodeName(name)) == name; }

bool existsAsBytes(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0;
}

QByteArray absoluteBytes(const QByteArray &path)
{
    return path.startsWith('/') ? path : QFile::encodeName(QDir::currentPath()) + '/' + path;
}

struct Unopened {
    QString path;
    QString reason;
};

// A path or address handed over: the path the window takes, or why it cannot open it;
// nullopt when it names nothing here and is the terminal's to refuse.
std::optional<std::variant<QString, Unopened>> folderOf(const QByteArray &argument)
{
    if (isAddress(argument)) {
        const QUrl url = QUrl::fromEncoded(argument, QUrl::StrictMode);
        const QString shown = url.isValid() ? url.toDisplayString() : QString::fromUtf8(argument);
        if (!url.isValid() || !url.isLocalFile() || (!url.host().isEmpty() && url.host() != QLatin1String("localhost")))
            return Unopened{shown, QStringLiteral("only folders on this computer's own disks can be renamed")};
        QUrl local = url;
        local.setHost(QString());
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (!survivesDecoding(bytes))
            return Unopened{shown, QStringLiteral("its name is not written in the system's text encoding")};
        const QString path = QDir::cleanPath(local.toLocalFile());
        if (!QFileInfo::exists(path))
            return Unopened{shown, QStringLiteral("it does not exist")};
        return path;
    }
    if (argument.isEmpty())
        return std::nullopt;
    if (!survivesDecoding(argument)) {
        // A folder that is there, under a name the program cannot hold.
        if (!existsAsBytes(absoluteBytes(argument)))
            return std::nullopt;
        return Unopened{QDir::cleanPath(QDir::current().absoluteFilePath(QFile::decodeName(argument))),
                        QStringLiteral("its name is not written in the system's text encoding")};
    }
    // A word that names nothing here is no folder to open; the terminal says so.
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(QFile::decodeName(argument)));
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

} // namespace

LaunchDecision decideLaunch(const QByteArrayList &arguments)
{
    LaunchDecision decision;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        if (argument.startsWith('-')) {
            const int length = qtOptionLength(argument);
            if (length == 0)
                return {LaunchDecision::Mode::Terminal, QString(), QString(), QString()};
            i += length - 1;
            continue;
        }
        const auto folder = folderOf(argument);
        if (!folder)
            return {LaunchDecision::Mode::Terminal, QString(), QString(), QString()};
        // The first one handed over is the one to open, or to tell of.
        if (!decision.fromPath.isEmpty() || !decision.unopenedPath.isEmpty())
            continue;
        if (const auto *path = std::get_if<QString>(&*folder)) {
            decision.fromPath = *path;
        } else {
            const auto &unopened = std::get<Unopened>(*folder);
            decision.unopenedPath = unopened.path;
            decision.unopenedReason = unopened.reason;
        }
    }
    return decision;
}
