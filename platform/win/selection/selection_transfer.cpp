/*
 * Serves the X CLIPBOARD selection from a window of its own. Open interns the atoms and makes the
 * window, and must come before anything else. Take asks for a server timestamp through an empty
 * property append; OnStamp then claims ownership at that time and reports the result through
 * granted_. Requests are queued in pending_ and answered by ServePending once their bytes are
 * ready. Data larger than part_ goes out by INCR, one part per deletion the reader makes, until
 * Finish or EndStale ends it. BeginHandOver passes a copy still owned to a clipboard manager.
 */
#include "platform/win/selection/selection_transfer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace LM::win::selection_detail {

namespace {

// A reply freed when it goes out of scope.
template <typename Reply>
struct OwnedReply {
  // The reply may be null after an error; free of null does nothing.
  Reply* reply;
  ~OwnedReply() { std::free(reply); }
};

// X timestamps wrap; a request made before we took the selection is older
// by less than half the range.
bool NotBefore(xcb_timestamp_t time, xcb_timestamp_t since) {
  // The cast handles wrap. Example: with `since` 0xFFFFFFF0 and `time` 0x10, the difference is
  // 0x20, which is positive, so the request is not older. CurrentTime on either side is accepted.
  return time == XCB_CURRENT_TIME || since == XCB_CURRENT_TIME ||
         static_cast<std::int32_t>(time - since) >= 0;
}

}  // namespace

SelectionServer::SelectionServer(xcb_connection_t* connection, SelectionOwnerOptions options,
                                 Granted granted)
    : c_(connection), options_(options), granted_(std::move(granted)) {}

SelectionServer::~SelectionServer() {
  if (window_ != XCB_NONE && !xcb_connection_has_error(c_)) {
    xcb_destroy_window(c_, window_);
    xcb_flush(c_);
  }
}

xcb_atom_t SelectionServer::Intern(const char* name) {
  OwnedReply<xcb_intern_atom_reply_t> reply{xcb_intern_atom_reply(
      c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr)};
  return reply.reply ? reply.reply->atom : XCB_NONE;
}

bool SelectionServer::Open() {
  clipboard_ = Intern("CLIPBOARD");
  targets_ = Intern("TARGETS");
  timestamp_ = Intern("TIMESTAMP");
  multiple_ = Intern("MULTIPLE");
  incr_ = Intern("INCR");
  atomPair_ = Intern("ATOM_PAIR");
  manager_ = Intern("CLIPBOARD_MANAGER");
  saveTargets_ = Intern("SAVE_TARGETS");
  stamp_ = Intern("_LUMO_SELECTION_STAMP");
  saveList_ = Intern("_LUMO_SELECTION_SAVE");
  // Only CLIPBOARD and the stamp atom end Open when they are missing.
  if (xcb_connection_has_error(c_) || clipboard_ == XCB_NONE || stamp_ == XCB_NONE) return false;
  // Each property is one request; the server's largest (16 MiB with big
  // requests) less room for the request's header.
  const std::size_t largest = static_cast<std::size_t>(xcb_get_maximum_request_length(c_)) * 4;
  // The maximum request length is in 4-byte units. Example: with 16 MiB allowed and partBytes at 1
  // MiB, part_ is 1 MiB, and it is never below 4096.
  part_ = std::max<std::size_t>(4096, std::min(options_.partBytes, largest - 1024));

  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
  if (!screen) return false;
  window_ = xcb_generate_id(c_);
  // Our own property changes bring the server's time for the ownership.
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // A 1x1 input-only window placed off screen, used only as the owner and property holder.
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, -10, -10, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
  static const char kName[] = "Lumo clipboard";
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof kName - 1, kName);
  xcb_flush(c_);
  return !xcb_connection_has_error(c_);
}

void SelectionServer::Take(std::vector<SelectionTarget> targets, std::uint64_t generation) {
  // A second Take before the stamp arrives replaces the targets and generation, so only the latest
  // generation is reported to granted_.
  taking_ = true;
  takingGeneration_ = generation;
  takingTargets_ = std::move(targets);
  // An empty append changes nothing but brings a PropertyNotify with the
  // server's time.
  xcb_change_property(c_, XCB_PROP_MODE_APPEND, window_, stamp_, XCB_ATOM_STRING, 8, 0, nullptr);
}

