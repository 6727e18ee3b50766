/*
 * Tests CLibraryModule, which loads a shared library by wide name, looks up procedures in it and
 * frees it. A failed Load keeps the module already held, and a successful Load or LoadEx replaces
 * it.
 */
#include "common/library_module.h"

#include <gtest/gtest.h>

namespace {

using CosFunction = double (*)(double);

TEST(LibraryModule, LoadsAndLooksUpProcedures) {
  LM::CLibraryModule module;
  EXPECT_FALSE(module.IsLoaded());
  EXPECT_EQ(module.GetProc("cos"), nullptr);
  // Free reports false when nothing is loaded.
  EXPECT_FALSE(module.Free());

  ASSERT_TRUE(module.Load(L"libm.so.6"));
  EXPECT_TRUE(module.IsLoaded());
  // The pointer is cast to cos's known signature before calling it.
  auto cosine = reinterpret_cast<CosFunction>(module.GetProc("cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(module.GetProc(nullptr), nullptr);
  EXPECT_EQ(module.GetProc("no_such_procedure_here"), nullptr);

  EXPECT_TRUE(module.Free());
  EXPECT_FALSE(module.IsLoaded());
  // A second Free finds nothing left to release.
  EXPECT_FALSE(module.Free());
}

TEST(LibraryModule, FailedLoadKeepsTheHeldModuleAndSuccessReplacesIt) {
  LM::CLibraryModule module;
  ASSERT_TRUE(module.Load(L"libm.so.6"));
  HMODULE held = module.Handle();

  EXPECT_FALSE(module.Load(L"/no/such/folder/libmissing.so"));
  EXPECT_FALSE(module.Load(L""));
  EXPECT_EQ(module.Handle(), held);
  EXPECT_NE(module.GetProc("cos"), nullptr);

  // LoadEx with a flag also replaces the held module, and lookups then go to the new library.
  ASSERT_TRUE(module.LoadEx(L"libz.so.1", LM::kDontResolveDllReferences));
  EXPECT_NE(module.Handle(), held);
  EXPECT_NE(module.GetProc("zlibVersion"), nullptr);
}

}  // namespace
