/*
 * Connects a MessageCenter to a queue of on-screen alerts. The constructor installs present as the
 * centre's presenter and asks the centre to deliver what is pending. Each closed alert marks its
 * notice shown and opens the next one. The destructor unhooks the presenter and reports the open
 * notice, then the queued ones, back to the centre.
 */
#include "ui/kit/NoticeDisplay.h"

#include "ui/kit/Dialog.h"

namespace keldane
{
NoticeDisplay::NoticeDisplay (MessageCenter& c, juce::Component& h) : center (c), host (&h)
{
    center.presenter = [this] (const Notice& n) { return present (n); };
    center.deliver();
}

NoticeDisplay::~NoticeDisplay()
{
    *alive = false;
    center.presenter = nullptr;
    if (current)
        center.report (*current);
    for (auto& n : queue)
        center.report (n);
    queue.clear();
}

// Returns false without queuing when the host component is already gone.
bool NoticeDisplay::present (const Notice& notice)
{
    if (host == nullptr)
        return false;
    queue.push_back (notice);
    if (! showing)
        showNext();
    return true;
}

void NoticeDisplay::showNext()
{
    // Cleared first, so a notice whose alert has closed is never reported back again by the
    // destructor.
    current.reset();
    if (queue.empty() || host == nullptr)
    {
        showing = false;
        return;
    }
    showing = true;
    current = queue.front();
    queue.pop_front();

    auto dialog = Dialog::alert (current->title, current->text, "OK");
    dialog->metrics.alignment = 1;
    std::weak_ptr<bool> weakAlive = alive;
    Dialog::showOverlay (host.getComponent(), std::move (dialog),
                         [this, weakAlive] (Dialog::Result)
                         {
                             // The callback captures a raw this, so it uses the flag the
                             // destructor clears to do nothing once the display is gone.
                             if (weakAlive.expired() || ! *weakAlive.lock())
                                 return;
                             if (current)
                                 center.markShown (*current);
                             showNext();
                         },
                         { 0.65f, false });
}
} // namespace keldane
