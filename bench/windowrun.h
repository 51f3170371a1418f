#pragma once

#include <QString>
#include <QtGlobal>

// One measured run through the real main window, set up the way a user sets it up: the
// folders chosen with the From and To buttons, the options clicked on their widgets, the
// review and the closing question answered as soon as they are asked.
struct WindowRun {
    QString fromFolder;  // with its trailing '/'
    QString toFolder;    // with its trailing '/'
    QString storeFolder; // where the window's settings go, away from the user's own
    bool deleteOriginals = false;
    bool limitZeros = true;
    QString filterTypes; // typed into the filter box when not empty
    QString orderEntry;  // the order chosen in the window's menu (its entry's name) when not empty
    // Ends the measurement when the review is asked (and cancels it): the listing alone.
    bool stopAtReview = false;
};

struct WindowRunFigures {
    double seconds = 0;           // from the click on "Run Quillet" to its end (or to the review)
    double longestGapSeconds = 0; // the longest time the window went without an event-loop turn
    qint64 peakKiB = 0;           // the process's peak resident size, as the kernel counts it
    qint32 fileCount = 0;         // files the run listed
    QString status;               // what the status line shows at the end
};

// Needs a QApplication on the offscreen platform.
WindowRunFigures runThroughWindow(const WindowRun &run);