void SelectionServer::Handle(const xcb_generic_event_t& event) {
  // Masking 0x7F drops the flag on events sent by other clients, such as the manager's
  // SelectionNotify.
  switch (event.response_type & 0x7F) {
    case XCB_SELECTION_REQUEST:
      OnRequest(reinterpret_cast<const xcb_selection_request_event_t&>(event));
      break;
    case XCB_PROPERTY_NOTIFY:
      OnPropertyNotify(reinterpret_cast<const xcb_property_notify_event_t&>(event));
      break;
    case XCB_SELECTION_CLEAR:
      OnClear(reinterpret_cast<const xcb_selection_clear_event_t&>(event));
      break;
    case XCB_DESTROY_NOTIFY:
      OnGone(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
      break;
    case XCB_SELECTION_NOTIFY: {
      const auto& notify = reinterpret_cast<const xcb_selection_notify_event_t&>(event);
      // Only the manager's answer to our own SAVE_TARGETS ends the hand-over; its property is not
      // read.
      if (handingOver_ && notify.requestor == window_ && notify.selection == manager_ &&
          notify.target == saveTargets_)
        handOverDone_ = true;
      break;
    }
    default:
      // Errors of requests to readers' windows that are gone, and events
      // we did not ask for.
      break;
  }
}

void SelectionServer::OnPropertyNotify(const xcb_property_notify_event_t& event) {
  if (event.window == window_ && event.atom == stamp_ &&
      event.state == XCB_PROPERTY_NEW_VALUE) {
    OnStamp(event.time);
    return;
  }
  // A reader deleting an INCR transfer's property asks for the next part. Only the first matching
  // transfer is stepped.
  if (event.state != XCB_PROPERTY_DELETE) return;
  for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
    if (it->requestor == event.window && it->property == event.atom) {
      SendNextPart(it);
      return;
    }
  }
}

void SelectionServer::OnStamp(xcb_timestamp_t time) {
  // A stamp that arrives with no Take waiting is ignored.
  if (!taking_) return;
  taking_ = false;
  offered_.clear();
  for (SelectionTarget& target : takingTargets_) {
    const xcb_atom_t atom = Intern(target.name.c_str());
    // Targets whose names cannot be interned are dropped from the offer.
    if (atom != XCB_NONE) offered_.push_back({atom, std::move(target.bytes)});
  }
  takingTargets_.clear();
  // Setting the owner has no reply, so the owner is read back; a later claim by another client
  // shows up here as not owned.
  xcb_set_selection_owner(c_, window_, clipboard_, time);
  OwnedReply<xcb_get_selection_owner_reply_t> owner{
      xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, clipboard_), nullptr)};
  owned_ = owner.reply && owner.reply->owner == window_;
  if (owned_) {
    ownTime_ = time;
  } else {
    offered_.clear();
  }
  // The callback runs on the thread that drives Handle.
  if (granted_) granted_(takingGeneration_, owned_);
}

void SelectionServer::OnClear(const xcb_selection_clear_event_t& event) {
  // Clears for another selection or another window are ignored.
  if (event.selection != clipboard_ || event.owner != window_) return;
  // Another program owns the copy now: ours is dropped at once. Transfers
  // asked for before keep their bytes until they end, as readers expect.
  owned_ = false;
  offered_.clear();
}

void SelectionServer::OnGone(xcb_window_t window) {
  // Transfers to a destroyed window are dropped without Watch(false), since the window no longer
  // exists.
  for (auto it = transfers_.begin(); it != transfers_.end();) {
    it = it->requestor == window ? transfers_.erase(it) : std::next(it);
  }
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                [window](const Request& r) { return r.requestor == window; }),
                 pending_.end());
}

SelectionServer::Conversion SelectionServer::Lookup(xcb_atom_t target, xcb_atom_t property) const {
  Conversion conversion;
  conversion.target = target;
  conversion.property = property;
  // TARGETS and TIMESTAMP are known without bytes, so their future stays invalid.
  if (target == targets_ || target == timestamp_) {
    conversion.known = true;
    return conversion;
  }
  // No break here, so with a duplicate target atom the last offered bytes win.
  for (const Offered& offered : offered_) {
    if (offered.atom == target) {
      conversion.known = true;
      conversion.bytes = offered.bytes;
    }
  }
  return conversion;
}

