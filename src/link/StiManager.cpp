/*
 * Keeps one still-image manager per process, built by Acquire and counted by Reference objects. A
 * single mutex in a static that is never destroyed guards both the manager pointer and its
 * reference count. Acquire starts the apartment thread and has it create the root object. The last
 * Release sends ReleaseRoot and then destroys the manager, which stops the thread. Execute runs
 * every request on the apartment thread and sends it to the root or device handler by its type.
 */
#include "link/StiManager.h"

#include <mutex>
#include <new>

namespace sti = platform::sti;

namespace {

// The mutex guards the manager pointer and the references_ count of whichever manager exists.
struct ProcessManager {
  std::mutex mutex;
  std::unique_ptr<StiManager> manager;
};

// Built on first use and never destroyed: a transport inside a static object
// may drop its reference while the program exits, after function statics
// made later than it are gone. A manager still alive at exit has no owner
// left to wait for; its thread ends with the process.
ProcessManager& Process() {
  // Placement new into static storage registers no destructor, so the mutex stays usable for a
  // Reset run during static destruction at exit.
  alignas(ProcessManager) static unsigned char storage[sizeof(ProcessManager)];
  static ProcessManager* const process = new (storage) ProcessManager();
  return *process;
}

}  // namespace

// Drops its own reference first. The self-move check keeps it from releasing the very count it
// would then take over.
StiManager::Reference& StiManager::Reference::operator=(Reference&& other) noexcept {
  if (this != &other) {
    Reset();
    manager_ = other.manager_;
    other.manager_ = nullptr;
  }
  return *this;
}

// manager_ is cleared before Release, so this reference is already empty if Release destroys the
// manager.
void StiManager::Reference::Reset() {
  if (manager_ != nullptr) {
    StiManager* manager = manager_;
    manager_ = nullptr;
    manager->Release();
  }
}

// The count is raised under the process mutex, the same lock Release lowers it under. Sharing an
// empty reference gives another empty one.
StiManager::Reference StiManager::Reference::Share() const {
  if (manager_ == nullptr) {
    return {};
  }
  std::lock_guard lock(Process().mutex);
  ++manager_->references_;
  return Reference(manager_);
}

// Start runs with the mutex held, so a concurrent Acquire waits until the root exists or has
// failed. On failure the new manager is discarded and nothing is stored, so the next Acquire tries
// again.
StiManager::Reference StiManager::Acquire() {
  auto& process = Process();
  std::lock_guard lock(process.mutex);
  if (!process.manager) {
    std::unique_ptr<StiManager> manager(new StiManager());
    if (!manager->Start()) {
      return {};
    }
    process.manager = std::move(manager);
  }
  ++process.manager->references_;
  return Reference(process.manager.get());
}

bool StiManager::Exists() {
  std::lock_guard lock(Process().mutex);
  return Process().manager != nullptr;
}

int StiManager::ReferenceCount() {
  std::lock_guard lock(Process().mutex);
  return Process().manager ? Process().manager->references_ : 0;
}

StiManager::~StiManager() {
  apartment_.Stop();
}

// Every request the apartment runs goes to Execute. CreateRoot carries the library version in
// number. If it fails, the thread is stopped before the manager is dropped.
bool StiManager::Start() {
  if (!apartment_.Start([this](StiRequest& request) { Execute(request); })) {
    return false;
  }
  StiRequest create(StiRequestType::CreateRoot);
  create.number = sti::kStiVersion;
  Send(create);
  if (sti::Failed(create.result)) {
    apartment_.Stop();
    return false;
  }
  return true;
}

// At zero, ReleaseRoot is sent while the lock is still held, so no Acquire or Share can raise the
// count meanwhile. If the release fails, the manager stays stored with a count of 0, and the next
// Acquire reuses it.
void StiManager::Release() {
  auto& process = Process();
  std::lock_guard lock(process.mutex);
  if (--references_ > 0) {
    return;
  }
  StiRequest release(StiRequestType::ReleaseRoot);
  Send(release);
  if (sti::Succeeded(release.result) && process.manager.get() == this) {
    // Stops and joins the apartment thread. No request can be waiting for
    // it: every sender holds a reference.
    process.manager.reset();
  }
}

// The result is preset to kFailure, so a request with no root, no device or an unhandled type
// reports failure. The split relies on the enum order: values 11 to 15 are device requests.
void StiManager::Execute(StiRequest& request) {
  request.result = sti::kFailure;
  if (request.type >= StiRequestType::DeviceRelease) {
    ExecuteDevice(request);
  } else {
    ExecuteRoot(request);
  }
}

void StiManager::ExecuteRoot(StiRequest& request) {
  // Handled before the root check because this request makes root_. A missing library gives
  // kLibraryNotLoaded.
  if (request.type == StiRequestType::CreateRoot) {
    const sti::Library* library = apartment_.Library();
    request.result = library == nullptr ? sti::kLibraryNotLoaded : library->CreateInstance(request.number, root_);
    return;
  }
  if (!root_) {
    return;
  }
  switch (request.type) {
    case StiRequestType::ReleaseRoot:
      root_.reset();
      request.result = sti::kOk;
      break;
    case StiRequestType::GetDeviceList:
      request.result = root_->GetDeviceList(request.number, 0, request.devices);
      break;
    case StiRequestType::GetDeviceInfo:
      request.result = root_->GetDeviceInfo(request.name, request.information);
      break;
    case StiRequestType::CreateDevice:
      request.result = root_->CreateDevice(request.name, request.number, request.createdDevice);
      break;
    case StiRequestType::GetDeviceValue:
      request.result = root_->GetDeviceValue(request.name, request.text, request.valueType, request.value);
      break;
    case StiRequestType::SetDeviceValue:
      request.result = root_->SetDeviceValue(request.name, request.text, request.number, request.input);
      break;
    case StiRequestType::GetLaunchInformation:
      request.result = root_->GetLaunchInformation(request.launchDevice, request.launchEvent);
      break;
    case StiRequestType::RegisterLaunchApplication:
      request.result = root_->RegisterLaunchApplication(request.name, request.text);
      break;
    case StiRequestType::UnregisterLaunchApplication:
      request.result = root_->UnregisterLaunchApplication(request.name);
      break;
    case StiRequestType::RefreshDeviceBus:
      request.result = root_->RefreshDeviceBus(request.name);
      break;
    default:
      break;
  }
}

void StiManager::ExecuteDevice(StiRequest& request) {
  // The device object handed over is destroyed here, so its release runs on the apartment thread.
  // This request needs no device pointer.
  if (request.type == StiRequestType::DeviceRelease) {
    request.releasedDevice.reset();
    request.result = sti::kOk;
    return;
  }
  if (request.device == nullptr) {
    return;
  }
  switch (request.type) {
    case StiRequestType::DeviceLock:
      // number carries the lock time-out in milliseconds.
      request.result = request.device->LockDevice(std::chrono::milliseconds{request.number});
      break;
    case StiRequestType::DeviceUnlock:
      request.result = request.device->UnLockDevice();
      break;
    case StiRequestType::DeviceEscape:
      request.result = request.device->Escape(request.number, request.input, request.output, request.returnedSize);
      break;
    case StiRequestType::DeviceScsiEscape:
      request.result =
          request.device->ScsiEscape(request.input, request.output, request.outputData, request.returnedSize);
      break;
    default:
      break;
  }
}
