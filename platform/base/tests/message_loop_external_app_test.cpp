// The viewer makes its UI loop before the toolkit makes the application
// object; tasks posted in between must still arrive.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>

#include "platform/base/message_loop.h"

namespace {

TEST(MessageLoopForUIExternalAppTest, LoopMadeBeforeTheApplicationServesTasks) {
  base::MessageLoopForUI loop;
  int ran = 0;
  std::thread early([&] { loop.PostTask([&] { ++ran; }); });
  early.join();

  int argc = 1;
  char name[] = "external";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);

  loop.PostTask([&] {
    ++ran;
    loop.Quit();
  });
  loop.Run();
  EXPECT_EQ(ran, 2);
  EXPECT_EQ(QCoreApplication::instance(), &app);
}

}  // namespace