void SelectionServer::OnRequest(const xcb_selection_request_event_t& event) {
  lastProgress_ = Clock::now();
  Request request;
  request.requestor = event.requestor;
  request.selection = event.selection;
  request.target = event.target;
  // Readers of the oldest conventions name no property: the target is it.
  request.property = event.property == XCB_NONE ? event.target : event.property;
  request.time = event.time;
  // Requests stamped before ownTime_, or arriving after a clear, are refused at once with property
  // None.
  const bool ours = owned_ && event.selection == clipboard_ && NotBefore(event.time, ownTime_);
  if (!ours) {
    Notify(request, XCB_NONE);
    return;
  }
  if (event.target == multiple_) {
    // MULTIPLE requires a property on the reader's window that holds the target/property pairs.
    if (event.property == XCB_NONE) {
      Notify(request, XCB_NONE);
      return;
    }
    OwnedReply<xcb_get_property_reply_t> pairs{xcb_get_property_reply(
        c_,
        xcb_get_property(c_, 0, event.requestor, event.property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         1 << 16),
        nullptr)};
    if (!pairs.reply || pairs.reply->format != 32) {
      Notify(request, XCB_NONE);
      return;
    }
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(pairs.reply));
    const int count = xcb_get_property_value_length(pairs.reply) / 4;
    request.multiple = true;
    // An odd count drops the trailing atom. Example: 5 atoms give 4 kept, which is 2 conversions.
    request.pairs.assign(atoms, atoms + count - count % 2);
    for (std::size_t i = 0; i + 1 < request.pairs.size(); i += 2)
      request.conversions.push_back(Lookup(request.pairs[i], request.pairs[i + 1]));
  } else {
    request.conversions.push_back(Lookup(event.target, request.property));
  }
  pending_.push_back(std::move(request));
  ServePending();
}

bool SelectionServer::Ready(const Request& request) const {
  for (const Conversion& conversion : request.conversions) {
    // An invalid future counts as ready. The zero wait polls the future, so it never blocks the
    // thread.
    if (conversion.bytes.valid() &&
        conversion.bytes.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      return false;
  }
  return true;
}

void SelectionServer::ServePending() {
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (!Ready(*it)) {
      ++it;
      continue;
    }
    // A request whose bytes are not ready stays queued without holding back later ready requests.
    const Request request = std::move(*it);
    it = pending_.erase(it);
    Answer(request);
  }
}

void SelectionServer::Answer(const Request& request) {
  lastProgress_ = Clock::now();
  if (!request.multiple) {
    const bool done = Convert(request, request.conversions.front());
    Notify(request, done ? request.property : XCB_NONE);
    return;
  }
  // A target not converted is replaced by None in the reader's list.
  std::vector<xcb_atom_t> pairs = request.pairs;
  bool changed = false;
  for (std::size_t i = 0; i < request.conversions.size(); ++i) {
    if (!Convert(request, request.conversions[i])) {
      // conversions[i] was built from pair i, so its target atom sits at 2 * i.
      pairs[2 * i] = XCB_NONE;
      changed = true;
    }
  }
  // The reader's pair list is rewritten only when a conversion failed.
  if (changed)
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, request.property, atomPair_,
                        32, static_cast<std::uint32_t>(pairs.size()), pairs.data());
  Notify(request, request.property);
}

bool SelectionServer::Convert(const Request& request, const Conversion& conversion) {
  // A MULTIPLE pair may name property None, which cannot be written.
  if (!conversion.known || conversion.property == XCB_NONE) return false;
  if (conversion.target == targets_) {
    // TARGETS always lists the three built-in targets ahead of the offered ones.
    std::vector<xcb_atom_t> atoms{targets_, timestamp_, multiple_};
    for (const Offered& offered : offered_) atoms.push_back(offered.atom);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, conversion.property,
                        XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(atoms.size()), atoms.data());
    return true;
  }
  if (conversion.target == timestamp_) {
    const std::uint32_t time = ownTime_;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, conversion.property,
                        XCB_ATOM_INTEGER, 32, 1, &time);
    return true;
  }
  SelectionBytes bytes;
  try {
    // get rethrows what the maker stored; only future_error, such as a broken promise, is turned
    // into a refusal here.
    bytes = conversion.bytes.get();
  } catch (const std::future_error&) {
    return false;  // the maker ended without bytes
  }
  if (!bytes.hold) return false;
  // Exactly part_ bytes still go in one property; only larger data uses INCR.
  if (bytes.size > part_) return StartIncremental(request.requestor, conversion, bytes);
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, request.requestor, conversion.property,
                      conversion.target, 8, static_cast<std::uint32_t>(bytes.size), bytes.data);
  return true;
}

