/*
 * Exercises CLibrary, a wrapper around a dynamically loaded module, with real system libraries and
 * the test program itself. A loaded module answers symbol lookups until Free; after that, lookups
 * return null. A CLibrary that holds no module answers path and version questions for the running
 * program instead. Attach and Detach pass one module handle between objects, so that a single
 * owner frees it.
 */
#include <gtest/gtest.h>

#include <string>

#include "link/CLibrary.h"
#include "platform/Directories.h"

TEST(TransportLibrary, LoadsAModuleAndFindsItsEntryPoints) {
  CLibrary library;
  ASSERT_NE(library.Load("libm.so.6"), nullptr);
  EXPECT_NE(library.GetProc("cos"), nullptr);
  EXPECT_EQ(library.GetProc("no_such_entry_point"), nullptr);
  EXPECT_NE(library.ModulePath().find("libm"), std::string::npos);

  char version[32] = "unchanged";
  EXPECT_FALSE(library.GetFileVersion(version, sizeof version)) << "a system module has no version text";

  library.Free();
  EXPECT_EQ(library.GetHandle(), nullptr);
  EXPECT_EQ(library.GetProc("cos"), nullptr);
  EXPECT_EQ(library.Load("/nonexistent/libnothing.so"), nullptr);
}

TEST(TransportLibrary, WithoutAModuleItSpeaksForTheProgramItself) {
  CLibrary library;
  const std::string program = platform::directories::ProgramPath().string();
  EXPECT_EQ(library.ModulePath(), program);

  char path[4096];
  EXPECT_EQ(library.GetModulePath(path, sizeof path), program.size());
  EXPECT_EQ(std::string(path), program);
  char shortPath[5];
  // A 5-byte buffer takes 4 characters plus the terminator, and the return value counts only the
  // characters written.
  EXPECT_EQ(library.GetModulePath(shortPath, sizeof shortPath), 4u) << "cut to fit with its terminator";
  EXPECT_EQ(std::string(shortPath), program.substr(0, 4));

  char version[32] = {};
  ASSERT_TRUE(library.GetFileVersion(version, sizeof version));
  EXPECT_EQ(std::string(version), platform::ProgramVersionText());
  char tiny[2] = {};
  // A 2-byte buffer holds just the first character of the version and its terminator.
  ASSERT_TRUE(library.GetFileVersion(tiny, sizeof tiny));
  EXPECT_EQ(std::string(tiny), platform::ProgramVersionText().substr(0, 1));

  char legal[16] = "unchanged";
  EXPECT_FALSE(library.GetLegalCopyright(legal, sizeof legal));
  EXPECT_EQ(std::string(legal), "");
}

TEST(TransportLibrary, AttachOnlyWhenEmptyAndDetachHandsTheModuleOver) {
  CLibrary owner;
  CLibrary::Handle handle = owner.Load("libm.so.6");
  ASSERT_NE(handle, nullptr);

  CLibrary other;
  ASSERT_NE(other.Load("libdl.so.2"), nullptr);
  // other already holds libdl, so Attach refuses the libm handle.
  EXPECT_FALSE(other.Attach(handle)) << "a held module is never replaced by Attach";

  CLibrary taker;
  // Detach returns the handle and leaves owner empty, so owner will not free it.
  EXPECT_EQ(owner.Detach(), handle);
  EXPECT_EQ(owner.GetHandle(), nullptr);
  EXPECT_TRUE(taker.Attach(handle));
  EXPECT_NE(taker.GetProc("sin"), nullptr);
  // `taker` now frees the module once, when it goes away.
}
