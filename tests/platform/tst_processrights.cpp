// Whether the program runs with another user's rights, as a set-user-ID start gives them:
// the terminal refuses to start then.

#include "platform/processrights.h"

#include <QTest>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class tst_ProcessRights : public QObject {
    Q_OBJECT

private slots:
    void rights_data();
    void rights();
};

void tst_ProcessRights::rights_data()
{
    QTest::addColumn<bool>("borrowEffective"); // else the real user is changed
    QTest::addColumn<bool>("borrowed");
    QTest::newRow("own rights") << false << false;
    QTest::newRow("set-user-ID: another effective user") << true << true;
}

// In a child of its own, which takes on the rights a set-user-ID executable of the user
// nobody would give it: the real user stays the one who started it.
void tst_ProcessRights::rights()
{
    QFETCH(bool, borrowEffective);
    QFETCH(bool, borrowed);
    if (::geteuid() != 0)
        QSKIP("taking on another user's rights needs root");
    constexpr uid_t kNobody = 65534;
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (borrowEffective && ::setresuid(0, kNobody, 0) != 0)
            ::_exit(3);
        ::_exit(platform::runsWithBorrowedRights() ? 1 : 0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), borrowed ? 1 : 0);
}

QTEST_APPLESS_MAIN(tst_ProcessRights)
#include "tst_processrights.moc"
