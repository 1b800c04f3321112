#pragma once

#include <cstddef>
#include <string>

// One loaded module (shared object), released when the wrapper goes away.
// Without a module the wrapper speaks for the running program itself.
class CLibrary {
 public:
  using Handle = void*;

  CLibrary() = default;
  CLibrary(const CLibrary&) = delete;
  CLibrary& operator=(const CLibrary&) = delete;
  virtual ~CLibrary();

  // Loads a module (a module already held is freed first). The handle, or
  // nullptr when the module cannot be loaded.
  virtual Handle Load(const std::string& fileName);
  virtual void Free();
  // The entry point of that name in the module; nullptr when there is none
  // or no module is held.
  virtual void* GetProc(const std::string& name) const;
  // Copies the module's file path (the program's own file when no module is
  // held), cut to fit with its terminator, into `buffer`. Returns the number
  // of characters copied, 0 when the path is unknown.
  virtual std::size_t GetModulePath(char* buffer, std::size_t size) const;
  // The "FileVersion" text of that file (at most `max` characters with the
  // terminator); false when the file has none.
  virtual bool GetFileVersion(char* buffer, std::size_t max) const;
  // The legal notice of that file; modules on this platform carry none, so
  // this reports false and leaves an empty text.
  virtual bool GetLegalCopyright(char* buffer, std::size_t max) const;
  // Takes over a handle when none is held; false otherwise.
  virtual bool Attach(Handle handle);
  // Gives up the handle without freeing it.
  virtual Handle Detach();

  Handle GetHandle() const { return handle_; }
  // The same path as GetModulePath, as a string.
  std::string ModulePath() const;

 private:
  Handle handle_ = nullptr;
};
