#pragma once

#include <QString>
#include <QStringList>

// The fixed texts of the help window. Line breaks are CR LF, as the text boxes were
// designed with them.
namespace helptexts {

// The answer to question 0, 1 or 2 of the Introduction section.
QString introductionAnswer(int question);
QString basicUse();
QString stepByStep();
QString aboutUs();

// One web address per About Us link, and the line that describes the site beside it.
QStringList aboutUsAddresses();
QStringList aboutUsDescriptions();

} // namespace helptexts
