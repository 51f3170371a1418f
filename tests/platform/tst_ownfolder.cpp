// Who besides the user may write into the trash and the state folder: a group-writable
// folder is the user's own only when its group is the user's private group.

#include "platform/linux/ownfolder.h"

#include <QTest>

#include <pwd.h>
#include <unistd.h>

using platform::posix::Account;

Q_DECLARE_METATYPE(std::vector<std::string>)
Q_DECLARE_METATYPE(std::vector<Account>)

class tst_OwnFolder : public QObject {
    Q_OBJECT

private slots:
    void privateGroup_data();
    void privateGroup();
    void othersMayWrite_data();
    void othersMayWrite();
};

void tst_OwnFolder::privateGroup_data()
{
    QTest::addColumn<uint>("group");
    QTest::addColumn<std::vector<std::string>>("members");
    QTest::addColumn<std::vector<Account>>("others");
    QTest::addColumn<bool>("isPrivate");

    const std::vector<Account> unrelated{{"bob", 1001, 1001}, {"root", 0, 0}};
    QTest::newRow("own primary group, no members") << 1000u << std::vector<std::string>{} << unrelated << true;
    QTest::newRow("own primary group, the user listed") << 1000u << std::vector<std::string>{"alice"} << unrelated
                                                        << true;
    QTest::newRow("another member") << 1000u << std::vector<std::string>{"alice", "bob"} << unrelated << false;
    QTest::newRow("another account's primary group too")
        << 1000u << std::vector<std::string>{} << std::vector<Account>{{"carol", 1002, 1000}} << false;
    QTest::newRow("not the user's primary group") << 1001u << std::vector<std::string>{} << unrelated << false;
    QTest::newRow("a shared group the user is in") << 100u << std::vector<std::string>{"alice", "bob"} << unrelated
                                                   << false;
}

void tst_OwnFolder::privateGroup()
{
    QFETCH(uint, group);
    QFETCH(std::vector<std::string>, members);
    QFETCH(std::vector<Account>, others);
    QFETCH(bool, isPrivate);
    const Account alice{"alice", 1000, 1000};
    QCOMPARE(platform::posix::isPrivateGroup(gid_t(group), alice, members, others), isPrivate);
}

void tst_OwnFolder::othersMayWrite_data()
{
    QTest::addColumn<uint>("mode");
    QTest::addColumn<bool>("ownGroup");
    QTest::addColumn<bool>("othersMay");

    QTest::newRow("private folder") << 0700u << true << false;
    QTest::newRow("readable by all") << 0755u << false << false;
    QTest::newRow("world-writable, own group") << 0777u << true << true;
    QTest::newRow("world-writable sticky") << 01777u << true << true;
    QTest::newRow("writable by a group not the user's") << 0770u << false << true;
}

void tst_OwnFolder::othersMayWrite()
{
    QFETCH(uint, mode);
    QFETCH(bool, ownGroup);
    QFETCH(bool, othersMay);
    const struct passwd *user = ::getpwuid(::geteuid());
    QVERIFY(user);
    struct stat status {};
    status.st_mode = S_IFDIR | mode_t(mode);
    status.st_uid = ::geteuid();
    // A group that no account of this system has as its primary one stands for someone else's.
    status.st_gid = ownGroup ? user->pw_gid : gid_t(user->pw_gid + 54321);
    QCOMPARE(platform::posix::othersMayWrite(status), othersMay);
}

QTEST_GUILESS_MAIN(tst_OwnFolder)
#include "tst_ownfolder.moc"
