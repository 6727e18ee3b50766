/*
 * Tests the process-wide observer list returned by GetLangObserverList. The list calls each
 * registered CLangObserver's OnLanguageChanged in the order of registration. All tests share the
 * one list, so every count here relies on destroyed observers leaving it by themselves: a later
 * test's count of 2 would be wrong if an earlier test's observers stayed. Callbacks may destroy,
 * remove or add observers during a notification round.
 */
#include "common/lang_observer_list.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Records its calls into a shared log and runs an optional action when told.
class Recorder : public CLangObserver {
 public:
  // The log is shared by all recorders of a test and is not owned by any of them.
  Recorder(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void OnLanguageChanged() override {
    log_->push_back(name_);
    // The optional action runs inside the notification, so a test can change the list in the
    // middle of a round.
    if (action) action();
  }
  std::function<void()> action;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

LM::LangObserverList& List() { return *LM::GetLangObserverList(); }

TEST(LangObserverList, CallsInRegistrationOrderAndForgetsDestroyedObservers) {
  std::vector<std::string> log;
  Recorder first("first", &log);
  auto second = std::make_unique<Recorder>("second", &log);
  Recorder third("third", &log);
  List().Add(&first);
  List().Add(second.get());
  List().Add(&third);

  List().NotifyLanguageChanged();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "third"}));

  second.reset();  // never removed by hand
  log.clear();
  List().NotifyLanguageChanged();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "third"}));
  // The destroyed observer has left the list, not just been skipped, so only two entries remain.
  EXPECT_EQ(List().Count(), 2u);
}

TEST(LangObserverList, RemoveTakesEveryEntryOfTheObserver) {
  std::vector<std::string> log;
  Recorder twice("twice", &log);
  List().Add(&twice);
  List().Add(&twice);
  // A null pointer is not stored, while the same observer added twice is stored twice, which gives
  // a count of 2.
  List().Add(nullptr);
  EXPECT_EQ(List().Count(), 2u);
  List().Remove(&twice);
  EXPECT_FALSE(List().Contains(&twice));
  List().NotifyLanguageChanged();
  EXPECT_TRUE(log.empty());
}

TEST(LangObserverList, CallbacksMayDestroyRemoveOrAddObservers) {
  std::vector<std::string> log;
  auto victim = std::make_unique<Recorder>("victim", &log);
  auto late = std::make_unique<Recorder>("late", &log);
  Recorder killer("killer", &log);
  Recorder leaver("leaver", &log);
  // killer runs before victim, so victim is destroyed before its own turn in the same round.
  killer.action = [&] { victim.reset(); };
  leaver.action = [&] {
    List().Remove(&leaver);
    // leaver removes itself and adds late mid-round; late is not called until the next
    // notification.
    List().Add(late.get());
  };
  List().Add(&killer);
  List().Add(victim.get());
  List().Add(&leaver);

  List().NotifyLanguageChanged();
  EXPECT_EQ(log, (std::vector<std::string>{"killer", "leaver"}))
      << "a destroyed observer is skipped; one added mid-round waits";

  log.clear();
  killer.action = nullptr;
  List().NotifyLanguageChanged();
  // Only killer and late remain; victim is gone and leaver has removed itself, which the count of
  // 2 confirms.
  EXPECT_EQ(log, (std::vector<std::string>{"killer", "late"}));
  EXPECT_EQ(List().Count(), 2u);
}

}  // namespace
