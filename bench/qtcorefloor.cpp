// Starts as the program starts, Qt Core and every library it loads in place, and ends without
// doing anything: the floor under the start of every Quillet process.
#include <QString>

#include <cstdio>

int main(int argc, char *argv[])
{
    // One call into Qt Core, so that the library is loaded as the program loads it.
    if (argc > 2)
        std::puts(QString::fromLocal8Bit(argv[1]).toLocal8Bit().constData());
    return 0;
}
