#include "launcharguments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

} // namespace

LaunchDecision decideLaunch(const QByteArrayList &arguments)
{
    LaunchDecision decision;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments[i];
        if (argument.startsWith('-')) {
            const int length = qtOptionLength(argument);
            if (length == 0)
                return {LaunchDecision::Mode::Terminal, QString()};
            i += length - 1;
            continue;
        }
        // A word that names nothing here is no folder to open; the terminal says so.
        const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(QFile::decodeName(argument)));
        if (argument.isEmpty() || !QFileInfo::exists(path))
            return {LaunchDecision::Mode::Terminal, QString()};
        if (decision.fromPath.isEmpty())
            decision.fromPath = path;
    }
    return decision;
}
