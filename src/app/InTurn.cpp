#include "InTurn.h"

#include <memory>

namespace kelvaro {

namespace {
struct Run
{
    QList<Step> steps;
    std::function<void(bool)> done;
    qsizetype next = 0;
};

void advance(const std::shared_ptr<Run>& run)
{
    if (run->next >= run->steps.size()) {
        if (run->done)
            run->done(true);
        return;
    }
    Step step = run->steps[run->next++];
    // A step may go on at once or later; each continuation is honoured once.
    auto called = std::make_shared<bool>(false);
    step([run, called](bool goOn) {
        if (*called)
            return;
        *called = true;
        if (goOn)
            advance(run);
        else if (run->done)
            run->done(false);
    });
}
} // namespace

void runInTurn(QList<Step> steps, std::function<void(bool)> done)
{
    advance(std::make_shared<Run>(Run{std::move(steps), std::move(done)}));
}

} // namespace kelvaro
