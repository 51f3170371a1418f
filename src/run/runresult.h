#pragma once

#include <QString>
#include <QtGlobal>

// How a run ended.
enum class RunOutcome {
    Done,              // every listed file was handled and the closing step was reached
    CancelledAtReview, // the review was answered Cancel: nothing on disk changed
    Refused,           // stopped before the review (no files, too many, a filter that cleans to nothing)
    Failed,            // the error ending after the review: files before the failing one stay done
    Stopped,           // the window closed (or the terminal was interrupted) during the run
};

// How the closing question was answered; NotAsked where the run did not reach it or the
// window closed while it was up.
enum class ClosingAnswer { NotAsked, KeepSettings, ClearSettings };

// What a run did, for its host to present once it has returned. The status texts said
// as much along the way; this is the same account as values.
struct RunResult {
    RunOutcome outcome = RunOutcome::Refused;

    qint32 listed = 0;           // files the listing gave the run
    qint32 copied = 0;           // copies published under their new names
    qint32 skipped = 0;          // listed files left alone for their attributes
    qint32 originalsTrashed = 0; // originals that reached a trash
    qint32 originalsLeft = 0;    // originals the delete option wanted gone that stayed where they were
    QString originalsLeftReason; // why the last of them stayed

    // The file or folder an error ending or a refusal is about, and why, as one line that
    // names it ("01.jpg: its new name is its own", "the From folder /x/ does not exist");
    // empty where the run does not know more than its status text says.
    QString errorFile;
    QString errorCause;

    bool madeToFolder = false; // the missing To folder was made for the copies

    // The filter and extension texts as the run cleaned them (and reported them cleaned).
    QString cleanedFilterText;
    QString cleanedExtensionText;

    ClosingAnswer closingAnswer = ClosingAnswer::NotAsked;

    bool sameFolder = false; // the rename-in-place wording of the completion text applies
};
