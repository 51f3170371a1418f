#pragma once

// What a copy is to carry besides its bytes, read and set the way the tests compare them:
// the user's extended attributes as "name=value" lines, the access list as its short text
// with numeric ids ("user::rw-,user:65534:r--,group::---,mask::r--,other::---"; a file
// without a list of its own reads as the three entries of its permission bits), and the
// space the data takes on the disk. Tests that include this link libacl.

#include <QByteArray>
#include <QByteArrayList>

#include <acl/libacl.h>
#include <sys/acl.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

// Every user.* attribute of path as "name=value", in byte order; {"<unreadable>"} when the
// file cannot be asked.
inline QByteArrayList userAttributes(const QByteArray &path)
{
    std::vector<char> names(65536);
    const ssize_t length = ::llistxattr(path.constData(), names.data(), names.size());
    if (length < 0)
        return errno == ENOTSUP ? QByteArrayList{} : QByteArrayList{"<unreadable>"};
    QByteArrayList lines;
    for (ssize_t at = 0; at < length;) {
        const QByteArray name(names.data() + at);
        at += name.size() + 1;
        if (!name.startsWith("user."))
            continue;
        char value[65536];
        const ssize_t size = ::lgetxattr(path.constData(), name.constData(), value, sizeof value);
        lines << name + '=' + (size < 0 ? QByteArray("<unreadable>") : QByteArray(value, size));
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

inline bool setUserAttributes(const QByteArray &path, const QByteArrayList &lines)
{
    for (const QByteArray &line : lines) {
        const qsizetype equals = line.indexOf('=');
        const QByteArray name = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        if (::lsetxattr(path.constData(), name.constData(), value.constData(), std::size_t(value.size()), 0) != 0)
            return false;
    }
    return true;
}

// The access list of path (or the default list of a folder), "<none>" where the file
// system keeps none, "<unreadable>" when it cannot be read.
inline QByteArray accessList(const QByteArray &path, acl_type_t type = ACL_TYPE_ACCESS)
{
    const acl_t list = ::acl_get_file(path.constData(), type);
    if (!list)
        return errno == ENOTSUP ? "<none>" : "<unreadable>";
    char *text = ::acl_to_any_text(list, nullptr, ',', TEXT_NUMERIC_IDS);
    const QByteArray result = text ? QByteArray(text) : QByteArray("<unreadable>");
    ::acl_free(text);
    ::acl_free(list);
    return result.isEmpty() && type == ACL_TYPE_DEFAULT ? QByteArray("<none>") : result;
}

// text in the short form ("u::rw-,u:65534:r--,g::---,m::r--,o::---").
inline bool setAccessList(const QByteArray &path, const QByteArray &text, acl_type_t type = ACL_TYPE_ACCESS)
{
    const acl_t list = ::acl_from_text(text.constData());
    if (!list)
        return false;
    const bool set = ::acl_set_file(path.constData(), type, list) == 0;
    ::acl_free(list);
    return set;
}

// Bytes the file's data takes on its disk.
inline qint64 spaceTaken(const QByteArray &path)
{
    struct stat status;
    return ::lstat(path.constData(), &status) == 0 ? qint64(status.st_blocks) * 512 : -1;
}

// Whether the file system under folder keeps user attributes at all.
inline bool keepsUserAttributes(const QByteArray &folder)
{
    const QByteArray probe = folder + "/.attribute-probe";
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool kept = ::fsetxattr(fd, "user.probe", "1", 1, 0) == 0;
    ::close(fd);
    ::unlink(probe.constData());
    return kept;
}
