#pragma once

#include <QString>
#include <QtGlobal>

// What the extension of each new name is made of.
enum class ExtensionMode : quint8 {
    Maintain = 0, // the listed file's own extension
    Remove = 1,   // none
    Replace = 2,  // extensionText
};

// In which order the listed files take their numbers.
enum class NumberingOrder : quint8 {
    Name = 0,     // by name without regard to case: file10 before file2
    Natural = 1,  // by name, runs of digits by their value: file2 before file10
    Modified = 2, // by modification time
    Taken = 3,    // by the date a photo was taken, else its modification time
};

// The choices one run works from, as they stand when it starts; the run takes a copy and
// works from that.
struct RenameOptions {
    QString fromFolder; // the folder whose files are renamed
    QString toFolder;   // where the copies go under their new names; the same folder renames in place
    QString filePrefix; // the text every new name starts with, before its number
    bool filterOn = false; // only files of the types in filterText are renamed
    QString filterText;    // the types as the user typed them: the run cleans it

    ExtensionMode extensionMode = ExtensionMode::Maintain;
    QString extensionText;        // the replacement extension as typed: the run cleans it
    QString extensionDescription; // the sentence the review shows for the extension choice
    bool limitZeros = true;          // numbers only as wide as the count of files needs
    bool preventOverwrite = true;    // a name taken in the To folder is passed over, never replaced
    bool deleteAfterSuccess = false; // each original goes to the trash once its copy is made
    // A missing To folder whose parent folder is there is made before the first copy (the
    // terminal's runs, as copying tools make the last folder of their target).
    bool makesToFolder = false;

    // Numbering: the order, the first number tried (or one after the highest number the To
    // folder holds under the same prefix), and one number for files of one base name.
    NumberingOrder order = NumberingOrder::Name;
    qint32 startNumber = 1;
    bool startAfterHighest = false;
    bool keepPairs = false;

    // The folders of the last run that kept its settings, as stored.
    QString lastFromFolder;
    QString lastToFolder;
};

// The working values of a run; they live as long as the window or terminal that runs it.
struct RunState {
    bool sameFolder = false; // the From and To folders are written alike: a rename in place
    QString filePattern;     // the types the review says are renamed
    qint32 fileCount = 0;
    quint8 digitClass = 3; // the width class of the numbers (see digitClassFor)
    qint32 sequenceNumber = 0; // the number last given
    qint32 fileIndex = 0;      // the listed file at hand
    QString numberText;  // the number as the new name holds it
    QString newBaseName; // the new name without its extension
    QString newExtension;
};
