#pragma once

#include "renameoptions.h"
#include "runhost.h"

#include <QString>

// The sentence that states the extension choice, as the review shows it.
QString extensionDescriptionFor(ExtensionMode mode, const QString &extensionText);

// Every choice the run will act on, one line each, lines separated by CR LF. Reads
// filterOn as "the run filters": the run passes the decision it actually took.
QString reviewPrompt(const RenameOptions &options, const RunState &state);

// The review box: OK goes on, anything else cancels.
MessageBoxRequest reviewRequest(const RenameOptions &options, const RunState &state);
