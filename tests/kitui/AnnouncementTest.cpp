// What the value window and the lamp tell assistive tools when their value changes.
//
// JUCE's Linux build has no assistive-tool bridge, so AccessibilityHandler::notifyAccessibilityEvent
// does nothing there that a test could see. This executable is linked with the kit's calls to it
// sent through recordNotification below (see CMakeLists.txt), which notes each one and passes it on.

#include "KitTestSupport.h"

#include <vector>

namespace
{
struct Notice
{
    const juce::Component* component;
    juce::AccessibilityEvent event;
    juce::String description;   // what a tool that asks now is told
};

std::vector<Notice> notices;
} // namespace

// The linker's --wrap names for the member function: `this` comes first, as in the ABI.
void realNotification (const juce::AccessibilityHandler*, juce::AccessibilityEvent)
    __asm__ ("__real__ZNK4juce20AccessibilityHandler24notifyAccessibilityEventENS_18AccessibilityEventE");
void recordNotification (const juce::AccessibilityHandler*, juce::AccessibilityEvent)
    __asm__ ("__wrap__ZNK4juce20AccessibilityHandler24notifyAccessibilityEventENS_18AccessibilityEventE");

void recordNotification (const juce::AccessibilityHandler* handler, juce::AccessibilityEvent event)
{
    notices.push_back ({ &handler->getComponent(), event, handler->getComponent().getDescription() });
    realNotification (handler, event);
}

namespace
{
// A window on the X display, so that its children have accessibility handlers.
struct OnScreen
{
    explicit OnScreen (juce::Component& child)
    {
        window.setSize (200, 100);
        child.setBounds (0, 0, 100, 40);
        window.addAndMakeVisible (child);
        window.addToDesktop (0);
        notices.clear();
    }

    ~OnScreen() { window.removeFromDesktop(); }

    juce::Component window;
};

// The value-changed notices for one component since the last call; each must come once the
// new description is in place, so that the tool reads the new value.
int valueChangesOf (const juce::Component& c)
{
    int count = 0;

    for (const auto& n : notices)
    {
        if (n.component == &c && n.event == juce::AccessibilityEvent::valueChanged)
        {
            EXPECT_EQ (n.description, c.getDescription());
            ++count;
        }
    }

    notices.clear();
    return count;
}
} // namespace

TEST (Announcements, ValueWindowTellsOfEachNewTextOrSpokenText)
{
    qv::ValueWindow window ("Gain");
    OnScreen screen (window);
    ASSERT_NE (window.getAccessibilityHandler(), nullptr);

    struct Step { const char* text; const char* spoken; const char* description; int notices; };
    const Step steps[] = {
        { "3 dB", "",               "Gain: 3 dB",             1 },
        { "3 dB", "",               "Gain: 3 dB",             0 },   // nothing changed
        { "3 dB", "three decibels", "Gain: three decibels",   1 },   // only the description
        { "4 dB", "three decibels", "Gain: three decibels",   1 },   // only the text
        { "4 dB", "three decibels", "Gain: three decibels",   0 },
        { "",     "",               "Gain: ",                 1 },
    };

    for (const auto& s : steps)
    {
        window.setText (s.text, s.spoken);
        EXPECT_EQ (window.getDescription(), s.description) << s.text << " / " << s.spoken;
        EXPECT_EQ (valueChangesOf (window), s.notices) << s.text << " / " << s.spoken;
    }
}

TEST (Announcements, LampTellsOfEachNewStateOrWord)
{
    qv::Lamp lamp ("Clip");
    OnScreen screen (lamp);
    ASSERT_NE (lamp.getAccessibilityHandler(), nullptr);

    struct Step { qv::Lamp::State state; const char* word; const char* description; int notices; };
    const Step steps[] = {
        { qv::Lamp::off,  "",    "Clip: off", 0 },   // as it started
        { qv::Lamp::warn, "",    "Clip: off", 1 },   // only the state
        { qv::Lamp::warn, "",    "Clip: off", 0 },
        { qv::Lamp::warn, "hot", "Clip: hot", 1 },   // only the word
        { qv::Lamp::good, "ok",  "Clip: ok",  1 },
        { qv::Lamp::good, "ok",  "Clip: ok",  0 },
        { qv::Lamp::off,  "",    "Clip: off", 1 },
    };

    for (const auto& s : steps)
    {
        lamp.setState (s.state, s.word);
        EXPECT_EQ (lamp.getDescription(), s.description) << (int) s.state << " / " << s.word;
        EXPECT_EQ (valueChangesOf (lamp), s.notices) << (int) s.state << " / " << s.word;
    }
}

// Off screen there is no handler to tell, and nothing goes wrong for the lack of one.
TEST (Announcements, NothingToTellWithoutAHandler)
{
    qv::ValueWindow window ("Gain");
    qv::Lamp lamp ("Clip");
    notices.clear();

    window.setText ("3 dB", "");
    lamp.setState (qv::Lamp::good, "ok");

    EXPECT_EQ (window.getAccessibilityHandler(), nullptr);
    EXPECT_TRUE (notices.empty());
    EXPECT_EQ (lamp.getDescription(), "Clip: ok");
}
