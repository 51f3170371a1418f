#pragma once

#include <QString>
#include <QtGlobal>

enum class ExtensionMode : quint8 {
    Maintain = 0,
    Remove = 1,
    Replace = 2,
};

// In which order the listed files take their numbers.
enum class NumberingOrder : quint8 {
    Name = 0,     // by name without regard to case: file10 before file2
    Natural = 1,  // by name, runs of digits by their value: file2 before file10
    Modified = 2, // by modification time
    Taken = 3,    // by the date a photo was taken, else its modification time
};

// The choices a run works from; the main window keeps every field current, so that at the
// click of Run they are what its boxes hold.
struct RenameOptions {
    QString FromFolder;
    QString ToFolder;
    QString FilePrefix;
    bool FilterOn = false; // chbFilterOn
    QString FilterText;    // tbFilterOn, as typed: the run cleans it

    ::ExtensionMode ExtensionMode = ::ExtensionMode::Maintain;
    QString ExtensionText; // tbExtension, as typed: the run cleans it
    QString ExtensionDescription;
    bool LimitZeros = true;
    bool PreventOverwrite = true;
    bool DeleteAfterSuccess = false;
    // A missing To folder whose parent folder is there is made before the first copy (the
    // terminal's runs, as copying tools make the last folder of their target).
    bool MakesToFolder = false;

    // Numbering: the order, the first number tried (or one after the highest number the To
    // folder holds under the same prefix), and one number for files of one base name.
    NumberingOrder Order = NumberingOrder::Name;
    qint32 StartNumber = 1;
    bool StartAfterHighest = false;
    bool KeepPairs = false;

    QString LastFromFolder;
    QString LastToFolder;
    QString ShowWarning = QStringLiteral("True");
};

// The working values of a run; they live as long as the main window.
struct RunState {
    bool SameFolder = false;
    QString FilePattern;
    qint32 FileCount = 0;
    quint8 DigitClass = 3;
    qint32 SequenceNumber = 0;
    qint32 FileIndex = 0;
    QString NumberText;
    QString NewBaseName;
    QString NewExtension;
};
