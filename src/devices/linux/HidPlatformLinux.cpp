/*
 * Implements the HID platform over hidraw nodes. A node cache, refreshed by scans and by the
 * watch's add and remove events, answers both listing and opening. Scans and events both take
 * cacheMutex_, so they reach the cache in the order they took the lock. The udev watch runs only
 * while at least one subscription exists. Its events arrive on the watch thread and are posted to
 * subscribers, whose handlers run on the main thread.
 */
#include "devices/linux/HidPlatformLinux.h"

#include <utility>

#include "devices/HIDGlobal.h"
#include "devices/MainThread.h"

namespace qm::hid {

namespace hidraw {

TLinuxHidPlatform::TSystem TLinuxHidPlatform::UdevSystem() {
  return {ScanHidrawNodes, OpenHidrawNode, [](TNodeEventHandler handler) -> std::unique_ptr<TNodeWatch> {
            return THidrawMonitor::Start(std::move(handler));
          }};
}

TLinuxHidPlatform::TLinuxHidPlatform(TSystem system) : system_(std::move(system)) {
  // The watch thread posts to the main-thread queue: made first, the queue is destroyed last.
  TMainThread::Instance();
}

TLinuxHidPlatform::~TLinuxHidPlatform() {
  // Taken so that ending the watch cannot interleave with a Subscribe or Unsubscribe that starts
  // or ends it.
  std::lock_guard lock(watchMutex_);
  watch_.reset();
}

std::vector<TInterfaceEntry> TLinuxHidPlatform::ListInterfaces(bool presentOnly) {
  std::lock_guard lock(cacheMutex_);
  cache_.SetPresent(system_.Scan());
  return cache_.List(presentOnly);
}

std::unique_ptr<THidDevice> TLinuxHidPlatform::Open(const std::string& path) {
  // The upper-cased path is the cache key, so callers may pass any case.
  const std::string key = UpperCaseAscii(path);
  std::optional<THidrawNode> node;
  {
    std::lock_guard lock(cacheMutex_);
    node = cache_.FindPresent(key);
    // A node that appeared since the last scan is found by one more scan; there is no further
    // retry.
    if (!node) {
      cache_.SetPresent(system_.Scan());
      node = cache_.FindPresent(key);
    }
  }
  if (!node) {
    // A node still not present after the rescan counts as gone.
    SetLastOpenFailure({TOpenError::Gone, path, "no such hidraw interface"});
    return nullptr;
  }
  // The open runs after the lock is released, so a slow open does not hold up scans or watch
  // events.
  return system_.Open(*node);
}

std::string TLinuxHidPlatform::Advice(const TOpenFailure& failure) const {
  if (failure.Error != TOpenError::AccessDenied) return THidPlatform::Advice(failure);
  return "the bridge's udev rule is not installed, or you are not the user at the seat: run "
         "'sudo cp 70-qm7310p-bridges.rules /etc/udev/rules.d/ && sudo udevadm control --reload' "
         "(the file comes with the program, see docs/linux-hid.md), then unplug and replug the cable";
}

int TLinuxHidPlatform::Subscribe(TNotifyHandler handler) {
  std::lock_guard lock(watchMutex_);
  const int id = subscriptions_.Add(std::move(handler));
  // When Watch gives nullptr the subscription is still kept, and the next Subscribe tries to start
  // the watch again.
  if (!watch_)
    watch_ = system_.Watch([this](std::string_view action, const THidrawNode& node) { OnNodeEvent(action, node); });
  return id;
}

void TLinuxHidPlatform::Unsubscribe(int subscription) {
  std::lock_guard lock(watchMutex_);
  // The watch thread never takes watchMutex_, so ending it here cannot deadlock.
  if (subscriptions_.Remove(subscription) == 0) watch_.reset();
}

void TLinuxHidPlatform::OnNodeEvent(std::string_view action, const THidrawNode& node) {
  TDeviceChange change;
  change.DeviceType = DBT_DEVTYP_DEVICEINTERFACE;
  {
    std::lock_guard lock(cacheMutex_);
    if (action == "add") {
      change.EventCode = DBT_DEVICEARRIVAL;
      change.Path = cache_.Arrived(node).Path;
    } else if (action == "remove") {
      change.EventCode = DBT_DEVICEREMOVECOMPLETE;
      change.Path = cache_.Removed(node).Path;
    } else {
      return;  // "change", "bind" and the like say nothing about presence
    }
  }
  // Posted after cacheMutex_ is released; the handlers run later on the main thread.
  subscriptions_.Post(change);
}

}  // namespace hidraw

THidPlatform& NativePlatform() {
  // Built on the first call, with the udev system, and kept until the program ends.
  static hidraw::TLinuxHidPlatform platform;
  return platform;
}

}  // namespace qm::hid
