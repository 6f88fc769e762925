#include <QCoreApplication>

#include <gtest/gtest.h>

// The updater runs its requests in a local event loop, and the stub server
// answers in the same thread, so the tests need an application object.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
