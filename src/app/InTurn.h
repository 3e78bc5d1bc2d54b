#pragma once
// Steps that each finish in their own time (a window that asks a question before it closes), run
// one after the other without a nested event loop. A step calls its continuation with true to go
// on or false to stop there; done(true) follows the last step, done(false) the one that stopped.

#include <QList>

#include <functional>

namespace kelvaro {

using Continuation = std::function<void(bool goOn)>;
using Step = std::function<void(Continuation)>;

void runInTurn(QList<Step> steps, std::function<void(bool allWentOn)> done);

} // namespace kelvaro
