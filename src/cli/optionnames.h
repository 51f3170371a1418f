#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

// Long options may be given by any prefix that names only one of them, as GNU getopt_long
// takes them (--dry for --dry-run); a name given in full always wins over a longer one it
// begins. The arguments come back with every such prefix spelled out, for QCommandLineParser,
// which knows only whole names; error is set, in the words of the GNU tools, for an
// ambiguous prefix and for a value given to an option that takes none.
struct SpelledOutArguments {
    QStringList arguments;
    QString error;
};
SpelledOutArguments spellOutOptionPrefixes(const QStringList &arguments, const QList<QCommandLineOption> &options);

// The long option a mistyped one was most likely meant to be ("--from" for "--form" or
// "-from"), empty when none is close enough to guess.
QString likelyOption(const QString &typed, const QList<QCommandLineOption> &options);
