// The open-with list of a MIME type, as the menus read it when they open:
// prints one line per application (default first), like `gio mime TYPE`.
// Usage: zmbench_openwith [TYPE]   (default text/plain)
#include "Utils/uAssocHandlers.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString type = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("text/plain");
    const TAssocHandlerList handlers = TAssocHandlerManager::Instance().HandlersFor(type);
    QTextStream out(stdout);
    for (const TAssocHandler &handler : *handlers)
        out << (handler.IsDefault ? "* " : "  ") << handler.DesktopId << '\n';
    return handlers->isEmpty() ? 1 : 0;
}
