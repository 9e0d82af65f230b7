// Ending the program at once, as closing either main screen does.
#pragma once

namespace app {

class MessageBoxes;

class ProgramEnd {
public:
    // `boxes` tells the user of rows that could not be saved on the way out.
    explicit ProgramEnd(MessageBoxes& boxes) : boxes_(boxes) {}
    virtual ~ProgramEnd() = default;
    // Every row stored so far is put into its file, then the program ends.
    void endNow();

protected:
    virtual void leave() = 0;

private:
    MessageBoxes& boxes_;
};

// Ends the process on the spot, from inside whatever handler is running:
// every setting is already on disk and the data layer holds nothing
// unwritten once endNow() has saved the rows, so there is nothing to wind
// down.
class ImmediateProgramEnd : public ProgramEnd {
public:
    using ProgramEnd::ProgramEnd;

protected:
    [[noreturn]] void leave() override;
};

}  // namespace app
