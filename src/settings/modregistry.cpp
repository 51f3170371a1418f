#include "settings/modregistry.h"

#include <algorithm>
#include <utility>

namespace {

// Blanks only: a tab or line feed is part of the value.
QByteArray trimmedLeft(const QByteArray &text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    return text.mid(start);
}

bool isAllBlanks(const QByteArray &text)
{
    for (const char c : text) {
        if (c != ' ')
            return false;
    }
    return true;
}

} // namespace

ModRegistry::ModRegistry(platform::Registry &registry, ShowMessage showMessage)
    : m_registry(registry), m_showMessage(std::move(showMessage))
{
}

std::uint32_t ModRegistry::rootKeyFromName(const QString &name)
{
    for (const platform::RootKey &root : platform::RootKeys) {
        if (name == QLatin1String(root.name))
            return std::uint32_t(root.key);
    }
    return 0;
}

void ModRegistry::splitKeyPath(QString &path, std::uint32_t &root)
{
    const qsizetype p = path.indexOf(QLatin1Char('\\')) + 1;
    const bool endsWithSlash = path.endsWith(QLatin1Char('\\'));
    if (!path.startsWith(QLatin1String("HKEY_")) || endsWithSlash) {
        QString text = QStringLiteral("Incorrect Format:") + QLatin1Char('\n') + QLatin1Char('\n') + path;
        if (endsWithSlash)
            text += QLatin1Char('\n') + QStringLiteral("leave off the rightmost slash");
        if (m_showMessage)
            m_showMessage(text);
        root = 0;
        path.clear();
        return;
    }
    if (p == 0) {
        root = rootKeyFromName(path);
        path.clear();
    } else {
        root = rootKeyFromName(path.left(p - 1));
        path = path.mid(p);
    }
}

platform::RegResult ModRegistry::createRegistryKey(QString &path)
{
    splitKeyPath(path, m_root);
    if (m_root == 0)
        return platform::RegInvalidHandle;
    m_lastWriteResult = m_registry.RegCreateKeyA(m_root, path.toStdString(), m_key);
    if (m_lastWriteResult == platform::RegSuccess)
        m_registry.RegCloseKey(m_key);
    return m_lastWriteResult;
}

platform::RegResult ModRegistry::writeRegistryString(QString &path, const QString &valueName, const QString &value)
{
    splitKeyPath(path, m_root);
    if (m_root == 0)
        return platform::RegInvalidHandle;
    m_lastWriteResult = m_registry.RegOpenKeyExA(m_root, path.toStdString(), 0, platform::KeyWriteAccess, m_key);
    if (m_lastWriteResult != platform::RegSuccess)
        return m_lastWriteResult;
    const QByteArray data = value.toUtf8();
    m_lastWriteResult = m_registry.RegSetValueExA(m_key, valueName.toStdString(), 0, platform::RegStringType,
                                                  data.constData(), static_cast<std::uint32_t>(data.size()));
    m_registry.RegCloseKey(m_key);
    return m_lastWriteResult;
}

QString ModRegistry::readRegistryString(QString &path, const QString &valueName)
{
    splitKeyPath(path, m_root);
    if (m_root == 0)
        return QString();
    if (m_registry.RegOpenKeyExA(m_root, path.toStdString(), 0, platform::KeyReadAccess, m_key) != platform::RegSuccess)
        return ErrorResult;

    m_readBuffer.fill(' ', ReadBufferLength);
    m_readBufferLength = ReadBufferLength;
    std::uint32_t type = platform::RegStringType;
    const platform::RegResult queryResult = m_registry.RegQueryValueExA(
        m_key, valueName.toStdString(), 0, type, m_readBuffer.data(), m_readBufferLength);
    m_registry.RegCloseKey(m_key);
    if (queryResult != platform::RegSuccess)
        return ErrorResult;

    // The size counts the terminating NUL. Taking the text before it (rather than cutting
    // the trimmed buffer) keeps a value that begins with blanks from dragging its NUL and
    // the buffer's padding along.
    if (m_readBufferLength == 0 || isAllBlanks(m_readBuffer))
        return QString();
    const qsizetype textLength = std::min<qsizetype>(m_readBufferLength - 1, m_readBuffer.size());
    return QString::fromUtf8(trimmedLeft(m_readBuffer.left(textLength)));
}
