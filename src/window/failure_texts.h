#pragma once

#include <QString>

#include "import/run_host.h"

namespace tdwl {

// A short Arabic sentence for a common kind of failure; empty for Other.
QString FailureSentence(FailureKind kind);

// What the status line tells of a failed run on request: the sentence, then the technical cause
// (left to right). As plain text, one line each, for the accessible description.
QString FailureDetails(const FailedRun& run);
// The same for the tooltip, as rich text so that each line keeps its own reading direction.
QString FailureTooltip(const FailedRun& run);

}  // namespace tdwl
