#pragma once

#include <QString>

// The status line's texts that more than one place needs.
namespace statustext {

inline QString errorEnding()
{
    return QStringLiteral("Possible Error. Please check your results and run again if neccessary.");
}
inline QString renameDone() { return QStringLiteral("Successful Rename Completed. Congratulations"); }
inline QString copyDone() { return QStringLiteral("Successful Copy and Rename Completed. Congratulations"); }
inline QString completion(bool sameFolder) { return sameFolder ? renameDone() : copyDone(); }

} // namespace statustext
