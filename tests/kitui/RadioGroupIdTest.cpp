#include "KitTestSupport.h"

// Alone in its process: the counter behind the ids is process-wide and starts once.
TEST (ButtonGroupIds, CountUpFrom39680AndAreNeverReused)
{
    kittest::TestProcessor processor;

    // A group on an unknown id takes no radio id.
    { qv::ButtonGroup unknown (processor.state, "nothing", "Nothing"); }

    auto first = std::make_unique<qv::ButtonGroup> (processor.state, "mode", "Mode");
    EXPECT_EQ (first->getButton (0)->getRadioGroupId(), 39680);
    first.reset();

    qv::ButtonGroup second (processor.state, "mode", "Mode");
    EXPECT_EQ (second.getButton (0)->getRadioGroupId(), 39681);
}
