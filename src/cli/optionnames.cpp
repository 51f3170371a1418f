#include "optionnames.h"

#include <algorithm>
#include <vector>

namespace {

bool isLong(const QString &name) { return name.size() > 1; }

const QCommandLineOption *shortOption(QChar letter, const QList<QCommandLineOption> &options)
{
    for (const QCommandLineOption &option : options) {
        if (option.names().contains(QString(letter)))
            return &option;
    }
    return nullptr;
}

// Edits (insertion, deletion, substitution, swap of two neighbours) between a and b.
int editDistance(const QString &a, const QString &b)
{
    const qsizetype n = a.size(), m = b.size();
    std::vector<std::vector<int>> d(std::size_t(n + 1), std::vector<int>(std::size_t(m + 1)));
    for (qsizetype i = 0; i <= n; ++i)
        d[i][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j)
        d[0][j] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

} // namespace

SpelledOutArguments spellOutOptionPrefixes(const QStringList &arguments, const QList<QCommandLineOption> &options)
{
    SpelledOutArguments result{arguments, QString()};
    QStringList &out = result.arguments;
    for (qsizetype i = 1; i < out.size(); ++i) {
        const QString argument = out.at(i);
        if (argument == QLatin1String("--"))
            break;
        if (argument.startsWith(QLatin1String("--"))) {
            const qsizetype equals = argument.indexOf(u'=');
            const QString typed = argument.mid(2, equals < 0 ? -1 : equals - 2);
            if (typed.isEmpty())
                continue;
            const QCommandLineOption *match = nullptr;
            QString matchName;
            QStringList candidates;
            for (const QCommandLineOption &option : options) {
                for (const QString &name : option.names()) {
                    if (!isLong(name))
                        continue;
                    if (name == typed) {
                        match = &option;
                        matchName = name;
                        candidates = {name};
                        break;
                    }
                    if (name.startsWith(typed) && match != &option) {
                        if (!match)
                            matchName = name;
                        match = &option;
                        candidates << name;
                    }
                }
                if (matchName == typed)
                    break;
            }
            if (!match)
                continue; // the parser names it as unknown
            if (candidates.size() > 1) {
                result.error = QStringLiteral("option '--") + typed + QStringLiteral("' is ambiguous; possibilities:");
                for (const QString &name : candidates)
                    result.error += QStringLiteral(" '--") + name + u'\'';
                return result;
            }
            const bool takesValue = !match->valueName().isEmpty();
            if (!takesValue && equals >= 0) {
                result.error = QStringLiteral("option '--") + matchName + QStringLiteral("' doesn't allow an argument");
                return result;
            }
            out[i] = QStringLiteral("--") + matchName + (equals < 0 ? QString() : argument.mid(equals));
            if (takesValue && equals < 0)
                ++i; // the next argument is its value, whatever it looks like
            continue;
        }
        if (argument.size() > 1 && argument.startsWith(u'-')) {
            // Short options may come together (-ny); one that takes a value takes the rest
            // of the argument, or the next one.
            for (qsizetype k = 1; k < argument.size(); ++k) {
                const QCommandLineOption *option = shortOption(argument.at(k), options);
                if (option && !option->valueName().isEmpty()) {
                    if (k == argument.size() - 1)
                        ++i;
                    break;
                }
            }
        }
    }
    return result;
}

QString likelyOption(const QString &typed, const QList<QCommandLineOption> &options)
{
    QString word = typed;
    while (word.startsWith(u'-'))
        word.remove(0, 1);
    word = word.section(u'=', 0, 0);
    if (word.isEmpty())
        return QString();
    QString best;
    int bestDistance = 0;
    for (const QCommandLineOption &option : options) {
        for (const QString &name : option.names()) {
            if (!isLong(name))
                continue;
            // A long option typed with one dash (-from), or the start of one (-dry).
            int distance = name.startsWith(word) && word.size() > 1 ? 0 : editDistance(word, name);
            if (best.isEmpty() || distance < bestDistance) {
                best = name;
                bestDistance = distance;
            }
        }
    }
    // Close enough to be a slip of the fingers, not another word.
    const int allowed = word.size() <= 3 ? 1 : 2;
    return !best.isEmpty() && bestDistance <= allowed ? QStringLiteral("--") + best : QString();
}
