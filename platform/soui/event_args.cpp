/*
 * Builds an event, copying a non-null sender's id and name.
 */
#include "platform/soui/event_args.h"

namespace SOUI {

EventArgs::EventArgs(SObject* sender, int id) : sender(sender), id(id) {
  if (sender) {
    idFrom = sender->GetID();
    nameFrom = sender->GetName();
  }
}

}  // namespace SOUI
