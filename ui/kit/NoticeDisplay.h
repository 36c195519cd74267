#pragma once

#include "plugin/MessageCenter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <optional>

namespace keldane
{
/** The editor's side of the notice centre: while it exists it takes every delivered notice and
    shows them one at a time as centred alerts over the host, in arrival order.

    A notice counts as shown (markShown) once the user closed its alert. When the display goes
    first (the editor closes), the open notice and everything queued behind it are reported
    back to the centre in order, so the next editor shows them: no notice is ever lost. */
class NoticeDisplay
{
public:
    NoticeDisplay (MessageCenter& center, juce::Component& host);
    ~NoticeDisplay();

    /** Shows the next queued notice, or ends the showing state. */
    void showNext();

    bool isShowing() const { return showing; }
    size_t queued() const { return queue.size(); }

private:
    bool present (const Notice& notice);

    MessageCenter& center;
    juce::Component::SafePointer<juce::Component> host;
    std::deque<Notice> queue;
    std::optional<Notice> current;   // the notice whose alert is open
    bool showing = false;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
} // namespace keldane