void SelectionServer::Watch(xcb_window_t window, bool on) {
  const std::uint32_t events =
      on ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY : 0;
  xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &events);
}

bool SelectionServer::StartIncremental(xcb_window_t requestor, const Conversion& conversion,
                                       const SelectionBytes& bytes) {
  // The reader's deletions of each part drive the transfer, and its
  // window's end ends it: both are asked for before the first property, so
  // neither can be missed. A window already gone refuses the request.
  const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  // A checked request waits for the server, so a vanished window fails here rather than later.
  xcb_generic_error_t* error = xcb_request_check(
      c_, xcb_change_window_attributes_checked(c_, requestor, XCB_CW_EVENT_MASK, &events));
  if (error) {
    std::free(error);
    return false;
  }
  for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
    // A reader asking again into the same property starts over.
    if (it->requestor == requestor && it->property == conversion.property) {
      transfers_.erase(it);
      break;
    }
  }
  // The INCR value is the size, clipped to 32 bits as a lower bound.
  const auto lowerBound = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size, 0xFFFFFFFFu));
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, requestor, conversion.property, incr_, 32, 1,
                      &lowerBound);
  // Nothing is sent yet: the first part goes when the reader deletes the INCR property.
  transfers_.push_back({requestor, conversion.property, conversion.target, bytes, 0, Clock::now()});
  return true;
}

void SelectionServer::SendNextPart(std::list<Transfer>::iterator transfer) {
  transfer->lastStep = lastProgress_ = Clock::now();
  // Example: 2.5 MiB with 1 MiB parts sends parts of 1, 1 and 0.5 MiB on three deletions, then the
  // empty part on the fourth.
  if (transfer->sent >= transfer->bytes.size) {
    // The empty part ends the transfer.
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property,
                        transfer->target, 8, 0, nullptr);
    Finish(transfer);
    return;
  }
  const std::size_t size = std::min(part_, transfer->bytes.size - transfer->sent);
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, transfer->requestor, transfer->property,
                      transfer->target, 8, static_cast<std::uint32_t>(size),
                      transfer->bytes.data + transfer->sent);
  transfer->sent += size;
}

void SelectionServer::Finish(std::list<Transfer>::iterator transfer) {
  // The requestor is copied because erase invalidates the iterator.
  const xcb_window_t requestor = transfer->requestor;
  transfers_.erase(transfer);
  const bool another = std::any_of(transfers_.begin(), transfers_.end(),
                                   [requestor](const Transfer& t) { return t.requestor == requestor; });
  // Our interest in the reader's window ends with its last transfer; if the
  // window is gone already the error is ignored.
  if (!another) Watch(requestor, false);
}

void SelectionServer::EndStale(Clock::time_point now) {
  for (auto it = transfers_.begin(); it != transfers_.end();) {
    // next is taken first because Finish erases the current entry.
    auto next = std::next(it);
    if (now - it->lastStep > options_.readerWait) Finish(it);
    it = next;
  }
}

void SelectionServer::Notify(const Request& request, xcb_atom_t property) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = property;
  // With an empty event mask, the X server delivers the event to the client that created the
  // requestor window.
  xcb_send_event(c_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                 reinterpret_cast<const char*>(&notify));
}

bool SelectionServer::BeginHandOver() {
  // There is nothing to hand over once the selection was lost or no target survived interning.
  if (!owned_ || offered_.empty()) return false;
  OwnedReply<xcb_get_selection_owner_reply_t> manager{
      xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, manager_), nullptr)};
  if (!manager.reply || manager.reply->owner == XCB_NONE) return false;
  // The targets to save, in a property of ours the manager reads.
  std::vector<xcb_atom_t> atoms;
  for (const Offered& offered : offered_) atoms.push_back(offered.atom);
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, saveList_, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(atoms.size()), atoms.data());
  // The manager reads saveList_ from our window and answers with a SelectionNotify, which Handle
  // marks as done.
  xcb_convert_selection(c_, window_, manager_, saveTargets_, saveList_, ownTime_);
  xcb_flush(c_);
  handingOver_ = true;
  // HandOver measures the manager's silence from this moment.
  lastProgress_ = Clock::now();
  return true;
}

}  // namespace LM::win::selection_detail
