#pragma once

#include <memory>
#include <thread>

#include "link/StiApartment.h"
#include "link/StiRequest.h"
#include "platform/sti/StillImage.h"

// The process's one entry to the still-image service: the root object and
// the apartment thread that makes every call. It lives from the first
// Acquire until the last reference goes; then it releases the root object,
// stops the thread and is gone, and a later Acquire builds a new one.
class StiManager {
 public:
  // A counted reference on the manager; empty when the manager could not be
  // built. Move-only; dropping it releases the count.
  class Reference {
   public:
    Reference() = default;
    Reference(Reference&& other) noexcept : manager_(other.manager_) { other.manager_ = nullptr; }
    Reference& operator=(Reference&& other) noexcept;
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;
    ~Reference() { Reset(); }

    void Reset();
    explicit operator bool() const { return manager_ != nullptr; }
    StiManager* operator->() const { return manager_; }
    StiManager& operator*() const { return *manager_; }
    // Another reference on the same manager.
    Reference Share() const;

   private:
    friend class StiManager;
    explicit Reference(StiManager* manager) : manager_(manager) {}
    StiManager* manager_ = nullptr;
  };

  // Takes a reference, building the manager on first use: the apartment
  // thread is started and creates the root object. Empty when the library
  // is missing, the thread cannot start or the root object cannot be made.
  static Reference Acquire();

  // Whether a manager exists in this process, and how many references it has.
  static bool Exists();
  static int ReferenceCount();

  StiManager(const StiManager&) = delete;
  StiManager& operator=(const StiManager&) = delete;
  ~StiManager();

  // Runs a request on the apartment thread and waits for it.
  void Send(StiRequest& request) { apartment_.Send(request); }
  std::thread::id ApartmentThreadId() const { return apartment_.ThreadId(); }

 private:
  StiManager() = default;
  bool Start();
  void Release();
  // Runs on the apartment thread.
  void Execute(StiRequest& request);
  void ExecuteRoot(StiRequest& request);
  void ExecuteDevice(StiRequest& request);

  StiApartment apartment_;
  std::unique_ptr<platform::sti::StillImage> root_;  // apartment thread only
  int references_ = 0;                               // under the process-wide lock
};
