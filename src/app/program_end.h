// Ending the program at once, as closing either main screen does.
#pragma once

namespace app {

class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;
    virtual void endNow() = 0;
};

// Ends the process on the spot, from inside whatever handler is running:
// every setting is already on disk and the data layer holds nothing
// unwritten between two rows, so there is nothing to wind down.
class ImmediateProgramEnd : public ProgramEnd {
public:
    [[noreturn]] void endNow() override;
};

}  // namespace app
