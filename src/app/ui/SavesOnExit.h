#pragma once
// A window that holds edits: when the program closes under it, it saves them instead of asking.

namespace kelvaro::ui {

class SavesOnExit
{
public:
    virtual ~SavesOnExit() = default;
    virtual void saveOnExit() = 0;
};

} // namespace kelvaro::ui
