#pragma once
// The X side of the clipboard owner: the selection's requests and their
// transfers on one xcb connection, driven by the owner's thread. Nothing
// here waits for a reader or for bytes still being made; what cannot be
// answered yet stays pending and is looked at again.

#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <vector>

#include "platform/win/selection/clipboard_selection_owner.h"

namespace LM::win::selection_detail {

using Clock = std::chrono::steady_clock;

class SelectionServer {
 public:
  // Called when a Take ends: whether the server gave us the selection.
  using Granted = std::function<void(std::uint64_t generation, bool taken)>;

  SelectionServer(xcb_connection_t* connection, SelectionOwnerOptions options, Granted granted);
  ~SelectionServer();
  SelectionServer(const SelectionServer&) = delete;
  SelectionServer& operator=(const SelectionServer&) = delete;

  // Interns the atoms and makes the owner's window. False when the
  // connection failed on the way.
  bool Open();

  // Asks the server for a timestamp; the selection is taken for these
  // targets once it arrives (a newer Take before then wins).
  void Take(std::vector<SelectionTarget> targets, std::uint64_t generation);

  void Handle(const xcb_generic_event_t& event);
  // Answers the pending requests whose bytes are ready now.
  void ServePending();
  // Ends the transfers whose reader left a part unread too long.
  void EndStale(Clock::time_point now);

  // Asks a running clipboard manager to take the copy; false when none
  // runs or nothing is owned.
  bool BeginHandOver();
  bool HandOverDone() const { return handOverDone_; }

  bool Owns() const { return owned_; }
  // Requests waiting for their bytes (the owner then looks again soon).
  bool Waiting() const { return !pending_.empty(); }
  std::size_t Busy() const { return pending_.size() + transfers_.size(); }
  Clock::time_point LastProgress() const { return lastProgress_; }

 private:
  struct Conversion {
    xcb_atom_t target = XCB_NONE;
    xcb_atom_t property = XCB_NONE;
    std::shared_future<SelectionBytes> bytes;  // data targets only
    bool known = false;
  };
  struct Request {
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t selection = XCB_NONE;
    xcb_atom_t target = XCB_NONE;
    xcb_atom_t property = XCB_NONE;
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    bool multiple = false;
    std::vector<xcb_atom_t> pairs;  // MULTIPLE: target, property, ...
    std::vector<Conversion> conversions;
  };
  struct Transfer {
    xcb_window_t requestor = XCB_NONE;
    xcb_atom_t property = XCB_NONE;
    xcb_atom_t target = XCB_NONE;
    SelectionBytes bytes;
    std::size_t sent = 0;
    Clock::time_point lastStep;
  };
  struct Offered {
    xcb_atom_t atom = XCB_NONE;
    std::shared_future<SelectionBytes> bytes;
  };

  xcb_atom_t Intern(const char* name);
  void OnRequest(const xcb_selection_request_event_t& event);
  void OnPropertyNotify(const xcb_property_notify_event_t& event);
  void OnStamp(xcb_timestamp_t time);
  void OnClear(const xcb_selection_clear_event_t& event);
  void OnGone(xcb_window_t window);
  Conversion Lookup(xcb_atom_t target, xcb_atom_t property) const;
  bool Ready(const Request& request) const;
  void Answer(const Request& request);
  bool Convert(const Request& request, const Conversion& conversion);
  bool StartIncremental(xcb_window_t requestor, const Conversion& conversion,
                        const SelectionBytes& bytes);
  void SendNextPart(std::list<Transfer>::iterator transfer);
  void Finish(std::list<Transfer>::iterator transfer);
  void Notify(const Request& request, xcb_atom_t property);
  void Watch(xcb_window_t window, bool on);

  xcb_connection_t* c_;
  SelectionOwnerOptions options_;
  Granted granted_;
  std::size_t part_ = 0;
  xcb_window_t window_ = XCB_NONE;

  xcb_atom_t clipboard_ = XCB_NONE, targets_ = XCB_NONE, timestamp_ = XCB_NONE,
             multiple_ = XCB_NONE, incr_ = XCB_NONE, atomPair_ = XCB_NONE,
             manager_ = XCB_NONE, saveTargets_ = XCB_NONE, stamp_ = XCB_NONE,
             saveList_ = XCB_NONE;

  bool taking_ = false;
  std::uint64_t takingGeneration_ = 0;
  std::vector<SelectionTarget> takingTargets_;

  bool owned_ = false;
  xcb_timestamp_t ownTime_ = XCB_CURRENT_TIME;
  std::vector<Offered> offered_;

  std::deque<Request> pending_;
  std::list<Transfer> transfers_;
  Clock::time_point lastProgress_ = Clock::now();

  bool handingOver_ = false;
  bool handOverDone_ = false;
};

}  // namespace LM::win::selection_detail
