/*
 * Each time its object is enabled, clears the badge, then reloads the list; an empty reference
 * skips its step.
 */
#include "notifications/ntf_checker_inhibitor.hpp"

#include "notifications/notification_card_manager.hpp"
#include "notifications/ntf_checker.hpp"

namespace ab {

void NTFCheckerInhibitor::OnEnable() {
    if (NTFChecker* c = checker.get()) c->ShowNTFIndicator(0);
    if (NotificationCardManager* m = cardManager.get()) m->Refresh();
}

}  // namespace ab
